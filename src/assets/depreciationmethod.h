// The four depreciation methods and the events that re-base an asset (impairments, changes of
// method): one pure computation of an asset's figures for a month, with no database in it.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace depreciation {

enum class Method { StraightLine, Workload, DoubleDeclining, SumOfYears };

// "年限平均法", "工作量法", "双倍余额递减法", "年数总和法".
QString methodName(Method method);
// The four names in the order above.
QStringList methodNames();
// The method of a name as typed (trimmed); nothing for an unknown name.
std::optional<Method> methodOf(const QString &name);

// What the computation needs of one asset.
struct AssetFigures
{
    double cost = 0; // 原值, one unit
    double residualRate = 0; // 净残值率, a fraction of the cost
    double quantity = 0; // 数量
    qint64 lifeYears = 0; // 预计使用年限
    int bookingYear = 0; // year and month of 入帐日期
    int bookingMonth = 0;
};

// A month of the calendar.
struct YearMonth
{
    int year = 0;
    int month = 0;
    friend bool operator==(const YearMonth &, const YearMonth &) = default;
};

// The method an asset follows from the month after `from` on; a `from` in or before the
// booking month sets the method from the start. For 工作量法, `totalWork` is the work
// expected from then on (预计总工作量).
struct MethodChange
{
    YearMonth from;
    Method method = Method::StraightLine;
    double totalWork = 0;
};

struct Workload
{
    YearMonth month;
    double amount = 0;
};

struct Impairment
{
    YearMonth month;
    double amount = 0;
};

// Everything recorded about an asset beyond its register row. An asset with no events is
// depreciated by `initial` (its category's default or 年限平均法) from the start.
struct Events
{
    Method initial = Method::StraightLine;
    double initialTotalWork = 0;
    std::vector<MethodChange> changes; // in date order
    std::vector<Workload> workloads; // any order; one per month
    std::vector<Impairment> impairments; // in date order
    bool empty() const
    {
        return initial == Method::StraightLine && changes.empty() && workloads.empty()
            && impairments.empty();
    }
};

// One result row's figures, each rounded to cents.
struct Result
{
    double assetCost = 0; // 资产原值
    double netValue = 0; // 资产净值: cost less accumulated depreciation and impairment
    double accumulated = 0; // 累计折旧
    double monthly = 0; // 本月折旧
    double impairment = 0; // 减值准备 recorded up to the month
    qint64 monthsCharged = 0; // months of the useful life passed
    qint64 monthsLeft = 0; // months of the useful life not yet passed
};

// The figures of an asset for a month. Nothing is charged in the booking month or before it;
// charging starts the month after and stops once the useful life has run out (工作量法: once
// the depreciable amount is reached). An impairment or a change of method re-bases the asset
// from the month after it: its carrying amount less the residual value is depreciated over
// the remaining months by the method then in force. Throws DataError when the figures cannot
// be computed (a life that is not positive, 工作量法 without an expected total work).
Result compute(const AssetFigures &asset, const Events &events, qint64 year, int month);
// The same for an asset without events (年限平均法 from the start).
Result compute(const AssetFigures &asset, qint64 year, int month);

// The method by which the month is depreciated (a change counts from the month after it).
Method methodIn(const AssetFigures &asset, const Events &events, const YearMonth &month);

// The carrying amount less the residual value at the end of a month, after the impairments
// recorded up to it: what an impairment of that month may take at most.
double impairable(const AssetFigures &asset, const Events &events, const YearMonth &month);
// The first impairment (index into events.impairments) that is not positive or takes more than
// impairable() at its month, the ones before it counted; -1 when every one is sound.
int firstUnsoundImpairment(const AssetFigures &asset, const Events &events);

// The depreciation of each year of life (twelve months from the first month depreciated) up
// to the end of the useful life, and beyond it while 工作量法 still charges recorded work.
struct LifeYear
{
    int index = 0; // 1 for the first year of life
    YearMonth first;
    YearMonth last;
    double depreciation = 0; // rounded to cents
    double closingNet = 0; // 资产净值 at the year's end, rounded to cents
};
std::vector<LifeYear> schedule(const AssetFigures &asset, const Events &events);

} // namespace depreciation
