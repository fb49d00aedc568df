// Benchmarks of the depreciation summary and the twelve-month forecast beside the same select
// on the C API with the same depreciation function, added up per group in one loop. Both go
// through the rows once without keeping them, so the warm figure (a second run in the same
// session) only has the engine's page cache warm.
#include "bench.h"

#include "accounting/accounting.h"
#include "assets/depreciation.h"
#include "store/connection.h"
#include "store/dataset.h"

#include <sqlcipher/sqlite3.h>

#include <QHash>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int runYear = 2025;
constexpr int runMonth = 6;

// Per group the sums of the four figures (summary) or of each month's charge (forecast), in
// cents; returns the number of assets read.
int rawTotals(sqlite3 *db, int months, QHash<QByteArray, std::vector<qint64>> &groups)
{
    sqlite3_stmt *select = nullptr;
    if (sqlite3_prepare_v2(db,
            "select [编号],[类别],[入帐日期],[净残值率],[预计使用年限],[原值],[数量] "
            "from [固定资产] where [净值]>0",
            -1, &select, nullptr)
        != SQLITE_OK)
        qFatal("accounting baseline: %s", sqlite3_errmsg(db));
    groups.clear();
    int rows = 0;
    const size_t width = months > 0 ? size_t(months) : 5;
    while (sqlite3_step(select) == SQLITE_ROW) {
        // Groups by their stored bytes, looked up without a copy.
        const QByteArray group = QByteArray::fromRawData(
            reinterpret_cast<const char *>(sqlite3_column_text(select, 1)),
            sqlite3_column_bytes(select, 1));
        const depreciation::AssetFigures a = bench::rawFigures(select, 2, 3, 4, 5, 6);
        auto it = groups.find(group);
        if (it == groups.end())
            it = groups.insert(
                QByteArray(group.constData(), group.size()), std::vector<qint64>(width, 0));
        std::vector<qint64> &sums = *it;
        if (months == 0) {
            const depreciation::Result r = depreciation::compute(a, runYear, runMonth);
            sums[0] += 1;
            sums[1] += std::llround(r.assetCost * 100);
            sums[2] += std::llround(r.accumulated * 100);
            sums[3] += std::llround(r.netValue * 100);
            sums[4] += std::llround(r.monthly * 100);
        } else {
            for (int m = 0; m < months; ++m) {
                const int k = runMonth - 1 + m;
                sums[size_t(m)] += std::llround(
                    depreciation::compute(a, runYear + k / 12, k % 12 + 1).monthly * 100);
            }
        }
        ++rows;
    }
    sqlite3_finalize(select);
    return rows;
}

void benchAccounting(const char *name, int assets, int months)
{
    const QString folder = bench::demoFolder(assets);
    Connection connection;
    bench::programConnection(connection, folder);
    sqlite3 *db = bench::rawOpen(folder);

    qint64 ours = 0;
    int rawRows = 0;
    QHash<QByteArray, std::vector<qint64>> groups;
    const auto run = [&] {
        if (months == 0)
            ours = accounting::summarize(
                connection, runYear, runMonth, accounting::Grouping::Category)
                       .total.monthly;
        else
            ours = accounting::forecast(
                connection, runYear, runMonth, months, accounting::Grouping::Category)
                       .total();
    };
    // Both read the rows in the timed part, from equal page caches: ours without any rows a
    // last read left shared on the connection.
    bench::reportPaired(
        name, assets,
        [&] {
            connection.dropRows(QStringLiteral("固定资产"));
            run();
        },
        [&] { rawRows = rawTotals(db, months, groups); }, bench::readPairs);
    // Again without dropping shared rows, as a second summary in the same session runs.
    bench::reportAbsolute((std::string(name) + "_warm").c_str(), assets, bench::timeMs(run));
    sqlite3_close(db);

    qint64 base = 0;
    for (const std::vector<qint64> &sums : std::as_const(groups)) {
        if (months == 0)
            base += sums[4];
        else
            for (qint64 v : sums)
                base += v;
    }
    if (ours != base || rawRows == 0)
        qFatal("%s: %lld against %lld in the baseline", name, ours, base);
}

} // namespace

GDZC_BENCH(summary) { benchAccounting("summary", assets, 0); }

GDZC_BENCH(forecast_12) { benchAccounting("forecast_12", assets, 12); }
