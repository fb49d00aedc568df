// The depreciation run without windows: login, permission, the run and its totals as text.
#include "assets/depreciationcommand.h"

#include "access/passwords.h"
#include "access/permissiongate.h"
#include "assets/depreciation.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/money.h"
#include "store/schema.h"
#include "store/settings.h"

#include <QVariant>
#include <exception>

namespace {

const char *const functionName = "资产折旧";
const char *const usage
    = "用法：gdzc --depreciation YYYY-MM --operator 操作人员（密码从标准输入读取）";

struct Refused
{
    QString text;
};

struct Options
{
    QString month;
    QString operatorName;
    bool haveMonth = false;
    bool haveOperator = false;
};

// Takes "--name value" and "--name=value"; the program's own path may come first.
Options parseOptions(const QStringList &args)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto take = [&](const QString &name, QString *value) {
            if (a == name) {
                if (i + 1 >= args.size())
                    throw DataError(QString::fromUtf8(usage));
                *value = args.at(++i);
                return true;
            }
            if (a.startsWith(name + QLatin1Char('='))) {
                *value = a.mid(name.size() + 1);
                return true;
            }
            return false;
        };
        if (take(QStringLiteral("--depreciation"), &o.month))
            o.haveMonth = true;
        else if (take(QStringLiteral("--operator"), &o.operatorName))
            o.haveOperator = true;
        else if (i == 0 && !a.startsWith(QLatin1String("--")))
            continue;
        else
            throw DataError(QString::fromUtf8(usage));
    }
    if (!o.haveMonth || !o.haveOperator)
        throw DataError(QString::fromUtf8(usage));
    return o;
}

// The login window's check: the operator's row and the password by the password rule.
void logIn(Connection &db, const QString &name, const QString &typed)
{
    Dataset findKey(db, QStringLiteral("select [操作密码] from [工作人员] where [操作人员]=:zyxm"));
    findKey.setParam(QStringLiteral("zyxm"), name);
    findKey.open();
    if (findKey.eof()) {
        findKey.close();
        throw Refused { QStringLiteral("查无此人！") };
    }
    // An absent stored password admits nobody, as in the login window.
    const QVariant stored = findKey.value(QStringLiteral("操作密码"));
    findKey.close();
    if (!stored.isValid() || !passwords::verify(typed, stored.toString()))
        throw Refused { QStringLiteral("您输入的密码不对，不能登陆！") };
}

// The permission gate's decision for the depreciation function, its refusal as text.
void checkPermission(Connection &db, const QString &name)
{
    PermissionGate gate(db, [name] { return name; });
    const QString function = QString::fromUtf8(functionName);
    if (!gate.admits(function))
        throw Refused { PermissionGate::refusalText(function) };
}

} // namespace

int runDepreciationCommand(
    const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    try {
        const Options options = parseOptions(args);
        // The month is checked before anything touches the database.
        const int dash = options.month.indexOf(QLatin1Char('-'));
        const QString yearText = dash < 0 ? options.month : options.month.left(dash);
        const QString monthText = dash < 0 ? QString() : options.month.mid(dash + 1);
        depreciation::RunMonth when;
        const auto problem = depreciation::checkRunMonth(yearText, monthText, &when);
        if (problem != depreciation::MonthProblem::None)
            throw DataError(depreciation::problemText(problem));

        // The password as typed: one line, without its line break.
        const QString typed = in.readLine();

        Connection db;
        db.setConnectionString(
            connstr::working(paths::programFolder(), settings::databasePassword()));
        logIn(db, options.operatorName, typed);
        checkPermission(db, options.operatorName);

        const depreciation::Summary sum = depreciation::run(db, when.year, when.month);
        out << QStringLiteral("折旧月份：%1年%2月").arg(when.year).arg(when.month) << '\n'
            << QStringLiteral("结果行数：%1").arg(sum.rows) << '\n'
            << QStringLiteral("资产原值合计：") << formatCents(sum.assetCost) << '\n'
            << QStringLiteral("资产净值合计：") << formatCents(sum.netValue) << '\n'
            << QStringLiteral("累计折旧合计：") << formatCents(sum.accumulated) << '\n'
            << QStringLiteral("本月折旧合计：") << formatCents(sum.monthly) << '\n';
        out.flush();
        return 0;
    } catch (const Refused &r) {
        err << r.text << '\n';
        err.flush();
        return 2;
    } catch (const std::exception &e) {
        err << exceptionText(e) << '\n';
        err.flush();
        return 1;
    }
}
