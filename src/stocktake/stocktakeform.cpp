// The stock-take window: its layout and handlers over one count of stocktake.h.
#include "stocktake/stocktakeform.h"

#include "exchange/gridexport.h"
#include "reports/previewform.h"
#include "reports/reportengine.h"
#include "reports/reportlayout.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace stocktake;

namespace {

// Lets a clerk start, resume, scan and end a count in one window. The loaded count is m_take, null
// when there is none; the handlers change it and then call showCount, which sets texts, enabled
// states and result lists from it. Scanning is possible while the count is open, the three result
// lists once it is closed. A list's number, 0 to 2, is its index in kListNames, m_lists, m_grids,
// the print layouts and the tabs, so their orders must match. prepare must run before the window
// is shown, as `open` does.
const char *const kListNames[3] = { "盘亏", "盘盈", "地点不符" };

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QComboBox *list(QWidget *parent, const char *name, bool editable)
{
    auto box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(editable);
    return box;
}

// Places the columns side by side: after widths of 26 and 40 the third column starts at 66. The
// names given must be column names of the query that is printed.
reports::ReportLayout makeLayout(
    const QString &title, std::initializer_list<std::pair<const char *, double>> columns)
{
    reports::ReportLayout l;
    l.name = title;
    l.margins = QMarginsF(10, 10, 10, 10);
    double left = 0;
    for (const auto &[field, width] : columns) {
        reports::Column c;
        c.left = left;
        c.width = width;
        c.field = QString::fromUtf8(field);
        // The field name doubles as the heading. Two characters in a 26 mm column start at (26 -
        // 6.4) / 2 = 9.8 mm; a heading too wide for its cell starts at 1 mm.
        c.heading = c.field;
        // Headings about the middle of their cells, at 9 pt (3.2 mm per character).
        c.headingAt = std::max(1.0, (width - 3.2 * c.heading.size()) / 2);
        c.fieldAt = 1.6;
        l.columns.append(c);
        left += width;
    }
    return l;
}

} // namespace

// Built on the first call and kept, so the returned reference stays valid. `list` must be 0, 1 or
// 2 and is not checked. The widths of each layout add up to 190 mm, which with 10 mm margins on
// both sides makes the 210 mm of an A4 page, so widening one column means narrowing another.
const reports::ReportLayout &TzcpdForm::resultLayout(int list)
{
    static const reports::ReportLayout layouts[3] = {
        makeLayout(QStringLiteral("资产盘点盘亏表"),
            { { "代码", 26 }, { "名称", 40 }, { "类别", 26 }, { "型号", 26 }, { "使用部门", 36 },
                { "存放地点", 36 } }),
        makeLayout(QStringLiteral("资产盘点盘盈表"),
            { { "代码", 60 }, { "扫描地点", 40 }, { "说明", 40 }, { "扫描时间", 50 } }),
        makeLayout(QStringLiteral("资产盘点地点不符表"),
            { { "代码", 26 }, { "名称", 36 }, { "使用部门", 30 }, { "帐面存放地点", 32 },
                { "盘点地点", 30 }, { "扫描时间", 36 } }),
    };
    return layouts[list];
}

// Builds and connects the widgets but loads no count; prepare does that each time the window
// opens.
TzcpdForm::TzcpdForm(Connection &db, std::function<QString()> currentOperator, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_db(db)
    , m_currentOperator(std::move(currentOperator))
{
    setObjectName(QStringLiteral("zcpdForm"));
    setWindowTitle(QStringLiteral("资产盘点"));
    resize(960, 660);

    m_counts = list(this, "ComboBox1", false);
    m_counts->setMinimumWidth(320);
    auto openCount = button(this, "BitBtn1", "打开");
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Edit1"));
    applyInputMethod(m_name);
    m_date = new DateEdit(this);
    m_date->setObjectName(QStringLiteral("DateEdit1"));
    m_scopeKind = list(this, "ComboBox2", false);
    // The texts come from scopeKindText because ComboBox2Change and BitBtn2Click turn the chosen
    // text back into a kind. The whole register is entry 0, which prepare selects.
    m_scopeKind->addItems({ scopeKindText(ScopeKind::All), scopeKindText(ScopeKind::Department),
        scopeKindText(ScopeKind::Location) });
    m_scopeValue = list(this, "ComboBox3", true);
    auto start = button(this, "BitBtn2", "开始盘点");

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("Label3"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_place = list(this, "ComboBox4", true);
    m_place->setMinimumWidth(180);
    m_scan = new QLineEdit(this);
    m_scan->setObjectName(QStringLiteral("Edit2"));
    m_scan->setPlaceholderText(QStringLiteral("扫描条码或输入资产代码后按回车"));
    QFont big = m_scan->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    m_scan->setFont(big);
    m_answer = new QLabel(this);
    m_answer->setObjectName(QStringLiteral("Label1"));
    m_answer->setFont(big);
    m_answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_figures = new QLabel(this);
    m_figures->setObjectName(QStringLiteral("Label2"));
    m_figures->setFont(big);
    m_finish = button(this, "BitBtn3", "结束盘点");

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("TabControl1"));
    const QString sql[3]
        = { StockTake::missingSql(), StockTake::surplusSql(), StockTake::elsewhereSql() };
    const QList<int> widths[3] = { { 100, 150, 100, 100, 120, 120 }, { 200, 120, 120, 160 },
        { 100, 150, 120, 120, 120, 160 } };
    for (int i = 0; i < 3; ++i) {
        // The lists stay closed until showCount gives them the id of a closed count.
        m_lists[i] = new Dataset(db, sql[i], this);
        m_lists[i]->setObjectName(QStringLiteral("ADODS_pd%1").arg(i + 1));
        m_grids[i] = new DataGrid(this);
        m_grids[i]->setObjectName(QStringLiteral("DBGrid%1").arg(i + 1));
        m_grids[i]->setDataset(m_lists[i]);
        m_grids[i]->setColumnWidths(widths[i]);
        m_tabs->addTab(m_grids[i], QString::fromUtf8(kListNames[i]));
    }
    m_print = button(this, "BitBtn4", "打印");
    m_export = button(this, "BitBtn5", "导出Excel");
    auto close = button(this, "BitBtn6", "关闭");

    // Layout: counts and a new count on top, the scanning in the middle, results below.
    auto top = new QGroupBox(QStringLiteral("盘点"), this);
    top->setObjectName(QStringLiteral("GroupBox1"));
    auto topGrid = new QGridLayout(top);
    topGrid->addWidget(new QLabel(QStringLiteral("已有盘点"), top), 0, 0);
    topGrid->addWidget(m_counts, 0, 1, 1, 3);
    topGrid->addWidget(openCount, 0, 4);
    topGrid->addWidget(new QLabel(QStringLiteral("盘点名称"), top), 1, 0);
    topGrid->addWidget(m_name, 1, 1);
    topGrid->addWidget(new QLabel(QStringLiteral("盘点日期"), top), 1, 2);
    topGrid->addWidget(m_date, 1, 3);
    topGrid->addWidget(new QLabel(QStringLiteral("盘点范围"), top), 2, 0);
    topGrid->addWidget(m_scopeKind, 2, 1);
    topGrid->addWidget(m_scopeValue, 2, 2, 1, 2);
    topGrid->addWidget(start, 2, 4);

    m_scanGroup = new QGroupBox(QStringLiteral("扫描"), this);
    m_scanGroup->setObjectName(QStringLiteral("GroupBox2"));
    auto scanGrid = new QGridLayout(m_scanGroup);
    scanGrid->addWidget(m_title, 0, 0, 1, 4);
    scanGrid->addWidget(new QLabel(QStringLiteral("当前存放地点"), m_scanGroup), 1, 0);
    scanGrid->addWidget(m_place, 1, 1);
    scanGrid->addWidget(new QLabel(QStringLiteral("资产代码"), m_scanGroup), 1, 2);
    scanGrid->addWidget(m_scan, 1, 3);
    scanGrid->addWidget(m_finish, 1, 4);
    scanGrid->addWidget(m_figures, 2, 0, 1, 5);
    scanGrid->addWidget(m_answer, 3, 0, 1, 5);
    scanGrid->setColumnStretch(3, 1);

    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_print);
    buttons->addWidget(m_export);
    buttons->addWidget(close);
    auto main = new QVBoxLayout(this);
    main->addWidget(top);
    main->addWidget(m_scanGroup);
    main->addWidget(m_tabs, 1);
    main->addLayout(buttons);

    connect(openCount, &QPushButton::clicked, this, &TzcpdForm::BitBtn1Click);
    connect(start, &QPushButton::clicked, this, &TzcpdForm::BitBtn2Click);
    connect(m_scan, &QLineEdit::returnPressed, this, &TzcpdForm::Edit2Return);
    connect(m_finish, &QPushButton::clicked, this, &TzcpdForm::BitBtn3Click);
    // Other scanners' work on the open count, heard from the server: the figures follow, and a
    // count another clerk ended stops taking scans here.
    connect(&m_db, &Connection::othersCommitted, this, [this](const QStringList &tables) {
        // New scans change 盘点扫描 and the end of a count changes 盘点; commits that touch neither are
        // ignored.
        if (!m_take
            || !(tables.contains(QStringLiteral("盘点扫描"))
                || tables.contains(QStringLiteral("盘点"))))
            return;
        // Kept from before catchUp to tell a count that ended just now from one closed already, so
        // the message appears once.
        const bool wasClosed = m_take->closed();
        if (!m_take->catchUp())
            return;
        if (!wasClosed && m_take->closed()) {
            m_answer->setStyleSheet(QStringLiteral("color: #000080"));
            m_answer->setText(QStringLiteral("本次盘点已由其他操作人员结束，不再接受扫描"));
            fillCounts(counts(m_db), m_take->id());
        }
        showCount();
    });
    connect(m_print, &QPushButton::clicked, this, &TzcpdForm::BitBtn4Click);
    connect(m_export, &QPushButton::clicked, this, &TzcpdForm::BitBtn5Click);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Connected after the entries were added, so filling the box above does not run the handler.
    connect(m_scopeKind, &QComboBox::currentIndexChanged, this, &TzcpdForm::ComboBox2Change);
}

TzcpdForm::~TzcpdForm() = default;

void TzcpdForm::open()
{
    prepare();
    Dialogs::showModal(this);
}

// Brings the window to its starting state. A resumed count has its earlier scans, as they were
// written when made.
void TzcpdForm::prepare()
{
    m_name->clear();
    m_date->setDate(QDate::currentDate());
    m_scopeKind->setCurrentIndex(0);
    // Called directly, because setCurrentIndex sends no signal if entry 0 was current already.
    ComboBox2Change();
    fillPlaces(m_place, QStringLiteral("select [存放地点名称] from [存放地点]"));
    // QComboBox makes the first entry added to an empty box current; without this, scans would be
    // recorded at the first place in the list. An empty text means no place.
    m_place->setCurrentIndex(-1);
    m_place->setEditText(QString());
    m_answer->clear();
    // The newest count still open is taken up again; otherwise nothing is loaded.
    const QList<CountSummary> all = counts(m_db);
    qint64 resume = 0;
    // The list comes newest first, so the search can stop at the first open count. A `resume` of 0
    // means there is none.
    for (const CountSummary &c : all) {
        if (c.state == QString::fromUtf8(stateOpen)) {
            resume = c.id;
            break;
        }
    }
    m_take.reset();
    fillCounts(all, resume);
    if (resume)
        loadCount(resume);
    showCount();
}

// The id travels as the entry's data and is what BitBtn1Click opens. If `select` matches no entry,
// the first one, the newest count, stays current. No handler is connected to this box, so
// rebuilding it loads nothing.
void TzcpdForm::fillCounts(const QList<CountSummary> &all, qint64 select)
{
    m_counts->clear();
    for (const CountSummary &c : all) {
        m_counts->addItem(QStringLiteral("%1  %2  %3")
                              .arg(c.date.toString(QStringLiteral("yyyy-MM-dd")), c.name, c.state),
            c.id);
        if (c.id == select)
            m_counts->setCurrentIndex(m_counts->count() - 1);
    }
}

// Takes the first column of the query. The first entry ends up current, so both callers clear the
// choice afterwards.
void TzcpdForm::fillPlaces(QComboBox *box, const QString &sql)
{
    box->clear();
    Dataset d(m_db, sql);
    d.open();
    for (int row = 0; row < d.recordCount(); ++row)
        box->addItem(d.textAt(row, 0));
    d.close();
}

void TzcpdForm::ComboBox2Change()
{
    const ScopeKind kind = scopeKindFromText(m_scopeKind->currentText());
    m_scopeValue->clear();
    m_scopeValue->setEnabled(kind != ScopeKind::All);
    if (kind == ScopeKind::Department)
        fillPlaces(m_scopeValue, QStringLiteral("select [使用部门] from [使用部门]"));
    else if (kind == ScopeKind::Location)
        fillPlaces(m_scopeValue, QStringLiteral("select [存放地点名称] from [存放地点]"));
    // Leaves the value empty until the clerk gives one: BitBtn2Click refuses an empty value but
    // could not tell a preselected first entry from a real choice.
    m_scopeValue->setCurrentIndex(-1);
    m_scopeValue->setEditText(QString());
}

// The new StockTake is complete before it replaces the old one; if its constructor throws, the
// count loaded until then stays.
void TzcpdForm::loadCount(qint64 id)
{
    m_take = std::make_unique<StockTake>(m_db, id);
    m_answer->clear();
}

// Must follow whatever changes m_take or its state. With no count loaded, scanning and results are
// both disabled; an open count enables scanning; a closed one enables the lists, printing and
// export.
void TzcpdForm::showCount()
{
    // The lists may still hold rows of another count, so they are closed in every case and opened
    // again below just for a closed count.
    for (Dataset *d : m_lists)
        d->close();
    const bool loaded = m_take != nullptr;
    const bool finished = loaded && m_take->closed();
    m_scanGroup->setEnabled(loaded && !finished);
    m_tabs->setEnabled(finished);
    m_print->setEnabled(finished);
    m_export->setEnabled(finished);
    if (!loaded) {
        m_title->setText(QStringLiteral("请开始新的盘点，或打开已有的盘点"));
        m_figures->clear();
        return;
    }
    const Scope scope = m_take->scope();
    // The five texts go into a single arg call, which replaces the markers in one pass, so a count
    // name containing something like %2 is shown as typed. The scope of a department count reads
    // 使用部门：财务科.
    m_title->setText(
        QStringLiteral("%1（%2，%3%4）%5")
            .arg(m_take->name(), m_take->date().toString(QStringLiteral("yyyy-MM-dd")),
                scopeKindText(scope.kind),
                scope.kind == ScopeKind::All ? QString() : QStringLiteral("：") + scope.value,
                finished ? QStringLiteral("  已结束") : QString()));
    const Figures f = m_take->figures();
    m_figures->setText(
        QStringLiteral("应盘：%1    已盘：%2    盘亏：%3    盘盈：%4    地点不符：%5")
            .arg(f.expected)
            .arg(f.found)
            .arg(f.missing)
            .arg(f.unknown)
            .arg(f.elsewhere));
    if (finished) {
        for (Dataset *d : m_lists) {
            d->setParam(QStringLiteral("pdbh"), m_take->id());
            d->open();
        }
    } else {
        // Puts the cursor back in the scan field, so the next code can follow without a click.
        m_scan->setFocus();
    }
}

void TzcpdForm::BitBtn1Click()
{
    if (m_counts->currentIndex() < 0) {
        Dialogs::warning(this, QStringLiteral("提示信息"), QStringLiteral("请选择一次盘点！"));
        return;
    }
    loadCount(m_counts->currentData().toLongLong());
    showCount();
}

// Checks name, date and scope in turn and stops at the first that fails, with the cursor in its
// field; nothing is written before all three pass. The new count then becomes the loaded one, and
// a count loaded before keeps its scans in the database.
void TzcpdForm::BitBtn2Click()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        Dialogs::error(this, QStringLiteral("提示信息"), QStringLiteral("请输入盘点名称！"));
        m_name->setFocus();
        return;
    }
    const QDate date = m_date->date();
    if (!date.isValid()) {
        Dialogs::error(this, QStringLiteral("提示信息"), QStringLiteral("请输入盘点日期！"));
        m_date->setFocus();
        return;
    }
    Scope scope { scopeKindFromText(m_scopeKind->currentText()),
        m_scopeValue->currentText().trimmed() };
    if (scope.kind != ScopeKind::All && scope.value.isEmpty()) {
        Dialogs::error(this, QStringLiteral("提示信息"),
            QStringLiteral("请选择盘点的%1！").arg(scopeKindText(scope.kind)));
        m_scopeValue->setFocus();
        return;
    }
    const qint64 id = StockTake::start(m_db, name, date, scope, m_currentOperator());
    fillCounts(counts(m_db), id);
    loadCount(id);
    // With the name gone, a second click on the button stops at the name check instead of starting
    // the same count again.
    m_name->clear();
    showCount();
}

// StockTake::scan calls this with two or more assets sharing a code, so first() below is valid.
// The result is a position in `candidates`; -1 drops the scan.
int TzcpdForm::chooseAsset(const QList<ExpectedAsset> &candidates)
{
    QStringList items;
    // The id tells apart assets that are alike in name, model, department and location. indexOf
    // below needs distinct entries, as it returns the first that matches.
    for (const ExpectedAsset &a : candidates)
        items << QStringLiteral("%1  %2  %3  %4（编号 %5）")
                     .arg(a.name, a.model, a.department, a.location)
                     .arg(a.id);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ChooseAssetDialog"));
    dialog.setWindowTitle(QStringLiteral("提示信息"));
    dialog.setLabelText(
        QStringLiteral("代码“%1”对应多项资产，请选择扫描到的一项：").arg(candidates.first().code));
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (Dialogs::showModal(&dialog) != QDialog::Accepted)
        return -1;
    return int(items.indexOf(dialog.textValue()));
}

void TzcpdForm::Edit2Return()
{
    if (!m_take)
        return;
    const QString code = m_scan->text();
    // Emptied before the scan is handled, so the next code starts in an empty field whatever the
    // answer is.
    m_scan->clear();
    const ScanAnswer answer
        = m_take->scan(code, m_place->currentText().trimmed(), QDateTime::currentDateTime(),
            [this](const QList<ExpectedAsset> &c) { return chooseAsset(c); });
    // The answer to the first of the two sends stays on show.
    if (answer.outcome == Outcome::Repeat)
        return;
    // Outcomes not listed, such as an asset already found or a cancelled choice, get the default
    // colour of the lookup below.
    static const QHash<int, const char *> colours = {
        { int(Outcome::Found), "#006400" },
        { int(Outcome::FoundElsewhere), "#b8860b" },
        { int(Outcome::Unknown), "#c00000" },
        { int(Outcome::OutOfScope), "#c00000" },
    };
    m_answer->setStyleSheet(
        QStringLiteral("color: %1")
            .arg(QString::fromLatin1(colours.value(int(answer.outcome), "#000080"))));
    // A scanner that sent garbage must not stretch the window: long answers are cut.
    m_answer->setText(
        answer.message.size() > 100 ? answer.message.left(99) + QChar(0x2026) : answer.message);
    showCount();
}

void TzcpdForm::BitBtn3Click()
{
    if (!m_take || m_take->closed())
        return;
    // These are the figures known to this window; finish catches up once more, so scans by others
    // can still change the final ones.
    const Figures f = m_take->figures();
    if (!Dialogs::confirm(this, QStringLiteral("结束盘点"),
            QStringLiteral("已盘 %1 项，盘亏 %2 项。结束后不能再扫描，您确定结束本次盘点吗？")
                .arg(f.found)
                .arg(f.missing)))
        return;
    m_take->finish(QDateTime::currentDateTime());
    m_answer->clear();
    fillCounts(counts(m_db), m_take->id());
    showCount();
}

// Prints the list of the current tab, whose index picks both the layout and the dataset. A count
// still open is turned away, since its lists are closed and have no rows to print.
void TzcpdForm::BitBtn4Click()
{
    if (!m_take || !m_take->closed())
        return;
    const int i = m_tabs->currentIndex();
    const reports::ReportLayout &layout = resultLayout(i);
    auto document = std::make_shared<const reports::ReportDocument>(
        layout, reports::ReportRows::fromDataset(layout, m_lists[i]));
    Dialogs::showAndWait(new TMivoPreview(std::move(document), {}, this));
}

// Exports the grid of the current tab, under the same condition as printing.
void TzcpdForm::BitBtn5Click()
{
    if (!m_take || !m_take->closed())
        return;
    exchange::exportGridToExcel(*m_grids[m_tabs->currentIndex()]);
}

// Nothing needs saving here, as scans are written when they are made. With m_take null, the
// handler for other scanners' commits returns at once until a count is loaded again.
void TzcpdForm::FormClose()
{
    for (Dataset *d : m_lists)
        d->close();
    m_take.reset();
}

// Closing asks no question: an open count stays open in the database, and prepare resumes the
// newest open one next time.
void TzcpdForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}
