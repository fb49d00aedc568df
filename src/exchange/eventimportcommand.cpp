// The event imports without windows: the file checked row by row, stored all together or not.
#include "exchange/eventimportcommand.h"

#include "exchange/eventimport.h"
#include "store/errors.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace cli {

namespace {

const QString dryRunOption = QStringLiteral("dry-run");

// Builds the three import commands, which differ only in name, description and kind. The name is
// also the option whose value is the file path, so check and run both read the path through it.
Command eventCommand(const QString &name, const QString &description, exchange::EventKind kind)
{
    Command c;
    c.name = name;
    c.valueName = QStringLiteral("FILE");
    c.description = description;
    c.options = { QCommandLineOption(
        dryRunOption, QStringLiteral("（可选）只检查文件并输出结果，不保存")) };
    // Both lambdas capture by copy, since they are called after this function has returned and its
    // parameters are gone.
    c.check = [name](const QCommandLineParser &options) {
        const QFileInfo file(options.value(name));
        if (!file.isFile() || !file.isReadable())
            throw DataError(QStringLiteral("找不到或无法读取文件：%1").arg(options.value(name)));
        return QStringList { QStringLiteral("资产折旧") };
    };
    c.run = [name, kind](Context &ctx) {
        const bool store = !ctx.options.isSet(dryRunOption);
        const exchange::EventImportSummary sum = exchange::importEvents(
            ctx.db, ctx.options.value(name), kind, ctx.operatorName, store);
        // The summary is printed before the error count is looked at, so the messages for single
        // rows appear in a failed run too.
        for (const QString &line : exchange::eventSummaryLines(sum))
            ctx.out << line << '\n';
        // Errors give exit code 1 in a dry run as well, so a script can test a file without
        // storing it.
        if (sum.errorCount > 0) {
            ctx.err << QStringLiteral("文件中有 %1 条错误，没有导入任何数据。").arg(sum.errorCount)
                    << '\n';
            return 1;
        }
        // The summary lines carry no stored count, so the outcome is told here.
        if (!store)
            ctx.out << QStringLiteral("检查通过（试运行，没有保存）。") << '\n';
        else
            ctx.out << QStringLiteral("已导入 %1 条。").arg(sum.stored) << '\n';
        return 0;
    };
    return c;
}

} // namespace

Command workloadImportCommand()
{
    return eventCommand(QStringLiteral("import-workload"),
        QStringLiteral(
            "从Excel工作簿或CSV文件导入工作量法资产的月工作量（编号或代码、年月、工作量），"
            "有任何错误时不导入"),
        exchange::EventKind::Workload);
}

Command impairmentImportCommand()
{
    return eventCommand(QStringLiteral("import-impairment"),
        QStringLiteral("从Excel工作簿或CSV文件导入资产减值准备（编号或代码、日期、金额、原因），"
                       "有任何错误时不导入"),
        exchange::EventKind::Impairment);
}

Command methodImportCommand()
{
    return eventCommand(QStringLiteral("import-method"),
        QStringLiteral("从Excel工作簿或CSV文件导入资产的折旧方法（编号或代码、折旧方法、日期、"
                       "预计总工作量、工作量单位），有任何错误时不导入"),
        exchange::EventKind::Method);
}

} // namespace cli
