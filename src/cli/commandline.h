// The program's command line: one parser for every command-line run, its Chinese help and
// version, the login-and-gate step that every run which touches the register passes, and the
// atomic file writers of the runs' output.
//
// A run is one entry of the command table (src/app/commands.cpp): the option that selects
// it, its own options, a check of those options made before the password is read, the
// permission functions it needs, and the work itself. The work calls the same code as the
// run's window does.
//
// Conventions of every run: the password is one line on standard input (never an option);
// exit 0 when done, 2 when the login or a permission is refused, 1 for any other error, its
// Chinese text on standard error. No run needs a display.
#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <vector>

class Connection;
class QCommandLineParser;
class QIODevice;

namespace cli {

// What a run's work gets once the login and the gate have passed.
struct Context
{
    const QCommandLineParser &options;
    QTextStream &out;
    QTextStream &err;
    Connection &db;            // open on the program folder's database (working form)
    QString operatorName;      // the logged-in operator
};

// Thrown by a run for a refusal of its own (exit 2), like the login's and the gate's.
struct Refused
{
    QString text;
};

struct Command
{
    // The option that selects the run, without dashes ("depreciation").
    QString name;
    // Name of the option's value in the help ("YYYY-MM"); empty when the option is a flag.
    QString valueName;
    // One line of Chinese help.
    QString description;
    // The run's further options (shared names such as "out" may appear in several runs).
    QList<QCommandLineOption> options;
    // False for runs that need no operator (making a new database).
    bool needsLogin = true;
    // True for runs that log in against the program folder's file even when the settings
    // name a server (moving the file there).
    bool onFile = false;
    // True for runs that paint (PDF output): they get a QGuiApplication on the offscreen
    // platform instead of a QCoreApplication.
    bool paints = false;
    // Checks the options before the password is read; throws DataError for bad input
    // (exit 1). Returns the permission functions the run needs ("资产折旧"); every one must
    // admit the operator. May be empty.
    std::function<QStringList(const QCommandLineParser &)> check;
    // The work. Returns the exit code (0). Throws DataError (exit 1) or Refused (exit 2).
    std::function<int(Context &)> run;
    // For runs without login: the whole work, given the parsed options.
    std::function<int(const QCommandLineParser &, QTextStream &out, QTextStream &err)> runBare;
};

// The version the program reports (the project's own version).
QString version();

// Runs the command line `args` (the program's path first, or options only) in an existing
// application object: parses it against the runs of `table` (in help order), then runs the
// selected command with the password read from `in`. Returns the exit code; -1 when no
// command was asked for (start the windows).
int runCommand(const std::vector<Command> &table, const QStringList &args, QTextStream &in,
    QTextStream &out, QTextStream &err);
// The same with the password read by `readPassword` (called once, only when a run needs it;
// the run wipes the text it returns once the login has checked it).
int runCommand(const std::vector<Command> &table, const QStringList &args,
    const std::function<QString()> &readPassword, QTextStream &out, QTextStream &err);

// One line from the file descriptor, without its line break (and a "\r" before it): read
// byte by byte into locked memory of its own, so that nothing is read ahead into a stream's
// buffer and no copy of the bytes is left behind but the returned text. Throws DataError for
// a line longer than a password may be.
QString readSecretLine(int fd);

// The program's entry for the command line: when a command of `table` (or --help, --version,
// or a faulty option) is given, makes the application object the run needs, runs it and
// returns its exit code; otherwise returns -1 without having made anything.
int main(const std::vector<Command> &table, int argc, char **argv);

// The login window's check for command-line runs: the operator's row and the password by
// the password rule; throws Refused with the login window's message.
void logIn(Connection &db, const QString &operatorName, const QString &typedPassword);
// The gate's decision for each function; throws Refused with the gate's message.
void checkPermissions(Connection &db, const QString &operatorName, const QStringList &functions);

// Makes the file `path` through a temporary file in the same folder: `writer` writes the
// temporary path, which is then flushed and renamed into place. A writer that throws leaves
// no file behind (and an existing file at `path` untouched). Throws DataError.
void writeFileAtomically(const QString &path, const std::function<void(const QString &)> &writer);
// The same for a writer of an open device: the temporary file is opened for writing, handed
// to `writer` and closed; a failure to open or to write throws DataError naming `path`.
void writeDeviceAtomically(const QString &path, const std::function<void(QIODevice &)> &writer);

// A list a run reads as its window lists it before any criterion is ticked, with the function
// of that window which the gate must admit.
struct ListQuery
{
    const char *sql;
    const char *function;
};
// The register as the asset query lists it: the assets still in the books.
inline constexpr ListQuery assetQueryList { "select * from [固定资产]  where [净值]<>0", "资产查询" };
// The results of the latest depreciation run.
inline constexpr ListQuery depreciationResults { "select * from [固定资产折旧]", "资产折旧" };

// The `--out FILE` option of the runs that write a PDF file, and its check before the
// password is read (throws DataError when it is missing).
QCommandLineOption pdfOutOption();
void checkPdfOut(const QCommandLineParser &options);

} // namespace cli
