// The program's entry: command-line modes, then the start-up sequence and the message loop.
#include "app/application.h"
#include "app/loginform.h"
#include "app/processguard.h"
#include "app/splashform.h"
#include "app/windows.h"
#include "cli/commandline.h"
#include "mainwindow/inputmethods.h"
#include "store/connection.h"
#include "store/errors.h"
#include "store/schema.h"
#include "store/settings.h"
#include "widgets/inputrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Ends the program once the watched window has painted for the first time, saying so on
// standard output (the start-up benchmark times the program up to that line).
class QuitWhenShown : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            std::puts("shown");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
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
    // Command-line runs (and --help, --version) end the program without any window.
    const QtMessageHandler previous = qInstallMessageHandler(keepQtDiagnosticsQuiet);
    const int exitCode = cli::main(argc, argv);
    if (exitCode >= 0)
        return exitCode;
    qInstallMessageHandler(previous);

    // The database key takes tens of milliseconds to derive: start on it while the
    // application and its windows are made.
    Connection::deriveKeyAhead(paths::databaseFile(), settings::databasePassword());
    GdzcApplication app(argc, argv);
    // The program ends when the login window closes, not when the last window hides.
    app.setQuitOnLastWindowClosed(false);
    useChineseFont();

    auto splash = std::make_unique<TsplashForm>();
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();

    Windows windows;
    TLoginForm *login = windows.loginForm();
    login->setSplash(std::move(splash));
    QObject::connect(login, &TLoginForm::closed, &app, &QCoreApplication::quit);

    setInputMethodName(settings::inputMethod());
    applyInputMethodToAllBoxes();

    // GDZC_EXIT_WHEN_SHOWN=1 ends the program once the login window has painted (start-up timing).
    QuitWhenShown quitWhenShown;
    if (qEnvironmentVariableIntValue("GDZC_EXIT_WHEN_SHOWN") == 1)
        login->installEventFilter(&quitWhenShown);

    login->show();
    return app.exec();
}
