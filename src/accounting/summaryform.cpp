// The summary window: the month and grouping, the summary and forecast lists and the chart.
#include "accounting/summaryform.h"

#include "accounting/accountingprint.h"
#include "accounting/forecastchart.h"
#include "accounting/resultgrid.h"
#include "exchange/gridexport.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

using accounting::Grouping;

namespace {
// Kept as UTF-8 bytes, so each use converts it with fromUtf8.
const char *const title = "提示信息";
// The chart's size when it is printed or saved, and how much finer it is drawn.
const QSize chartLayout(1100, 620);
// With the layout above, the picture has 2750 x 1550 pixels.
constexpr double chartScale = 2.5;
} // namespace

// Builds and connects the widgets but leaves the fields empty; prepare() fills them. Qt::Window
// makes this a window of its own even when it has a parent, and the widgets belong to it as their
// parent.
TzjhzForm::TzjhzForm(Connection &db, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_db(db)
{
    setObjectName(QStringLiteral("zjhzForm"));
    setWindowTitle(QStringLiteral("折旧汇总"));
    resize(1100, 620);

    m_year = new QLineEdit(this);
    m_year->setObjectName(QStringLiteral("Edit1"));
    m_month = new QLineEdit(this);
    m_month->setObjectName(QStringLiteral("Edit2"));
    m_months = new QLineEdit(this);
    m_months->setObjectName(QStringLiteral("Edit3"));
    // The filter concerns typing only; the buttons' handlers still check the values before they
    // compute.
    for (QLineEdit *e : { m_year, m_month, m_months }) {
        installTypingFilter(e, TypingFilter::UnsignedInteger);
        e->setMaximumWidth(80);
    }
    m_grouping = new QComboBox(this);
    m_grouping->setObjectName(QStringLiteral("ComboBox1"));
    // The order counts: grouping() takes index 1 for the department and anything else for the
    // category.
    m_grouping->addItems({ accounting::groupingColumn(Grouping::Category),
        accounting::groupingColumn(Grouping::Department) });

    m_compute = new QPushButton(QStringLiteral("统计"), this);
    m_compute->setObjectName(QStringLiteral("BitBtn1"));
    m_forecastButton = new QPushButton(QStringLiteral("预测"), this);
    m_forecastButton->setObjectName(QStringLiteral("BitBtn2"));
    m_print = new QPushButton(QStringLiteral("打印"), this);
    m_print->setObjectName(QStringLiteral("BitBtn3"));
    m_saveChart = new QPushButton(QStringLiteral("保存图表"), this);
    m_saveChart->setObjectName(QStringLiteral("BitBtn4"));

    m_summaryGrid = new accounting::ResultGrid(this);
    m_summaryGrid->setObjectName(QStringLiteral("DBGrid1"));
    m_summaryGrid->setCaption(QStringLiteral("折旧汇总"));
    m_forecastGrid = new accounting::ResultGrid(this);
    m_forecastGrid->setObjectName(QStringLiteral("DBGrid2"));
    m_forecastGrid->setCaption(QStringLiteral("折旧预测"));
    m_chart = new accounting::ForecastChart(this);
    m_chart->setObjectName(QStringLiteral("ChartView1"));
    m_chart->setMinimumWidth(480);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // The summary must stay page 0 and the forecast page 1, because printing and its warning
    // choose by these numbers.
    m_pages->addTab(m_summaryGrid, QStringLiteral("汇总"));
    auto split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_forecastGrid);
    split->addWidget(m_chart);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 3);
    m_pages->addTab(split, QStringLiteral("预测"));

    auto top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("统计年份"), this));
    top->addWidget(m_year);
    top->addWidget(new QLabel(QStringLiteral("月份"), this));
    top->addWidget(m_month);
    top->addWidget(new QLabel(QStringLiteral("分组"), this));
    top->addWidget(m_grouping);
    top->addWidget(m_compute);
    top->addSpacing(24);
    top->addWidget(new QLabel(QStringLiteral("预测月数"), this));
    top->addWidget(m_months);
    top->addWidget(m_forecastButton);
    top->addSpacing(24);
    top->addWidget(m_print);
    top->addWidget(m_saveChart);
    top->addStretch(1);
    auto layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // The pages alone take up additional height.
    layout->addWidget(m_pages, 1);

    connect(m_compute, &QPushButton::clicked, this, &TzjhzForm::BitBtn1Click);
    connect(m_forecastButton, &QPushButton::clicked, this, &TzjhzForm::BitBtn2Click);
    connect(m_print, &QPushButton::clicked, this, &TzjhzForm::BitBtn3Click);
    connect(m_saveChart, &QPushButton::clicked, this, &TzjhzForm::BitBtn4Click);
}

TzjhzForm::~TzjhzForm() = default;

void TzjhzForm::prepare()
{
    const QDate today = QDate::currentDate();
    m_year->setText(QString::number(today.year()));
    m_month->setText(QString::number(today.month()));
    m_grouping->setCurrentIndex(0);
    m_months->setText(QString::number(accounting::defaultForecastMonths));
    // Lists, chart and titles are emptied together: an empty title is what marks a result as not
    // computed, and printing and saving rely on it.
    m_summaryGrid->setTable({});
    m_forecastGrid->setTable({});
    m_chart->clear();
    m_summaryTitle.clear();
    m_forecastTitle.clear();
    m_pages->setCurrentIndex(0);
}

void TzjhzForm::open()
{
    // Each opening starts afresh, so results of an earlier one do not reappear.
    prepare();
    Dialogs::showModal(this);
}

Grouping TzjhzForm::grouping() const
{
    // Having no selection, index -1, also counts as the category.
    return m_grouping->currentIndex() == 1 ? Grouping::Department : Grouping::Category;
}

bool TzjhzForm::checkedMonth(depreciation::RunMonth *when)
{
    // The handlers use the month only after a true result.
    const auto problem = depreciation::checkRunMonth(m_year->text(), m_month->text(), when);
    if (problem == depreciation::MonthProblem::None)
        return true;
    // After the message the focus goes to the year if it is empty, and to the month for every
    // other problem.
    Dialogs::error(this, QString::fromUtf8(title), depreciation::problemText(problem));
    (problem == depreciation::MonthProblem::YearEmpty ? m_year : m_month)->setFocus();
    return false;
}

void TzjhzForm::BitBtn1Click()
{
    depreciation::RunMonth when;
    if (!checkedMonth(&when))
        return;
    // The old result goes before the new one is computed. If summarize() throws, the list and
    // title stay empty, and printing is refused instead of showing old figures beside new inputs.
    m_summaryGrid->setTable({});
    m_summaryTitle.clear();
    // An asset that cannot be computed stops here; the general error report names it.
    const accounting::Summary s = accounting::summarize(m_db, when.year, when.month, grouping());
    m_summaryGrid->setTable(accounting::summaryTable(s, grouping()));
    // Set only after the computation has succeeded, since a title makes the page printable. It
    // also keeps the month and grouping of this result when the fields are edited later.
    m_summaryTitle = QStringLiteral("折旧汇总（%1，按%2）")
                         .arg(accounting::monthText(when.year, when.month),
                             accounting::groupingColumn(grouping()));
    m_pages->setCurrentIndex(0);
}

void TzjhzForm::BitBtn2Click()
{
    depreciation::RunMonth when;
    if (!checkedMonth(&when))
        return;
    // Filled by the check below; an empty problem text means the count is valid.
    int months = 0;
    const QString problem = accounting::checkForecastMonths(m_months->text(), &months);
    if (!problem.isEmpty()) {
        Dialogs::error(this, QString::fromUtf8(title), problem);
        m_months->setFocus();
        return;
    }
    // The same order as for the summary, with the chart included: an exception from forecast()
    // leaves no old list, curve of bars or title behind.
    m_forecastGrid->setTable({});
    m_chart->clear();
    m_forecastTitle.clear();
    const accounting::Forecast f
        = accounting::forecast(m_db, when.year, when.month, months, grouping());
    // List and chart are filled from the same forecast, so their figures belong together.
    m_forecastGrid->setTable(accounting::forecastTable(f, grouping()));
    m_chart->setForecast(f);
    m_forecastTitle = QStringLiteral("折旧预测（%1起%2个月，按%3）")
                          .arg(accounting::monthText(when.year, when.month))
                          .arg(months)
                          .arg(accounting::groupingColumn(grouping()));
    // The page is turned only after success; after an error the user stays where they were.
    m_pages->setCurrentIndex(1);
}

QImage TzjhzForm::chartPicture()
{
    // The layout is fixed, so the picture does not depend on the window's size on the screen.
    return m_chart->image(chartLayout, chartScale);
}

std::optional<reports::ReportDocument> TzjhzForm::printedDocument()
{
    // The page shown decides, not the result computed last. With a summary computed but the
    // forecast page open and still empty, nothing is printed.
    if (m_pages->currentIndex() == 0) {
        if (m_summaryTitle.isEmpty())
            return std::nullopt;
        return accounting::summaryDocument(m_summaryGrid->table(), m_summaryTitle);
    }
    if (m_forecastTitle.isEmpty())
        return std::nullopt;
    // The picture is painted only here, once a forecast is known to exist.
    return accounting::forecastDocument(m_forecastGrid->table(), m_forecastTitle, chartPicture());
}

void TzjhzForm::BitBtn3Click()
{
    std::optional<reports::ReportDocument> document = printedDocument();
    // Without a document, the warning names the button that computes the page shown.
    if (!document) {
        Dialogs::warning(this, QString::fromUtf8(title),
            m_pages->currentIndex() == 0 ? QStringLiteral("请先按“统计”汇总折旧！")
                                         : QStringLiteral("请先按“预测”计算折旧预测！"));
        return;
    }
    accounting::showPreview(std::move(*document), this);
}

void TzjhzForm::BitBtn4Click()
{
    // Unlike printing, saving asks only for a computed forecast, so it also works while the
    // summary page is open.
    if (m_forecastTitle.isEmpty()) {
        Dialogs::warning(
            this, QString::fromUtf8(title), QStringLiteral("请先按“预测”计算折旧预测！"));
        return;
    }
    const QString file = exchange::askExportFile(this, QStringLiteral("折旧预测图"),
        QStringLiteral("保存图表"), QStringLiteral(".png"), QStringLiteral("PNG 图片 (*.png)"));
    // An empty name means that no file is to be written, and this ends without a message.
    if (file.isEmpty())
        return;
    // Written beside the target and renamed when complete: no half-written picture is left.
    QSaveFile out(file);
    // Evaluated from left to right: commit(), which puts the new file in the target's place, runs
    // only after the whole picture has been encoded. If a step fails, an existing file keeps its
    // contents and the single message below covers all three cases.
    if (!out.open(QIODevice::WriteOnly) || !chartPicture().save(&out, "PNG") || !out.commit()) {
        Dialogs::error(this, QString::fromUtf8(title),
            QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(file)));
        return;
    }
    Dialogs::information(this, QString::fromUtf8(title),
        QStringLiteral("图表已保存到文件：\n%1").arg(QDir::toNativeSeparators(file)));
}
