// Interface benchmarks on a real X server (Xvfb) with a window manager (openbox): the real
// windows clicked from outside by gdzc-gui-bench, timed from the press to the window painted.
// No baseline does this work, so each figure is printed beside its goal.
#include "bench.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// An X server of its own with a window manager, for as long as the object lives.
class XServer
{
public:
    XServer()
    {
        for (int n = 74; n < 100 && m_display.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
                || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            const QString display = QStringLiteral(":%1").arg(n);
            m_server.setStandardErrorFile(QProcess::nullDevice());
            m_server.start(QStringLiteral("Xvfb"),
                { display, QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp") });
            if (!m_server.waitForStarted(5000))
                return;
            for (int i = 0; i < 50 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n));
                 ++i)
                QThread::msleep(100);
            m_display = display;
        }
        if (m_display.isEmpty())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        m_manager.setProcessEnvironment(env);
        m_manager.setStandardErrorFile(QProcess::nullDevice());
        m_manager.start(QStringLiteral("openbox"), {});
        m_manager.waitForStarted(5000);
        QThread::msleep(500);
    }
    ~XServer()
    {
        for (QProcess *p : { &m_manager, &m_server }) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished();
        }
    }
    QString display() const { return m_display; }

private:
    QString m_display;
    QProcess m_server;
    QProcess m_manager;
};

// Runs the helper once and returns its figures in ms; empty on failure.
std::vector<double> runHelper(const QString &display, const QStringList &args)
{
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/gdzc-gui-bench"), args);
    if (!helper.waitForFinished(180000) || helper.exitCode() != 0) {
        helper.kill();
        helper.waitForFinished();
        return {};
    }
    std::vector<double> times;
    for (const QByteArray &line : helper.readAllStandardOutput().split('\n'))
        if (line.startsWith("ms="))
            times.push_back(line.mid(3).toDouble());
    return times;
}

void guiBench(int assets, const char *name, bool save, double goalMs)
{
    if (assets != 100000)
        return;
    const QString folder = bench::demoFolder(assets);
    XServer x;
    if (x.display().isEmpty()) {
        std::fprintf(stderr, "%s: no X server (Xvfb) could be started\n", name);
        return;
    }
    std::vector<double> times;
    if (save) {
        // One session, several saves: each is one figure, the first included.
        times = runHelper(x.display(), { folder, QStringLiteral("add-save"), QStringLiteral("7") });
    } else {
        // The first opening after a log-in, so one figure per session.
        for (int i = 0; i < 5; ++i) {
            const std::vector<double> one
                = runHelper(x.display(), { folder, QStringLiteral("open-change") });
            times.insert(times.end(), one.begin(), one.end());
        }
    }
    if (times.empty()) {
        std::fprintf(stderr, "%s: the helper failed\n", name);
        return;
    }
    bench::reportAbsolute(name, assets, bench::median(times), goalMs);
}

} // namespace

GDZC_BENCH(gui_open_change_first) { guiBench(assets, "gui_open_change_first", false, 150); }
GDZC_BENCH(gui_asset_add_save) { guiBench(assets, "gui_asset_add_save", true, 20); }
