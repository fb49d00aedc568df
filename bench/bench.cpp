// gdzc-bench: runs the registered benchmarks at 1,000, 10,000 and 100,000 assets.
#include "bench.h"

#include "widgets/largeblocks.h"

#include "assets/asseteditor.h"
#include "widgets/dateedit.h"

#include <QComboBox>
#include <QLineEdit>

#include "widgets/application.h"
#include "assets/depreciation.h"
#include "demodata.h"
#include "store/changelog.h"
#include "store/connection.h"
#include "store/convert.h"
#include "store/schema.h"
#include "store/settings.h"

#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

namespace bench {

namespace {
// Collects benchmarks by name, times them against baselines and prints one "bench:" line per
// figure. Registrar objects fill a shared name-to-function map during static initialisation; main
// then picks names from it and calls each function once per size. A benchmark gets its database
// from demoFolder, opens it through programConnection or rawOpen, and hands its two sides to
// reportPaired, which passes self-timing wrappers to reportPairedTimes. The map is a
// function-local static, so it exists before the first registration whichever source file is
// initialised first.
std::map<std::string, Function> &registry()
{
    static std::map<std::string, Function> r;
    return r;
}

QTemporaryDir &workDir()
{
    // Created on first use and deleted with everything in it when the process exits normally, so
    // paths from demoFolder must not be kept beyond the run.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/gdzc-bench-XXXXXX"));
    return dir;
}

// Reads one figure given in kB and turns it into MB. The key includes its colon: for "VmRSS:
// 204800 kB" the text after the key is trimmed to "204800 kB", its first word is 204800, and the
// result is 200. Gives 0 when the file cannot be opened or has no such line.
double readStatus(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
} // namespace

// Registering a name a second time replaces the earlier function.
Registrar::Registrar(const char *name, Function fn) { registry()[name] = std::move(fn); }

// Needs at least one run, since the middle element is read without a check for an empty list.
double timeMs(const std::function<void()> &fn, int runs, bool warmUp)
{
    if (warmUp)
        fn();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // The upper middle after sorting: index 2 of 5 runs, and also index 2 of 4. One slow run does
    // not shift it as it would a mean.
    return times[times.size() / 2];
}

QString demoFolder(int assets)
{
    static QMap<int, QString> made;
    if (!made.contains(assets)) {
        const QString folder = workDir().path() + QStringLiteral("/n%1/").arg(assets);
        made.insert(assets, demodata::makeProgramFolder(folder, assets));
    }
    // Set on every call, not just when the folder is made, because another size may have been
    // selected in between. methodsFolder calls demoFolder again for just this effect.
    paths::setProgramFolderOverride(made.value(assets));
    return made.value(assets);
}

// The file name is appended directly, so folder must end in "/".
QString connectionString(const QString &folder)
{
    return connstr::working(
        folder, settings::databasePassword(folder + QStringLiteral("gdzc.INI")));
}

void reportPaired(const char *name, int assets, const std::function<void()> &ours,
    const std::function<void()> &base, int pairs, bool warmUp)
{
    auto timed = [](const std::function<void()> &fn) {
        // Captures fn by value, so the returned function keeps its own copy.
        return std::function<double()>([fn] {
            QElapsedTimer t;
            t.start();
            fn();
            return t.nsecsElapsed() / 1e6;
        });
    };
    reportPairedTimes(name, assets, timed(ours), timed(base), pairs, warmUp);
}

void reportPairedTimes(const char *name, int assets, const std::function<double()> &ours,
    const std::function<double()> &base, int pairs, bool warmUp)
{
    if (warmUp) {
        // The warm-up figures are thrown away; the calls only bring caches and lazily built state
        // to their working condition.
        ours();
        base();
    }
    std::vector<double> oursTimes, baseTimes, ratios;
    for (int i = 0; i < pairs; ++i) {
        // Which side goes first alternates too.
        double o, b;
        // With 5 pairs, ours goes first in pairs 0, 2 and 4, and the baseline in 1 and 3.
        if (i % 2 == 0) {
            o = ours();
            b = base();
        } else {
            b = base();
            o = ours();
        }
        oursTimes.push_back(o);
        baseTimes.push_back(b);
        ratios.push_back(b > 0 ? o / b : 0.0);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // The printed ratio is the median of the pair ratios and need not equal ours_ms / base_ms.
    // With ours 10, 20, 30 and base 10, 10, 30 the medians are 20 and 10, but the ratios 1, 2, 1
    // give 1.
    std::printf("bench: %s n=%d ours_ms=%.3f base_ms=%.3f ratio=%.3f\n", name, assets,
        median(oursTimes), median(baseTimes), median(ratios));
    std::fflush(stdout);
}

// The caller owns the handle and ends it with sqlite3_close. Keys are cached by full path, so a
// copied database in another folder derives its own.
sqlite3 *rawOpen(const QString &folder)
{
    static QMap<QString, QByteArray> keys;
    const QString path = folder + QStringLiteral("data/assets.qvd");
    if (!keys.contains(path)) {
        // SQLCipher's passphrase derivation, once: PBKDF2-HMAC-SHA1 over the file's salt.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // SQLCipher keeps the salt in the first 16 bytes of the database file.
        const QByteArray salt = f.read(16);
        const QByteArray pw
            = settings::databasePassword(folder + QStringLiteral("gdzc.INI")).toUtf8();
        QByteArray key(32, 0);
        PKCS5_PBKDF2_HMAC_SHA1(pw.constData(), pw.size(),
            reinterpret_cast<const unsigned char *>(salt.constData()), salt.size(), 64000,
            key.size(), reinterpret_cast<unsigned char *>(key.data()));
        // The x'...' form with 64 hex digits tells SQLCipher that this is the key itself, so it
        // skips the passphrase derivation.
        keys.insert(path, "x'" + key.toHex() + "'");
    }
    sqlite3 *db = nullptr;
    // Opened as the program opens its file: without the engine's lock around every call
    // (each handle is used by one thread at a time).
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    const QByteArray &key = keys[path];
    // The key and then the cipher page size must be set before the first statement that reads the
    // file, or its pages cannot be decrypted.
    sqlite3_key(db, key.constData(), key.size());
    const QByteArray pages
        = "PRAGMA cipher_page_size=" + QByteArray::number(schema::cipherPageSize);
    sqlite3_exec(db, pages.constData(), nullptr, nullptr, nullptr);
    // A negative cache_size is a size in KiB; a positive one would count pages.
    const QByteArray cache = "PRAGMA cache_size=-" + QByteArray::number(Connection::pageCacheKiB);
    sqlite3_exec(db, cache.constData(), nullptr, nullptr, nullptr);
    // Makes the engine read and decrypt the first page and load the schema now, so this does not
    // fall into a baseline's timed part.
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // A baseline's writes pay for their change-log records as ours do.
    static const changelog::Context baseline { QStringLiteral("基准"), QStringLiteral("基准") };
    changelog::registerFunctions(db, &baseline);
    return db;
}

// The column arguments are zero-based positions in the caller's select. The depreciation run
// passes 4, 5, 6, 7, 9, skipping 净值 at 8. The statement must be on a row; the result holds plain
// numbers and stays valid after the next step.
depreciation::AssetFigures rawFigures(
    sqlite3_stmt *st, int booked, int rate, int life, int cost, int quantity)
{
    // The date's parts straight from the stored text, as the program reads them (a QDate
    // parsed from a QString would cost the baseline a third of a summary's loop).
    int year = 0, month = 0, day = 0;
    convert::storedDateParts(reinterpret_cast<const char *>(sqlite3_column_text(st, booked)),
        sqlite3_column_bytes(st, booked), &year, &month, &day);
    depreciation::AssetFigures a;
    a.residualRate = sqlite3_column_double(st, rate);
    a.lifeYears = sqlite3_column_int64(st, life);
    a.cost = sqlite3_column_double(st, cost);
    a.quantity = sqlite3_column_double(st, quantity);
    // Only year and month are passed on; the day is parsed but not used.
    a.bookingYear = year;
    a.bookingMonth = month;
    return a;
}

void report(const char *name, int assets, double oursMs, double baseMs)
{
    std::printf("bench: %s n=%d ours_ms=%.3f base_ms=%.3f ratio=%.3f\n", name, assets, oursMs,
        baseMs, baseMs > 0 ? oursMs / baseMs : 0.0);
    // Flushed at once, since a qFatal later in a benchmark aborts the process and buffered lines
    // could be lost.
    std::fflush(stdout);
}

void reportAbsolute(const char *name, int assets, double ms, double goalMs)
{
    if (goalMs > 0)
        std::printf("bench: %s n=%d ms=%.3f goal_ms=%.0f\n", name, assets, ms, goalMs);
    else
        std::printf("bench: %s n=%d ms=%.3f\n", name, assets, ms);
    std::fflush(stdout);
}

// Takes its list by value because sorting reorders it; an empty list gives 0.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[times.size() / 2];
}

void programConnection(Connection &connection, const QString &folder)
{
    connection.setConnectionString(connectionString(folder));
    connection.setKeepOpen(true);
}

void reportMemory(const char *name, int assets, double peakMb)
{
    std::printf("bench: %s n=%d peak_mb=%.1f\n", name, assets, peakMb);
    std::fflush(stdout);
}

double peakDuring(const std::function<void()> &work)
{
    std::atomic<bool> done { false };
    // Starts from the present level, so the result is the highest total for the process, not the
    // growth caused by work.
    std::atomic<double> peak { residentMb() };
    std::thread sampler([&] {
        while (!done) {
            const double now = residentMb();
            // Only the sampler thread writes peak, so a separate compare and store loses no
            // update.
            if (now > peak)
                peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Runs on the calling thread, so work may use widgets.
    work();
    // Must come before join, which would otherwise wait forever for the sampling loop.
    done = true;
    sampler.join();
    // One last reading catches memory that grew after the final sample and is still held. A rise
    // and fall between two samples can go unseen.
    return std::max(peak.load(), residentMb());
}

// This mark does not fall when memory is freed, so it includes everything the process did earlier.
double peakResidentMb() { return readStatus("VmHWM:"); }

double residentMb() { return readStatus("VmRSS:"); }

// Only fills the boxes; the caller saves with BitBtn1Click. The callers run the form's prepare
// first, and index 0 picks the first entry of each list.
void fillAssetEntry(AssetEditor *ed, const QString &code)
{
    ed->Edit1->setText(code);
    ed->Edit2->setText(QStringLiteral("基准测试资产"));
    ed->ComboBox1->setCurrentIndex(0);
    ed->Edit3->setText(QStringLiteral("B-100"));
    ed->Edit4->setText(QStringLiteral("基准厂家"));
    ed->DateEdit1->setText(QStringLiteral("2023-05-06"));
    ed->Edit5->setText(QStringLiteral("GB-BENCH"));
    ed->DateEdit2->setText(QStringLiteral("2024-02-29"));
    ed->Edit6->setText(QStringLiteral("0.05"));
    ed->Edit7->setText(QStringLiteral("5"));
    ed->Edit8->setText(QStringLiteral("2.125"));
    ed->Edit10->setText(QStringLiteral("1"));
    ed->ComboBox2->setCurrentIndex(0);
    ed->ComboBox3->setCurrentIndex(0);
    ed->ComboBox4->setCurrentIndex(0);
    ed->ComboBox5->setCurrentIndex(0);
    ed->Edit11->setText(QStringLiteral("benchmark"));
}

QString programInFolder(const QString &folder, const char *benchName)
{
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/gdzc");
    const QString program = folder + QStringLiteral("gdzc");
    // QFile::copy refuses to overwrite, so a copy left by an earlier benchmark has to go first.
    QFile::remove(program);
    if (!QFile::copy(built, program)) {
        std::fprintf(stderr, "%s: cannot copy %s\n", benchName, qPrintable(built));
        return {};
    }
    QFile::setPermissions(program, QFile::permissions(built));
    return program;
}

} // namespace bench

// gdzc-bench [--sizes 1000,10000] [NAME ...]
int main(int argc, char **argv)
{
    keepLargeBlocksMapped(); // as the program does
    // Must be set before the application object is built, which is when Qt chooses its platform. A
    // value already in the environment is kept.
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                             : qgetenv("QT_QPA_PLATFORM"));
    GdzcApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Child mode runs one memory measurement and exits before any normal argument handling.
    if (args.size() == 3 && args[0] == QLatin1String("--memory-child"))
        return bench::registerMemoryChild(args[1], args[2].toInt());
    QList<int> sizes = { 1000, 10000, 100000 };
    QStringList names;
    for (int i = 0; i < args.size(); ++i) {
        // A trailing "--sizes" without a value falls through to the names and ends as an unknown
        // benchmark with exit code 2.
        if (args[i] == QLatin1String("--sizes") && i + 1 < args.size()) {
            sizes.clear();
            for (const QString &s : args[++i].split(QLatin1Char(',')))
                sizes.append(s.toInt());
        } else if (args[i] == QLatin1String("--list")) {
            for (const auto &[name, fn] : bench::registry())
                std::printf("%s\n", name.c_str());
            return 0;
        } else {
            names.append(args[i]);
        }
    }
    // All names are checked before anything runs, so a mistyped one does not surface after a long
    // run.
    for (const QString &n : names)
        if (!bench::registry().count(n.toStdString())) {
            std::fprintf(stderr, "unknown benchmark: %s\n", qPrintable(n));
            return 2;
        }
    // Memory figures are taken first, before other benchmarks raise the peak.
    std::vector<std::string> order;
    // Walks the map rather than the arguments, so order is alphabetical and a name given twice
    // runs once.
    for (const auto &[name, fn] : bench::registry())
        if (names.isEmpty() || names.contains(QString::fromStdString(name)))
            order.push_back(name);
    // Stable, so both groups stay alphabetical: asset_add_save, forecast_12, register_memory
    // becomes register_memory, asset_add_save, forecast_12.
    std::stable_partition(order.begin(), order.end(),
        [](const std::string &n) { return n.find("memory") != std::string::npos; });
    // Every chosen benchmark is called at every size; one that does not suit a size returns at
    // once, as asset_add_save does below 100,000.
    for (int size : sizes)
        for (const std::string &name : order)
            bench::registry()[name](size);
    return 0;
}
