// The depreciation window: month boxes, the run over the register and the result grid.
#include "assets/depreciationform.h"

#include "assets/depreciation.h"
#include "store/dataset.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The progress of a run in a small window over the depreciation window: rows done of the
// total, repainted every tenth of a second while the run holds the event loop.
class RunProgress
{
public:
    explicit RunProgress(QWidget *parent) : m_dialog(parent)
    {
        m_dialog.setObjectName(QStringLiteral("runProgress"));
        m_dialog.setWindowTitle(QStringLiteral("资产折旧"));
        m_dialog.setCancelButton(nullptr); // a run stops only at its end or at a faulty asset
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setMinimumWidth(360);
    }
    depreciation::Progress callback()
    {
        return [this](int done, int total) { show(done, total); };
    }
    // Shown before the run counts the assets, which takes a moment over a large register.
    void counting()
    {
        m_dialog.setRange(0, 0);
        m_dialog.setLabelText(QStringLiteral("正在计提折旧：正在清点资产……"));
        paintNow();
    }
    // Inside one long engine step: a repaint only, no events (they could reach the
    // connection, which the engine forbids while the step runs).
    std::function<void()> busy()
    {
        return [this] {
            if (m_dialog.isVisible())
                m_dialog.repaint();
        };
    }

private:
    void show(int done, int total)
    {
        if (m_dialog.isVisible() && m_sinceRepaint.elapsed() < repaintEvery && done < total)
            return;
        m_dialog.setMaximum(std::max(total, 1));
        m_dialog.setValue(std::min(done, std::max(total, 1)));
        m_dialog.setLabelText(depreciation::progressText(done, total));
        paintNow();
    }
    void paintNow()
    {
        m_dialog.show();
        m_dialog.repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_sinceRepaint.start();
    }

    static constexpr int repaintEvery = 100; // ms
    QProgressDialog m_dialog;
    QElapsedTimer m_sinceRepaint;
};

const QList<int> columnWidths = { 100, 150, 100, 100, 100, 100, 100, 100 };
const char *const title = "提示信息";
} // namespace

TgdzcbbForm::TgdzcbbForm(Connection &db, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_db(db)
{
    setObjectName(QStringLiteral("gdzcbbForm"));
    setWindowTitle(QStringLiteral("固定资产折旧"));
    resize(980, 560);

    m_zj = new Dataset(db, QStringLiteral("select * from [固定资产折旧]"), this);
    m_zj->setObjectName(QStringLiteral("ADODS_zj"));

    m_year = new QLineEdit(this);
    m_year->setObjectName(QStringLiteral("Edit1"));
    m_month = new QLineEdit(this);
    m_month->setObjectName(QStringLiteral("Edit2"));
    installTypingFilter(m_year, TypingFilter::UnsignedInteger);
    installTypingFilter(m_month, TypingFilter::UnsignedInteger);

    m_compute = new QPushButton(QStringLiteral("统计"), this);
    m_compute->setObjectName(QStringLiteral("BitBtn1"));
    m_print = new QPushButton(QStringLiteral("打印"), this);
    m_print->setObjectName(QStringLiteral("BitBtn2"));

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setDataset(m_zj);
    m_grid->setColumnWidths(columnWidths);

    auto top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("统计年份"), this));
    top->addWidget(m_year);
    top->addWidget(new QLabel(QStringLiteral("月份"), this));
    top->addWidget(m_month);
    top->addSpacing(24);
    top->addWidget(m_compute);
    top->addWidget(m_print);
    top->addStretch(1);
    auto layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);

    connect(m_compute, &QPushButton::clicked, this, &TgdzcbbForm::BitBtn1Click);
    connect(m_print, &QPushButton::clicked, this, &TgdzcbbForm::BitBtn2Click);
}

TgdzcbbForm::~TgdzcbbForm() = default;

void TgdzcbbForm::prepare()
{
    m_zj->close();
    const QDate today = QDate::currentDate();
    m_year->setText(QString::number(today.year()));
    m_month->setText(QString::number(today.month()));
}

void TgdzcbbForm::open()
{
    prepare();
    Dialogs::showModal(this);
}

void TgdzcbbForm::BitBtn1Click()
{
    depreciation::RunMonth when;
    const auto problem = depreciation::checkRunMonth(m_year->text(), m_month->text(), &when);
    if (problem != depreciation::MonthProblem::None) {
        Dialogs::error(this, QString::fromUtf8(title), depreciation::problemText(problem));
        (problem == depreciation::MonthProblem::YearEmpty ? m_year : m_month)->setFocus();
        return;
    }
    m_zj->close();
    // A failing asset leaves the list closed; the general error report shows why.
    {
        RunProgress progress(this);
        progress.counting();
        depreciation::run(m_db, when.year, when.month, progress.callback(), progress.busy());
    }
    m_zj->open();
    setUpGrid();
}

void TgdzcbbForm::BitBtn2Click()
{
    if (m_printHook)
        m_printHook();
}

void TgdzcbbForm::FormClose() { m_zj->close(); }

void TgdzcbbForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TgdzcbbForm::setUpGrid() { m_grid->setColumnWidths(columnWidths); }
