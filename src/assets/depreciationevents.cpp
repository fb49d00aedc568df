// The method, workload and impairment tables: read into each asset's events, written by the
// entry windows and the imports, always with bound values.
#include "assets/depreciationevents.h"

#include "assets/depreciation.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/money.h"
#include "store/statement.h"

#include <algorithm>

namespace depreciation {

namespace {

// Turns a stored method name into its Method. An unknown name throws with the asset's 编号, so it is
// never quietly replaced by the category's default.
Method methodOrThrow(const QString &name, qint64 key)
{
    if (const auto m = methodOf(name))
        return *m;
    throw DataError(QStringLiteral("资产（编号：%1）的折旧方法“%2”无法识别").arg(key).arg(name));
}

YearMonth monthOf(const QDate &d) { return { d.year(), d.month() }; }

} // namespace

namespace {

// Strict order, year first: 2025-12 comes before 2026-01, and two equal months are before each
// other in neither direction. sortByDate depends on that to treat them as ties.
bool before(const YearMonth &p, const YearMonth &q)
{
    return p.year != q.year ? p.year < q.year : p.month < q.month;
}
// One name for the month of each entry type, so that the generic lambda in sortByDate can order
// all three lists although their fields differ.
const YearMonth &monthOfEntry(const MethodChange &c) { return c.from; }
const YearMonth &monthOfEntry(const Workload &w) { return w.month; }
const YearMonth &monthOfEntry(const Impairment &i) { return i.month; }

} // namespace

// Needs `items` sorted by key, as sortByDate leaves them. The cursor carries over between calls
// and marks where the previous asset's entries ended, which is where the next higher key begins.
template <class T> void EventBook::List<T>::fill(qint64 key, std::vector<T> &out)
{
    out.clear();
    const auto lower = [](const Keyed<T> &k, qint64 v) { return k.key < v; };
    // Asked in key order, the entries are at or just after the cursor: a few steps from it,
    // else a search.
    auto it = items.begin() + std::ptrdiff_t(cursor);
    // The entry just behind the cursor already has this key or a higher one, so the key was asked
    // again or the keys went back. Asking 7 twice lands here: the first call left the cursor past
    // 7's entries. The first match then lies before the cursor, and only that part is searched.
    if (cursor > 0 && items[cursor - 1].key >= key) {
        it = std::lower_bound(items.begin(), it, key, lower);
    } else {
        for (int steps = 0; it != items.end() && it->key < key; ++it) {
            // Up to seven smaller entries are passed one by one; at the eighth a binary search
            // takes over, so a long gap between the keys asked does not cost a walk through it.
            if (++steps == 8) {
                it = std::lower_bound(it, items.end(), key, lower);
                break;
            }
        }
    }
    for (; it != items.end() && it->key == key; ++it)
        out.push_back(it->entry);
    // For an asset without entries this is the first entry of a higher key, so the next call still
    // starts in the right place.
    cursor = size_t(it - items.begin());
}

void EventBook::sortByDate()
{
    const auto sort = [](auto &list) {
        const auto order = [](const auto &a, const auto &b) {
            return a.key != b.key ? a.key < b.key
                                  : before(monthOfEntry(a.entry), monthOfEntry(b.entry));
        };
        // The stable sort keeps entries of one asset and month in the order they were added. A
        // list already in order is left as it is.
        if (!std::is_sorted(list.items.begin(), list.items.end(), order))
            std::stable_sort(list.items.begin(), list.items.end(), order);
        // A position in the old order means nothing after sorting.
        list.cursor = 0;
    };
    sort(m_changes);
    sort(m_workloads);
    sort(m_impairments);
}

// 年限平均法 is kept as the absence of an entry, since of() starts from it anyway. hasCategoryDefaults
// and isEmpty therefore count only categories with another method.
void EventBook::setCategory(const QString &category, Method method)
{
    if (method == Method::StraightLine)
        m_categories.erase(category.toStdString());
    else
        m_categories[category.toStdString()] = method;
}

// Fills the one m_events again on each call, reusing its vectors' storage. `category` must be
// UTF-8, because setCategory stores its keys that way.
const Events &EventBook::of(qint64 key, const char *category, int size)
{
    // m_events still holds the previous asset's default, so it is reset before the category is
    // looked up.
    m_events.initial = Method::StraightLine;
    m_events.initialTotalWork = 0;
    if (!m_categories.empty()) {
        m_key.assign(category, size_t(size));
        const auto c = m_categories.find(m_key);
        if (c != m_categories.end())
            m_events.initial = c->second;
    }
    m_changes.fill(key, m_events.changes);
    m_workloads.fill(key, m_events.workloads);
    m_impairments.fill(key, m_events.impairments);
    return m_events;
}

const Events &EventBook::of(qint64 key, const QString &category)
{
    const QByteArray utf8 = category.toUtf8();
    return of(key, utf8.constData(), int(utf8.size()));
}

// A missing asset throws, but figures that cannot be computed only fill `problem`, so a window can
// still show which asset it is.
AssetOnFile assetOnFile(Connection &db, qint64 key)
{
    Dataset ds(db,
        QStringLiteral("select [编号],[代码],[名称],[型号],[类别],[入帐日期],[净残值率],"
                       "[预计使用年限],[原值],[数量] from [固定资产] where [编号]=:bh"));
    ds.setParam(QStringLiteral("bh"), key);
    ds.open();
    if (ds.eof())
        throw DataError(QStringLiteral("资产（编号：%1）已不在登记簿中").arg(key));
    const FigureColumns c(ds);
    AssetOnFile a;
    a.code = ds.textAt(0, c.code);
    a.name = ds.textAt(0, c.name);
    a.category = ds.textAt(0, c.category);
    // Code, name and category are read before this point and stay filled when the figures fail.
    try {
        a.figures = figuresOf(ds, 0, c);
    } catch (const DataError &e) {
        a.problem = e.text();
    }
    ds.close();
    return a;
}

// Gives for one asset what EventBook::of gives in a run, but the queries do the sorting. An
// unrecognised method name, of the category or of the asset, throws.
Events eventsOf(Connection &db, qint64 key, const QString &category)
{
    Events e;
    e.initial = categoryMethod(db, category);
    const auto opened = [&](const char *sql) {
        auto ds = std::make_unique<Dataset>(db, QString::fromUtf8(sql));
        ds->setParam(QStringLiteral("bh"), key);
        ds->open();
        return ds;
    };
    const auto monthAt = [](const Dataset &ds, int r, int c) {
        const QDate d = ds.valueAt(r, c).toDate();
        return YearMonth { d.year(), d.month() };
    };
    // Rows without a date are left out, since a null date would give year 0 and month 0.
    auto ds = opened("select [变更日期],[折旧方法],[预计总工作量] from [资产折旧方法] "
                     "where [资产编号]=:bh and [变更日期] is not null order by [变更日期],[编号]");
    for (int r = 0; r < ds->recordCount(); ++r)
        e.changes.push_back({ monthAt(*ds, r, 0), methodOrThrow(ds->textAt(r, 1), key),
            ds->valueAt(r, 2).toDouble() });
    ds = opened("select [年月],[工作量] from [资产工作量] where [资产编号]=:bh order by [年月]");
    // A month text that parseMonthKey rejects comes back with month 0, and its row is skipped.
    for (int r = 0; r < ds->recordCount(); ++r)
        if (const YearMonth m = parseMonthKey(ds->textAt(r, 0)); m.month != 0)
            e.workloads.push_back({ m, ds->valueAt(r, 1).toDouble() });
    ds = opened("select [减值日期],[减值金额] from [资产减值准备] where [资产编号]=:bh "
                "and [减值日期] is not null order by [减值日期],[编号]");
    for (int r = 0; r < ds->recordCount(); ++r)
        e.impairments.push_back({ monthAt(*ds, r, 0), ds->valueAt(r, 1).toDouble() });
    return e;
}

// If a category has several rows, the one with the highest 编号 counts. No row and an empty name
// both mean 年限平均法.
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
    // Delete and insert share one transaction because the category has no row between them.
    db.transaction([&] {
        Statement clear(db, QStringLiteral("delete from [类别折旧方法] where [固定资产类别]=:lb"));
        clear.setParam("lb", category);
        clear.execSQL();
        Statement add(db,
            QStringLiteral(
                "insert into [类别折旧方法] ([固定资产类别],[折旧方法]) values (:lb,:ff)"));
        add.setParam("lb", category);
        add.setParam("ff", methodName(method));
        add.execSQL();
    });
}

// Takes the latest change date, and among equal dates the highest 编号. There is no upper date
// limit, so a change dated ahead is returned too. Without a row `own` stays false.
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

// Adds a row and leaves earlier ones in place; together they form the history that eventsOf reads.
void setAssetMethod(Connection &db, qint64 key, const AssetMethod &method, const QString &op)
{
    if (!method.from.isValid())
        throw DataError(QStringLiteral("折旧方法的变更日期不能为空"));
    const bool work = method.method == Method::Workload;
    // Written as a negation so that NaN is refused along with zero and negative values.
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

void clearWorkload(Connection &db, qint64 key, const YearMonth &month)
{
    Statement clear(
        db, QStringLiteral("delete from [资产工作量] where [资产编号]=:bh and [年月]=:ny"));
    clear.setParam("bh", key);
    clear.setParam("ny", monthKey(month));
    clear.execSQL();
}

void setWorkload(
    Connection &db, qint64 key, const YearMonth &month, double amount, const QString &op)
{
    // Zero is accepted and stays distinct from no record, for which workloadOf returns -1. The
    // check comes before clearWorkload, so a refused amount leaves the recorded one untouched.
    if (!(amount >= 0))
        throw DataError(QStringLiteral("工作量不能为负数"));
    clearWorkload(db, key, month);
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

// Tries the entry in a copy of the events and checks the whole list again, because an added
// impairment can also make other entries unsound. Nothing is stored here.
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
    // Taken before the insert, which invalidates the iterator.
    const auto index = at - with.impairments.begin();
    with.impairments.insert(at, entry);
    const int bad = firstUnsoundImpairment(asset, with);
    if (bad < 0)
        return {};
    // The new entry itself is too large. The room shown is computed from the events without it,
    // and held at 0 so that the message never names a negative amount.
    if (bad == index) {
        const double room = std::max(0.0, impairable(asset, events, monthOf(date)));
        return QStringLiteral("减值金额不能超过资产账面价值减去预计净残值（%1）！")
            .arg(formatCents(room));
    }
    return QStringLiteral("计提这笔减值后，以后的减值记录将超过资产账面价值减去预计净残值！");
}

// Does not check the amount against the asset; checkImpairment has to pass first. The amount is
// stored rounded to cents.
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

// Zero padding makes text order the same as date order, which the sorting by [年月] in eventsOf
// relies on.
QString monthKey(const YearMonth &month)
{
    return QStringLiteral("%1-%2")
        .arg(month.year, 4, 10, QLatin1Char('0'))
        .arg(month.month, 2, 10, QLatin1Char('0'));
}

// " 2026-5 " gives year 2026, month 5. Without a dash, or with one in first place, both flags stay
// false and the text is rejected, as are months outside 1 to 12 and years outside 1 to 9999.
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
