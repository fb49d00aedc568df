// The application object: title, general error report for exceptions out of handlers.
#pragma once

#include <QApplication>
#include <functional>

class GdzcApplication : public QApplication
{
    Q_OBJECT
public:
    GdzcApplication(int &argc, char **argv);
    // Delivers events; an exception out of a handler is shown by the general error
    // report and the program goes on.
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs fn; an exception is shown by the general error report. Returns false when it threw.
bool runGuarded(const std::function<void()> &fn);
