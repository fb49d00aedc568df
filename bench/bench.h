// Shared harness of gdzc-bench: registration, timing, demo databases and the output lines.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class Connection;
struct sqlite3;
struct sqlite3_stmt;
namespace depreciation {
struct AssetFigures;
}

class AssetEditor;

namespace bench {

// One benchmark: runs for each size it is asked for.
using Function = std::function<void(int assets)>;
struct Registrar
{
    Registrar(const char *name, Function fn);
};
#define GDZC_BENCH(NAME)                                                                           \
    static void bench_##NAME(int assets);                                                          \
    static ::bench::Registrar registrar_##NAME(#NAME, bench_##NAME);                               \
    static void bench_##NAME(int assets)

// Median wall time of fn in milliseconds over `runs` runs (after one warm-up run
// when warmUp is set).
double timeMs(const std::function<void()> &fn, int runs = 5, bool warmUp = true);

// A program folder (ending in "/") holding data/assets.qvd with `assets` demo assets,
// its INI file and the usual sub-folders. Made once per size per run and reused.
// The program folder override points at it.
QString demoFolder(int assets);
// The working connection string for a demo folder.
QString connectionString(const QString &folder);

// Times ours and the baseline alternately over `pairs` pairs (after one warm-up run of each
// when warmUp is set) and reports the medians of each side and the median of the pair
// ratios. Alternating keeps a slow moment of the machine from landing on one side only.
// Pairs for a figure whose run is a read of the register (a tenth of a second at 100,000
// assets): cheap enough for more than five, which steadies its median on a shared machine.
constexpr int readPairs = 9;
void reportPaired(const char *name, int assets, const std::function<void()> &ours,
    const std::function<void()> &base, int pairs = 5, bool warmUp = true);
// The same, for runs that measure themselves: each call returns its own figure in ms (a
// run that times only part of what it does, such as a program up to its window shown).
void reportPairedTimes(const char *name, int assets, const std::function<double()> &ours,
    const std::function<double()> &base, int pairs = 5, bool warmUp = true);
// A raw SQLCipher handle on a demo folder's database, opened with the raw key derived once
// per folder (what our connection does on a reopen), so that baselines do not pay the
// passphrase key derivation, and with the program's page cache and open flags.
sqlite3 *rawOpen(const QString &folder);
// The depreciation figures of a raw select's current row, from the columns of 入帐日期,
// 净残值率, 预计使用年限, 原值 and 数量: the baselines' own reading of an asset.
depreciation::AssetFigures rawFigures(
    sqlite3_stmt *st, int booked, int rate, int life, int cost, int quantity);

// "bench: NAME n=ASSETS ours_ms=… base_ms=… ratio=…"
void report(const char *name, int assets, double oursMs, double baseMs);
// "bench: NAME n=ASSETS ms=… goal_ms=…": a figure with no baseline doing the same work,
// printed as a time beside its goal (none when goalMs is 0).
void reportAbsolute(const char *name, int assets, double ms, double goalMs = 0);
// Median of a list of times.
double median(std::vector<double> times);
// Sets a connection to a demo folder up as the program sets up its own: kept open between
// uses, with its page cache.
void programConnection(Connection &connection, const QString &folder);
// "bench: NAME n=ASSETS peak_mb=…"
// One complete entry in the asset editor, the way an operator leaves it before pressing "保存":
// the code given, the name "基准测试资产" and the same values in every other box.
void fillAssetEntry(AssetEditor *editor, const QString &code);

// A copy of the built program in a demo folder (the program finds its folder from its own
// file), or an empty text, with the reason on standard error, when it cannot be made.
QString programInFolder(const QString &folder, const char *benchName);

void reportMemory(const char *name, int assets, double peakMb);
// Highest resident set in MB seen while `work` runs, sampled every millisecond on another
// thread.
double peakDuring(const std::function<void()> &work);
// Peak resident set of this process so far, in MB (VmHWM).
double peakResidentMb();
// Current resident set in MB (VmRSS).
double residentMb();

// The body of the register_memory benchmark, run in a process of its own.
int registerMemoryChild(const QString &folder, int assets);

} // namespace bench
