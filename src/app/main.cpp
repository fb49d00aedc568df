// The program's entry: command-line modes, then the start-up sequence and the message loop.
#include "app/application.h"
#include "app/loginform.h"
#include "app/splashform.h"
#include "app/windows.h"
#include "assets/depreciationcommand.h"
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

bool hasArgument(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

// gdzc --create-database: a new database beside the program; never overwrites one.
int createDatabaseCommand(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = paths::programFolder();
    QDir dir(folder);
    for (const QString &sub :
        { QStringLiteral("data"), QStringLiteral("backup"), QStringLiteral("背景图") }) {
        if (!dir.mkpath(sub)) {
            std::fprintf(
                stderr, "%s\n", qPrintable(QStringLiteral("无法创建文件夹：") + folder + sub));
            return 1;
        }
    }
    try {
        schema::createDatabase(paths::databaseFile(), settings::databasePassword());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(exceptionText(e)));
        return 1;
    }
    return 0;
}

// Quits the application once the watched window has painted for the first time (used to
// time the start-up).
class QuitWhenShown : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

// gdzc --bare-window-benchmark: the least a Qt Widgets program does to show one window,
// the yardstick of the start-up benchmark.
int bareWindowBenchmark(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 290);
    QuitWhenShown quit;
    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // Command-line modes that run without the windows and end the program.
    if (hasArgument(argc, argv, "--create-database"))
        return createDatabaseCommand(argc, argv);
    if (hasArgument(argc, argv, "--depreciation")) {
        QCoreApplication app(argc, argv);
        QTextStream in(stdin), out(stdout), err(stderr);
        return runDepreciationCommand(app.arguments(), in, out, err);
    }
    if (hasArgument(argc, argv, "--bare-window-benchmark"))
        return bareWindowBenchmark(argc, argv);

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
