// Benchmark of stock-take scans into a count of the whole register, beside raw-engine inserts.
#include "bench.h"

#include "stocktake/stocktake.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/statement.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

namespace {

// Both sides take this many codes per run, so one run of ours and one raw run do the same number
// of inserts.
constexpr int scansPerRun = 10000;

// Call it straight after the SQLite call it judges, because sqlite3_errmsg describes the latest
// call on that connection. It serves prepare, which succeeds with SQLITE_OK, and step, which ends
// an insert with SQLITE_DONE. Any failure ends the process through qFatal.
void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        qFatal("stocktake_scan: %s failed: %s", what, sqlite3_errmsg(db));
}

} // namespace

// Starts a real count in the demo database, feeds it scans paired with raw inserts on the same
// connection, checks the tally and then deletes the rows of both sides.
GDZC_BENCH(stocktake_scan)
{
    if (assets != 100000)
        return;
    const QString folder = bench::demoFolder(assets);
    Connection db;
    db.setConnectionString(bench::connectionString(folder));

    QElapsedTimer started;
    started.start();
    const qint64 id = stocktake::StockTake::start(
        db, QStringLiteral("基准测试盘点"), QDate(2026, 3, 1), {}, QStringLiteral("超级用户"));
    const double startMs = double(started.nsecsElapsed()) / 1e6;
    QElapsedTimer loaded;
    loaded.start();
    stocktake::StockTake take(db, id);
    const double loadMs = double(loaded.nsecsElapsed()) / 1e6;

    // Distinct codes of expected assets with their keys, a fresh slice for every run of ours.
    Dataset expected(db,
        QStringLiteral("select [代码], min([资产编号]) from [盘点资产] where [盘点编号]=:pdbh "
                       "group by [代码] having count(*)=1"));
    // The query keeps codes held by exactly one expected asset, so min() simply returns that
    // asset's key and a scan of the code is unambiguous.
    expected.setParam(QStringLiteral("pdbh"), id);
    expected.open();
    std::vector<std::pair<QString, qint64>> codes;
    for (int row = 0; row < expected.recordCount(); ++row)
        codes.emplace_back(expected.textAt(row, 0), expected.valueAt(row, 1).toLongLong());
    expected.close();
    // Every run uses up 10000 unused codes, so 60000 codes cover six runs of each side. Raising
    // the number of runs means raising this factor and the reserve below.
    if (codes.size() < size_t(6 * scansPerRun))
        qFatal("stocktake_scan: the demo register has too few distinct codes");

    const QString place = QStringLiteral("一号楼101室");
    // Scan number n is stamped n seconds after 08:00, so scan 59999 falls at 00:39:59 on the next
    // day.
    const QDateTime base(QDate(2026, 3, 1), QTime(8, 0));
    size_t next = 0;
    std::vector<double> eachMs; // every scan of ours, for the 50 ms answer goal
    eachMs.reserve(6 * scansPerRun);
    // Borrowed from db, so it is not closed here and is valid only while db stays open.
    sqlite3 *raw = db.handle();
    int rawRuns = 0;
    bench::reportPaired(
        "stocktake_scan", assets,
        [&] {
            for (int i = 0; i < scansPerRun; ++i, ++next) {
                // This timer covers the scan call alone; storing the figure and checking the
                // answer fall outside it, though inside the paired run.
                QElapsedTimer one;
                one.start();
                const auto answer
                    = take.scan(codes[next].first, place, base.addMSecs(qint64(next) * 1000), {});
                eachMs.push_back(double(one.nsecsElapsed()) / 1e6);
                if (answer.outcome != stocktake::Outcome::Found
                    && answer.outcome != stocktake::Outcome::FoundElsewhere)
                    qFatal(
                        "stocktake_scan: a scan was answered \"%s\"", qPrintable(answer.message));
            }
        },
        [&] {
            // The same inserts, under a count number of their own, one transaction each.
            sqlite3_stmt *insert = nullptr;
            check(sqlite3_prepare_v2(raw,
                      "insert into [盘点扫描] ([盘点编号],[扫描时间],[代码],[资产编号],[存放地点],"
                      "[说明]) values (?,?,?,?,?,?)",
                      -1, &insert, nullptr),
                raw, "prepare");
            const QByteArray placeText = place.toUtf8();
            // Raw run k reads the same slice as our run k: with rawRuns at 2 it starts at code
            // 20000.
            const size_t first = size_t(rawRuns) * scansPerRun;
            for (int i = 0; i < scansPerRun; ++i) {
                const auto &[code, asset] = codes[first + size_t(i)];
                const QByteArray when = base.addMSecs(qint64(first + size_t(i)) * 1000)
                                            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                            .toUtf8();
                const QByteArray codeText = code.toUtf8();
                // The negated number keeps these rows out of the real count's scans, and the
                // clean-up finds them by it.
                sqlite3_bind_int64(insert, 1, -id);
                // SQLite copies this text because the buffer dies with the loop pass while the
                // binding outlasts the reset; placeText lives until after the finalize and needs
                // no copy.
                sqlite3_bind_text(insert, 2, when.constData(), int(when.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(
                    insert, 3, codeText.constData(), int(codeText.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 4, asset);
                sqlite3_bind_text(
                    insert, 5, placeText.constData(), int(placeText.size()), SQLITE_STATIC);
                sqlite3_bind_text(insert, 6, "", 0, SQLITE_STATIC);
                check(sqlite3_step(insert), raw, "insert");
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
            ++rawRuns;
        });
    // One scan's answer is mostly its commit; a slow moment of the disk shows in the top
    // percentile, so the median, the 99th percentile and the slowest are all printed.
    std::sort(eachMs.begin(), eachMs.end());
    // Needs eachMs sorted. With 60000 scans, 0.5 reads index 30000 and 0.99 reads index 59400; the
    // min keeps a q of 1 on the last element.
    auto at
        = [&](double q) { return eachMs[std::min(eachMs.size() - 1, size_t(q * eachMs.size()))]; };
    std::printf("bench: stocktake_scan_each n=%d median_ms=%.3f p99_ms=%.3f max_ms=%.3f goal_ms=50 "
                "start_ms=%.1f load_ms=%.1f\n",
        assets, at(0.5), at(0.99), eachMs.back(), startMs, loadMs);
    // No code is scanned twice, so each accepted answer, found elsewhere included, must have
    // raised the found figure by one.
    if (take.figures().found != int(next))
        qFatal("stocktake_scan: the figures do not follow the scans");

    // Leave the shared demo database as it was for the benchmarks that follow.
    for (const char *sql : { "delete from [盘点扫描] where [盘点编号] in (:pdbh, -:pdbh)",
             "delete from [盘点资产] where [盘点编号]=:pdbh",
             "delete from [盘点] where [编号]=:pdbh" }) {
        Statement cleanup(db, QString::fromUtf8(sql));
        cleanup.setParam(QStringLiteral("pdbh"), id);
        cleanup.execSQL();
    }
    db.close();
}
