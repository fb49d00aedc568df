// Laying out the asset card: boxed label and value cells, the two record tables with their
// headings repeated on each page they run onto, the page number at the foot of every page.
#include "accounting/assetcard.h"

#include "accounting/accountingprint.h"
#include "assets/depreciation.h"
#include "assets/depreciationevents.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/money.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QDate>
#include <algorithm>
#include <optional>

namespace accounting {

namespace {

using reports::Item;

// The nineteen particulars in register order.
const char *const particulars[19] = { "代码", "名称", "类别", "型号", "生产厂家", "出厂日期",
    "国标编号", "入帐日期", "净残值率", "预计使用年限", "原值", "净值", "数量", "使用部门",
    "使用情况", "存放地点", "增加方式", "保管员", "备注" };

// In SQL a null equals nothing, not even an empty text, so ifnull lets a record with a blank field
// match an asset whose field is blank too. 编号 settles the order of records with the same date.
const char *const lendingSql
    = "select * from [固定资产借出] where ifnull([类别],'')=:lb and ifnull([代码],'')=:dm "
      "and ifnull([名称],'')=:mc and ifnull([型号],'')=:xh order by [借用日期],[编号]";
const char *const repairSql
    = "select * from [固定资产维修] where ifnull([类别],'')=:lb and ifnull([代码],'')=:dm "
      "and ifnull([名称],'')=:mc and ifnull([型号],'')=:xh order by [送修日期],[编号]";

// A record table's column: the database field, which is also its printed heading, and its width in
// mm. The widths of each table below add up to 182, the printing width of the card (210 less two
// margins of 14), so every table ends at the same right edge. A changed width has to be balanced
// within its table.
struct TableColumn
{
    const char *field;
    double width;
};
const TableColumn lendingColumns[] = { { "借用日期", 24 }, { "借用部门", 34 }, { "借用人", 28 },
    { "数量", 18 }, { "归还日期", 24 }, { "注销人", 24 }, { "国标编号", 30 } };
const TableColumn methodColumns[] = { { "变更日期", 30 }, { "折旧方法", 40 },
    { "预计总工作量", 36 }, { "工作量单位", 36 }, { "操作人员", 40 } };
const TableColumn impairmentColumns[]
    = { { "减值日期", 30 }, { "减值金额", 36 }, { "减值原因", 76 }, { "操作人员", 40 } };
const TableColumn repairColumns[] = { { "送修日期", 22 }, { "配件名称", 26 }, { "数量", 14 },
    { "单价", 18 }, { "金额", 20 }, { "故障原因", 30 }, { "维修日期", 22 }, { "维修状况", 30 } };

// A cell of a card row: its width and text; a label is centred in its box.
struct Cell
{
    double width;
    QString text;
    bool label = false;
};

// Places rows down the pages, breaking before a row that no longer fits above the footer.
class CardWriter
{
public:
    // The layout is held by reference and must outlive the writer. The title is printed here
    // alone, so later pages start their rows right at the top margin.
    CardWriter(const reports::ReportLayout &layout, int firstPage)
        : m_layout(layout)
        , m_firstPage(firstPage)
        , m_footerTop(layout.paperSize().height() - layout.margins.bottom() - layout.footerHeight)
    {
        newPage();
        m_page.push_back(
            { Item::Text, QRectF(left(), m_y + layout.titleTextTop, layout.printingWidth(), 0),
                layout.name, reports::ItemFont::Title, true });
        m_y += layout.titleHeight;
    }

    // A heading above a part of the card, kept on the page of the part's first row.
    void heading(const QString &text)
    {
        const double h = m_layout.detailHeight;
        // Asks for room for the gap, the heading line and one row more. For a record table that
        // row is its column headings, not yet a record.
        if (!fits(2 * h + gap))
            breakPage();
        m_y += gap;
        m_page.push_back({ Item::Text, QRectF(left(), m_y + m_layout.cellTextTop, 60, 0), text });
        m_y += h;
    }

    // One row of boxed cells. `repeat` is printed first on a new page (a table's headings).
    void row(const QList<Cell> &cells, const QList<Cell> &repeat = {})
    {
        // The row that breaks the page is placed after the repeated headings. A headings row
        // itself is passed without a repeat, otherwise it would appear twice when it lands on a
        // new page.
        if (!fits(m_layout.detailHeight)) {
            breakPage();
            if (!repeat.isEmpty())
                place(repeat);
        }
        place(cells);
    }

    // The pages, each numbered "第 n 页 / 共 N 页" of this card: the last item of a page.
    std::vector<std::vector<Item>> finish()
    {
        // The page being filled is not yet in m_pages, so it has to be closed before the pages are
        // counted.
        endPage();
        const int last = m_firstPage + int(m_pages.size()) - 1;
        // The total is known only now, so the text set by endPage is replaced. This relies on the
        // page number being the last item of each page. Three pages counted from 1 read 1 to 3 of
        // 3.
        for (size_t i = 0; i < m_pages.size(); ++i)
            m_pages[i].back().text
                = QStringLiteral("第 %1 页 / 共 %2 页").arg(m_firstPage + int(i)).arg(last);
        // The pages are moved out, so the writer cannot be used after this.
        return std::move(m_pages);
    }

private:
    static constexpr double gap = 2.0;
    double left() const { return m_layout.margins.left(); }
    // The small tolerance absorbs rounding from the repeated additions to m_y, so a row ending
    // exactly at the footer's edge stays on the page.
    bool fits(double height) const { return m_y + height <= m_footerTop + 1e-6; }

    void place(const QList<Cell> &cells)
    {
        double x = left();
        const double h = m_layout.detailHeight;
        for (const Cell &c : cells) {
            m_page.push_back({ Item::Box, QRectF(x, m_y, c.width, h), QString() });
            if (!c.text.isEmpty()) {
                // Centring uses the estimated text width, with at least 1 mm kept on the left. 代码
                // is 2 × 3.2 = 6.4 mm wide, so in a 25 mm box it starts at (25 - 6.4) / 2 = 9.3
                // mm. Values start at 2.1 mm.
                const double at
                    = c.label ? std::max(1.0, (c.width - textWidthMm(c.text)) / 2) : 2.1;
                m_page.push_back({ Item::Text,
                    QRectF(x + at, m_y + m_layout.cellTextTop, c.width - at, 0), c.text });
            }
            x += c.width;
        }
        m_y += h;
    }

    void newPage()
    {
        m_page.clear();
        m_y = m_layout.margins.top();
    }
    void endPage()
    {
        // Taken before the page is appended, so m_pages.size() is the number of pages already
        // finished. Nothing may be added to the page after this item, since finish() rewrites the
        // last one.
        m_page.push_back(pageNumberItem(m_layout, m_firstPage + int(m_pages.size())));
        m_pages.push_back(std::move(m_page));
    }
    void breakPage()
    {
        endPage();
        newPage();
    }

    // Refers to the caller's layout; cardPages declares it before the writer for that reason.
    const reports::ReportLayout &m_layout;
    int m_firstPage;
    double m_footerTop;
    double m_y = 0;
    std::vector<Item> m_page;
    std::vector<std::vector<Item>> m_pages;
};

// A value of the register as the card shows it: amounts with two decimals.
QString particularText(const Dataset &asset, const QString &field)
{
    const QVariant v = asset.value(field);
    // An invalid value would convert to 0 and look like a real amount, so it takes the plain text
    // path instead.
    if (v.isValid() && (field == QStringLiteral("原值") || field == QStringLiteral("净值")))
        return formatCents(v.toDouble());
    return asset.fieldText(field);
}

// Prints one titled table from a query whose parameters are already bound; it opens and closes the
// dataset itself. N is deduced from the column array, so a column added to the array needs no
// other change here.
template <size_t N>
void recordTable(
    CardWriter &w, const QString &title, Dataset &records, const TableColumn (&columns)[N])
{
    // Opened before the heading is written because the heading shows the record count.
    records.open();
    w.heading(QStringLiteral("%1（%2条）").arg(title).arg(records.recordCount()));
    QList<Cell> headings;
    for (const TableColumn &c : columns)
        headings.append({ c.width, QString::fromUtf8(c.field), true });
    w.row(headings);
    for (records.first(); !records.eof(); records.next()) {
        QList<Cell> cells;
        for (const TableColumn &c : columns) {
            const QString field = QString::fromUtf8(c.field);
            const QVariant v = records.value(field);
            const bool money = field == QStringLiteral("单价") || field == QStringLiteral("金额")
                || field == QStringLiteral("减值金额");
            cells.append({ c.width,
                money && v.isValid() ? formatCents(v.toDouble()) : records.fieldText(field) });
        }
        // The headings go along with each record, to be printed again if this record starts a new
        // page.
        w.row(cells, headings);
    }
    // An empty table still gets one box across the full 182 mm, so the reader sees that there are
    // no records.
    if (records.recordCount() == 0)
        w.row({ { 182, QStringLiteral("无") } });
    records.close();
}

// The methods recorded, the impairment entries and the depreciation of each year of life.
void depreciationParts(CardWriter &w, Connection &db, qint64 key,
    const std::optional<depreciation::AssetFigures> &figures, const depreciation::Events &events)
{
    Dataset methods(db,
        QStringLiteral("select * from [资产折旧方法] where [资产编号]=:bh order by [变更日期],[编号]"));
    methods.setParam(QStringLiteral("bh"), key);
    recordTable(w, QStringLiteral("折旧方法记录"), methods, methodColumns);
    Dataset impairments(db,
        QStringLiteral("select * from [资产减值准备] where [资产编号]=:bh order by [减值日期],[编号]"));
    impairments.setParam(QStringLiteral("bh"), key);
    recordTable(w, QStringLiteral("减值准备"), impairments, impairmentColumns);
    // No figures means the depreciation could not be computed. The two record tables above are
    // still printed, and only the yearly plan is left out.
    if (!figures)
        return;
    const std::vector<depreciation::LifeYear> years = depreciation::schedule(*figures, events);
    w.heading(QStringLiteral("折旧计划（按使用年度）"));
    const QList<Cell> headings { { 26, QStringLiteral("使用年度"), true },
        { 52, QStringLiteral("起止月份"), true }, { 52, QStringLiteral("年度折旧额"), true },
        { 52, QStringLiteral("年末资产净值"), true } };
    w.row(headings);
    // Pads the month to two digits, so March 2026 reads 2026-03. Within this function it hides
    // accounting::monthText, which writes the month with 年 and 月.
    const auto monthText = [](const depreciation::YearMonth &m) {
        return QStringLiteral("%1-%2").arg(m.year).arg(m.month, 2, 10, QLatin1Char('0'));
    };
    for (const depreciation::LifeYear &y : years)
        w.row({ { 26, QStringLiteral("第%1年").arg(y.index) },
                  { 52, monthText(y.first) + QStringLiteral(" 至 ") + monthText(y.last) },
                  { 52, formatCents(y.depreciation) }, { 52, formatCents(y.closingNet) } },
            headings);
}

} // namespace

reports::ReportLayout cardLayout()
{
    reports::ReportLayout l;
    l.name = QString::fromUtf8(cardTitle);
    // Left, top, right, bottom in mm. The side margins leave the 182 mm that the card's rows are
    // sized for, so changing them means changing the cell widths as well.
    l.margins = { 14, 10, 14, 10 };
    return l;
}

// Passes each part in print order through one CardWriter, which decides the page breaks. The
// asset's dataset stays open to the end, because the particulars, the figures and the keys of the
// lending and repair queries are all read from it.
std::vector<std::vector<Item>> cardPages(
    Connection &db, qint64 key, qint64 year, int month, int firstPage)
{
    Dataset asset(db, QStringLiteral("select * from [固定资产] where [编号]=:bh"));
    asset.setParam(QStringLiteral("bh"), key);
    asset.open();
    if (asset.eof())
        throw DataError(QStringLiteral("资产（编号：%1）已不在登记簿中").arg(key));

    const reports::ReportLayout layout = cardLayout();
    CardWriter w(layout, firstPage);

    w.heading(QStringLiteral("基本资料"));
    // Two particulars a row, each a 25 mm label and a 66 mm value, together 182 mm. Nineteen is
    // odd, so in the tenth row (i = 18) j reaches 19 and the right half is drawn as empty boxes to
    // close the frame.
    for (int i = 0; i < 19; i += 2) {
        QList<Cell> cells;
        for (int j = i; j < i + 2; ++j) {
            const QString field = j < 19 ? QString::fromUtf8(particulars[j]) : QString();
            cells.append({ 25, field, true });
            cells.append({ 66, j < 19 ? particularText(asset, field) : QString() });
        }
        w.row(cells);
    }

    w.heading(QStringLiteral("折旧情况（%1）").arg(monthText(year, month)));
    const QStringList labels { QStringLiteral("本月折旧"), QStringLiteral("已提折旧月数"),
        QStringLiteral("累计折旧"), QStringLiteral("资产净值"), QStringLiteral("剩余月数") };
    QList<Cell> heads;
    for (const QString &l : labels)
        heads.append({ 36.4, l, true });
    w.row(heads);
    const depreciation::FigureColumns c(asset);
    // Read outside the try block because depreciationParts needs the events even when the figures
    // fail.
    const depreciation::Events events
        = depreciation::eventsOf(db, key, asset.fieldText(QStringLiteral("类别")));
    std::optional<depreciation::AssetFigures> figures;
    // A DataError in here costs only the figures: the card goes on with the message in their place
    // and prints its other parts.
    try {
        figures = depreciation::figuresOf(asset, 0, c);
        const depreciation::Result r = depreciation::compute(*figures, events, year, month);
        w.row({ { 36.4, formatCents(r.monthly) }, { 36.4, QString::number(r.monthsCharged) },
            { 36.4, formatCents(r.accumulated) }, { 36.4, formatCents(r.netValue) },
            { 36.4, QString::number(r.monthsLeft) } });
        // The year is limited to 1 to 9999 before it is narrowed to int, so a huge value cannot
        // wrap round. The double-width cell of 72.8 mm keeps this row at 182 mm under the five
        // columns of 36.4.
        w.row({ { 36.4, QStringLiteral("折旧方法"), true },
            { 72.8, depreciation::methodName(depreciation::methodIn(
                        *figures, events, { int(std::clamp<qint64>(year, 1, 9999)), month })) },
            { 36.4, QStringLiteral("减值准备"), true }, { 36.4, formatCents(r.impairment) } });
    } catch (const DataError &e) {
        // The figures may have been read before compute threw. Clearing them keeps
        // depreciationParts from building a plan on them.
        figures.reset();
        w.row({ { 182, QStringLiteral("无法计算：%1").arg(e.text()) } });
    }
    depreciationParts(w, db, key, figures, events);

    // The lending and repair records name the asset by these four, as their windows do.
    auto bind = [&](Dataset &records) {
        records.setParam(QStringLiteral("lb"), asset.fieldText(QStringLiteral("类别")).trimmed());
        records.setParam(QStringLiteral("dm"), asset.fieldText(QStringLiteral("代码")).trimmed());
        records.setParam(QStringLiteral("mc"), asset.fieldText(QStringLiteral("名称")).trimmed());
        records.setParam(QStringLiteral("xh"), asset.fieldText(QStringLiteral("型号")).trimmed());
    };
    Dataset lendings(db, QString::fromUtf8(lendingSql));
    bind(lendings);
    recordTable(w, QStringLiteral("借出记录"), lendings, lendingColumns);
    Dataset repairs(db, QString::fromUtf8(repairSql));
    bind(repairs);
    recordTable(w, QStringLiteral("维修记录"), repairs, repairColumns);
    // Closed only now, since bind reads the asset's fields at each call.
    asset.close();
    return w.finish();
}

reports::ReportDocument assetCard(Connection &db, qint64 key, qint64 year, int month)
{
    return reports::ReportDocument(cardLayout(), cardPages(db, key, year, month));
}

CardSet cardsOfCode(Connection &db, const QString &code, qint64 year, int month)
{
    Dataset keys(
        db, QStringLiteral("select [编号] from [固定资产] where [代码]=:dm order by [编号]"));
    keys.setParam(QStringLiteral("dm"), code);
    // The keys are collected and this query is closed before the first card is laid out, so it
    // does not stay open while cardPages runs its own queries.
    keys.open();
    std::vector<qint64> found;
    for (keys.first(); !keys.eof(); keys.next())
        found.push_back(keys.value(QStringLiteral("编号")).toLongLong());
    keys.close();
    std::vector<std::vector<Item>> pages;
    for (qint64 key : found) {
        // Each card numbers its own pages, as a card printed alone would.
        for (auto &page : cardPages(db, key, year, month))
            pages.push_back(std::move(page));
    }
    // A code without assets gives a count of 0 and a document without pages; the caller is
    // expected to test the count.
    return { int(found.size()), reports::ReportDocument(cardLayout(), std::move(pages)) };
}

void addAssetCardAction(DataGrid *grid, Connection &db)
{
    auto card = new QAction(QStringLiteral("资产卡片"), grid);
    card->setObjectName(QStringLiteral("assetCardAction"));
    // The grid owns the action and is the connection's context, so both end with it. The
    // connection to the database is captured by reference and must live as long as the grid.
    QObject::connect(card, &QAction::triggered, grid, [grid, &db] {
        // Asked for at each click, so the card follows whatever dataset the grid shows then.
        const Dataset *list = grid->dataset();
        if (!list || !list->isOpen() || list->recNo() < 0) {
            Dialogs::warning(
                grid->window(), QStringLiteral("提示信息"), QStringLiteral("请先选择一项资产！"));
            return;
        }
        const QDate today = QDate::currentDate();
        // Only the key comes from the list. The card reads the asset again from the database, so
        // it shows the register's present values, not those loaded into the grid.
        showPreview(assetCard(db, list->value(QStringLiteral("编号")).toLongLong(), today.year(),
                        today.month()),
            grid->window());
    });
    grid->addAction(card);
}

} // namespace accounting
