// The import window: the preview of a file's rows, errors and new lookup values, and the import.
#include "exchange/importform.h"

#include "assets/assetrecord.h"
#include "store/errors.h"
#include "store/money.h"
#include "widgets/dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Lets the user check a workbook or CSV file and then import it as assets. Both steps go through
// run, which calls importAssets on the stored path under a progress dialog; they differ in the
// options passed. The check leaves its result in m_summary, which fills the tables, decides
// whether the import button is enabled and gives the later progress bar its length. The import
// reads the file again, so its own result is examined afresh and replaces the preview when it
// contains errors.
const QString messageTitle = QStringLiteral("提示信息");

QString shownValue(const QVariant &v, assetrecord::Field f)
{
    using namespace assetrecord;
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The rate and the quantity share the formatting of the money amounts; other numbers appear as
    // QVariant prints them.
    if (f == ResidualRate || f == Cost || f == NetValue || f == Quantity)
        return formatCents(v.toDouble());
    return v.toString();
}

QTableWidget *makeTable(QWidget *parent, const char *name, const QStringList &captions)
{
    auto *t = new QTableWidget(0, int(captions.size()), parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(captions);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setDefaultSectionSize(22);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return t;
}

} // namespace

TzcdrForm::TzcdrForm(Connection &db, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("zcdrForm"));
    setWindowTitle(QStringLiteral("从Excel导入资产"));
    resize(900, 620);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);

    // The captions follow the Field numbers, so a table column and the field with the same number
    // belong together; showSummary relies on this.
    QStringList captions;
    for (int i = 0; i < assetrecord::FieldCount; ++i)
        captions << assetrecord::caption(assetrecord::Field(i));
    DBGrid1 = makeTable(this, "DBGrid1", captions);
    DBGrid2 = makeTable(this, "DBGrid2",
        { QStringLiteral("类型"), QStringLiteral("行号"), QStringLiteral("列"),
            QStringLiteral("说明") });
    DBGrid2->horizontalHeader()->setStretchLastSection(true);
    DBGrid2->setColumnWidth(0, 50);
    DBGrid2->setColumnWidth(1, 60);
    DBGrid2->setColumnWidth(2, 100);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(90);

    CheckBox1 = new QCheckBox(QStringLiteral("将新出现的类别、部门、地点等加入档案"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    BitBtn1 = new QPushButton(QStringLiteral("导入"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then start
    // an import by accident.
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("退出"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(new QLabel(QStringLiteral("将要导入的资产（前 20 行）："), this));
    layout->addWidget(DBGrid1, 3);
    layout->addWidget(new QLabel(QStringLiteral("错误和提醒："), this));
    layout->addWidget(DBGrid2, 2);
    layout->addWidget(new QLabel(QStringLiteral("不导入的列和档案中还没有的值："), this));
    layout->addWidget(Memo1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox1);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

void TzcdrForm::open()
{
    const QString path = Dialogs::openFileName(this, QStringLiteral("选择要导入的文件"), QString(),
        QStringLiteral("Excel工作簿或CSV文件 (*.xlsx *.csv);;所有文件 (*)"));
    // A cancelled file dialog or an unreadable file ends here without the window appearing.
    if (path.isEmpty() || !preview(path))
        return;
    Dialogs::showModal(this);
}

exchange::ImportSummary TzcdrForm::run(const exchange::ImportOptions &given, const QString &label)
{
    // The rows are counted as they are read; the preview's count sizes the bar of the import.
    exchange::ImportOptions options = given;
    // The bar's range is an int, so the row count is capped. During a preview m_summary has just
    // been cleared and the maximum is 0, which Qt shows as a busy bar.
    QProgressDialog progress(
        label, QStringLiteral("取消"), 0, int(qMin<qint64>(m_summary.rows, 100000000)), this);
    progress.setObjectName(QStringLiteral("ProgressDialog"));
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    options.progress = [&progress](qint64 rows) {
        // The value is held at the maximum, because the file may have gained rows since the
        // preview: with 300 previewed rows, row 320 still reports 300. In a modal dialog setValue
        // handles events by itself; the busy branch has to do it explicitly so that cancel works.
        if (progress.maximum() > 0)
            progress.setValue(int(qMin<qint64>(rows, progress.maximum())));
        else
            QCoreApplication::processEvents(); // a busy bar while the rows are still counted
        return !progress.wasCanceled();
    };
    auto sum = exchange::importAssets(m_db, m_file, options);
    progress.reset();
    return sum;
}

bool TzcdrForm::preview(const QString &path)
{
    m_file = path;
    // Cleared before the check, so run shows a busy bar and a failed check leaves no result of the
    // former file behind.
    m_summary = {};
    try {
        exchange::ImportOptions options;
        m_summary = run(options, QStringLiteral("正在检查文件……"));
    } catch (const DataError &e) {
        Dialogs::error(this, messageTitle, e.text());
        return false;
    }
    CheckBox1->setChecked(false);
    showSummary();
    return true;
}

void TzcdrForm::showSummary()
{
    const auto &s = m_summary;
    QString head
        = QStringLiteral("文件：%1    资产行数：%2").arg(QFileInfo(m_file).fileName()).arg(s.rows);
    if (s.errorCount > 0)
        head += QStringLiteral("    错误：%1 条（改正后才能导入）").arg(s.errorCount);
    if (s.warningCount > 0)
        head += QStringLiteral("    提醒：%1 条").arg(s.warningCount);
    Label1->setText(head);

    DBGrid1->setRowCount(int(s.preview.size()));
    for (int r = 0; r < s.preview.size(); ++r) {
        for (int c = 0; c < assetrecord::FieldCount && c < s.preview[r].size(); ++c)
            DBGrid1->setItem(
                r, c, new QTableWidgetItem(shownValue(s.preview[r][c], assetrecord::Field(c))));
    }

    // Emptied first, since addLine only appends and this method runs again when an import finds
    // errors.
    DBGrid2->setRowCount(0);
    auto addLine = [this](const QString &kind, const exchange::ImportProblem &p) {
        const int r = DBGrid2->rowCount();
        DBGrid2->insertRow(r);
        DBGrid2->setItem(r, 0, new QTableWidgetItem(kind));
        DBGrid2->setItem(r, 1, new QTableWidgetItem(QString::number(p.line)));
        DBGrid2->setItem(r, 2, new QTableWidgetItem(p.column));
        DBGrid2->setItem(r, 3, new QTableWidgetItem(p.message));
    };
    for (const auto &p : s.errors)
        addLine(QStringLiteral("错误"), p);
    // errorCount can exceed the listed problems: 250 errors with 200 listed add a closing line for
    // the other 50, with row number 0 as it belongs to no row.
    if (s.errorCount > s.errors.size())
        addLine(QStringLiteral("错误"),
            { 0, QString(),
                QStringLiteral("……另有 %1 条未列出").arg(s.errorCount - s.errors.size()) });
    for (const auto &p : s.warnings)
        addLine(QStringLiteral("提醒"), p);
    if (s.warningCount > s.warnings.size())
        addLine(QStringLiteral("提醒"),
            { 0, QString(),
                QStringLiteral("……另有 %1 条未列出").arg(s.warningCount - s.warnings.size()) });

    // The summary lines without the counts and problems the label and list already show.
    QStringList lines;
    // The lines are picked by how their text begins, so rewording these two openings in
    // summaryLines would drop them from the memo.
    for (const QString &line : exchange::summaryLines(s)) {
        if (line.startsWith(QStringLiteral("不导入的列"))
            || line.startsWith(QStringLiteral("新出现的")))
            lines << line;
    }
    Memo1->setPlainText(lines.isEmpty() ? QStringLiteral("（无）") : lines.join(QLatin1Char('\n')));
    // The box can be ticked only when the file brings lookup values or custodians that are new.
    const bool anyNew = !s.newLookups.isEmpty() || !s.newCustodians.isEmpty();
    CheckBox1->setEnabled(anyNew);
    // Importing needs a file without errors and at least one row; warnings do not block it.
    BitBtn1->setEnabled(s.errorCount == 0 && s.rows > 0);
}

void TzcdrForm::BitBtn1Click()
{
    // The handler is public, so it can be reached while the button is disabled.
    if (m_summary.errorCount > 0)
        return;
    if (m_summary.withoutQuantity > 0
        && !Dialogs::confirm(this, messageTitle,
            exchange::quantityWarning(m_summary) + QStringLiteral("。\n是否仍要导入？")))
        return;
    exchange::ImportOptions options;
    options.store = true;
    options.addLookups = CheckBox1->isChecked();
    exchange::ImportSummary sum;
    try {
        // m_summary stays untouched until the result is known, so after a failure or a cancel the
        // preview is still shown and the import can be tried again.
        sum = run(options, QStringLiteral("正在导入资产……"));
    } catch (const DataError &e) {
        Dialogs::error(
            this, messageTitle, QStringLiteral("导入失败，没有保存任何资产。\n") + e.text());
        return;
    }
    // Tested before the errors, so a cancelled run is reported as cancelled even if errors had
    // been counted.
    if (sum.cancelled) {
        Dialogs::warning(this, messageTitle, QStringLiteral("导入已取消，没有保存任何资产。"));
        return;
    }
    if (sum.errorCount > 0) {
        // The file changed since its preview: show what it holds now.
        m_summary = sum;
        showSummary();
        Dialogs::error(this, messageTitle,
            QStringLiteral("文件中有 %1 条错误，没有导入任何资产。").arg(sum.errorCount));
        return;
    }
    Dialogs::information(this, messageTitle, QStringLiteral("已导入资产 %1 条。").arg(sum.stored));
    // Of the outcomes in this handler only a completed import closes the window.
    close();
}

void TzcdrForm::BitBtn2Click() { close(); }
