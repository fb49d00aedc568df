// The application object and its general error report.
#include "app/application.h"

#include "widgets/dialogs.h"

#include <exception>

GdzcApplication::GdzcApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("翠岭固定资产管理系统"));
}

bool GdzcApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        // Exceptions must not travel on through Qt's event loop, so every handler's exception is
        // stopped here, around the delivery of the single event.
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        Dialogs::reportException(e);
    } catch (...) {
        Dialogs::error(activeWindow(), applicationName(), QStringLiteral("未知错误"));
    }
    // Reached only after a report; the event counts as handled and is not offered further.
    return true;
}

bool runGuarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        Dialogs::reportException(e);
    }
    return false;
}
