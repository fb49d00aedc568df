// The month rule, the four methods and the re-basing of an asset after an impairment or a change
// of method, computed from the asset's figures and its events alone.
#include "assets/depreciationmethod.h"

#include "store/errors.h"
#include "store/money.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace depreciation {

namespace {

const char *const names[] = { "年限平均法", "工作量法", "双倍余额递减法", "年数总和法" };

// The year-based accelerated methods walk the years of life one by one; a life beyond this
// is no real asset's and would make that walk endless.
constexpr qint64 maxYearMethodMonths = 12 * 1000;

// A useful life that is not positive cannot be depreciated over.
void checkLife(const AssetFigures &a)
{
    if (a.lifeYears <= 0)
        throw DataError(a.lifeYears == 0 ? QStringLiteral("预计使用年限为0，不能计算折旧")
                                         : QStringLiteral("预计使用年限小于0，不能计算折旧"));
}

// Months after the booking month (0 is the booking month itself).
qint64 indexOf(const AssetFigures &a, const YearMonth &m)
{
    return (qint64(m.year) - a.bookingYear) * 12 + (m.month - a.bookingMonth);
}

YearMonth monthAt(const AssetFigures &a, qint64 index)
{
    const qint64 m = qint64(a.bookingMonth) - 1 + index;
    const qint64 years = m >= 0 ? m / 12 : -((11 - m) / 12);
    return { int(a.bookingYear + years), int(m - years * 12 + 1) };
}

// A stretch of months depreciated on one basis: from the month after `start` on, the
// remaining depreciable amount `base` over the remaining `months` of life by `method`.
struct Segment
{
    qint64 start = 0;
    Method method = Method::StraightLine;
    double base = 0; // carrying amount less residual value at the start
    double carrying = 0; // carrying amount at the start (双倍余额递减法 works on it)
    qint64 months = 0; // remaining useful life
    double workRate = 0; // 工作量法: depreciation per unit of work
};

// The accumulated depreciation of the segment's first j months (j >= 1) and the charge of
// month j, both unrounded.
struct Charge
{
    double accumulated = 0;
    double monthly = 0;
};

Charge straightLine(const Segment &s, qint64 j)
{
    const double monthly = s.base / double(s.months);
    return { double(j) * monthly, monthly };
}

// Years of life are twelve months from the segment's start; the last one has what is left.
qint64 yearsOf(qint64 months) { return (months + 11) / 12; }

Charge doubleDeclining(const Segment &s, qint64 j)
{
    const qint64 years = yearsOf(s.months);
    if (years <= 2)
        return straightLine(s, j);
    const double rate = 24.0 / double(s.months); // 2 ÷ the life in years
    const qint64 year = (j - 1) / 12 + 1;
    double accumulated = 0;
    double carrying = s.carrying;
    for (qint64 y = 1; y <= years - 2; ++y) {
        const double charge = std::max(0.0, std::min(carrying * rate, s.base - accumulated));
        if (y == year) {
            const double monthly = charge / 12.0;
            return { accumulated + double(j - 12 * (y - 1)) * monthly, monthly };
        }
        accumulated += charge;
        carrying -= charge;
    }
    // The last two years share what is left evenly over their months.
    const qint64 before = 12 * (years - 2);
    const double monthly = (s.base - accumulated) / double(s.months - before);
    return { accumulated + double(j - before) * monthly, monthly };
}

Charge sumOfYears(const Segment &s, qint64 j)
{
    const qint64 years = yearsOf(s.months);
    const double life = double(s.months) / 12.0;
    const double last = life - double(years - 1); // share of a year the last year has
    // Each year's weight: the life left at its start times the share of a year it lasts.
    const auto weight = [&](qint64 y) { return y < years ? life - double(y - 1) : last * last; };
    double total = 0;
    for (qint64 y = 1; y <= years; ++y)
        total += weight(y);
    const qint64 year = (j - 1) / 12 + 1;
    double accumulated = 0;
    for (qint64 y = 1;; ++y) {
        // The last year takes what is left, so that the life charges exactly the base.
        const double charge = y < years ? s.base * weight(y) / total : s.base - accumulated;
        if (y == year) {
            const qint64 monthsInYear = y < years ? 12 : s.months - 12 * (years - 1);
            const double monthly = charge / double(monthsInYear);
            return { accumulated + double(j - 12 * (y - 1)) * monthly, monthly };
        }
        accumulated += charge;
    }
}

bool earlier(const YearMonth &a, const YearMonth &b)
{
    return a.year != b.year ? a.year < b.year : a.month < b.month;
}

// The walk through an asset's segments. It reads the events in place (a run computes every
// asset, so nothing is copied or allocated unless the workloads come out of month order).
class Walk
{
public:
    Walk(const AssetFigures &a, const Events &e)
        : m_asset(a)
        , m_events(e)
        , m_work(&e.workloads)
    {
        checkLife(a);
        m_gross = a.cost * a.quantity;
        m_depreciable = (a.cost - a.cost * a.residualRate) * a.quantity;
        m_lifeMonths = a.lifeYears * 12;
        const auto byMonth
            = [](const Workload &x, const Workload &y) { return earlier(x.month, y.month); };
        if (!std::is_sorted(e.workloads.begin(), e.workloads.end(), byMonth)) {
            m_sortedWork = e.workloads;
            std::stable_sort(m_sortedWork.begin(), m_sortedWork.end(), byMonth);
            m_work = &m_sortedWork;
        }
        for (const MethodChange &c : e.changes)
            m_lastEvent = std::max(m_lastEvent, indexOf(a, c.from));
        for (const Impairment &i : e.impairments)
            m_lastEvent = std::max(m_lastEvent, indexOf(a, i.month));
        if (!m_work->empty())
            m_lastEvent = std::max(m_lastEvent, indexOf(a, m_work->back().month));
    }

    double gross() const { return m_gross; }
    double depreciable() const { return m_depreciable; }
    qint64 lifeMonths() const { return m_lifeMonths; }
    qint64 lastEvent() const { return m_lastEvent; }

    // The month index of a run month, held within the span where anything can still change,
    // so that no typed year overflows it.
    qint64 clampIndex(qint64 year, int month) const
    {
        const double n = (double(year) - double(m_asset.bookingYear)) * 12.0
            + double(month - m_asset.bookingMonth);
        const double limit = double(std::max(m_lifeMonths, m_lastEvent) + 1);
        return qint64(std::clamp(n, -1.0, limit));
    }

    // Impairments recorded up to month `n`, the first `count` of them only.
    double impairedBy(qint64 n, size_t count) const
    {
        double sum = 0;
        for (size_t i = 0; i < count && i < m_events.impairments.size(); ++i)
            if (impairmentAt(i) <= n)
                sum += m_events.impairments[i].amount;
        return sum;
    }

    // The unrounded figures at the end of month n, counting the first `impairments` entries.
    struct Position
    {
        double accumulated = 0;
        double monthly = 0;
        double impaired = 0;
    };
    Position at(qint64 n, size_t impairments) const
    {
        Position p;
        p.impaired = impairedBy(n, impairments);
        if (n <= 0)
            return p;
        Method method = m_events.initial;
        double totalWork = m_events.initialTotalWork;
        qint64 methodStart = 0;
        for (qint64 start = 0; start < n;) {
            // The changes of this month count from the next; the last one of a month wins.
            for (size_t i = 0; i < m_events.changes.size(); ++i) {
                if (changeAt(i) == start) {
                    method = m_events.changes[i].method;
                    totalWork = m_events.changes[i].totalWork;
                    methodStart = start;
                }
            }
            const qint64 end = std::min(nextBoundary(start, impairments), n);
            Segment s;
            s.start = start;
            s.method = method;
            const double impaired = impairedBy(start, impairments);
            s.base = m_depreciable - p.accumulated - impaired;
            s.carrying = m_gross - p.accumulated - impaired;
            s.months = m_lifeMonths - start;
            const Charge c = charge(s, end - start, totalWork, methodStart);
            p.accumulated += c.accumulated;
            p.monthly = end == n ? c.monthly : 0;
            start = end;
        }
        return p;
    }

private:
    qint64 changeAt(size_t i) const
    {
        return std::max<qint64>(indexOf(m_asset, m_events.changes[i].from), 0);
    }
    qint64 impairmentAt(size_t i) const
    {
        return std::max<qint64>(indexOf(m_asset, m_events.impairments[i].month), 0);
    }
    // The first event month after `start` that starts a new segment.
    qint64 nextBoundary(qint64 start, size_t impairments) const
    {
        qint64 next = std::numeric_limits<qint64>::max();
        for (size_t i = 0; i < m_events.changes.size(); ++i)
            if (const qint64 at = changeAt(i); at > start)
                next = std::min(next, at);
        for (size_t i = 0; i < impairments && i < m_events.impairments.size(); ++i)
            if (const qint64 at = impairmentAt(i); at > start)
                next = std::min(next, at);
        return next;
    }

    // The segment's first j months; nothing once its life or its base is used up.
    Charge charge(Segment &s, qint64 j, double totalWork, qint64 methodStart) const
    {
        if (s.base <= 0)
            return {};
        if (s.method == Method::Workload)
            return workload(s, j, totalWork, methodStart);
        if (s.months <= 0)
            return {};
        if (s.method != Method::StraightLine && s.months > maxYearMethodMonths)
            throw DataError(QStringLiteral("预计使用年限超过1000年，不能按%1计算折旧")
                                .arg(methodName(s.method)));
        const bool pastLife = j > s.months;
        Charge c;
        switch (s.method) {
        case Method::StraightLine:
            c = straightLine(s, std::min(j, s.months));
            break;
        case Method::DoubleDeclining:
            c = doubleDeclining(s, std::min(j, s.months));
            break;
        case Method::SumOfYears:
            c = sumOfYears(s, std::min(j, s.months));
            break;
        case Method::Workload:
            break;
        }
        if (pastLife)
            c.monthly = 0;
        return c;
    }

    // Each month's recorded work times the rate, never beyond the base. The rate spreads the
    // base over the work still expected when the segment starts.
    Charge workload(Segment &s, qint64 j, double totalWork, qint64 methodStart) const
    {
        if (!(totalWork > 0))
            throw DataError(QStringLiteral("工作量法的预计总工作量为空或不大于0"));
        double used = 0;
        for (const Workload &w : *m_work) {
            const qint64 at = indexOf(m_asset, w.month);
            if (at > s.start)
                break;
            if (at > methodStart)
                used += w.amount;
        }
        const double left = totalWork - used;
        Charge c;
        for (const Workload &w : *m_work) {
            const qint64 at = indexOf(m_asset, w.month);
            if (at <= s.start || at <= 0 || w.amount <= 0)
                continue;
            if (at > s.start + j)
                break;
            const double amount = left > 0 ? w.amount * (s.base / left) : s.base;
            const double charged = std::min(amount, s.base - c.accumulated);
            c.accumulated += charged;
            if (at == s.start + j)
                c.monthly = charged;
        }
        return c;
    }

    const AssetFigures &m_asset;
    const Events &m_events;
    const std::vector<Workload> *m_work;
    std::vector<Workload> m_sortedWork;
    double m_gross = 0;
    double m_depreciable = 0;
    qint64 m_lifeMonths = 0;
    qint64 m_lastEvent = 0;
};

// Today's rule for an asset without events, kept apart so that it stays exactly as before.
Result straightLineOnly(const AssetFigures &asset, qint64 year, int month)
{
    checkLife(asset);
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

} // namespace

QString methodName(Method method) { return QString::fromUtf8(names[int(method)]); }

QStringList methodNames()
{
    QStringList list;
    for (const char *n : names)
        list << QString::fromUtf8(n);
    return list;
}

std::optional<Method> methodOf(const QString &name)
{
    const QString t = name.trimmed();
    for (int i = 0; i < 4; ++i)
        if (t == QString::fromUtf8(names[i]))
            return Method(i);
    return std::nullopt;
}

Result compute(const AssetFigures &asset, qint64 year, int month)
{
    return straightLineOnly(asset, year, month);
}

Result compute(const AssetFigures &asset, const Events &events, qint64 year, int month)
{
    if (events.empty())
        return straightLineOnly(asset, year, month);
    const Walk walk(asset, events);
    const qint64 n = walk.clampIndex(year, month);
    const Walk::Position p = walk.at(n, events.impairments.size());
    Result r;
    r.assetCost = roundCents(walk.gross());
    r.netValue = roundCents(walk.gross() - p.accumulated - p.impaired);
    r.accumulated = roundCents(p.accumulated);
    r.monthly = roundCents(p.monthly);
    r.impairment = roundCents(p.impaired);
    r.monthsCharged = std::clamp<qint64>(n, 0, walk.lifeMonths());
    r.monthsLeft = walk.lifeMonths() - r.monthsCharged;
    return r;
}

Method methodIn(const AssetFigures &asset, const Events &events, const YearMonth &month)
{
    const qint64 n = indexOf(asset, month);
    Method m = events.initial;
    for (const MethodChange &c : events.changes)
        if (std::max<qint64>(indexOf(asset, c.from), 0) < std::max<qint64>(n, 1))
            m = c.method;
    return m;
}

double impairable(const AssetFigures &asset, const Events &events, const YearMonth &month)
{
    const Walk walk(asset, events);
    const qint64 n = std::max<qint64>(indexOf(asset, month), 0);
    const Walk::Position p = walk.at(n, events.impairments.size());
    return walk.depreciable() - p.accumulated - p.impaired;
}

int firstUnsoundImpairment(const AssetFigures &asset, const Events &events)
{
    const Walk walk(asset, events);
    for (size_t i = 0; i < events.impairments.size(); ++i) {
        const Impairment &imp = events.impairments[i];
        if (!(imp.amount > 0))
            return int(i);
        const qint64 n = std::max<qint64>(indexOf(asset, imp.month), 0);
        const Walk::Position p = walk.at(n, i);
        if (roundCents(imp.amount) > roundCents(walk.depreciable() - p.accumulated - p.impaired))
            return int(i);
    }
    return -1;
}

std::vector<LifeYear> schedule(const AssetFigures &asset, const Events &events)
{
    const Walk walk(asset, events);
    // Years of the useful life, and further years while recorded work is still charged; a
    // card shows two hundred years at most.
    const qint64 months = std::max(walk.lifeMonths(), walk.lastEvent());
    const qint64 years = std::min<qint64>((months + 11) / 12, 200);
    std::vector<LifeYear> list;
    Walk::Position before = walk.at(0, events.impairments.size());
    for (qint64 y = 1; y <= years; ++y) {
        const Walk::Position after = walk.at(12 * y, events.impairments.size());
        LifeYear l;
        l.index = int(y);
        l.first = monthAt(asset, 12 * (y - 1) + 1);
        l.last = monthAt(asset, 12 * y);
        l.depreciation = roundCents(after.accumulated - before.accumulated);
        l.closingNet = roundCents(walk.gross() - after.accumulated - after.impaired);
        list.push_back(l);
        before = after;
    }
    return list;
}

} // namespace depreciation
