// Maintenance benchmarks: the checked backup beside a plain copy of the file, the whole
// `gdzc --backup` process beside `cp` and `sync` of the same file, and the checked compaction
// beside sqlcipher_export on the raw C API.
#include "bench.h"

#include "maintenance/filesafety.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/secret.h"
#include "store/settings.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

double elapsedMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Ours and the baseline alternate over `pairs` pairs after one warm-up each; the line
// carries the median times and the median of the pairs' ratios.
void pairedReport(const char *name, int assets, const std::function<void()> &ours,
    const std::function<void()> &base, int pairs = 5)
{
    ours();
    base();
    std::vector<double> o, b, r;
    for (int i = 0; i < pairs; ++i) {
        o.push_back(elapsedMs(ours));
        b.push_back(elapsedMs(base));
        r.push_back(o.back() / b.back());
    }
    std::printf("bench: %s n=%d ours_ms=%.3f base_ms=%.3f ratio=%.3f\n", name, assets, median(o),
        median(b), median(r));
    std::fflush(stdout);
}

// A plain copy of a file with the same flush to the disk that a backup needs.
void plainCopy(const QString &from, const QString &to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        if (::write(out, buffer.data(), size_t(n)) != n)
            break;
    }
    ::fsync(out);
    ::close(out);
    ::close(in);
}

QByteArray keyText(const QString &path, const QString &password, bool withSalt)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray salt = f.read(16);
    const auto text = Connection::keyTextFor(password.toUtf8(), salt, withSalt);
    return QByteArray(text->chars(), int(text->size()) - 1);
}

} // namespace

GDZC_BENCH(backup)
{
    const QString folder = bench::demoFolder(assets);
    const QString target = folder + QStringLiteral("benchbackup");
    QDir().mkpath(target);
    Connection c;
    c.setConnectionString(bench::connectionString(folder));
    c.open();
    const QString db = folder + QStringLiteral("data/assets.qvd");
    pairedReport(
        "backup", assets, [&] { maintenance::backupDatabase(c, target); },
        [&] { plainCopy(db, target + QStringLiteral("/plain.qvb")); });
    // Where the time goes: the check alone, which reads and decrypts every page beside the copy.
    const QString written = target + QStringLiteral("/assets.qvb");
    const double check = bench::timeMs([&] {
        maintenance::checkDatabaseFile(written, settings::databasePassword(folder + "gdzc.INI"));
    });
    std::printf("bench: backup n=%d file_mb=%.1f check_ms=%.3f\n", assets,
        QFileInfo(db).size() / 1048576.0, check);
    QDir(target).removeRecursively();
}

namespace {

// Runs a program to its end and returns its wall time in ms; negative when it failed.
double runMs(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

// The scheduled backup as the machine's keeper runs it: the whole program from its start (the
// login, the key derivation, the checked copy) to its end, beside copying the file with `cp`
// and flushing it with `sync` in two processes.
GDZC_BENCH(backup_process)
{
    if (assets != 100000)
        return;
    const QString folder = bench::demoFolder(assets);
    const QString program = bench::programInFolder(folder, "backup_process");
    if (program.isEmpty())
        return;
    const QString target = folder + QStringLiteral("benchprocess");
    QDir().mkpath(target);
    const QString db = folder + QStringLiteral("data/assets.qvd");
    const QString copy = target + QStringLiteral("/plain.qvb");
    bool failed = false;
    const auto checked = [&failed](double ms) {
        failed = failed || ms < 0;
        return ms;
    };
    bench::reportPairedTimes(
        "backup_process", assets,
        [&] {
            return checked(runMs(program,
                { QStringLiteral("--backup"), target, QStringLiteral("--operator"),
                    QStringLiteral("超级用户") },
                QByteArray("2963\n")));
        },
        [&] {
            return checked(runMs(QStringLiteral("cp"), { db, copy }))
                + checked(runMs(QStringLiteral("sync"), { copy }));
        },
        7);
    if (failed)
        std::fprintf(stderr, "backup_process: a run did not end cleanly\n");
    QDir(target).removeRecursively();
}

GDZC_BENCH(compaction)
{
    // On a copy of the demo database in a program folder of its own, since it is rewritten.
    const QString demo = bench::demoFolder(assets);
    const QString folder = demo + QStringLiteral("compaction/");
    QDir().mkpath(folder + QStringLiteral("data"));
    const QString db = folder + QStringLiteral("data/assets.qvd");
    QFile::remove(db);
    QFile::copy(demo + QStringLiteral("data/assets.qvd"), db);
    QFile::remove(folder + QStringLiteral("gdzc.INI"));
    QFile::copy(demo + QStringLiteral("gdzc.INI"), folder + QStringLiteral("gdzc.INI"));
    paths::setProgramFolderOverride(folder);
    const QString password = settings::databasePassword(folder + QStringLiteral("gdzc.INI"));

    Connection c;
    c.setConnectionString(bench::connectionString(folder));
    c.open();
    const auto ours = [&] { maintenance::compactDatabase(c); };
    const auto base = [&] {
        c.close();
        const QString out = folder + QStringLiteral("data/assets1.qvd");
        QFile::remove(out);
        sqlite3 *raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(db).constData(), &raw,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        const QByteArray key = keyText(db, password, false);
        sqlite3_key(raw, key.constData(), key.size());
        const QByteArray pageSize
            = "PRAGMA cipher_page_size=" + QByteArray::number(schema::cipherPageSize);
        sqlite3_exec(raw, pageSize.constData(), nullptr, nullptr, nullptr);
        sqlite3_stmt *attach = nullptr;
        sqlite3_prepare_v2(raw, "ATTACH DATABASE ?1 AS compacted KEY ?2", -1, &attach, nullptr);
        const QByteArray target = out.toUtf8();
        const QByteArray newKey = keyText(db, password, true);
        sqlite3_bind_text(attach, 1, target.constData(), target.size(), SQLITE_STATIC);
        sqlite3_bind_text(attach, 2, newKey.constData(), newKey.size(), SQLITE_STATIC);
        sqlite3_step(attach);
        sqlite3_finalize(attach);
        const QByteArray newPageSize
            = "PRAGMA compacted.cipher_page_size=" + QByteArray::number(schema::cipherPageSize);
        sqlite3_exec(raw, newPageSize.constData(), nullptr, nullptr, nullptr);
        // The same page caches as ours.
        const QByteArray cache = QByteArray::number(
            std::min<qint64>(QFileInfo(db).size() / 1024 * 5 / 4 + 512, 96 * 1024));
        sqlite3_exec(
            raw, ("PRAGMA main.cache_size=-" + cache).constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(
            raw, ("PRAGMA compacted.cache_size=-" + cache).constData(), nullptr, nullptr, nullptr);
        // One transaction, as ours: otherwise every table of the export commits on its own.
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(raw, "SELECT sqlcipher_export('compacted')", nullptr, nullptr, nullptr);
        // The export leaves the schema version behind; the program needs it.
        const QByteArray version
            = "PRAGMA compacted.user_version=" + QByteArray::number(schema::currentVersion);
        sqlite3_exec(raw, version.constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(raw, "DETACH DATABASE compacted", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        ::rename(QFile::encodeName(out).constData(), QFile::encodeName(db).constData());
        c.open();
    };
    pairedReport("compaction", assets, ours, base);
    // The longest wait between two repaints of the progress box (goal: at most 200 ms).
    QElapsedTimer sinceTick;
    double longest = 0;
    sinceTick.start();
    maintenance::compactDatabase(c, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
    std::printf(
        "bench: compaction_repaint n=%d longest_gap_ms=%.1f goal_ms=200\n", assets, longest);
    c.close();
    paths::setProgramFolderOverride(demo);
}
