// Data-layer benchmarks: opening and filtering the register, batched inserts, reopening,
// and the memory of the open register, each beside the same work on the raw C API.
#include "bench.h"

#include "assets/asseteditor.h"
#include "mainwindow/readahead.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/settings.h"
#include "store/statement.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <malloc.h>

namespace {

const char *const kRegister = "select * from [固定资产]  where [净值]<>0";

// Steps through every row reading every column, as a dataset open must.
int stepAll(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    int rows = 0;
    size_t bytes = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            if (sqlite3_column_type(st, i) == SQLITE_TEXT)
                bytes += size_t(sqlite3_column_bytes(st, i)) + (sqlite3_column_text(st, i) ? 0 : 1);
            else
                bytes += size_t(sqlite3_column_double(st, i));
        }
        ++rows;
    }
    sqlite3_finalize(st);
    return rows + int(bytes & 1);
}

using bench::rawOpen;

} // namespace

GDZC_BENCH(open_register)
{
    const QString folder = bench::demoFolder(assets);
    Connection c;
    c.setConnectionString(bench::connectionString(folder));
    Dataset holder(c, "select * from [用户信息]"); // keeps the file open for both sides
    holder.open();
    Dataset reg(c, kRegister);
    sqlite3 *raw = rawOpen(folder);
    // Both sides with the same page cache (the program's connection stays open); ours without the
    // shared rows of the last read, so that the figure is the read itself (window_open_change shows
    // the shared rows).
    c.setKeepOpen(true);
    bench::reportPaired(
        "open_register", assets,
        [&] {
            reg.close();
            c.dropRows(QString::fromUtf8("固定资产"));
            reg.open();
        },
        [&] { stepAll(raw, kRegister); }, bench::readPairs);
    sqlite3_close(raw);
}

namespace {
const char *const kFilter = "[名称] like '*电*' and [使用部门]='财务处'";
const char *const kFilteredSql = "select * from [固定资产] where [净值]<>0 and [名称] like '%电%' "
                                 "and [使用部门]='财务处'";
} // namespace

// A filter applied to rows already cached in memory. No engine query does that work, so the
// time is printed on its own.
GDZC_BENCH(filter_cached_register)
{
    const QString folder = bench::demoFolder(assets);
    Connection c;
    bench::programConnection(c, folder);
    Dataset reg(c, kRegister);
    reg.open();
    bench::reportAbsolute("filter_cached_register", assets, bench::timeMs([&] {
        reg.setFiltered(false);
        reg.setFilter(kFilter);
        reg.setFiltered(true);
    }));
}

// The same filter when the list is read again: close, filter, reopen, beside the raw query
// with the same WHERE; both with the program's page cache.
GDZC_BENCH(filter_register_reread)
{
    const QString folder = bench::demoFolder(assets);
    Connection c;
    bench::programConnection(c, folder);
    Dataset reg(c, kRegister);
    sqlite3 *raw = rawOpen(folder);
    bench::reportPaired(
        "filter_register_reread", assets,
        [&] {
            reg.close();
            reg.setFilter(kFilter);
            reg.setFiltered(true);
            reg.open();
        },
        [&] { stepAll(raw, kFilteredSql); }, bench::readPairs);
    sqlite3_close(raw);
}

// The register list read ahead in the event loop's idle time, as after the log-in: the longest
// the loop is held at once (the largest gap between two runs of a zero timer beside the
// reader, what a key press or a click waits at worst) and the time until the rows are read.
GDZC_BENCH(read_ahead_register)
{
    if (assets != 100000)
        return;
    const QString folder = bench::demoFolder(assets);
    std::vector<double> longest, total;
    for (int run = 0; run < 5; ++run) {
        Connection c;
        bench::programConnection(c, folder);
        c.open();
        ReadAhead reader(c);
        reader.setQueries({ assetregister::selectSql() });
        QElapsedTimer clock;
        double gap = 0;
        qint64 last = 0;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, (now - last) / 1e6);
            last = now;
        });
        clock.start();
        probe.start();
        reader.start();
        while (reader.running())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        total.push_back(clock.nsecsElapsed() / 1e6);
        longest.push_back(gap);
        if (!c.cachedRows(QStringLiteral("固定资产")))
            qFatal("read_ahead_register: no rows were read");
    }
    bench::reportAbsolute("read_ahead_register_longest_hold", assets, bench::median(longest), 5);
    bench::reportAbsolute("read_ahead_register_until_read", assets, bench::median(total));
}

GDZC_BENCH(insert_batch)
{
    const QString folder = bench::demoFolder(assets);
    const int rows = assets;
    const char *sql
        = "insert into [固定资产折旧] ([代码],[名称],[型号],[类别],[资产原值],[资产净值],"
          "[累计折旧],[本月折旧]) values (:dm,:mc,:xh,:lb,:zcyz,:zcjz,:ljzj,:byzj)";
    // Set up as the program's own connection: kept open, as the raw handle is. (Without it each
    // commit closed the file and the next batch opened it again, with a cold page cache.)
    Connection c;
    bench::programConnection(c, folder);
    const auto ours = [&] {
        c.execute("delete from [固定资产折旧]");
        Statement ins(c, sql);
        c.beginTransaction();
        // The names are looked up once; each row sets its values by place, as a batch does.
        const int dm = ins.paramIndex("dm"), mc = ins.paramIndex("mc"), xh = ins.paramIndex("xh"),
                  lb = ins.paramIndex("lb"), zcyz = ins.paramIndex("zcyz"),
                  zcjz = ins.paramIndex("zcjz"), ljzj = ins.paramIndex("ljzj"),
                  byzj = ins.paramIndex("byzj");
        const QString name = QStringLiteral("台式电脑"), model = QStringLiteral("T480"),
                      category = QStringLiteral("电子设备");
        for (int i = 0; i < rows; ++i) {
            ins.setText(dm, QString(QLatin1String("ZC") + QString::number(i)));
            ins.setText(mc, name);
            ins.setText(xh, model);
            ins.setText(lb, category);
            ins.setDouble(zcyz, 10000.0);
            ins.setDouble(zcjz, 8416.67);
            ins.setDouble(ljzj, 1583.33);
            ins.setDouble(byzj, 158.33);
            ins.execSQL();
            if ((i + 1) % 5000 == 0) {
                c.commit();
                c.beginTransaction();
            }
        }
        c.commit();
    };
    sqlite3 *raw = rawOpen(folder);
    const auto base = [&] {
        sqlite3_exec(raw, "delete from [固定资产折旧]", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, sql, -1, &st, nullptr);
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        const QByteArray mc = QByteArray("台式电脑"), xh("T480"), lb("电子设备");
        for (int i = 0; i < rows; ++i) {
            const QByteArray dm = "ZC" + QByteArray::number(i);
            // The texts stay until the step: the engine reads them in place, as ours does.
            sqlite3_bind_text(st, 1, dm.constData(), dm.size(), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, mc.constData(), mc.size(), SQLITE_STATIC);
            sqlite3_bind_text(st, 3, xh.constData(), xh.size(), SQLITE_STATIC);
            sqlite3_bind_text(st, 4, lb.constData(), lb.size(), SQLITE_STATIC);
            sqlite3_bind_double(st, 5, 10000.0);
            sqlite3_bind_double(st, 6, 8416.67);
            sqlite3_bind_double(st, 7, 1583.33);
            sqlite3_bind_double(st, 8, 158.33);
            sqlite3_step(st);
            sqlite3_reset(st);
            if ((i + 1) % 5000 == 0) {
                sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
                sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
            }
        }
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(st);
    };
    bench::reportPaired("insert_batch", assets, ours, base, 5, false);
    sqlite3_exec(raw, "delete from [固定资产折旧]", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
}

GDZC_BENCH(reopen_connection)
{
    if (assets != 1000)
        return; // the cost does not depend on the register's size
    const QString folder = bench::demoFolder(assets);
    Connection c;
    c.setConnectionString(bench::connectionString(folder));
    c.open();
    c.close();
    // Both sides open with the raw key derived once: ours keeps it from the first open.
    bench::reportPaired(
        "reopen_connection", assets,
        [&] {
            c.open();
            c.close();
        },
        [&] { sqlite3_close(rawOpen(folder)); }, 9);
}

// The memory of the open register, in a process that does nothing else: gdzc-bench runs
// itself with --memory-child so that earlier benchmarks cannot raise the peak. Measured at
// 100,000 assets and, when asked for that size, at 1,000,000.
GDZC_BENCH(register_memory)
{
    if (assets != 100000 && assets != 1000000)
        return;
    const QString folder = bench::demoFolder(assets);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--memory-child"), folder, QString::number(assets) });
    if (!child.waitForFinished(300000) || child.exitCode() != 0)
        qFatal("register_memory: the measuring process failed");
    std::fputs(child.readAllStandardOutput().constData(), stdout);
    std::fflush(stdout);
}

namespace bench {
int registerMemoryChild(const QString &folder, int assets)
{
    paths::setProgramFolderOverride(folder);
    Connection c;
    c.setConnectionString(bench::connectionString(folder));
    Dataset reg(c, kRegister);
    malloc_trim(0);
    const double before = bench::residentMb();
    reg.open();
    bench::reportMemory("register_memory", assets, bench::peakResidentMb());
    // bytes_per_row: all the open register holds for its rows, by capacity (the columns'
    // cells, null marks and text, the visible-row index and the rows' states), per row.
    // rss_growth_mb: the process's growth over the read; rss_kept_mb: the same once the
    // allocator has handed back the free memory it keeps, to be set beside cached_mb.
    const double growth = bench::residentMb() - before;
    malloc_trim(0);
    std::printf("bench: register_memory n=%d cached_mb=%.1f bytes_per_row=%.0f rss_growth_mb=%.1f "
                "rss_kept_mb=%.1f\n",
        assets, reg.cachedBytes() / 1048576.0,
        reg.recordCount() ? double(reg.cachedBytes()) / reg.recordCount() : 0.0, growth,
        bench::residentMb() - before);
    return 0;
}
} // namespace bench
