// The method, workload and impairment tables: read into each asset's events, written by the
// entry windows and the imports, always with bound values.
#include "assets/depreciationevents.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/money.h"
#include "store/statement.h"

#include <algorithm>

namespace depreciation {

namespace {

const char *const methodsSql = "select [资产编号],[变更日期],[折旧方法],[预计总工作量] "
                               "from [资产折旧方法]%1 order by [资产编号],[变更日期],[编号]";
const char *const workSql = "select [资产编号],[年月],[工作量] from [资产工作量]%1";
const char *const impairmentSql = "select [资产编号],[减值日期],[减值金额] from [资产减值准备]%1 "
                                  "order by [资产编号],[减值日期],[编号]";
const char *const oneAsset = " where [资产编号]=:bh";

Method methodOrThrow(const QString &name, qint64 key)
{
    if (const auto m = methodOf(name))
        return *m;
    throw DataError(QStringLiteral("资产（编号：%1）的折旧方法“%2”无法识别").arg(key).arg(name));
}

YearMonth monthOf(const QDate &d) { return { d.year(), d.month() }; }

double numberAt(const Dataset &ds, int row, int column)
{
    const QVariant v = ds.valueAt(row, column);
    return v.isNull() ? 0.0 : v.toDouble();
}

// Reads the three tables of asset events (all, or one asset's) and hands each row to `into`,
// which gives the events of an asset key.
template <class Into> void readEvents(Connection &db, const QString &where, qint64 key, Into into)
{
    const auto opened = [&](const char *sql) {
        auto ds = std::make_unique<Dataset>(db, QString::fromUtf8(sql).arg(where));
        if (!where.isEmpty())
            ds->setParam(QStringLiteral("bh"), key);
        ds->open();
        return ds;
    };
    {
        const auto ds = opened(methodsSql);
        for (int r = 0; r < ds->recordCount(); ++r) {
            const qint64 k = ds->valueAt(r, 0).toLongLong();
            const QDate from = ds->valueAt(r, 1).toDate();
            if (!from.isValid())
                continue;
            into(k).changes.push_back(
                { monthOf(from), methodOrThrow(ds->textAt(r, 2), k), numberAt(*ds, r, 3) });
        }
    }
    {
        const auto ds = opened(workSql);
        for (int r = 0; r < ds->recordCount(); ++r) {
            const YearMonth m = parseMonthKey(ds->textAt(r, 1));
            if (m.month != 0)
                into(ds->valueAt(r, 0).toLongLong())
                    .workloads.push_back({ m, numberAt(*ds, r, 2) });
        }
    }
    {
        const auto ds = opened(impairmentSql);
        for (int r = 0; r < ds->recordCount(); ++r) {
            const QDate d = ds->valueAt(r, 1).toDate();
            if (d.isValid())
                into(ds->valueAt(r, 0).toLongLong())
                    .impairments.push_back({ monthOf(d), numberAt(*ds, r, 2) });
        }
    }
}

// Events whose initial method comes from nothing but the category.
const Events &categoryOnly(Method m)
{
    static const Events each[4] = { Events { Method::StraightLine }, Events { Method::Workload },
        Events { Method::DoubleDeclining }, Events { Method::SumOfYears } };
    return each[int(m)];
}

} // namespace

EventBook::EventBook(Connection &db)
{
    Dataset categories(
        db, QStringLiteral("select [固定资产类别],[折旧方法] from [类别折旧方法] order by [编号]"));
    categories.open();
    for (int r = 0; r < categories.recordCount(); ++r) {
        const QString name = categories.textAt(r, 1);
        const auto m = methodOf(name);
        if (!m)
            throw DataError(QStringLiteral("类别“%1”的折旧方法“%2”无法识别")
                                .arg(categories.textAt(r, 0), name));
        if (*m == Method::StraightLine)
            m_categories.erase(categories.textAt(r, 0).toStdString());
        else
            m_categories[categories.textAt(r, 0).toStdString()] = *m;
    }
    categories.close();
    readEvents(db, QString(), 0, [this](qint64 k) -> Events & { return m_assets[k]; });
}

const Events &EventBook::of(qint64 key, const char *category, int size)
{
    Method initial = Method::StraightLine;
    if (!m_categories.empty()) {
        m_key.assign(category, size_t(size));
        const auto c = m_categories.find(m_key);
        if (c != m_categories.end())
            initial = c->second;
    }
    const auto a = m_assets.find(key);
    if (a == m_assets.end())
        return categoryOnly(initial);
    a->second.initial = initial;
    return a->second;
}

const Events &EventBook::of(qint64 key, const QString &category)
{
    const QByteArray utf8 = category.toUtf8();
    return of(key, utf8.constData(), int(utf8.size()));
}

Events eventsOf(Connection &db, qint64 key, const QString &category)
{
    Events e;
    e.initial = categoryMethod(db, category);
    readEvents(db, QString::fromUtf8(oneAsset), key, [&e](qint64) -> Events & { return e; });
    return e;
}

Method categoryMethod(Connection &db, const QString &category)
{
    Dataset ds(db,
        QStringLiteral("select [折旧方法] from [类别折旧方法] where [固定资产类别]=:lb "
                       "order by [编号] desc"));
    ds.setParam(QStringLiteral("lb"), category);
    ds.open();
    const QString name = ds.eof() ? QString() : ds.fieldText(QStringLiteral("折旧方法"));
    ds.close();
    if (name.isEmpty())
        return Method::StraightLine;
    if (const auto m = methodOf(name))
        return *m;
    throw DataError(QStringLiteral("类别“%1”的折旧方法“%2”无法识别").arg(category, name));
}

void setCategoryMethod(Connection &db, const QString &category, Method method)
{
    db.beginTransaction();
    try {
        Statement clear(db, QStringLiteral("delete from [类别折旧方法] where [固定资产类别]=:lb"));
        clear.setParam("lb", category);
        clear.execSQL();
        Statement add(db,
            QStringLiteral(
                "insert into [类别折旧方法] ([固定资产类别],[折旧方法]) values (:lb,:ff)"));
        add.setParam("lb", category);
        add.setParam("ff", methodName(method));
        add.execSQL();
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

AssetMethod currentMethod(Connection &db, qint64 key)
{
    Dataset ds(db,
        QStringLiteral(
            "select [变更日期],[折旧方法],[预计总工作量],[工作量单位] from [资产折旧方法] "
            "where [资产编号]=:bh order by [变更日期] desc,[编号] desc"));
    ds.setParam(QStringLiteral("bh"), key);
    ds.open();
    AssetMethod m;
    if (!ds.eof()) {
        m.own = true;
        m.method = methodOrThrow(ds.fieldText(QStringLiteral("折旧方法")), key);
        m.from = ds.value(QStringLiteral("变更日期")).toDate();
        m.totalWork = ds.value(QStringLiteral("预计总工作量")).toDouble();
        m.unit = ds.fieldText(QStringLiteral("工作量单位"));
    }
    ds.close();
    return m;
}

void setAssetMethod(Connection &db, qint64 key, const AssetMethod &method, const QString &op)
{
    if (!method.from.isValid())
        throw DataError(QStringLiteral("折旧方法的变更日期不能为空"));
    const bool work = method.method == Method::Workload;
    if (work && !(method.totalWork > 0))
        throw DataError(QStringLiteral("工作量法的预计总工作量应大于0"));
    Statement add(db,
        QStringLiteral(
            "insert into [资产折旧方法] ([资产编号],[变更日期],[折旧方法],[预计总工作量],"
            "[工作量单位],[操作人员]) values (:bh,:rq,:ff,:zgzl,:dw,:czry)"));
    add.setParam("bh", key);
    add.setParam("rq", method.from);
    add.setParam("ff", methodName(method.method));
    add.setParam("zgzl", work ? QVariant(method.totalWork) : QVariant());
    add.setParam("dw", work ? method.unit.trimmed() : QString());
    add.setParam("czry", op);
    add.execSQL();
}

void setWorkload(
    Connection &db, qint64 key, const YearMonth &month, double amount, const QString &op)
{
    if (!(amount >= 0))
        throw DataError(QStringLiteral("工作量不能为负数"));
    Statement clear(
        db, QStringLiteral("delete from [资产工作量] where [资产编号]=:bh and [年月]=:ny"));
    clear.setParam("bh", key);
    clear.setParam("ny", monthKey(month));
    clear.execSQL();
    Statement add(db,
        QStringLiteral("insert into [资产工作量] ([资产编号],[年月],[工作量],[操作人员]) "
                       "values (:bh,:ny,:gzl,:czry)"));
    add.setParam("bh", key);
    add.setParam("ny", monthKey(month));
    add.setParam("gzl", amount);
    add.setParam("czry", op);
    add.execSQL();
}

double workloadOf(Connection &db, qint64 key, const YearMonth &month)
{
    Dataset ds(db,
        QStringLiteral("select [工作量] from [资产工作量] where [资产编号]=:bh and [年月]=:ny"));
    ds.setParam(QStringLiteral("bh"), key);
    ds.setParam(QStringLiteral("ny"), monthKey(month));
    ds.open();
    const double v = ds.eof() ? -1.0 : ds.value(QStringLiteral("工作量")).toDouble();
    ds.close();
    return v;
}

QString checkImpairment(
    const AssetFigures &asset, const Events &events, const QDate &date, double amount)
{
    if (!date.isValid())
        return QStringLiteral("减值日期不能为空！");
    if (amount < 0)
        return QStringLiteral("减值金额不能为负数，减值准备一经计提不得转回！");
    if (!(amount > 0))
        return QStringLiteral("减值金额应大于0！");
    Events with = events;
    const Impairment entry { monthOf(date), amount };
    // Kept in date order: after the entries of the same month or before.
    const auto at = std::upper_bound(with.impairments.begin(), with.impairments.end(), entry,
        [](const Impairment &a, const Impairment &b) {
            return std::pair(a.month.year, a.month.month) < std::pair(b.month.year, b.month.month);
        });
    const auto index = at - with.impairments.begin();
    with.impairments.insert(at, entry);
    const int bad = firstUnsoundImpairment(asset, with);
    if (bad < 0)
        return {};
    if (bad == index) {
        const double room = std::max(0.0, impairable(asset, events, monthOf(date)));
        return QStringLiteral("减值金额不能超过资产账面价值减去预计净残值（%1）！")
            .arg(formatCents(room));
    }
    return QStringLiteral("计提这笔减值后，以后的减值记录将超过资产账面价值减去预计净残值！");
}

void addImpairment(Connection &db, qint64 key, const QDate &date, double amount,
    const QString &reason, const QString &op)
{
    Statement add(db,
        QStringLiteral("insert into [资产减值准备] ([资产编号],[减值日期],[减值金额],[减值原因],"
                       "[操作人员]) values (:bh,:rq,:je,:yy,:czry)"));
    add.setParam("bh", key);
    add.setParam("rq", date);
    add.setParam("je", roundCents(amount));
    add.setParam("yy", reason);
    add.setParam("czry", op);
    add.execSQL();
}

QString monthKey(const YearMonth &month)
{
    return QStringLiteral("%1-%2")
        .arg(month.year, 4, 10, QLatin1Char('0'))
        .arg(month.month, 2, 10, QLatin1Char('0'));
}

YearMonth parseMonthKey(const QString &text)
{
    const QString t = text.trimmed();
    const int dash = t.indexOf(QLatin1Char('-'));
    bool okYear = false;
    bool okMonth = false;
    const int year = dash > 0 ? t.left(dash).toInt(&okYear) : 0;
    const int month = dash > 0 ? t.mid(dash + 1).toInt(&okMonth) : 0;
    if (!okYear || !okMonth || month < 1 || month > 12 || year < 1 || year > 9999)
        return {};
    return { year, month };
}

} // namespace depreciation
