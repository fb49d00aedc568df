// Benchmark of the depreciation run beside the same select, delete and batched inserts on the C
// API.
#include "bench.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

#include "assets/depreciation.h"
#include "assets/depreciationevents.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/settings.h"

#include <sqlcipher/sqlite3.h>

#include <string>

namespace {

constexpr int runYear = 2025;
constexpr int runMonth = 6;

void check(int rc, sqlite3 *db, int expected = SQLITE_OK)
{
    if (rc != expected)
        qFatal("depreciation_run baseline: %s", sqlite3_errmsg(db));
}

// The same work straight on the engine: read the assets, delete the old results (without
// zero-filling the freed pages, as the run does), insert the results sixteen rows to a
// statement (the rest of a batch one by one), a commit every batch of the run's size.
constexpr int chunkRows = 16;

struct PendingRow
{
    std::string texts[4];
    double figures[4];
};

void bindRow(sqlite3_stmt *st, int from, const PendingRow &row)
{
    for (int c = 0; c < 4; ++c)
        sqlite3_bind_text(
            st, from + c + 1, row.texts[c].data(), int(row.texts[c].size()), SQLITE_STATIC);
    for (int c = 0; c < 4; ++c)
        sqlite3_bind_double(st, from + c + 5, row.figures[c]);
}

sqlite3_stmt *prepareInsert(sqlite3 *db, int rows)
{
    std::string sql = "insert into [固定资产折旧] ([代码],[名称],[型号],[类别],[资产原值],"
                      "[资产净值],[累计折旧],[本月折旧]) values(?,?,?,?,?,?,?,?)";
    for (int i = 1; i < rows; ++i)
        sql += ",(?,?,?,?,?,?,?,?)";
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db);
    return st;
}

int rawRun(sqlite3 *db)
{
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(db,
              "select [代码],[名称],[型号],[类别],[入帐日期],[净残值率],"
              "[预计使用年限],[原值],[净值],[数量] from [固定资产] where [净值]>0",
              -1, &select, nullptr),
        db);
    sqlite3_stmt *one = prepareInsert(db, 1);
    sqlite3_stmt *chunk = prepareInsert(db, chunkRows);
    PendingRow pending[chunkRows];
    int waiting = 0;
    const auto insert = [&](sqlite3_stmt *st, int rows, int from) {
        for (int i = 0; i < rows; ++i)
            bindRow(st, i * 8, pending[from + i]);
        check(sqlite3_step(st), db, SQLITE_DONE);
        sqlite3_reset(st);
    };
    const auto flush = [&] {
        for (int i = 0; i < waiting; ++i)
            insert(one, 1, i);
        waiting = 0;
    };
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db,
              "PRAGMA secure_delete=0; delete from [固定资产折旧]; PRAGMA secure_delete=1", nullptr,
              nullptr, nullptr),
        db);
    int rows = 0;
    int inBatch = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        const depreciation::Result r
            = depreciation::compute(bench::rawFigures(select, 4, 5, 6, 7, 9), runYear, runMonth);
        PendingRow &p = pending[waiting++];
        for (int c = 0; c < 4; ++c)
            p.texts[c].assign(reinterpret_cast<const char *>(sqlite3_column_text(select, c)),
                size_t(sqlite3_column_bytes(select, c)));
        p.figures[0] = r.assetCost;
        p.figures[1] = r.netValue;
        p.figures[2] = r.accumulated;
        p.figures[3] = r.monthly;
        if (waiting == chunkRows) {
            insert(chunk, chunkRows, 0);
            waiting = 0;
        }
        ++rows;
        if (++inBatch == depreciation::batchRows) {
            flush();
            check(sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr), db);
            inBatch = 0;
        }
    }
    flush();
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(select);
    sqlite3_finalize(one);
    sqlite3_finalize(chunk);
    return rows;
}

} // namespace

GDZC_BENCH(depreciation_run)
{
    const QString folder = bench::demoFolder(assets);
    const int rounds = assets >= 100000 ? 5 : 11;

    Connection connection;
    connection.setConnectionString(bench::connectionString(folder));
    // An open list keeps the file open between runs, as the baseline keeps its handle; the
    // figure is then the run itself, not the opening of the file.
    Dataset keepOpen(connection, QStringLiteral("select [操作人员] from [工作人员]"));
    keepOpen.open();

    sqlite3 *db = bench::rawOpen(folder);
    // The page cache of the program's connection, so that neither side spills a batch early.
    const QByteArray cache = "PRAGMA cache_size=-" + QByteArray::number(Connection::pageCacheKiB);
    check(sqlite3_exec(db, cache.constData(), nullptr, nullptr, nullptr), db);

    int ourRows = 0;
    int rawRows = 0;
    bench::reportPaired(
        "depreciation_run", assets,
        [&] { ourRows = depreciation::run(connection, runYear, runMonth).rows; },
        [&] { rawRows = rawRun(db); }, rounds);
    sqlite3_close(db);

    if (ourRows != rawRows || ourRows == 0)
        qFatal("depreciation_run: %d rows against %d in the baseline", ourRows, rawRows);

    // The longest wait of the window's progress box between two chances to repaint: the rows'
    // progress between steps, and the engine's ticks inside long steps (goal: at most 200 ms).
    QElapsedTimer sinceLast;
    double longest = 0;
    const auto chance = [&] {
        longest = std::max(longest, sinceLast.nsecsElapsed() / 1e6);
        sinceLast.restart();
    };
    sinceLast.start();
    depreciation::run(
        connection, runYear, runMonth, [&](int, int) { chance(); }, chance);
    chance();
    std::printf(
        "bench: depreciation_repaint n=%d longest_gap_ms=%.1f goal_ms=200\n", assets, longest);
    std::fflush(stdout);
}

namespace {

// A copy of the demo register in which a quarter of the assets follow each method (the three
// quarters not on 年限平均法 name their own, dated in their booking month), each 工作量法 asset
// with the workloads of the `workMonths` months up to the run month, and 10,000 impairment
// entries (every tenth asset, as far as there are assets) dated thirteen months after booking.
QString methodsFolder(int assets, int workMonths)
{
    const QString plain = bench::demoFolder(assets);
    const QString folder = QDir::cleanPath(plain) + QStringLiteral("-methods%1/").arg(workMonths);
    if (QFile::exists(folder + QStringLiteral("data/assets.qvd")))
        return folder;
    QDir().mkpath(folder + QStringLiteral("data"));
    QFile::copy(plain + QStringLiteral("gdzc.INI"), folder + QStringLiteral("gdzc.INI"));
    QFile::copy(
        plain + QStringLiteral("data/assets.qvd"), folder + QStringLiteral("data/assets.qvd"));
    sqlite3 *db = bench::rawOpen(folder);
    const char *sql[] = {
        "BEGIN",
        "insert into [资产折旧方法] ([资产编号],[变更日期],[折旧方法],[预计总工作量],[工作量单位]) "
        "select [编号],[入帐日期],case [编号]%4 when 1 then '工作量法' "
        "when 2 then '双倍余额递减法' else '年数总和法' end,"
        "case [编号]%4 when 1 then 5000 end,case [编号]%4 when 1 then '小时' end "
        "from [固定资产] where [编号]%4<>0",
        "insert into [资产减值准备] ([资产编号],[减值日期],[减值金额],[减值原因]) "
        "select [编号],date([入帐日期],'+13 months'),round([原值]*[数量]*0.05,2),'市价下跌' "
        "from [固定资产] where [编号]%10=7 order by [编号] limit 10000",
        "COMMIT",
    };
    for (const char *s : sql)
        check(sqlite3_exec(db, s, nullptr, nullptr, nullptr), db);
    // The months up to the run month (June 2025), oldest first.
    const QByteArray work = QStringLiteral(
        "with recursive m(k) as (select 0 union all select k+1 from m where k<%1) "
        "insert into [资产工作量] ([资产编号],[年月],[工作量]) "
        "select a.[编号],printf('%04d-%02d',(2025*12+5-m.k)/12,(2025*12+5-m.k)%12+1),"
        "20+(a.[编号]+m.k)%50 from [固定资产] a, m where a.[编号]%4=1")
                                .arg(workMonths - 1)
                                .toUtf8();
    check(sqlite3_exec(db, work.constData(), nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    bench::demoFolder(assets); // the program folder override back on the plain register
    return folder;
}

} // namespace

// The run over a register on all four methods with impairments, beside today's run over the
// same register on 年限平均法 alone (goal: ratio at most 1.3): with the run month's workloads,
// and with a year of them.
static void methodsRun(const char *name, int assets, int workMonths)
{
    const QString plainFolder = bench::demoFolder(assets);
    const QString folder = methodsFolder(assets, workMonths);
    const int rounds = assets >= 100000 ? 5 : 11;
    Connection methods;
    methods.setConnectionString(bench::connectionString(folder));
    Dataset keepMethods(methods, QStringLiteral("select [操作人员] from [工作人员]"));
    keepMethods.open();
    Connection plain;
    plain.setConnectionString(bench::connectionString(plainFolder));
    Dataset keepPlain(plain, QStringLiteral("select [操作人员] from [工作人员]"));
    keepPlain.open();
    int ourRows = 0;
    int plainRows = 0;
    bench::reportPaired(
        name, assets, [&] { ourRows = depreciation::run(methods, runYear, runMonth).rows; },
        [&] { plainRows = depreciation::run(plain, runYear, runMonth).rows; }, rounds);
    if (ourRows != plainRows || ourRows == 0)
        qFatal("%s: %d rows against %d", name, ourRows, plainRows);
}

GDZC_BENCH(depreciation_methods_run)
{
    methodsRun("depreciation_methods_run", assets, 1);
    methodsRun("depreciation_methods_run_year", assets, 12);
}
