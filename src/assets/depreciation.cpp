// Straight-line depreciation of one asset and the run that stores the results of all assets.
#include "assets/depreciation.h"

#include "store/connection.h"
#include "store/convert.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/money.h"
#include "store/statement.h"

#include <QDate>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace depreciation {

Result compute(const AssetFigures &asset, qint64 year, int month)
{
    if (asset.lifeYears <= 0)
        throw DataError(asset.lifeYears == 0 ? QStringLiteral("预计使用年限为0，不能计算折旧")
                                             : QStringLiteral("预计使用年限小于0，不能计算折旧"));
    // Month count in floating point so that no year typed by the operator can overflow it;
    // it is exact for every year a register can hold.
    const double n
        = (double(year) - double(asset.bookingYear)) * 12.0 + double(month - asset.bookingMonth);
    const double lifeMonths = double(asset.lifeYears) * 12.0;
    const double monthly
        = (asset.cost - asset.cost * asset.residualRate) * asset.quantity / lifeMonths;
    const double charged = (n >= 1 && n <= lifeMonths) ? monthly : 0.0;
    const double accumulated = std::min(std::max(n, 0.0), lifeMonths) * monthly;
    const double gross = asset.cost * asset.quantity;

    Result r;
    r.assetCost = roundCents(gross);
    r.netValue = roundCents(gross - accumulated);
    r.accumulated = roundCents(accumulated);
    r.monthly = roundCents(charged);
    r.monthsCharged = qint64(std::min(std::max(n, 0.0), lifeMonths));
    r.monthsLeft = qint64(lifeMonths) - r.monthsCharged;
    return r;
}

namespace {

const char *const selectSql = "select [代码],[名称],[型号],[类别],[入帐日期],[净残值率],"
                              "[预计使用年限],[原值],[净值],[数量] from [固定资产] where [净值]>0";
const char *const insertSql = "insert into [固定资产折旧] ([代码],[名称],[型号],[类别],[资产原值],"
                              "[资产净值],[累计折旧],[本月折旧]) "
                              "values(:dm,:mc,:xh,:lb,:zcyz,:zcjz,:ljzj,:byzj)";
// Rows per transaction: autocommit costs a journal sync per row.
constexpr int batchRows = 5000;

double number(const Dataset &ds, int row, int column, const char *name)
{
    const QVariant v = ds.valueAt(row, column);
    if (!v.isValid() || v.isNull())
        throw DataError(QStringLiteral("%1为空").arg(QString::fromUtf8(name)));
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw DataError(QStringLiteral("%1不是有效的数值").arg(QString::fromUtf8(name)));
    return d;
}

} // namespace

FigureColumns::FigureColumns(const Dataset &ds)
    : code(ds.columnIndex(QStringLiteral("代码")))
    , name(ds.columnIndex(QStringLiteral("名称")))
    , model(ds.columnIndex(QStringLiteral("型号")))
    , category(ds.columnIndex(QStringLiteral("类别")))
    , booked(ds.columnIndex(QStringLiteral("入帐日期")))
    , rate(ds.columnIndex(QStringLiteral("净残值率")))
    , life(ds.columnIndex(QStringLiteral("预计使用年限")))
    , cost(ds.columnIndex(QStringLiteral("原值")))
    , quantity(ds.columnIndex(QStringLiteral("数量")))
{ }

AssetFigures figuresOf(const Dataset &ds, int row, const FigureColumns &c)
{
    AssetFigures a;
    a.cost = number(ds, row, c.cost, "原值");
    a.residualRate = number(ds, row, c.rate, "净残值率");
    a.quantity = number(ds, row, c.quantity, "数量");
    const double life = number(ds, row, c.life, "预计使用年限");
    if (life != std::trunc(life) || std::fabs(life) > 1e9)
        throw DataError(QStringLiteral("预计使用年限不是有效的整数"));
    a.lifeYears = qint64(life);
    const QVariant booked = ds.valueAt(row, c.booked);
    const QDate date = booked.typeId() == QMetaType::QDate ? booked.toDate() : QDate();
    if (!date.isValid())
        throw DataError(QStringLiteral("入帐日期为空"));
    a.bookingYear = date.year();
    a.bookingMonth = date.month();
    return a;
}

DataError assetError(const QString &code, const QString &name, const DataError &cause)
{
    return DataError(
        QStringLiteral("资产（代码：%1，名称：%2）的折旧无法计算：%3").arg(code, name, cause.text()));
}

Result computeRow(const Dataset &ds, int row, const FigureColumns &c, qint64 year, int month)
{
    try {
        return compute(figuresOf(ds, row, c), year, month);
    } catch (const DataError &e) {
        throw assetError(ds.textAt(row, c.code), ds.textAt(row, c.name), e);
    }
}

Summary run(Connection &db, qint64 year, int month)
{
    Summary sum;
    Dataset assets(db, QString::fromUtf8(selectSql));
    Statement clear(db, QStringLiteral("delete from [固定资产折旧]"));
    Statement insert(db, QString::fromUtf8(insertSql));

    assets.open();
    db.beginTransaction();
    try {
        clear.execSQL();
        const FigureColumns c(assets);
        const QString dm = QStringLiteral("dm"), mc = QStringLiteral("mc"),
                      xh = QStringLiteral("xh"), lb = QStringLiteral("lb"),
                      zcyz = QStringLiteral("zcyz"), zcjz = QStringLiteral("zcjz"),
                      ljzj = QStringLiteral("ljzj"), byzj = QStringLiteral("byzj");
        int inBatch = 0;
        const int count = assets.recordCount();
        for (int row = 0; row < count; ++row) {
            const QString code = assets.textAt(row, c.code);
            const QString name = assets.textAt(row, c.name);
            const Result r = computeRow(assets, row, c, year, month);
            insert.setParam(dm, code);
            insert.setParam(mc, name);
            insert.setParam(xh, assets.textAt(row, c.model));
            insert.setParam(lb, assets.textAt(row, c.category));
            insert.setParam(zcyz, r.assetCost);
            insert.setParam(zcjz, r.netValue);
            insert.setParam(ljzj, r.accumulated);
            insert.setParam(byzj, r.monthly);
            insert.execSQL();
            ++sum.rows;
            sum.assetCost += r.assetCost;
            sum.netValue += r.netValue;
            sum.accumulated += r.accumulated;
            sum.monthly += r.monthly;
            if (++inBatch == batchRows) {
                db.commit();
                db.beginTransaction();
                inBatch = 0;
            }
        }
        db.commit();
    } catch (...) {
        // What was written before the failing asset stays, as it would row by row.
        if (db.inTransaction()) {
            try {
                db.commit();
            } catch (const DataError &) {
                // The original error is the one to report.
            }
        }
        assets.close();
        throw;
    }
    assets.close();
    return sum;
}

MonthProblem checkRunMonth(const QString &yearText, const QString &monthText, RunMonth *out)
{
    const QString y = yearText.trimmed();
    const QString m = monthText.trimmed();
    if (y.isEmpty())
        return MonthProblem::YearEmpty;
    if (m.isEmpty())
        return MonthProblem::MonthEmpty;
    const qint64 month = convert::toInteger(m);
    if (month > 12 || month < 1)
        return MonthProblem::MonthOutOfRange;
    const qint64 year = convert::toInteger(y);
    if (out) {
        out->year = year;
        out->month = int(month);
    }
    return MonthProblem::None;
}

QString problemText(MonthProblem problem)
{
    switch (problem) {
    case MonthProblem::YearEmpty:
        return QStringLiteral("折旧年份不能为空！");
    case MonthProblem::MonthEmpty:
        return QStringLiteral("折旧月份不能为空！");
    case MonthProblem::MonthOutOfRange:
        return QStringLiteral("折旧月份输入不合法！");
    case MonthProblem::None:
        break;
    }
    return {};
}

} // namespace depreciation
