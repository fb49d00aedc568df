// The table of command-line runs. Each run lives beside the code of its window; this table
// only lists them, in the order the help shows them.
#include "app/commands.h"

#include "assets/depreciationcommand.h"
#include "accounting/accountingcommand.h"
#include "reports/reportcommand.h"
#include "exchange/exportcommand.h"
#include "maintenance/backupcommand.h"
#include "maintenance/changelogcommand.h"
#include "maintenance/transfercommand.h"
#include "exchange/importcommand.h"
#include "exchange/eventimportcommand.h"
#include "stocktake/labelcommand.h"
#include "store/schema.h"
#include "store/settings.h"

#include <QCommandLineParser>
#include <QDir>

namespace cli {

namespace {

// gdzc --create-database: a new database beside the program; never overwrites one.
Command createDatabaseCommand()
{
    Command c;
    c.name = QStringLiteral("create-database");
    c.description = QStringLiteral("在程序文件夹中建立新的数据库 data/assets.qvd，设置了数据库服务器（Server）时在服务器的数据库中建立数据表（已有数据库时拒绝，不覆盖）");
    // There can be no login while the database that would hold the operators is still to be
    // created.
    c.needsLogin = false;
    // The result is the exit code: 1 after a folder could not be made, 0 on success. An exception
    // from createRegister() is not caught here and goes to the caller.
    c.runBare = [](const QCommandLineParser &, QTextStream &, QTextStream &err) {
        const QString folder = paths::programFolder();
        QDir dir(folder);
        // The folders come before the tables, since the database file lies in data. mkpath also
        // succeeds for a folder that already exists, so the run can be repeated after a failure
        // halfway.
        for (const QString &sub :
            { QStringLiteral("data"), QStringLiteral("backup"), QStringLiteral("背景图") }) {
            if (!dir.mkpath(sub)) {
                err << QStringLiteral("无法创建文件夹：") << folder << sub << '\n';
                return 1;
            }
        }
        schema::createRegister();
        return 0;
    };
    return c;
}

} // namespace

const std::vector<Command> &commands()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid and later calls get the same table.
    static const std::vector<Command> table {
        createDatabaseCommand(),
        depreciationCommand(),
        reportCommand(),
        exportCommand(),
        backupCommand(),
        copyToServerCommand(),
        copyToFileCommand(),
        importCommand(),
        workloadImportCommand(),
        impairmentImportCommand(),
        methodImportCommand(),
        summaryCommand(),
        forecastCommand(),
        cardCommand(),
        labelsCommand(),
        verifyLogCommand(),
        logCommand(),
    };
    return table;
}

int runCommand(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    // Passes the program's table to the overload that takes one as its first argument, so this is
    // no recursion.
    return runCommand(commands(), args, in, out, err);
}

int runCommand(const QStringList &args, const std::function<QString()> &readPassword,
    QTextStream &out, QTextStream &err)
{
    // The same forwarding for callers that supply the password through a function instead of an
    // input stream.
    return runCommand(commands(), args, readPassword, out, err);
}

// Inside the namespace this is an ordinary function and not the program's entry point; it calls
// the overload with the table.
int main(int argc, char **argv) { return main(commands(), argc, argv); }

} // namespace cli
