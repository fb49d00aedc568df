// Start-up benchmark: the real program from process start to the login window painted,
// beside a separate minimal Qt Widgets program showing a window of the same size with one
// Chinese label, on the same platform plugin. Both print "shown" at their first paint; the
// time to that line is the figure, teardown excluded.
#include "bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace {

// Runs the program once and returns the time to its "shown" line in ms; negative on failure.
double timeToShown(const QString &program)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("GDZC_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QDir::tempPath());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    double shownMs = -1;
    QByteArray out;
    while (process.waitForReadyRead(60000)) {
        out += process.readAllStandardOutput();
        if (out.contains("shown\n")) {
            shownMs = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return shownMs;
}

} // namespace

GDZC_BENCH(startup)
{
    if (assets != 100000)
        return;
    const QString folder = bench::demoFolder(assets);
    const QString program = bench::programInFolder(folder, "startup");
    if (program.isEmpty())
        return;
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/gdzc-bare-window");

    bool failed = false;
    auto run = [&failed](const QString &which) {
        const double ms = timeToShown(which);
        failed = failed || ms < 0;
        return ms;
    };
    bench::reportPairedTimes(
        "startup", assets, [&] { return run(program); }, [&] { return run(bare); }, 7);
    if (failed)
        std::fprintf(stderr, "startup: a program did not start and end cleanly\n");
}
