// Depreciation: the figures of one asset read from the register, and the run over the register.
#pragma once

#include "assets/depreciationmethod.h"

#include <QString>
#include <QtGlobal>
#include <functional>

class Connection;
class Dataset;
class DataError;
namespace engine {
class Query;
}

namespace depreciation {

// Where the computation's columns stand in a dataset that selects them by name (代码, 名称,
// 型号, 类别, 入帐日期, 净残值率, 预计使用年限, 原值, 数量), looked up once per list.
struct FigureColumns
{
    explicit FigureColumns(const Dataset &ds);
    int code, name, model, category, booked, rate, life, cost, quantity;
};
// The figures of one row of such a dataset; throws DataError naming an empty or unusable value.
AssetFigures figuresOf(const Dataset &ds, int row, const FigureColumns &c);
// Where the same columns stand in the rows of an engine query, for a read that goes through
// the rows once without keeping them.
struct QueryColumns
{
    int booked, rate, life, cost, quantity;
};
// The figures of the query's current row, checked as those of a dataset's row.
AssetFigures figuresOf(const engine::Query &st, const QueryColumns &c);
// The figures of that row for a run month; an asset that cannot be computed throws the run's
// DataError, which names it by 代码 and 名称.
Result computeRow(const Dataset &ds, int row, const FigureColumns &c, qint64 year, int month);
// The run's error for the asset (代码 `code`, 名称 `name`) whose figures failed with `cause`.
DataError assetError(const QString &code, const QString &name, const DataError &cause);

// What a run wrote: the number of result rows and the sums of their four columns.
struct Summary
{
    int rows = 0;
    double assetCost = 0;
    double netValue = 0;
    double accumulated = 0;
    double monthly = 0;
};

// Replaces the content of [固定资产折旧] with one row per asset whose 净值 is above 0, in
// register order. An asset whose figures cannot be computed stops the run with a DataError
// naming it; the rows written before it stay (they are committed before the error leaves).
// `progress`, when given, hears (rows done, rows in all) at the start, every few hundred
// rows and at the end. `busy`, when given, is called about every 100 ms while one long engine
// step runs (counting the assets, clearing the old results): it may repaint, but must not use
// the connection.
using Progress = std::function<void(int done, int total)>;
Summary run(Connection &db, qint64 year, int month, const Progress &progress = {},
    const std::function<void()> &busy = {});
// Rows the run commits at a time. Each commit costs a few syncs of the journal and the file,
// so a batch is large; yet its changed pages (about 2 MB) stay well inside the page cache, which
// then never spills to the file mid-batch (a spill would lock readers out until the commit), and
// another program's write waits for a fraction of a second at most.
constexpr int batchRows = 20000;
// "正在计提折旧：已完成 12,000 / 100,000".
QString progressText(int done, int total);
// The number of assets a run would compute (净值 above 0).
int rowsToRun(Connection &db);

// The typed year and month of a run, checked in the window's order.
enum class MonthProblem { None, YearEmpty, MonthEmpty, MonthOutOfRange };
struct RunMonth
{
    qint64 year = 0;
    int month = 0;
};
// Checks the two texts (trimmed); on None fills `out`. A text that is not a whole number
// throws ConversionError, as a conversion in a handler does.
MonthProblem checkRunMonth(const QString &yearText, const QString &monthText, RunMonth *out);
// The message shown for a problem ("折旧年份不能为空！" ...); empty for None.
QString problemText(MonthProblem problem);

} // namespace depreciation
