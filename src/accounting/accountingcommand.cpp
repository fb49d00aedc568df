// The summary, forecast and card runs without windows: the same computations as the summary
// window and the card, printed as text or written as PDF.
#include "accounting/accountingcommand.h"

#include "accounting/accounting.h"
#include "accounting/assetcard.h"
#include "assets/depreciationcommand.h"
#include "reports/reportpainter.h"
#include "store/errors.h"

#include <QCommandLineParser>
#include <QDate>

namespace cli {

namespace {

// Each name is used both to declare its option and to look it up, so the two cannot drift apart.
const QString byOption = QStringLiteral("by");
const QString monthsOption = QStringLiteral("months");

// Shared by the summary and forecast commands, so both take --by in the same form.
QCommandLineOption byOptionSpec()
{
    return QCommandLineOption(
        byOption, QStringLiteral("分组：类别 或 使用部门"), QStringLiteral("类别|使用部门"));
}

// The grouping must be named: a run that silently picked one would print other totals.
accounting::Grouping groupingOf(const QCommandLineParser &options)
{
    if (!options.isSet(byOption))
        throw DataError(QStringLiteral("缺少 --by（分组：类别 或 使用部门）"));
    return accounting::groupingOf(options.value(byOption));
}

// Gives 12 when --months is absent. Otherwise the typed text must pass checkForecastMonths, whose
// message becomes the DataError: 24 is returned as 24, while 61 is above the limit of 60 and
// throws.
int forecastMonths(const QCommandLineParser &options)
{
    int months = accounting::defaultForecastMonths;
    if (!options.isSet(monthsOption))
        return months;
    const QString problem = accounting::checkForecastMonths(options.value(monthsOption), &months);
    if (!problem.isEmpty())
        throw DataError(problem);
    return months;
}

} // namespace

Command summaryCommand()
{
    Command c;
    c.name = QStringLiteral("summary");
    c.valueName = QStringLiteral("YYYY-MM");
    c.description = QStringLiteral(
        "按类别或使用部门汇总该月的折旧（与“折旧汇总”窗口的统计相同），输出制表符分隔的各行");
    c.options = { byOptionSpec() };
    // The parsed values are dropped here. The calls matter for the DataError they raise on a
    // missing or wrong option, and run parses the same options again because the two lambdas share
    // no state.
    c.check = [](const QCommandLineParser &options) {
        runMonth(options.value(QStringLiteral("summary")));
        groupingOf(options);
        return QStringList { QStringLiteral("资产折旧") };
    };
    c.run = [](Context &ctx) {
        const depreciation::RunMonth when = runMonth(ctx.options.value(QStringLiteral("summary")));
        const accounting::Grouping by = groupingOf(ctx.options);
        // The same grouping goes to both calls: one adds the figures up by it, the other builds
        // the table for it, and they must agree.
        ctx.out << accounting::tableText(
            accounting::summaryTable(accounting::summarize(ctx.db, when.year, when.month, by), by));
        return 0;
    };
    return c;
}

Command forecastCommand()
{
    Command c;
    c.name = QStringLiteral("forecast");
    c.valueName = QStringLiteral("YYYY-MM");
    c.description = QStringLiteral(
        "预测自该月起各月的本月折旧（与“折旧汇总”窗口的预测相同），输出制表符分隔的各行");
    c.options = { QCommandLineOption(monthsOption,
                      QStringLiteral("（可选）预测月数，1到60，默认12"), QStringLiteral("N")),
        byOptionSpec() };
    c.check = [](const QCommandLineParser &options) {
        runMonth(options.value(QStringLiteral("forecast")));
        forecastMonths(options);
        groupingOf(options);
        return QStringList { QStringLiteral("资产折旧") };
    };
    c.run = [](Context &ctx) {
        const depreciation::RunMonth when = runMonth(ctx.options.value(QStringLiteral("forecast")));
        const accounting::Grouping by = groupingOf(ctx.options);
        // The month count is worked out as an argument, so a bad one throws before the forecast
        // touches the database.
        ctx.out << accounting::tableText(accounting::forecastTable(
            accounting::forecast(ctx.db, when.year, when.month, forecastMonths(ctx.options), by),
            by));
        return 0;
    };
    return c;
}

Command cardCommand()
{
    Command c;
    c.name = QStringLiteral("card");
    c.valueName = QStringLiteral("CODE");
    c.description = QStringLiteral(
        "把代码为CODE的资产的固定资产卡片打印成PDF文件（同一代码的多项资产各一张）");
    c.options = { pdfOutOption() };
    c.paints = true;
    // Trimming serves only to detect a blank code; run looks the code up exactly as typed.
    c.check = [](const QCommandLineParser &options) {
        if (options.value(QStringLiteral("card")).trimmed().isEmpty())
            throw DataError(QStringLiteral("缺少资产代码"));
        checkPdfOut(options);
        return QStringList { QStringLiteral("资产查询") };
    };
    c.run = [](Context &ctx) {
        const QString code = ctx.options.value(QStringLiteral("card"));
        const QString path = ctx.options.value(QStringLiteral("out"));
        // Read once, so that year and month come from the same day even if the run crosses
        // midnight at a month's end.
        const QDate today = QDate::currentDate();
        const accounting::CardSet cards
            = accounting::cardsOfCode(ctx.db, code, today.year(), today.month());
        // Tested before any output, so an unknown code writes no PDF.
        if (cards.assets == 0)
            throw DataError(QStringLiteral("没有代码为“%1”的资产").arg(code));
        // All cards are already laid out at this point, so a DataError while building them comes
        // before the output path is used.
        writeDeviceAtomically(
            path, [&](QIODevice &file) { reports::writePdf(cards.document, file); });
        // The first line counts assets and the second the pages of all cards together: two cards
        // of 2 and 3 pages report 2 and 5.
        ctx.out << QStringLiteral("资产卡片：%1张").arg(cards.assets) << '\n'
                << QStringLiteral("页数：%1").arg(cards.document.pageCount()) << '\n';
        return 0;
    };
    return c;
}

} // namespace cli
