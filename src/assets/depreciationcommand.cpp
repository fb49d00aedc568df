// The depreciation run without windows: the run of the depreciation window and its totals as text.
#include "assets/depreciationcommand.h"

#include "assets/depreciation.h"
#include "store/errors.h"
#include "store/money.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace cli {

depreciation::RunMonth runMonth(const QString &text)
{
    // A second dash or a leading one ("-2026-12") is no month at all, not an empty year.
    if (text.count(QLatin1Char('-')) > 1 || text.trimmed().startsWith(QLatin1Char('-')))
        throw DataError(QStringLiteral("“%1”不是有效的折旧年月（应为 年-月，例如 2026-12）").arg(text));
    const int dash = text.indexOf(QLatin1Char('-'));
    const QString yearText = dash < 0 ? text : text.left(dash);
    const QString monthText = dash < 0 ? QString() : text.mid(dash + 1);
    depreciation::RunMonth when;
    const auto problem = depreciation::checkRunMonth(yearText, monthText, &when);
    if (problem != depreciation::MonthProblem::None)
        throw DataError(depreciation::problemText(problem));
    return when;
}

Command depreciationCommand()
{
    Command c;
    c.name = QStringLiteral("depreciation");
    c.valueName = QStringLiteral("YYYY-MM");
    c.description = QStringLiteral("计提该月的折旧（与“资产折旧”窗口的统计相同），输出结果行数和四项合计");
    c.options = { QCommandLineOption(QStringLiteral("progress"),
                                     QStringLiteral("（可选）计提时在标准错误上报告进度（已完成行数 / 总行数）")) };
    c.check = [](const QCommandLineParser &options) {
        // The month is checked before anything touches the database.
        runMonth(options.value(QStringLiteral("depreciation")));
        return QStringList { QStringLiteral("资产折旧") };
    };
    c.run = [](Context &ctx) {
        const depreciation::RunMonth when = runMonth(ctx.options.value(QStringLiteral("depreciation")));
        depreciation::Progress progress;
        if (ctx.options.isSet(QStringLiteral("progress"))) {
            // One line a tenth of the way, and the last.
            progress = [&ctx, next = 0, last = -1](int done, int total) mutable {
                if ((done < next && done < total) || done == last)
                    return;
                next = done + std::max(total / 10, 1);
                last = done;
                ctx.err << depreciation::progressText(done, total) << Qt::endl;
            };
        }
        const depreciation::Summary sum
                = depreciation::run(ctx.db, when.year, when.month, progress);
        ctx.out << QStringLiteral("折旧月份：%1年%2月").arg(when.year).arg(when.month) << '\n'
                << QStringLiteral("结果行数：%1").arg(sum.rows) << '\n'
                << QStringLiteral("资产原值合计：") << formatCents(sum.assetCost) << '\n'
                << QStringLiteral("资产净值合计：") << formatCents(sum.netValue) << '\n'
                << QStringLiteral("累计折旧合计：") << formatCents(sum.accumulated) << '\n'
                << QStringLiteral("本月折旧合计：") << formatCents(sum.monthly) << '\n';
        return 0;
    };
    return c;
}

} // namespace cli
