// The five report layouts with their paper, margins, cell boxes, headings, fields and totals.
#include "reports/reportlayout.h"

#include "store/errors.h"

namespace reports {

namespace {

// One row of a layout table: cell from, cell width, heading (at), field (at).
Column col(double left, double width, const char *heading, double headingAt, const char *field,
    double fieldAt)
{
    // Heading and field are both strings, and so are the three lengths alike, so a swapped pair
    // still compiles; the order must follow Column's declaration.
    return { left, width, QString::fromUtf8(heading), headingAt, QString::fromUtf8(field),
        fieldAt };
}

ReportLayout lending()
{
    ReportLayout r;
    r.name = QString::fromUtf8(lendingSlip);
    r.margins = { 10, 10, 10, 10 };
    // Each left edge continues where the previous cell ends, give or take a tenth from rounding
    // (21.2 + 21.2 against 42.3). The last cell ends at 169.3 + 19.8 = 189.1 mm, inside the 190 mm
    // that the margins leave. A heading may differ from its field: detailFields() returns only the
    // field, so rewording a heading leaves the data lookup alone.
    r.columns = {
        col(0.0, 21.2, "类别", 7.4, "类别", 2.1),
        col(21.2, 21.2, "代码", 7.4, "代码", 2.1),
        col(42.3, 31.8, "名称", 11.6, "名称", 2.1),
        col(74.1, 21.2, "型号", 7.4, "型号", 2.1),
        col(95.2, 21.2, "借用数量", 4.2, "数量", 6.3),
        col(116.4, 21.2, "借用日期", 4.2, "借用日期", 2.1),
        col(137.6, 31.8, "借用部门", 9.5, "借用部门", 2.1),
        col(169.3, 19.8, "借用人", 4.8, "借用人", 4.8),
    };
    // Totals and summary stay empty, so hasSummary() is false for this report.
    return r;
}

ReportLayout giveBack()
{
    ReportLayout r;
    r.name = QString::fromUtf8(returnSlip);
    r.margins = { 7, 10, 7, 10 };
    // Ten columns need the narrower 7 mm side margins: they end at 195.8 mm of the 196 available.
    r.columns = {
        col(0.0, 18.5, "类别", 6.3, "类别", 1.6),
        col(18.5, 18.5, "代码", 5.8, "代码", 1.6),
        col(37.0, 26.5, "名称", 9.5, "名称", 1.6),
        col(63.5, 17.2, "型号", 5.3, "型号", 1.6),
        col(80.7, 17.2, "归还数量", 2.4, "数量", 5.6),
        col(97.9, 21.2, "借用日期", 3.7, "借用日期", 1.6),
        col(119.1, 21.2, "借用部门", 3.7, "借用部门", 1.6),
        col(140.2, 17.2, "借用人", 3.7, "借用人", 1.6),
        col(157.4, 21.2, "归还日期", 3.4, "归还日期", 1.3),
        col(178.6, 17.2, "注销人", 3.4, "注销人", 1.3),
    };
    return r;
}

ReportLayout repair()
{
    ReportLayout r;
    r.name = QString::fromUtf8(repairSlip);
    r.margins = { 10, 10, 9, 10 };
    r.columns = {
        col(0.0, 18.5, "类别", 6.3, "类别", 1.6),
        col(18.5, 18.5, "代码", 5.8, "代码", 1.6),
        col(37.0, 26.5, "名称", 9.5, "名称", 1.6),
        col(63.5, 18.5, "型号", 5.8, "型号", 1.6),
        col(82.0, 18.5, "国标编号", 2.6, "国标编号", 1.6),
        col(100.5, 21.2, "送修日期", 3.7, "送修日期", 1.6),
        col(121.7, 21.2, "配件名称", 4.2, "配件名称", 1.1),
        col(142.9, 15.9, "数量", 4.2, "数量", 4.2),
        col(158.8, 15.9, "单价", 4.2, "单价", 4.2),
        col(174.6, 15.9, "金额", 4.8, "金额", 2.1),
    };
    return r;
}

ReportLayout assets()
{
    ReportLayout r;
    r.name = QString::fromUtf8(assetList);
    // paperSize() swaps the sides, which leaves 297 - 11 - 9 = 277 mm for the 275.2 mm of columns.
    r.landscape = true;
    r.margins = { 11, 11, 9, 10 };
    r.columns = {
        col(0.0, 21.2, "代码", 7.4, "代码", 2.1),
        col(21.2, 31.8, "名称", 11.6, "名称", 2.1),
        col(52.9, 21.2, "类别", 7.4, "类别", 2.1),
        col(74.1, 21.2, "型号", 6.9, "型号", 2.1),
        col(95.2, 21.2, "购入日期", 4.2, "入帐日期", 2.1),
        col(116.4, 21.2, "资产原值", 4.2, "原值", 6.3),
        col(137.6, 21.2, "资产净值", 4.2, "净值", 6.3),
        col(158.8, 21.2, "数量", 6.3, "数量", 6.3),
        col(179.9, 26.5, "使用部门", 6.3, "使用部门", 2.1),
        col(206.4, 26.5, "存放地点", 6.9, "存放地点", 2.1),
        col(232.8, 21.2, "使用情况", 4.2, "使用情况", 2.1),
        col(254.0, 21.2, "保管员", 4.2, "保管员", 2.1),
    };
    const QString cost = QStringLiteral("原值");
    const QString net = QStringLiteral("净值");
    const QString quantity = QStringLiteral("数量");
    // The summary texts below refer to these by position, so a reordering here must be repeated
    // there. Values are weighted by quantity: rows of 100 × 3 and 50 × 2 add up to 400. The
    // quantity itself has no weight and is summed plainly.
    r.totals = { { cost, quantity, QStringLiteral("资产原值合计：") },
        { net, quantity, QStringLiteral("资产净值合计：") },
        { quantity, QString(), QStringLiteral("数量合计：") } };
    // One box spans the whole table, 254.0 + 21.2 mm. Labels carry -1, and each value has an empty
    // label and an index into totals.
    r.summary = { { 0.0, 275.2,
        {
            { 7.4, QStringLiteral("资产原值合计："), -1 },
            { 31.2, QString(), 0 },
            { 63.5, QStringLiteral("资产净值合计："), -1 },
            { 87.3, QString(), 1 },
            { 118.5, QStringLiteral("数量合计："), -1 },
            { 136.0, QString(), 2 },
        } } };
    return r;
}

ReportLayout depreciation()
{
    ReportLayout r;
    r.name = QString::fromUtf8(depreciationList);
    r.margins = { 14, 10, 14, 10 };
    r.columns = {
        col(0.0, 21.2, "代码", 6.9, "代码", 2.1),
        col(21.2, 31.8, "名称", 12.7, "名称", 2.1),
        col(52.9, 21.2, "型号", 7.4, "型号", 2.1),
        col(74.1, 21.2, "类别", 7.4, "类别", 2.1),
        col(95.2, 21.2, "资产原值", 4.2, "资产原值", 4.2),
        col(116.4, 21.2, "资产净值", 4.2, "资产净值", 4.2),
        col(137.6, 21.2, "累计折旧", 4.2, "累计折旧", 4.2),
        col(158.8, 21.2, "本月折旧", 4.2, "本月折旧", 4.2),
    };
    // The totals line has a box per column, closing the table.
    const char *const labels[] = { "合计：", "----", "----", "----" };
    const double labelAt[] = { 6.3, 12.7, 7.4, 7.4 };
    for (int i = 0; i < r.columns.size(); ++i) {
        const Column &c = r.columns.at(i);
        SummaryCell cell { c.left, c.width, {} };
        // The first four columns hold no amounts and take a fixed text. The 4 must match the
        // length of both arrays above and the number of columns before the first amount.
        if (i < 4) {
            cell.texts.append({ labelAt[i], QString::fromUtf8(labels[i]), -1 });
        } else {
            // The index is read before the append below, so it names the total about to be added:
            // column 4 gets total 0 and column 7 gets total 3.
            cell.texts.append({ 4.2, QString(), int(r.totals.size()) });
            r.totals.append({ c.field, QString(), c.heading + QStringLiteral("合计：") });
        }
        r.summary.append(cell);
    }
    return r;
}

const QList<ReportLayout> &all()
{
    // Built on the first call and kept until the program ends, so the references that layout()
    // hands out stay valid. The order here is also the order of reportNames().
    static const QList<ReportLayout> layouts
        = { lending(), giveBack(), repair(), assets(), depreciation() };
    return layouts;
}

} // namespace

QStringList ReportLayout::detailFields() const
{
    QStringList fields;
    // A field's position in this list equals its column's position, so duplicates would have to
    // stay.
    for (const Column &c : columns)
        fields.append(c.field);
    return fields;
}

const ReportLayout &layout(const QString &name)
{
    for (const ReportLayout &r : all()) {
        // The match is exact, and the stored name is also the printed title, so changing a title
        // changes the lookup key.
        if (r.name == name)
            return r;
    }
    throw DataError(QStringLiteral("没有名为“%1”的报表").arg(name));
}

QStringList reportNames()
{
    QStringList names;
    for (const ReportLayout &r : all())
        names.append(r.name);
    return names;
}

} // namespace reports
