// One parser for the whole command line, the Chinese help, and the login-and-gate step.
#include "cli/commandline.h"

#include "access/passwords.h"
#include "access/permissiongate.h"
#include "store/changelog.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/fileaccess.h"
#include "store/secret.h"
#include "store/settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <termios.h>
#include <unistd.h>

#ifndef GDZC_VERSION
// Reads the command line against a table of commands, answers help, version and mistakes in
// Chinese, and runs the one command asked for. main parses first to choose the kind of application
// object, then runCommand parses the same words again and acts on them; -1 from either means that
// no command was given and the windows should start. A command with login passes through its own
// check, the password, logIn and checkPermissions before it runs, and refusals and errors become
// exit codes 2 and 1. The file writers and the PDF option helpers serve the commands themselves.
#define GDZC_VERSION "0.0.0"
#endif

namespace cli {

namespace {

const QString operatorOption = QStringLiteral("operator");

// Options the windowed program passes on to Qt (-platform offscreen and the like); accepted
// and left alone so that the parser does not call them unknown.
QList<QCommandLineOption> qtOptions()
{
    QList<QCommandLineOption> list;
    // These are declared with a value so that in "-platform offscreen" the second word is taken as
    // the value and not reported as an extra argument.
    for (const char *name : { "platform", "style", "stylesheet", "display", "qwindowgeometry",
             "qwindowtitle", "platformtheme", "plugin" }) {
        QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        list << o;
    }
    for (const char *name : { "reverse", "nograb", "dograb", "sync" }) {
        QCommandLineOption o(QString::fromLatin1(name));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        list << o;
    }
    return list;
}

QCommandLineOption selector(const Command &c)
{
    return c.valueName.isEmpty() ? QCommandLineOption(c.name, c.description)
                                 : QCommandLineOption(c.name, c.description, c.valueName);
}

// Every option of the command line, each name once: help, version, the operator, every
// run's selector and options, and Qt's own.
QList<QCommandLineOption> allOptions(const std::vector<Command> &table)
{
    QList<QCommandLineOption> list;
    QStringList seen;
    // QCommandLineParser does not accept a second option of the same name, so the first one
    // registered stands for all. Commands that share a name such as "out" must therefore agree on
    // whether it takes a value.
    auto add = [&](const QCommandLineOption &o) {
        if (seen.contains(o.names().first()))
            return;
        seen << o.names().first();
        list << o;
    };
    // Help and version are plain options here, so the parser only notes them and runCommand writes
    // the answer.
    add(QCommandLineOption(QStringList { QStringLiteral("help"), QStringLiteral("h") }));
    add(QCommandLineOption(QStringLiteral("version")));
    add(QCommandLineOption(operatorOption, QString(), QStringLiteral("NAME")));
    for (const Command &c : table) {
        add(selector(c));
        for (const QCommandLineOption &o : c.options)
            add(o);
    }
    for (const QCommandLineOption &o : qtOptions())
        add(o);
    return list;
}

// The parser knowing every option of every run.
void addAllOptions(QCommandLineParser &parser, const std::vector<Command> &table)
{
    // Makes "-out" mean the same as "--out"; by default the parser would read it as the three
    // short options o, u and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(allOptions(table));
}

QString optionUsage(const QCommandLineOption &o)
{
    QString text = QStringLiteral("--") + o.names().first();
    if (!o.valueName().isEmpty())
        text += QLatin1Char(' ') + o.valueName();
    return text;
}

QString usageOf(const Command &c)
{
    QString text = QStringLiteral("gdzc ") + optionUsage(selector(c));
    for (const QCommandLineOption &o : c.options) {
        // An option counts as optional only through this prefix of its description. It affects the
        // brackets in the usage text and nothing else: "[--out FILE]" instead of "--out FILE".
        const bool optional = o.description().startsWith(QStringLiteral("（可选）"));
        text += QLatin1Char(' ') + (optional ? QStringLiteral("[%1]").arg(optionUsage(o))
                                            : optionUsage(o));
    }
    if (c.needsLogin)
        text += QStringLiteral(" --operator 操作人员（密码从标准输入读取）");
    return text;
}

QString helpText(const std::vector<Command> &table)
{
    QString text = QStringLiteral("翠岭固定资产管理系统 %1\n\n").arg(version());
    text += QStringLiteral("用法：gdzc                  启动程序窗口\n");
    text += QStringLiteral("      gdzc 命令 [选项]       不打开窗口，执行一项工作\n\n命令：\n");
    for (const Command &c : table) {
        text += QStringLiteral("  ") + usageOf(c) + QLatin1Char('\n');
        text += QStringLiteral("      ") + c.description + QLatin1Char('\n');
        for (const QCommandLineOption &o : c.options)
            text += QStringLiteral("      %1  %2\n").arg(optionUsage(o), o.description());
    }
    text += QStringLiteral(
        "\n需要登录的命令从标准输入读取操作人员的密码（一行），不接受命令行上的密码。\n"
        "退出码：0 完成；2 登录或操作权限被拒绝；1 其他错误（原因写到标准错误）。\n\n"
        "其他选项：\n  --help      显示本说明\n  --version   显示版本\n");
    return text;
}

QString missingValueText(const QString &name)
{
    return QStringLiteral("--%1 需要一个值").arg(name);
}

// The option that a word of the command line names ("--out", "-out", "--out=x"), or null.
const QCommandLineOption *namedOption(const QList<QCommandLineOption> &all, const QString &word)
{
    if (!word.startsWith(QLatin1Char('-')) || word == QLatin1String("-")
        || word == QLatin1String("--"))
        return nullptr;
    QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
    // For "--out=x" this leaves "out". Without "=" indexOf gives -1, and left(-1) returns the
    // whole string.
    name = name.left(name.indexOf(QLatin1Char('=')));
    // The result points into the list passed in, so that list must outlive it.
    for (const QCommandLineOption &o : all) {
        if (o.names().contains(name))
            return &o;
    }
    return nullptr;
}

// An option that takes a value, given without "=" and followed by nothing or by another
// option: the parser would take that option for the value. Returns the complaint, or "".
QString valueTakenFromNextOption(const QStringList &args, const std::vector<Command> &table)
{
    const QList<QCommandLineOption> all = allOptions(table);
    // Word 0 is the program name, which withProgram guarantees.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--"))
            break;
        const QCommandLineOption *o = namedOption(all, a);
        if (!o || o->valueName().isEmpty() || a.contains(QLatin1Char('=')))
            continue;
        // "--depreciation -2026-12" passes the value on to the run's own check.
        const bool next = i + 1 < args.size();
        // "--out --operator" and "--out -h" are both complaints, since an option follows where the
        // value belongs. "-2026-12" names no known option and is accepted as a value.
        if (!next || args.at(i + 1).startsWith(QLatin1String("--"))
            || namedOption(all, args.at(i + 1)))
            return missingValueText(a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1));
        // The value is skipped, so it is not itself examined as an option.
        ++i;
    }
    return {};
}

// The first option given more than once (under any of its names), or "".
QString repeatedOption(const QCommandLineParser &parser, const std::vector<Command> &table)
{
    const QList<QCommandLineOption> all = allOptions(table);
    QStringList seen;
    // optionNames lists an option as often as it was given and under the name used, so "-h --help"
    // yields two names. Both map to "help", and the second is reported.
    for (const QString &name : parser.optionNames()) {
        const QCommandLineOption *o = namedOption(all, QStringLiteral("--") + name);
        const QString canonical = o ? o->names().first() : name;
        if (seen.contains(canonical))
            return canonical;
        seen << canonical;
    }
    return {};
}

// The parser's complaint, in Chinese whatever language Qt speaks: found again from the
// arguments themselves, since the parser's own text is for programmers.
QString parseErrorText(
    const QCommandLineParser &parser, const QStringList &args, const std::vector<Command> &table)
{
    // Unknown names come first, because the walk below recognises only known options and would
    // pass over them.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString name = unknown.first();
        return QStringLiteral("未知选项：%1%2")
            .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
    }
    const QList<QCommandLineOption> all = allOptions(table);
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-") || a == QLatin1String("--"))
            continue;
        QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const int eq = name.indexOf(QLatin1Char('='));
        const bool hasValue = eq >= 0;
        // eq is -1 without "=", and left(-1) keeps the whole name.
        name = name.left(eq);
        for (const QCommandLineOption &o : all) {
            if (!o.names().contains(name))
                continue;
            if (o.valueName().isEmpty() && hasValue)
                return QStringLiteral("选项 --%1 不带值").arg(name);
            // Mirrors the way the parser consumes words: the value is stepped over, and only an
            // option at the very end of the line lacks one.
            if (!o.valueName().isEmpty() && !hasValue) {
                if (i + 1 >= args.size())
                    return missingValueText(name);
                ++i;
            }
            break;
        }
    }
    // Reached when the walk finds no cause; only here does the parser's own text appear.
    return QStringLiteral("命令行有误：") + parser.errorText();
}

enum class Asked { Windows, Help, Version, Error, Run };

// command is set for Asked::Run only and points into the table given to parse, so the table must
// live as long as this result.
struct Parsed
{
    Asked asked = Asked::Windows;
    const Command *command = nullptr;
    QString error;   // for Asked::Error
};

// QCommandLineParser skips the first word as the program name. A list such as {"--version"} gets
// "gdzc" put in front so that its option is not lost; {"gdzc", "--version"} stays as it is.
QStringList withProgram(const QStringList &args)
{
    if (!args.isEmpty() && !args.first().startsWith(QLatin1Char('-')))
        return args;
    return QStringList { QStringLiteral("gdzc") } + args;
}

// Decides what was asked for and leaves the option values in the caller's parser, where the
// command reads them. The order of the checks decides which complaint appears: a missing value,
// then the parser's errors, repeated options, help and version, and last the rules about commands.
Parsed parse(QCommandLineParser &parser, const QStringList &args, const std::vector<Command> &table)
{
    addAllOptions(parser, table);
    Parsed p;
    // A failure is not returned at once, since the usage line and the more exact complaint about a
    // missing value are worked out first.
    const bool ok = parser.parse(withProgram(args));
    // Which run was asked for decides the usage line shown with an error.
    std::vector<const Command *> selected;
    for (const Command &c : table) {
        const QString word = QStringLiteral("--") + c.name;
        // The raw words are searched as well, because after a failed parse isSet is not consulted
        // and the command would go unrecognised.
        bool named = ok && parser.isSet(c.name);
        for (const QString &a : args)
            named = named || a == word || a.startsWith(word + QLatin1Char('='));
        if (named)
            selected.push_back(&c);
    }
    // With exactly one command recognised its usage follows the complaint; with none or several,
    // the hint to run --help.
    auto fail = [&](const QString &text) {
        p.asked = Asked::Error;
        p.error = text;
        if (selected.size() == 1)
            p.error += QStringLiteral("\n用法：") + usageOf(*selected.front());
        else
            p.error += QStringLiteral("\n运行 gdzc --help 查看全部命令。");
        return p;
    };
    // Has to come before the result of the parser is used. In "--out --operator X" the parser
    // takes "--operator" as the file name without an error, and the complaint would then be about
    // X.
    if (const QString missing = valueTakenFromNextOption(withProgram(args), table);
        !missing.isEmpty())
        return fail(missing);
    if (!ok)
        return fail(parseErrorText(parser, withProgram(args), table));
    // value() returns the last of several values, so without this check the earlier ones would be
    // dropped silently.
    if (const QString twice = repeatedOption(parser, table); !twice.isEmpty())
        return fail(QStringLiteral("选项 --%1 只能给出一次").arg(twice));
    // Help and version win over a command on the same line, even an incomplete one, and help wins
    // over version.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"))) {
        if (!parser.positionalArguments().isEmpty())
            return fail(QStringLiteral("多余的参数：") + parser.positionalArguments().first());
        p.asked = parser.isSet(QStringLiteral("help")) ? Asked::Help : Asked::Version;
        return p;
    }
    if (selected.size() > 1)
        return fail(QStringLiteral("一次只能执行一个命令"));
    // With Qt's options alone the windows start, as in "gdzc --platform offscreen", while "gdzc
    // --out a.pdf" is refused.
    if (selected.empty()) {
        // Options of a run without the run itself mean a mistyped command line.
        for (const QString &name : parser.optionNames()) {
            bool qt = false;
            for (const QCommandLineOption &o : qtOptions())
                qt = qt || o.names().contains(name);
            if (!qt)
                return fail(QStringLiteral("选项 --%1 只能与命令一起使用").arg(name));
        }
        if (!parser.positionalArguments().isEmpty())
            return fail(QStringLiteral("多余的参数：") + parser.positionalArguments().first());
        // Parsed starts out as Asked::Windows, so returning it unchanged asks for the windowed
        // program.
        return p;
    }
    const Command &c = *selected.front();
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("多余的参数：") + parser.positionalArguments().first());
    for (const QString &name : parser.optionNames()) {
        // --operator belongs only to commands that need a login. Qt's options belong to no command
        // unless it declares them, so beside a command they are refused here.
        bool belongs = name == c.name || (c.needsLogin && name == operatorOption);
        for (const QCommandLineOption &o : c.options)
            belongs = belongs || o.names().contains(name);
        if (!belongs)
            return fail(QStringLiteral("选项 --%1 不适用于 --%2").arg(name, c.name));
    }
    if (c.needsLogin && !parser.isSet(operatorOption))
        return fail(QStringLiteral("缺少 --operator（操作人员）"));
    p.asked = Asked::Run;
    p.command = &c;
    return p;
}

} // namespace

// The build may define GDZC_VERSION; it must be a string literal, because QStringLiteral is
// applied to it.
QString version()
{
    return QStringLiteral(GDZC_VERSION);
}

// Checks the typed password against the stored one and makes the name the connection's operator
// only after it matches. Both kinds of failure are recorded before Refused is thrown, because the
// exception ends the run.
void logIn(Connection &db, const QString &name, const QString &typed)
{
    Dataset findKey(db, QStringLiteral("select [操作密码] from [工作人员] where [操作人员]=:zyxm"));
    findKey.setParam(QStringLiteral("zyxm"), name);
    findKey.open();
    if (findKey.eof()) {
        findKey.close();
        changelog::recordLogin(db, changelog::kindLoginFailed, name, QStringLiteral("查无此人"));
        throw Refused { QStringLiteral("查无此人！") };
    }
    // An absent stored password admits nobody, as in the login window.
    const QVariant stored = findKey.value(QStringLiteral("操作密码"));
    findKey.close();
    if (!passwords::verifyStored(typed, stored)) {
        changelog::recordLogin(db, changelog::kindLoginFailed, name, QStringLiteral("密码不对"));
        throw Refused { QStringLiteral("您输入的密码不对，不能登陆！") };
    }
    db.setOperator(name);
    changelog::recordLogin(db, changelog::kindLogin, name);
}

// Stops at the first function the gate does not admit. An empty list passes, so a command that
// names no functions needs only the login.
void checkPermissions(Connection &db, const QString &name, const QStringList &functions)
{
    PermissionGate gate(db, [name] { return name; });
    for (const QString &function : functions) {
        if (!gate.admits(function))
            throw Refused { PermissionGate::refusalText(function) };
    }
}

// The writer fills a temporary file, which then replaces the target by a rename, so a reader finds
// either the old file or the complete new one. The temporary file lies in the target's folder
// because a rename cannot cross file systems.
void writeFileAtomically(const QString &path, const std::function<void(const QString &)> &writer)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    fileaccess::checkFolder(folder, true);
    // Checked before the writer runs; otherwise the work would be done first and only the rename
    // would fail.
    if (target.isDir())
        throw DataError(QStringLiteral("“%1”是一个文件夹，不能写成文件").arg(path));
    QString temporary;
    {
        QTemporaryFile file(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        // The object goes out of scope before the writer needs the file, so it must not delete it.
        // From then on the catch block below is responsible for removing it.
        file.setAutoRemove(false);
        if (!file.open())
            throw DataError(QStringLiteral("无法在文件夹“%1”中写入文件：%2")
                                .arg(QDir::toNativeSeparators(folder), file.errorString()));
        temporary = file.fileName();
    }
    try {
        writer(temporary);
        // The finished file reaches the disk before it takes the place of the old one.
        QFile written(temporary);
        if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0)
            throw DataError(QStringLiteral("无法写入文件：%1").arg(path));
        written.close();
        // std::rename replaces an existing target in one step, while QFile::rename refuses when
        // the target exists.
        if (std::rename(QFile::encodeName(temporary).constData(),
                QFile::encodeName(target.absoluteFilePath()).constData())
            != 0)
            throw DataError(QStringLiteral("无法写入文件：%1").arg(path));
    } catch (...) {
        // Any failure, the writer's own exceptions included, removes the temporary file; the old
        // target has not been touched by then.
        QFile::remove(temporary);
        throw;
    }
}

void writeDeviceAtomically(const QString &path, const std::function<void(QIODevice &)> &writer)
{
    writeFileAtomically(path, [&](const QString &temporary) {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw DataError(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));
        writer(file);
        // Buffered data may be written only on closing, so the error is examined afterwards.
        // Throwing here makes writeFileAtomically drop the temporary file instead of putting it in
        // place.
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw DataError(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));
    });
}

QCommandLineOption pdfOutOption()
{
    return QCommandLineOption(
        QStringLiteral("out"), QStringLiteral("输出文件"), QStringLiteral("FILE"));
}

// value() is empty when --out is absent, so one test covers a missing option, "--out=" and a value
// of blanks. parse does not demand a command's own options, so the command has to call this.
void checkPdfOut(const QCommandLineParser &options)
{
    if (options.value(QStringLiteral("out")).trimmed().isEmpty())
        throw DataError(QStringLiteral("缺少 --out（输出的PDF文件）"));
}

QString readSecretLine(int fd)
{
    constexpr std::size_t longest = 4096;
    // The buffer has its full size from the start and never grows, so no outgrown copy of the
    // password is left in memory.
    LockedBytes line(longest);
    std::size_t length = 0;
    // Typed at a terminal, the password is not echoed; the terminal is restored however the
    // reading ends.
    struct termios before;
    // Piped input is no terminal, and its settings are neither read nor changed.
    const bool terminal = ::isatty(fd) && ::tcgetattr(fd, &before) == 0;
    if (terminal) {
        struct termios quiet = before;
        // Only the echo is switched off. Line editing stays with the terminal, so backspace still
        // works before Enter.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(fd, TCSANOW, &quiet);
    }
    // Runs on the normal return and on each throw below. Enter was not echoed either, so the line
    // break is supplied, on stderr to keep it out of the command's output.
    const auto restore = qScopeGuard([&] {
        if (terminal) {
            ::tcsetattr(fd, TCSANOW, &before);
            std::fputc('\n', stderr);
        }
    });
    for (;;) {
        // Tested before the next read, so 4095 bytes and a line break fit, while a line of 4096
        // bytes is refused.
        if (length == longest)
            throw DataError(QStringLiteral("标准输入的密码行太长"));
        // Reading one byte at a time takes nothing beyond the line break from the input.
        const ssize_t got = ::read(fd, line.data() + length, 1);
        // A read interrupted by a signal has delivered nothing and is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw DataError(QStringLiteral("无法从标准输入读取密码：%1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        // End of input also ends the line, so a password without a final line break is accepted.
        // The line break is not counted in length.
        if (got == 0 || line.data()[length] == '\n')
            break;
        ++length;
    }
    // Input with Windows line ends leaves "abc\r" here, and length drops from 4 to 3.
    if (length > 0 && line.data()[length - 1] == '\r')
        --length;
    // The decoded text is the one copy left; the locked bytes are wiped when freed.
    return QString::fromUtf8(line.chars(), qsizetype(length));
}

// Takes the password from the first line of a stream instead of a function; the rest is the same
// run.
int runCommand(const std::vector<Command> &table, const QStringList &args, QTextStream &in,
    QTextStream &out, QTextStream &err)
{
    return runCommand(
        table, args, [&in] { return in.readLine(); }, out, err);
}

// Carries out what parse found and returns the exit code. The parser lives here for the whole run,
// since the command reads its options from it.
int runCommand(const std::vector<Command> &table, const QStringList &args,
    const std::function<QString()> &readPassword, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    const Parsed p = parse(parser, args, table);
    switch (p.asked) {
    case Asked::Windows:
        return -1;
    case Asked::Help:
        out << helpText(table);
        out.flush();
        return 0;
    case Asked::Version:
        out << QStringLiteral("翠岭固定资产管理系统 ") << version() << '\n';
        out.flush();
        return 0;
    case Asked::Error:
        err << p.error << '\n';
        err.flush();
        return 1;
    case Asked::Run:
        break;
    }
    const Command &c = *p.command;
    try {
        // A command without login gets no connection and no password prompt; its check function is
        // not called, so it must check its options itself.
        if (!c.needsLogin)
            return c.runBare(parser, out, err);
        // Runs before the password is read, so mistakes in the options are reported without asking
        // for it. The list returned names the functions the operator must be admitted to.
        const QStringList functions = c.check ? c.check(parser) : QStringList();
        // The password as typed: one line, without its line break.
        QString typed = readPassword();
        // Covers the ways out by exception. After a successful login the text is wiped at once
        // below, so it does not stay in memory while the command runs.
        const secret::WipeOnExit wipeTyped(typed);
        const QString name = parser.value(operatorOption);

        Connection db;
        db.setConnectionString(
            connstr::working(paths::programFolder(), settings::databasePassword()));
        db.setServerAllowed(!c.onFile);
        // The run's changes, its login included, are recorded under the run's name.
        db.setLogContext(name, QStringLiteral("--") + c.name);
        logIn(db, name, typed);
        secret::wipe(typed);
        checkPermissions(db, name, functions);
        Context context { parser, out, err, db, name };
        const int code = c.run(context);
        out.flush();
        err.flush();
        return code;
    } catch (const Refused &r) {
        // Output already produced is flushed first, so that it comes before the reason on a shared
        // terminal.
        out.flush();
        err << r.text << '\n';
        err.flush();
        return 2;
    } catch (const std::exception &e) {
        out.flush();
        err << exceptionText(e) << '\n';
        err.flush();
        return 1;
    }
}

int main(const std::vector<Command> &table, int argc, char **argv)
{
    QStringList args;
    // The words are copied before an application object exists, because Qt may remove options it
    // recognises from argv.
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    const Parsed p = parse(parser, args, table);
    // Returns before an application object is created: there can be only one at a time, and the
    // windowed program needs its own.
    if (p.asked == Asked::Windows)
        return -1;

    // Runs never show a window: the ones that paint get the offscreen platform, so that
    // they work without a display.
    std::unique_ptr<QCoreApplication> app;
    if (p.asked == Asked::Run && p.command->paints) {
        // Must be set before QGuiApplication is constructed, which chooses its platform then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The password is read straight from the descriptor: a stream over stdin would keep the
    // line in its buffer for the rest of the run.
    QTextStream out(stdout), err(stderr);
    // The same words are parsed once more with a fresh parser, so the checks give the same result
    // as above.
    return runCommand(
        table, args, [] { return readSecretLine(STDIN_FILENO); }, out, err);
}

} // namespace cli
