// The program's entry: command-line modes, then the start-up sequence and the message loop.
#include "widgets/application.h"
#include "widgets/largeblocks.h"
#include "app/loginform.h"
#include "app/processguard.h"
#include "app/splashform.h"
#include "app/windows.h"
#include "app/commands.h"
#include "maintenance/filesafety.h"
#include "mainwindow/inputmethods.h"
#include "store/connection.h"
#include "store/errors.h"
#include "store/schema.h"
#include "store/settings.h"
#include "widgets/inputrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace {

// Ends the program once the watched window has painted for the first time, saying so on
// standard output (the start-up benchmark times the program up to that line).
// Runs a step once, just after the watched window has painted for the first time.
class AfterFirstPaint : public QObject
{
public:
    explicit AfterFirstPaint(std::function<void()> step) : m_step(std::move(step)) { }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_step) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, std::exchange(m_step, {}));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_step;
};

// Command-line runs tell the operator everything on their own streams in Chinese; Qt's own
// diagnostics (English, such as the missing runtime-folder notice) are kept off the terminal.
void keepQtDiagnosticsQuiet(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
    }
}

} // namespace

int main(int argc, char **argv)
{
    guardProcessMemory();
    keepLargeBlocksMapped();
    // Command-line runs (and --help, --version) end the program without any window.
    const QtMessageHandler previous = qInstallMessageHandler(keepQtDiagnosticsQuiet);
    const int exitCode = cli::main(argc, argv);
    if (exitCode >= 0)
        return exitCode;
    qInstallMessageHandler(previous);

    GdzcApplication app(argc, argv);
    // The program ends when the login window closes, not when the last window hides.
    app.setQuitOnLastWindowClosed(false);
    useChineseFont();

    auto splash = std::make_unique<TsplashForm>();
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();

    // The login window shows first, its operator list empty; the other windows are made and
    // the list filled just after it has painted, while the key derivation may still run.
    Windows windows(Windows::LoginFirst);
    TLoginForm *login = windows.loginForm();
    login->setSplash(std::move(splash));
    QObject::connect(login, &TLoginForm::closed, &app, &QCoreApplication::quit);
    setInputMethodName(settings::inputMethod());

    // GDZC_EXIT_WHEN_SHOWN=1 ends the program once the login window has painted, saying
    // so on standard output (the start-up benchmark times the program up to that line).
    const bool exitWhenShown = qEnvironmentVariableIntValue("GDZC_EXIT_WHEN_SHOWN") == 1;
    AfterFirstPaint finish([&windows, exitWhenShown] {
        if (exitWhenShown) {
            std::puts("shown");
            std::fflush(stdout);
        }
        // The database key takes tens of milliseconds to derive: another thread works on
        // it while the other windows are made. (Started before the first paint, it slowed
        // the paint by a few milliseconds.)
        Connection::deriveKeyAhead(paths::databaseFile(), settings::databasePassword());
        windows.finishStartup();
        applyInputMethodToAllBoxes();
        // What a backup, restore or compaction cut short by a kill left behind.
        maintenance::sweepLeftovers(QFileInfo(paths::databaseFile()).absolutePath());
        maintenance::sweepLeftovers(paths::backupFolder());
        if (exitWhenShown)
            QCoreApplication::quit();
    });
    login->installEventFilter(&finish);

    login->show();
    return app.exec();
}
