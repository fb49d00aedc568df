// The labels run without windows: the register read, the labels laid out and written as PDF.
#include "stocktake/labelcommand.h"

#include "reports/reportpainter.h"
#include "stocktake/labels.h"
#include "store/dataset.h"
#include "store/errors.h"

#include <QCommandLineParser>
#include <numeric>

namespace labels {

// Writes asset labels to a PDF from one query over the register and wraps that as the labels
// command. Rows pass from the dataset to labels, from labels to a paged document and from there to
// the file; the counts go to `out` last, so a failure before that reports none. The command's
// check and run both parse the stock option through the same function, so they accept the same
// values.
void printLabelsToPdf(
    Connection &db, Stock stock, const QString &department, const QString &path, QTextStream &out)
{
    QString sql = QStringLiteral(
        "select [代码],[名称],[使用部门],[入帐日期] from [固定资产] where [净值]<>0");
    // The department is bound as a parameter, not pasted into the text, so quotes in it cannot
    // change the query. The placeholder exists only under this condition, which is why setParam
    // below repeats it.
    if (!department.isEmpty())
        sql += QStringLiteral(" and [使用部门]=:sybm");
    sql += QStringLiteral(" order by [编号]");
    Dataset list(db, sql);
    if (!department.isEmpty())
        list.setParam(QStringLiteral("sybm"), department);
    list.open();
    QList<int> rows(list.recordCount());
    std::iota(rows.begin(), rows.end(), 0);
    const QList<Label> all = labelsFromRows(list, rows, organisationName(db));
    list.close();
    // Thrown before anything is written. Without this, labelDocument would still give one empty
    // sheet and a file would appear.
    if (all.isEmpty())
        throw DataError(department.isEmpty()
                ? QStringLiteral(
                    "资产档案中没有可以打印标签的资产（净值不为零的资产），没有生成文件。")
                : QStringLiteral("没有使用部门为“%1”的资产，没有生成文件。").arg(department));
    const reports::ReportDocument document = labelDocument(stock, all);
    reports::writePdf(document, path); // under a temporary name until complete
    out << QStringLiteral("标签纸：") << stockLayout(stock).name << '\n'
        << QStringLiteral("标签数：%1").arg(all.size()) << '\n'
        << QStringLiteral("页数：%1").arg(document.pageCount()) << '\n';
}

} // namespace labels

namespace cli {

namespace {

// Case and outer spaces are ignored, so " 60X40 " is accepted; a missing or blank value means A4,
// and anything else throws.
labels::Stock stockOption(const QCommandLineParser &options)
{
    const QString value = options.value(QStringLiteral("stock")).trimmed().toLower();
    if (value.isEmpty() || value == QStringLiteral("a4"))
        return labels::Stock::A4Sheet;
    if (value == QStringLiteral("60x40"))
        return labels::Stock::Single60x40;
    throw DataError(QStringLiteral("--stock 只能是 a4（A4 标签纸 3 × 8）或 60x40（单张标签）"));
}

} // namespace

Command labelsCommand()
{
    Command c;
    c.name = QStringLiteral("labels");
    c.description = QStringLiteral("把资产标签（带代码的二维码）打印成PDF文件；"
                                   "--filter-dept 只打印一个使用部门的资产");
    c.options = { pdfOutOption(),
        QCommandLineOption(
            QStringLiteral("filter-dept"), QStringLiteral("使用部门"), QStringLiteral("部门")),
        QCommandLineOption(QStringLiteral("stock"),
            QStringLiteral("标签纸：a4（3 × 8，70 × 37 mm，默认）或 60x40"),
            QStringLiteral("a4|60x40")) };
    c.paints = true;
    c.check = [](const QCommandLineParser &options) {
        // Called for its exception alone; run parses the value again.
        stockOption(options);
        checkPdfOut(options);
        return QStringList { QStringLiteral("资产查询") };
    };
    c.run = [](Context &ctx) {
        // Trimming turns a blank department into an empty one, which selects every department.
        labels::printLabelsToPdf(ctx.db, stockOption(ctx.options),
            ctx.options.value(QStringLiteral("filter-dept")).trimmed(),
            ctx.options.value(QStringLiteral("out")), ctx.out);
        return 0;
    };
    return c;
}

} // namespace cli
