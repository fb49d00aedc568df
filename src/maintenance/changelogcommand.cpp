// `gdzc --verify-log` and `gdzc --log`: the log window's verdict and list without windows.
#include "maintenance/changelogcommand.h"

#include "exchange/workbookwriter.h"
#include "store/changelog.h"
#include "store/dataset.h"
#include "store/errors.h"

#include <QCommandLineParser>
#include <QDate>

namespace {

// Builds two console commands over the change log: one verifies its chain of records, the other
// lists the records or exports them to a workbook. Each Command carries a check, which refuses bad
// options by throwing DataError and returns this permission name, and a run, which does the work
// with the Context's database and output and returns the exit code. dateOption serves both steps
// of the log command, so the dates are judged and converted by the same rule each time.
const char *const logFunction = "操作日志";

// A date option as given, checked; empty when the option is absent.
QString dateOption(const QCommandLineParser &options, const QString &name)
{
    if (!options.isSet(name))
        return {};
    const QString text = options.value(name).trimmed();
    // Both the form and the calendar are checked: 2024-02-30 matches the pattern but is no real
    // day, so it gives an invalid date and the DataError below.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw DataError(QStringLiteral("--%1 的日期“%2”不对，应为 YYYY-MM-DD").arg(name, text));
    return date.toString(Qt::ISODate);
}

} // namespace

namespace cli {

// Takes no options of its own, so its check only names the permission.
Command verifyLogCommand()
{
    Command c;
    c.name = QStringLiteral("verify-log");
    c.description = QStringLiteral("校验操作日志的整条校验链，输出记录数和第一条不符的记录；"
                                   "完好时退出码 0，被改动时 1");
    c.check
        = [](const QCommandLineParser &) { return QStringList { QString::fromUtf8(logFunction) }; };
    c.run = [](Context &ctx) {
        const changelog::Verdict v = changelog::verify(ctx.db);
        ctx.out << QStringLiteral("记录数：%1").arg(v.records) << '\n';
        // The record number is printed only for a broken chain; the count before it and the
        // verdict's text after it appear in both cases.
        if (!v.intact)
            ctx.out << QStringLiteral("第一条不符的记录：%1").arg(v.brokenRecord) << '\n';
        ctx.out << v.text << '\n';
        // The exit code lets a script tell the result without reading the text.
        return v.intact ? 0 : 1;
    };
    return c;
}

Command logCommand()
{
    Command c;
    c.name = QStringLiteral("log");
    c.description
        = QStringLiteral("按时间顺序输出操作日志的记录（制表符分隔），或用 --out 写入Excel工作簿");
    c.options << QCommandLineOption(QStringLiteral("from"),
        QStringLiteral("（可选）起始日期 YYYY-MM-DD"), QStringLiteral("YYYY-MM-DD"))
              << QCommandLineOption(QStringLiteral("to"),
                     QStringLiteral("（可选）终止日期 YYYY-MM-DD（含当天）"),
                     QStringLiteral("YYYY-MM-DD"))
              << QCommandLineOption(QStringLiteral("out"),
                     QStringLiteral("（可选）写入的Excel文件（.xlsx）"), QStringLiteral("FILE"));
    c.check = [](const QCommandLineParser &options) {
        // The returned dates are dropped here; the calls are made for the DataError a bad date
        // throws. The run converts the options again.
        dateOption(options, QStringLiteral("from"));
        dateOption(options, QStringLiteral("to"));
        // Leaving out --out is allowed and selects text output, but giving it a blank name is
        // refused.
        if (options.isSet(QStringLiteral("out"))
            && options.value(QStringLiteral("out")).trimmed().isEmpty())
            throw DataError(QStringLiteral("缺少 --out 的文件名"));
        return QStringList { QString::fromUtf8(logFunction) };
    };
    c.run = [](Context &ctx) {
        Dataset records(ctx.db, changelog::listQuery());
        records.setParam(QStringLiteral(":from"), dateOption(ctx.options, QStringLiteral("from")));
        records.setParam(QStringLiteral(":to"), dateOption(ctx.options, QStringLiteral("to")));
        // The query's remaining three parameters have no option on this command, so they are bound
        // to empty strings.
        for (const char *p : { ":czry", ":gn", ":dm" })
            records.setParam(QString::fromLatin1(p), QString());
        records.open();
        if (ctx.options.isSet(QStringLiteral("out"))) {
            // The sheet is built over the open dataset, so records is closed only after the
            // workbook has been written.
            exchange::DatasetRows sheet(records);
            // The first eight columns, 0 to 7, get width 110; those from index 8 on get 300.
            for (int col = 0; col < records.columnCount(); ++col)
                sheet.addColumn(col, records.columnName(col), col >= 8 ? 300 : 110);
            const exchange::WriteResult written = exchange::writeWorkbook(sheet,
                QString::fromUtf8(changelog::logTable), ctx.options.value(QStringLiteral("out")));
            ctx.out << QStringLiteral("导出行数：%1").arg(written.rows) << '\n';
        } else {
            // The heading line is written even when no record matches, and the exit code is still
            // 0.
            ctx.out << records.columnNames().join(QLatin1Char('\t')) << '\n';
            for (records.first(); !records.eof(); records.next()) {
                QStringList cells;
                for (int col = 0; col < records.columnCount(); ++col)
                    // A value's own tabs and line breaks would split its line.
                    cells << records.textAt(records.recNo(), col)
                                 .replace(QLatin1Char('\t'), QLatin1Char(' '))
                                 .replace(QLatin1Char('\n'), QLatin1Char(' '));
                ctx.out << cells.join(QLatin1Char('\t')) << '\n';
            }
        }
        records.close();
        return 0;
    };
    return c;
}

} // namespace cli
