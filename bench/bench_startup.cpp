// Start-up benchmark: the real program from process start to the login window painted,
// beside a bare Qt Widgets program that shows one empty window.
#include "bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace {

// Runs the program once and returns its wall time in ms; negative when it failed.
double runOnce(const QString &program, const QStringList &arguments, bool exitWhenShown)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (exitWhenShown)
        env.insert(QStringLiteral("GDZC_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QDir::tempPath());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

GDZC_BENCH(startup)
{
    if (assets != 100000)
        return;
    const QString folder = bench::demoFolder(assets);
    // The program finds its folder from its own file, so it runs from a copy in the demo folder.
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/gdzc");
    const QString program = folder + QStringLiteral("gdzc");
    QFile::remove(program);
    if (!QFile::copy(built, program)) {
        std::fprintf(stderr, "startup: cannot copy %s\n", qPrintable(built));
        return;
    }
    QFile::setPermissions(program, QFile::permissions(built));

    bool failed = false;
    const double ours = bench::timeMs(
        [&] {
            if (runOnce(program, {}, true) < 0)
                failed = true;
        },
        7);
    const double bare = bench::timeMs(
        [&] {
            if (runOnce(program, { QStringLiteral("--bare-window-benchmark") }, false) < 0)
                failed = true;
        },
        7);
    if (failed) {
        std::fprintf(stderr, "startup: the program did not start and end cleanly\n");
        return;
    }
    bench::report("startup", assets, ours, bare);
}
