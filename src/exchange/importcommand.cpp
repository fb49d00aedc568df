// The import of assets without windows: the import window's check and store, as text.
#include "exchange/importcommand.h"

#include "exchange/assetimport.h"
#include "store/errors.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <utility>

namespace cli {

namespace {
const QString importOption = QStringLiteral("import");
const QString dryRunOption = QStringLiteral("dry-run");
const QString addLookupsOption = QStringLiteral("add-lookups");
} // namespace

Command importCommand()
{
    Command c;
    c.name = importOption;
    c.valueName = QStringLiteral("FILE");
    c.description = QStringLiteral(
        "从Excel工作簿（."
        "xlsx）或CSV文件导入资产（与“从Excel导入资产…”窗口相同），有任何错误时不导入");
    c.options = {
        QCommandLineOption(dryRunOption, QStringLiteral("（可选）只检查文件并输出结果，不保存")),
        QCommandLineOption(
            addLookupsOption, QStringLiteral("（可选）将新出现的类别、部门、地点等加入档案")),
    };
    c.check = [](const QCommandLineParser &options) {
        // A file that is not there is reported before the password is read.
        const QFileInfo file(options.value(importOption));
        if (!file.isFile() || !file.isReadable())
            throw DataError(
                QStringLiteral("找不到或无法读取文件：%1").arg(options.value(importOption)));
        return QStringList { QStringLiteral("资产增加") };
    };
    c.run = [](Context &ctx) {
        exchange::ImportOptions options;
        options.store = !ctx.options.isSet(dryRunOption);
        options.addLookups = ctx.options.isSet(addLookupsOption);
        // Rows without 数量 are warned about before they are committed (or, in a dry run,
        // before the result); a run without windows has no one to ask, so they are stored.
        bool warned = false;
        auto warn = [&ctx, &warned](const exchange::ImportSummary &s) {
            if (s.withoutQuantity > 0 && !std::exchange(warned, true))
                ctx.err << QStringLiteral("警告：") << exchange::quantityWarning(s) << '\n';
            return true;
        };
        options.beforeCommit = warn;
        const exchange::ImportSummary sum
            = exchange::importAssets(ctx.db, ctx.options.value(importOption), options);
        for (const QString &line : exchange::summaryLines(sum))
            ctx.out << line << '\n';
        if (sum.errorCount > 0) {
            ctx.err << QStringLiteral("文件中有 %1 条错误，没有导入任何资产。").arg(sum.errorCount)
                    << '\n';
            return 1;
        }
        warn(sum);
        if (!options.store) {
            ctx.out << QStringLiteral("检查通过（试运行，没有保存）。") << '\n';
            return 0;
        }
        ctx.out << QStringLiteral("已导入资产 %1 条。").arg(sum.stored) << '\n';
        if (sum.lookupsAdded)
            ctx.out << QStringLiteral("新的类别、部门、地点等已加入档案。") << '\n';
        return 0;
    };
    return c;
}

} // namespace cli
