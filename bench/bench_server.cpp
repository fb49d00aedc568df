// Benchmarks of the register on a PostgreSQL server (a throwaway one on this machine, reached
// over 127.0.0.1), each beside raw libpq doing the same work on the same rows.
#include "bench.h"
#include "testserver.h"

#include "assets/assetaddform.h"
#include "assets/assetchangeform.h"
#include "assets/asseteditor.h"
#include "assets/depreciation.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/rowguard.h"
#include "store/serverengine.h"
#include "store/settings.h"
#include "store/transfer.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"
#include "widgets/listwatcher.h"

#include <libpq-fe.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

// The text our engine sends for the register's list (the server form of the program's SQL).
const char *const kRegisterSql = "select * from \"固定资产\"  where \"净值\"<>0 order by \"编号\"";

struct Raw
{
    PGconn *conn;
    explicit Raw(const QString &server)
        : conn(PQconnectdb(server.toUtf8().constData()))
    {
        if (PQstatus(conn) != CONNECTION_OK)
            qFatal("bench: raw connection failed: %s", PQerrorMessage(conn));
        PQclear(PQexec(conn, "set datestyle = 'ISO, YMD'; set extra_float_digits = 1"));
    }
    ~Raw() { PQfinish(conn); }
    void exec(const char *sql)
    {
        PGresult *r = PQexec(conn, sql);
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_COPY_IN)
            qFatal("bench: %s: %s", sql, PQerrorMessage(conn));
        PQclear(r);
    }
};

// A register of `assets` demo assets on the server, and a program folder whose settings name
// it (the program folder override points there). Made once per size.
struct ServerRegister
{
    QString folder;
    QString server;
};

ServerRegister serverRegister(int assets)
{
    static QMap<int, ServerRegister> made;
    static QTemporaryDir dir;
    if (!made.contains(assets)) {
        const QString file = bench::demoFolder(assets);
        ServerRegister r;
        r.server = testserver::tcpAddress() + QStringLiteral(" dbname=")
            + testserver::newDatabase().section(QStringLiteral("dbname="), 1);
        Connection source;
        source.setConnectionString(bench::connectionString(file));
        QString printed;
        QTextStream out(&printed);
        transfer::copyRegister(source, r.server, out);
        source.close();
        r.folder = dir.path() + QStringLiteral("/s%1/").arg(assets);
        QDir().mkpath(r.folder + QStringLiteral("data"));
        QFile::copy(file + QStringLiteral("gdzc.INI"), r.folder + QStringLiteral("gdzc.INI"));
        settings::setValueIn(
            r.folder + QStringLiteral("gdzc.INI"), QStringLiteral("Server"), r.server);
        made.insert(assets, r);
    }
    paths::setProgramFolderOverride(made.value(assets).folder);
    return made.value(assets);
}

QString connectionOf(const ServerRegister &r) { return bench::connectionString(r.folder); }

// Reads every cell of a result, as a dataset open must.
size_t touchAll(PGresult *r)
{
    size_t bytes = 0;
    const int rows = PQntuples(r), columns = PQnfields(r);
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < columns; ++c)
            bytes += size_t(PQgetlength(r, i, c)) + (PQgetvalue(r, i, c)[0] != 0);
    return bytes;
}

} // namespace

GDZC_BENCH(server_open_register)
{
    const ServerRegister reg = serverRegister(assets);
    Connection c;
    c.setConnectionString(connectionOf(reg));
    c.setKeepOpen(true);
    Dataset d(c, QStringLiteral("select * from [固定资产]  where [净值]<>0"));
    Raw raw(reg.server);
    bench::reportPaired(
        "server_open_register", assets,
        [&] {
            d.close();
            c.dropRows(QStringLiteral("固定资产"));
            d.open();
        },
        [&] {
            PGresult *r = PQexec(raw.conn, kRegisterSql);
            if (touchAll(r) == 0)
                qFatal("server_open_register: the baseline read nothing");
            PQclear(r);
        },
        21);
}

GDZC_BENCH(server_window_open_change)
{
    if (assets < 10000)
        return;
    const ServerRegister reg = serverRegister(assets);
    Connection c;
    c.setConnectionString(connectionOf(reg));
    c.setKeepOpen(true);
    TgdzcbgForm form(c);
    form.setAttribute(Qt::WA_DontShowOnScreen);
    Dialogs::RecordingHost host;
    host.onModal = [&](QWidget *w) {
        w->show();
        w->grab();
        return 0;
    };
    Dialogs::setHost(&host);
    Raw raw(reg.server);
    bench::reportPaired(
        "server_window_open_change", assets,
        [&] {
            form.open();
            if (form.ADODS_gdzc->recordCount() == 0)
                qFatal("server_window_open_change: no register");
            form.close();
        },
        [&] {
            PGresult *r = PQexec(raw.conn, kRegisterSql);
            touchAll(r);
            PQclear(r);
        });
    Dialogs::setHost(nullptr);
}

GDZC_BENCH(server_asset_add_save)
{
    if (assets < 100000)
        return;
    const ServerRegister reg = serverRegister(assets);
    // The baseline writes into a copy of the register: a write into the register itself would
    // be another clerk's change, after which ours must read everything again.
    const QString name = reg.server.section(QStringLiteral("dbname="), 1);
    {
        Raw admin(testserver::adminConnection());
        admin.exec(
            QStringLiteral("drop database if exists %1_copy").arg(name).toUtf8().constData());
        admin.exec(
            QStringLiteral("create database %1_copy template %1").arg(name).toUtf8().constData());
    }
    Connection c;
    c.setConnectionString(connectionOf(reg));
    c.setKeepOpen(true);
    Dialogs::RecordingHost host;
    Dialogs::setHost(&host);
    TgdzczjForm form(c);
    form.prepare();
    AssetEditor *ed = form.editor();
    Raw raw(testserver::tcpAddress() + QStringLiteral(" dbname=%1_copy").arg(name));
    // One insert and its commit, as the raw API makes it: without the change log's record.
    raw.exec("drop trigger gdzc_log on \"固定资产\"");
    raw.exec("prepare ins as insert into \"固定资产\" "
             "(\"代码\",\"名称\",\"类别\",\"入帐日期\",\"净残值率\","
             "\"预计使用年限\",\"原值\",\"净值\",\"数量\") values ($1,$2,$3,$4,$5,$6,$7,$8,$9) "
             "returning \"编号\"");
    bench::reportPaired(
        "server_asset_add_save", assets,
        [&] {
            bench::fillAssetEntry(ed, QStringLiteral("BENCH-S"));
            form.BitBtn1Click();
        },
        [&] {
            // The insert and the one row read back, as the warm list needs.
            const char *v[] = { "BENCH-R", "基准测试资产", "电子设备", "2024-02-29", "0.05", "5",
                "2.125", "2.13", "1" };
            PGresult *r = PQexecPrepared(raw.conn, "ins", 9, v, nullptr, nullptr, 0);
            const QByteArray key = PQgetvalue(r, 0, 0);
            PQclear(r);
            const QByteArray one = "select * from \"固定资产\" where \"编号\"=" + key;
            PGresult *row = PQexec(raw.conn, one.constData());
            touchAll(row);
            PQclear(row);
        });
    if (!host.messages.isEmpty())
        qFatal("server_asset_add_save: the save reported \"%s\"", qPrintable(host.lastText()));
    Dialogs::setHost(nullptr);
}

GDZC_BENCH(server_depreciation_run)
{
    if (assets < 100000)
        return;
    const ServerRegister reg = serverRegister(assets);
    Connection c;
    c.setConnectionString(connectionOf(reg));
    c.setKeepOpen(true);
    Raw raw(reg.server);
    bench::reportPaired(
        "server_depreciation_run", assets, [&] { depreciation::run(c, 2024, 6); },
        [&] {
            // The register read, the results written with COPY, in one transaction.
            raw.exec("begin");
            raw.exec("delete from \"固定资产折旧\"");
            PGresult *r = PQexec(raw.conn,
                "select \"代码\",\"名称\",\"型号\",\"类别\",\"原值\",\"数量\" from \"固定资产\" "
                "where \"净值\">0 order by \"编号\"");
            raw.exec("copy \"固定资产折旧\" (\"代码\",\"名称\",\"型号\",\"类别\",\"资产原值\","
                     "\"资产净值\",\"累计折旧\",\"本月折旧\") from stdin");
            QByteArray line;
            for (int i = 0; i < PQntuples(r); ++i) {
                line.clear();
                for (int col = 0; col < 4; ++col)
                    line += QByteArray(PQgetvalue(r, i, col)) + '\t';
                const double cost = std::atof(PQgetvalue(r, i, 4)) * std::atof(PQgetvalue(r, i, 5));
                line += QByteArray::number(cost, 'f', 2) + "\t0\t0\t0\n";
                PQputCopyData(raw.conn, line.constData(), int(line.size()));
            }
            PQputCopyEnd(raw.conn, nullptr);
            PQclear(PQgetResult(raw.conn));
            PQclear(r);
            raw.exec("commit");
        },
        3);
}

GDZC_BENCH(server_copy_to_server)
{
    if (assets < 100000)
        return;
    const QString file = bench::demoFolder(assets);
    const ServerRegister reg = serverRegister(assets);
    // The baseline: pg_restore of a data-only dump of the same rows into an empty register
    // (the tables made from the same dump beforehand, untimed; the change counters' triggers
    // off, as pg_restore runs without the register's search path). Ours makes the tables, copies
    // and compares every table's counts and sums in its time.
    QTemporaryDir dir;
    const QString schemaDump = dir.filePath(QStringLiteral("schema.dump"));
    const QString dataDump = dir.filePath(QStringLiteral("data.dump"));
    const QString source = reg.server.section(QStringLiteral("dbname="), 1);
    const QString address = testserver::tcpAddress();
    auto pgArgs = [&](QStringList args) {
        for (const QString &part : address.split(QLatin1Char(' '))) {
            const QString key = part.section(QLatin1Char('='), 0, 0);
            const QString value = part.section(QLatin1Char('='), 1);
            args << QStringLiteral("--%1=%2").arg(
                key == QLatin1String("user") ? QStringLiteral("username") : key, value);
        }
        return args;
    };
    const QString bin = QStringLiteral("/usr/lib/postgresql/15/bin/");
    auto tool = [&](const char *name, const QStringList &args) {
        if (QProcess::execute(bin + QString::fromUtf8(name), pgArgs(args)) != 0)
            qFatal("server_copy_to_server: %s failed", name);
    };
    tool("pg_dump",
        { QStringLiteral("--format=custom"), QStringLiteral("--schema-only"),
            QStringLiteral("--file=") + schemaDump, source });
    tool("pg_dump",
        { QStringLiteral("--format=custom"), QStringLiteral("--data-only"),
            QStringLiteral("--file=") + dataDump, source });
    bench::reportPairedTimes(
        "server_copy_to_server", assets,
        [&] {
            const QString target = testserver::newDatabase();
            Connection c;
            c.setConnectionString(bench::connectionString(file));
            QString printed;
            QTextStream out(&printed);
            QElapsedTimer t;
            t.start();
            transfer::copyRegister(c, target, out);
            const double ms = t.nsecsElapsed() / 1e6;
            c.close();
            testserver::dropDatabase(target);
            return ms;
        },
        [&] {
            const QString target = testserver::newDatabase();
            const QString name = target.section(QStringLiteral("dbname="), 1);
            tool("pg_restore", { QStringLiteral("--dbname=") + name, schemaDump });
            QElapsedTimer t;
            t.start();
            tool("pg_restore",
                { QStringLiteral("--dbname=") + name, QStringLiteral("--single-transaction"),
                    QStringLiteral("--disable-triggers"), dataDump });
            const double ms = t.nsecsElapsed() / 1e6;
            testserver::dropDatabase(target);
            return ms;
        },
        3, false);
}

// ---- several clerks at once ---------------------------------------------------------------

namespace {

// One clerk's save of an asset as the change window does it: the asset's row read, then the
// guarded update of its name (with the row's single refresh left to the window's list).
double timedSave(Connection &c, qint64 bh, const QString &name)
{
    QElapsedTimer t;
    t.start();
    Dataset row(c, QStringLiteral("select * from [固定资产] where [编号]=:bh"));
    row.setParam(QStringLiteral("bh"), bh);
    row.open();
    const auto stored = row.storedRow(QStringLiteral("编号"), bh);
    row.close();
    try {
        rowguard::update(c, QStringLiteral("固定资产"), QStringLiteral("编号"), bh,
            { { QStringLiteral("名称"), name } }, stored);
    } catch (const ConflictError &) {
    }
    return t.nsecsElapsed() / 1e6;
}

// `clerks` threads, each with its own connection, saving until `more` says stop (or `saves`
// times); every save's time.
std::vector<double> clerksSaving(const QString &connection, int clerks, int saves,
    const std::function<bool()> &more = {})
{
    std::vector<std::vector<double>> times;
    times.resize(size_t(clerks));
    std::vector<QThread *> threads;
    for (int k = 0; k < clerks; ++k) {
        threads.push_back(QThread::create([&, k] {
            Connection c;
            c.setConnectionString(connection);
            c.setKeepOpen(true);
            c.engine();
            for (int i = 0; more ? more() : i < saves; ++i)
                times[size_t(k)].push_back(timedSave(c, 1 + (k * 7919 + i * 104729) % 90000,
                    QStringLiteral("并发%1-%2").arg(k).arg(i)));
            c.close();
        }));
        threads.back()->start();
    }
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    std::vector<double> all;
    for (const auto &t : times)
        all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    return all;
}

double percentile(const std::vector<double> &sorted, double p)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(p * sorted.size()))];
}

} // namespace

GDZC_BENCH(server_clerks_saving)
{
    if (assets < 100000)
        return;
    const ServerRegister reg = serverRegister(assets);
    const auto times = clerksSaving(connectionOf(reg), 8, 200);
    std::printf("bench: server_clerks_saving n=%d clerks=8 saves=%zu median_ms=%.3f p99_ms=%.3f "
                "max_ms=%.3f\n",
        assets, times.size(), percentile(times, 0.5), percentile(times, 0.99), times.back());
    std::fflush(stdout);
}

GDZC_BENCH(server_depreciation_while_saving)
{
    if (assets < 100000)
        return;
    const ServerRegister reg = serverRegister(assets);
    std::atomic<bool> running { true };
    double runMs = 0;
    QThread *run = QThread::create([&] {
        Connection c;
        c.setConnectionString(connectionOf(reg));
        QElapsedTimer t;
        t.start();
        depreciation::run(c, 2024, 6);
        runMs = t.nsecsElapsed() / 1e6;
        running = false;
    });
    run->start();
    const auto times = clerksSaving(connectionOf(reg), 4, 0, [&] { return running.load(); });
    run->wait();
    delete run;
    std::printf("bench: server_depreciation_while_saving n=%d run_ms=%.1f saves=%zu "
                "median_ms=%.3f max_ms=%.3f\n",
        assets, runMs, times.size(), percentile(times, 0.5), times.empty() ? 0 : times.back());
    std::fflush(stdout);
}

GDZC_BENCH(server_refresh_notice)
{
    if (assets < 100000)
        return;
    const ServerRegister reg = serverRegister(assets);
    Connection c;
    c.setConnectionString(connectionOf(reg));
    c.setKeepOpen(true);
    Dataset list(c, QStringLiteral("select * from [固定资产]"));
    list.open();
    DataGrid grid;
    grid.setDataset(&list);
    ListWatcher watcher(&grid, &list);
    Connection other;
    other.setConnectionString(connectionOf(reg));
    other.setKeepOpen(true);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        bool refreshed = false;
        watcher.setAfterRefresh([&] { refreshed = true; });
        other.execute(QStringLiteral("update [固定资产] set [型号]='通知%1' where [编号]=5").arg(i));
        QElapsedTimer t;
        t.start();
        while (!refreshed && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        times.push_back(refreshed ? t.nsecsElapsed() / 1e6 : 5000);
    }
    std::sort(times.begin(), times.end());
    std::printf("bench: server_refresh_notice n=%d median_ms=%.1f max_ms=%.1f\n", assets,
        percentile(times, 0.5), times.back());
    std::fflush(stdout);
}

namespace {

// A copy of the register in a database of its own (made from it as a template), changed by
// `prepare` through a raw connection; dropped with the object.
struct RegisterCopy
{
    QString server;
    QString name;
    RegisterCopy(const ServerRegister &reg, const char *suffix, const QByteArrayList &prepare)
    {
        const QString from = reg.server.section(QStringLiteral("dbname="), 1);
        name = from + QLatin1String(suffix);
        Raw admin(testserver::adminConnection());
        admin.exec(QStringLiteral("drop database if exists %1").arg(name).toUtf8().constData());
        admin.exec(QStringLiteral("create database %1 template %2")
                       .arg(name, from)
                       .toUtf8()
                       .constData());
        server = testserver::tcpAddress() + QStringLiteral(" dbname=") + name;
        Raw copy(server);
        for (const QByteArray &sql : prepare)
            copy.exec(sql.constData());
    }
    ~RegisterCopy()
    {
        Raw admin(testserver::adminConnection());
        admin.exec(QStringLiteral("drop database if exists %1").arg(name).toUtf8().constData());
    }
};

// A connection kept open on one database of the register's folder (opened while the settings
// name that database), with the add window's log context.
std::unique_ptr<Connection> openOn(const ServerRegister &reg, const QString &server)
{
    settings::setValueIn(reg.folder + QStringLiteral("gdzc.INI"), QStringLiteral("Server"), server);
    auto c = std::make_unique<Connection>();
    c->setConnectionString(connectionOf(reg));
    c->setKeepOpen(true);
    c->setLogContext(QStringLiteral("基准"), QStringLiteral("资产增加"));
    c->open();
    settings::setValueIn(
        reg.folder + QStringLiteral("gdzc.INI"), QStringLiteral("Server"), reg.server);
    return c;
}

// "保存" of the add window on two connections, paired.
void pairedSaves(const char *name, int assets, Connection &ours, Connection &base)
{
    Dialogs::RecordingHost host;
    Dialogs::setHost(&host);
    {
        TgdzczjForm a(ours);
        a.prepare();
        TgdzczjForm b(base);
        b.prepare();
        bench::reportPaired(
            name, assets,
            [&] {
                bench::fillAssetEntry(a.editor(), QStringLiteral("LOG-S"));
                a.BitBtn1Click();
            },
            [&] {
                bench::fillAssetEntry(b.editor(), QStringLiteral("LOG-S"));
                b.BitBtn1Click();
            },
            25);
        a.FormClose();
        b.FormClose();
    }
    if (!host.messages.isEmpty())
        qFatal("%s: the save reported \"%s\"", name, qPrintable(host.lastText()));
    Dialogs::setHost(nullptr);
}

// Fills the log of a register to `records` sealed records (written past the guards; their
// hashes are not a chain, which a save does not read).
QByteArrayList growLogTo(qint64 records)
{
    return { QStringLiteral(
        "set session_replication_role = replica; "
        "insert into \"操作日志\" (\"编号\",\"时间\",\"操作人员\",\"功能\",\"表名\",\"主键\","
        "\"操作\",\"资产代码\",\"原值\",\"新值\",\"校验值\") select m.n + i, "
        "'2024-01-01 08:00:00', '基准', '资产变更', '固定资产', i::text, '修改', 'ZC' || i, "
        "'名称=旧的名称', '名称=新的名称', md5(i::text) || md5(i::text) from (select "
        "coalesce(max(\"编号\"), 0) as n, count(*) as c from \"操作日志\") m, "
        "generate_series(1, %1 - m.c) i; "
        "update gdzc_log_head set last_number = (select max(\"编号\") from \"操作日志\"), "
        "last_hash = (select \"校验值\" from \"操作日志\" order by \"编号\" desc limit 1); "
        "set session_replication_role = origin")
                 .arg(records)
                 .toUtf8(),
        "vacuum analyze \"操作日志\"" };
}

} // namespace

// "保存" of the add window on the server with its change-log record (the row trigger, and the
// seal sent with the commit) beside the same save on a copy of the register whose log is off:
// no row triggers, and the baseline's engine seals nothing.
GDZC_BENCH(server_asset_add_save_log)
{
    if (assets < 100000)
        return;
    const ServerRegister reg = serverRegister(assets);
    const RegisterCopy unlogged(reg, "_unlogged",
        { "do $$ declare r record; begin for r in select tgrelid::regclass as t from "
        "pg_trigger where tgname = 'gdzc_log' loop execute format('drop trigger "
        "gdzc_log on %s', r.t); end loop; end $$" });
    const auto ours = openOn(reg, reg.server);
    const auto base = openOn(reg, unlogged.server);
    static_cast<server::ServerEngine &>(base->engine()).setLogged(false);
    pairedSaves("server_asset_add_save_log", assets, *ours, *base);
}

// The same save on a register whose log holds 1,000,000 records beside one whose log holds
// 10,000: the ratio stays at 1 when the cost of a save does not grow with the log.
GDZC_BENCH(server_asset_add_save_log_size)
{
    if (assets != 1000)
        return;
    const ServerRegister reg = serverRegister(assets);
    const RegisterCopy small(reg, "_log10k", growLogTo(10000));
    const RegisterCopy large(reg, "_log1m", growLogTo(1000000));
    const auto ours = openOn(reg, large.server);
    const auto base = openOn(reg, small.server);
    pairedSaves("server_asset_add_save_log_size", assets, *ours, *base);
}
