// The application object: title, general error report for exceptions out of handlers.
#pragma once

#include <QApplication>

class GdzcApplication : public QApplication
{
    Q_OBJECT
public:
    GdzcApplication(int &argc, char **argv);
    // Delivers events; an exception out of a handler is shown by the general error
    // report and the program goes on.
    bool notify(QObject *receiver, QEvent *event) override;
};
