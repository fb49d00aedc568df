// The report run without windows: the list read from the database, laid out and written as PDF.
#include "reports/reportcommand.h"

#include "reports/reportengine.h"
#include "reports/reportpainter.h"
#include "store/dataset.h"
#include "store/errors.h"

#include <QCommandLineParser>

namespace reports {

namespace {

// The list each report is printed from, with the permission of its window.
struct CommandReport
{
    const char *name;
    cli::ListQuery list;
};

const CommandReport commandReports[] = {
    { assetList, cli::assetQueryList },
    { depreciationList, cli::depreciationResults },
};

// Returns a reference into the constant table, so it stays valid. An unknown name raises DataError
// with the printable names listed.
const CommandReport &commandReport(const QString &name)
{
    for (const CommandReport &r : commandReports) {
        if (name == QString::fromUtf8(r.name))
            return r;
    }
    throw DataError(QStringLiteral("没有名为“%1”的报表。可以打印的报表：%2")
                        .arg(name, commandReportNames().join(QStringLiteral("、"))));
}

} // namespace

QStringList commandReportNames()
{
    QStringList names;
    for (const CommandReport &r : commandReports)
        names.append(QString::fromUtf8(r.name));
    return names;
}

// The name is looked up first, so an unknown report fails before the database is queried.
void printReportToPdf(Connection &db, const QString &name, const QString &path, QTextStream &out)
{
    const CommandReport &which = commandReport(name);
    const ReportLayout &l = layout(name);
    Dataset list(db, QString::fromUtf8(which.list.sql));
    list.open();
    // The document copies the rows it needs, which is why the list can be closed before the pages
    // are drawn.
    const ReportDocument document(l, ReportRows::fromDataset(l, &list));
    list.close();
    // The totals are written to the output only after this call, so a failure here leaves no
    // summary behind.
    cli::writeDeviceAtomically(path, [&](QIODevice &file) { writePdf(document, file); });
    out << QStringLiteral("报表：") << l.name << '\n'
        << QStringLiteral("页数：%1").arg(document.pageCount()) << '\n'
        << QStringLiteral("行数：%1").arg(document.rows().rowCount()) << '\n';
    // Totals are matched by position: number t in the layout is number t in the copied rows.
    for (int t = 0; t < l.totals.size(); ++t)
        out << l.totals.at(t).label << document.rows().totalText(t) << '\n';
}

} // namespace reports

namespace cli {

// The run function reads the name from the option "report" and the path from "out", so those keys
// must match the command's name and its file option.
Command reportCommand()
{
    Command c;
    c.name = QStringLiteral("report");
    c.valueName = QStringLiteral("NAME");
    c.description = QStringLiteral("把报表（%1）打印成PDF文件，输出页数和合计")
                        .arg(reports::commandReportNames().join(QStringLiteral("、")));
    c.options = { pdfOutOption() };
    c.paints = true;
    // Looking up the name here rejects an unknown report, and the returned list holds the
    // permission that belongs to the report.
    c.check = [](const QCommandLineParser &options) {
        const reports::CommandReport &which
            = reports::commandReport(options.value(QStringLiteral("report")));
        checkPdfOut(options);
        return QStringList { QString::fromUtf8(which.list.function) };
    };
    c.run = [](Context &ctx) {
        reports::printReportToPdf(ctx.db, ctx.options.value(QStringLiteral("report")),
            ctx.options.value(QStringLiteral("out")), ctx.out);
        return 0;
    };
    return c;
}

} // namespace cli
