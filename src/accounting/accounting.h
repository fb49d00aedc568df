// Month-end totals of the depreciation: the summary by category or department and the forecast
// of the coming months, both from the depreciation function, written to nothing.
#pragma once

#include "store/dataset.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class Connection;

namespace accounting {

// The column an asset is grouped by.
enum class Grouping { Category, Department };
QString groupingColumn(Grouping grouping); // "类别" or "使用部门"
// "类别" or "使用部门" as typed on the command line; throws DataError for anything else.
Grouping groupingOf(const QString &text);
// How an empty group name is listed.
inline constexpr const char *emptyGroup = "（未填）";

// A table of results as the grid shows it, the Excel sheet holds it and the command line
// prints it: captions, the kind of each column, and rows of values (the totals row last).
struct Table
{
    QStringList captions;
    QList<ColumnKind> kinds;
    QList<QVariantList> rows;
};
// Tab-separated lines: the captions, then each row; amounts with two decimals.
QString tableText(const Table &table);
// The text of one cell as the grid and the printed list show it.
QString cellText(const Table &table, int row, int column);

// One group's figures; amounts in cents, so that the totals are exact.
struct GroupFigures
{
    QString group;
    int assets = 0;
    qint64 cost = 0; // 资产原值
    qint64 accumulated = 0; // 累计折旧
    qint64 net = 0; // 资产净值
    qint64 monthly = 0; // 本月折旧
};

struct Summary
{
    QList<GroupFigures> groups; // sorted by name
    GroupFigures total;
};

// For every asset the depreciation run takes for the month (净值 above 0), its figures by the
// depreciation function, added up per group. An asset whose figures cannot be computed
// throws the run's DataError naming it.
Summary summarize(Connection &db, qint64 year, int month, Grouping grouping);
Table summaryTable(const Summary &summary, Grouping grouping);

// The forecast's month count: 1 to 60.
inline constexpr int maxForecastMonths = 60;
inline constexpr int defaultForecastMonths = 12;
// The typed month count, trimmed; on success fills `months` and returns an empty text,
// otherwise the message to show.
QString checkForecastMonths(const QString &text, int *months);

struct Forecast
{
    qint64 firstYear = 0;
    int firstMonth = 1;
    QStringList groups; // sorted by name
    QStringList monthCaptions; // "2026-01"
    std::vector<std::vector<qint64>> cents; // [group][month]: 本月折旧 in cents
    qint64 groupTotal(int group) const;
    qint64 monthTotal(int month) const;
    qint64 total() const;
};

// 本月折旧 of each group for `months` months from the given month on, by the same function.
Forecast forecast(Connection &db, qint64 year, int month, int months, Grouping grouping);
Table forecastTable(const Forecast &forecast, Grouping grouping);

// "2026年12月"
QString monthText(qint64 year, int month);

} // namespace accounting
