// gdzc-demodata FOLDER [ASSETS]: makes a program folder with a demo database.
#include "demodata.h"

#include "store/errors.h"

#include <QCoreApplication>
#include <QTextStream>

// Hands the folder and asset count from the command line to demodata::makeProgramFolder and turns
// the outcome into an exit code: 0 done, 1 exception, 2 folder argument absent.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() < 2) {
        err << "usage: gdzc-demodata FOLDER [ASSETS]\n";
        return 2;
    }
    const int assets = args.size() > 2 ? args.at(2).toInt() : 1000;
    try {
        const QString folder = demodata::makeProgramFolder(args.at(1), assets);
        // Joined without a slash, so the returned folder has to end in one.
        QTextStream(stdout) << folder << "data/assets.qvd: " << assets << " assets\n";
    } catch (const std::exception &e) {
        err << exceptionText(e) << "\n";
        return 1;
    }
    return 0;
}
