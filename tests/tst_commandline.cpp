// The command line: one parser for every run, its Chinese help and errors, and the program
// itself running a command without a display.
#include "fixture.h"
#include "testserver.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "store/engine.h"
#include "store/runlock.h"
#include "store/serverengine.h"
#include "store/settings.h"

#include "app/commands.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <unistd.h>

// Checks the program's command line at two levels. Table rows go straight into cli::runCommand
// with string-backed streams, while the remaining tests start a private copy of the built program
// and judge it by exit code and printed text. Each of those puts the copy in its own temporary
// folder, so the register and gdzc.INI beside it belong to that test alone. Within a test the
// steps build on each other: --create-database comes first, and later runs work on what earlier
// ones left behind. Without GDZC_PROGRAM the tests that need the program are skipped.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the slot of the same name ending in _data and calls it once per
    // row, so a new case needs only a new row there.
    void parsing_data();
    void parsing();
    void runsWithoutDisplay();
    void missingAndClosedFilesToldApart_data();
    void missingAndClosedFilesToldApart();
    void runsOnAServer();
    void copiesToServerAndBack();
};

// An exit code of -1 means that no command was found and the windows should start, 0 that the run
// succeeded, and 1 that the command line was refused.
void TestCommandLine::parsing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // Both texts are searched for as fragments of the output. An empty fragment is found in every
    // string, so "" means that the row makes no demand on that stream.
    QTest::addColumn<QString>("outText");
    QTest::addColumn<QString>("errText");

    const QString op = QStringLiteral("--operator=超级用户");
    QTest::newRow("no command starts the windows") << QStringList { QStringLiteral("gdzc") } << -1
                                                   << "" << "";
    QTest::newRow("qt's own options start the windows")
        << QStringList { QStringLiteral("gdzc"), QStringLiteral("-platform"), QStringLiteral("offscreen") }
        << -1 << "" << "";
    QTest::newRow("help lists every run")
        << QStringList { QStringLiteral("--help") } << 0 << "--depreciation YYYY-MM" << "";
    QTest::newRow("help names create-database")
        << QStringList { QStringLiteral("--help") } << 0 << "--create-database" << "";
    QTest::newRow("version") << QStringList { QStringLiteral("--version") } << 0
                             << cli::version() << "";
    QTest::newRow("unknown option")
        << QStringList { QStringLiteral("--frobnicate") } << 1 << "" << "未知选项：--frobnicate";
    QTest::newRow("missing value")
        << QStringList { QStringLiteral("--depreciation") } << 1 << ""
        << "--depreciation 需要一个值";
    // The word after --card begins with two dashes, so it counts as the next option and not as the
    // value. The expected text runs across the line break to show that the usage line of that very
    // run follows the complaint.
    QTest::newRow("next option is no value")
        << QStringList { QStringLiteral("--card"), QStringLiteral("--operator"),
               QStringLiteral("超级用户") }
        << 1 << "" << "--card 需要一个值\n用法：gdzc --card";
    // --progress belongs to the depreciation run itself, yet it must not be swallowed as the month
    // either.
    QTest::newRow("run's own option is no value")
        << QStringList { QStringLiteral("--depreciation"), QStringLiteral("--progress"), op } << 1
        << "" << "--depreciation 需要一个值";
    QTest::newRow("operator's value missing")
        << QStringList { QStringLiteral("--depreciation=2024-01"), QStringLiteral("--operator") }
        << 1 << "" << "--operator 需要一个值";
    // The two months differ, so taking the first or the last silently would run the wrong one. The
    // repetition is refused instead, also when the forms are mixed as in the next row.
    QTest::newRow("option given twice")
        << QStringList { QStringLiteral("--depreciation"), QStringLiteral("2026-11"),
               QStringLiteral("--depreciation"), QStringLiteral("2026-10"), op }
        << 1 << "" << "选项 --depreciation 只能给出一次";
    QTest::newRow("operator given twice")
        << QStringList { QStringLiteral("--depreciation=2024-01"), op,
               QStringLiteral("--operator=张三") }
        << 1 << "" << "选项 --operator 只能给出一次";
    QTest::newRow("version with a stray argument")
        << QStringList { QStringLiteral("--version"), QStringLiteral("extra") } << 1 << ""
        << "多余的参数：extra";
    QTest::newRow("help with a stray argument")
        << QStringList { QStringLiteral("--help"), QStringLiteral("extra") } << 1 << ""
        << "多余的参数：extra";
    QTest::newRow("year without month")
        << QStringList { QStringLiteral("--depreciation"), QStringLiteral("2026"), op } << 1 << ""
        << "“2026”不是有效的折旧年月（应为 年-月";
    // The opening quotation mark, a short stretch of nines, the ellipsis and the closing mark are
    // matched as one piece, which pins the place where a long value is cut.
    QTest::newRow("100,000 digits")
        << QStringList { QStringLiteral("--depreciation"), QString(100000, QLatin1Char('9')), op }
        << 1 << "" << "“999999999999999999999999…”不是有效的折旧年月";
    // QString::fromUtf8 turns the malformed bytes into replacement characters, so the parser
    // receives an odd but valid string and must answer with the ordinary complaint about the
    // month.
    QTest::newRow("bytes that are no UTF-8")
        << QStringList { QStringLiteral("--depreciation"), QString::fromUtf8("\xff\xfe-\xc3"),
               op }
        << 1 << "" << "不是有效的折旧年月";
    // Unicode counts full-width digits as decimal digits, so a check by QChar::isDigit would let
    // this year through. The row demands that it is refused.
    QTest::newRow("full-width digits")
        << QStringList { QStringLiteral("--depreciation"), QStringLiteral("２０２６-１２"), op } << 1
        << "" << "不是有效的折旧年月";
    QTest::newRow("missing operator")
        << QStringList { QStringLiteral("--depreciation"), QStringLiteral("2024-01") } << 1 << ""
        << "缺少 --operator（操作人员）\n用法：gdzc --depreciation YYYY-MM [--progress] --operator";
    QTest::newRow("option of no run")
        << QStringList { op } << 1 << "" << "只能与命令一起使用";
    QTest::newRow("option of another run")
        << QStringList { QStringLiteral("--depreciation=2024-01"), op, QStringLiteral("--help=x") }
        << 1 << "" << "不带值";
    QTest::newRow("two runs at once")
        << QStringList { QStringLiteral("--depreciation=2024-01"), QStringLiteral("--create-database"), op }
        << 1 << "" << "一次只能执行一个命令";
    // A single leading dash does not make an option here: the word is taken as the value and then
    // fails as a month. Compare the --card row, where two dashes lead to the complaint that a
    // value is needed.
    QTest::newRow("negative year is no month")
        << QStringList { QStringLiteral("--depreciation"), QStringLiteral("-2026-12"), op } << 1
        << "" << "不是有效的折旧年月";
    // This row and the next give the same run in its two spellings, --name=value and --name value,
    // and expect the same result. Both get past the parser and really run, which is why they
    // expect a result count.
    QTest::newRow("equals form")
        << QStringList { QStringLiteral("--depreciation=2024-01"), op } << 0 << "结果行数：0" << "";
    QTest::newRow("separate values")
        << QStringList { QStringLiteral("--depreciation"), QStringLiteral("2024-01"),
               QStringLiteral("--operator"), QStringLiteral("超级用户") }
        << 0 << "结果行数：0" << "";
    QTest::newRow("stray argument")
        << QStringList { QStringLiteral("--depreciation=2024-01"), op, QStringLiteral("extra") } << 1
        << "" << "多余的参数：extra";
}

// Runs one row inside this process. The exit code is compared first, then the text on each stream,
// and a failed text check prints the whole stream it looked at.
void TestCommandLine::parsing()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, outText);
    QFETCH(QString, errText);
    TestFolder t;
    QString inText = QStringLiteral("2963\n"), outOut, errOut;
    // The streams keep pointers to the strings above, so the strings must be declared first and
    // outlive them. What runCommand writes can then be read directly from outOut and errOut.
    QTextStream in(&inText), out(&outOut), err(&errOut);
    QCOMPARE(cli::runCommand(args, in, out, err), exitCode);
    QVERIFY2(outOut.contains(outText), qPrintable(outOut));
    QVERIFY2(errOut.contains(errText), qPrintable(errOut));
    // A complaint quotes a long argument only in part.
    QVERIFY2(errOut.size() < 1000, qPrintable(errOut.left(200)));
}

// The real program, with no display and no platform chosen: a new database, then a run.
void TestCommandLine::runsWithoutDisplay()
{
#ifndef GDZC_PROGRAM
    QSKIP("the program is not built");
#else
    // The program looks for data/assets.qvd and gdzc.INI in its own folder, so running a copy from
    // here keeps the test away from any real register.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("gdzc"));
    QVERIFY(QFile::copy(QStringLiteral(GDZC_PROGRAM), program));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A value inherited from the developer's desktop would let Qt find a display and hide the very
    // case under test.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Starts the copy, feeds it the input and returns its exit code. Closing the write channel
    // gives the program end of input, so a prompt cannot wait for ever. The results -100 (not
    // finished within 60 seconds, or not started) and -101 (crashed) lie outside the 0 to 255 of a
    // real exit code, so they cannot pass for an expected one. Normal and error output are joined,
    // in that order.
    auto run = [&](const QStringList &args, const QByteArray &input, QByteArray *out) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return -100;
        *out = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -101;
    };
    QByteArray out;
    QCOMPARE(run({ QStringLiteral("--create-database") }, {}, &out), 0);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("data/assets.qvd"))));
    // The file made by the first call is still there, so the second must refuse. The runs below
    // rely on that same file.
    QCOMPARE(run({ QStringLiteral("--create-database") }, {}, &out), 1);
    QCOMPARE(run({ QStringLiteral("--depreciation=2026-12"), QStringLiteral("--operator=超级用户") },
                 "2963\n", &out),
        0);
    QVERIFY2(QString::fromUtf8(out).contains(QStringLiteral("结果行数：0")), out.constData());
    // A wrong line on standard input ends with 2, which a caller can tell from the 1 of a refused
    // command line or a busy register.
    QCOMPARE(run({ QStringLiteral("--depreciation=2026-12"), QStringLiteral("--operator=超级用户") },
                 "wrong\n", &out),
        2);
    {
        // Another clerk's run is under way: this one stops at once with exit 1, saying so.
        Connection other;
        // The folder and the password are taken from the same places the program uses, so this
        // connection opens the same database file as the run below.
        other.setConnectionString(connstr::working(dir.path() + QLatin1Char('/'),
            settings::databasePassword(dir.filePath(QStringLiteral("gdzc.INI")))));
        // The lock lives only in this block. It is declared after the connection and therefore
        // destroyed before it, so it never outlasts the connection it was given.
        const RunLock othersRun(other, QStringLiteral("depreciation"));
        // Without the lock in hand, the exit code expected below would prove nothing.
        QVERIFY(othersRun.held());
        QCOMPARE(run({ QStringLiteral("--depreciation=2026-12"),
                         QStringLiteral("--operator=超级用户") },
                     "2963\n", &out),
            1);
        QVERIFY2(QString::fromUtf8(out).contains(QStringLiteral("另一位操作人员正在计提折旧")),
            out.constData());
    }
    QCOMPARE(run({ QStringLiteral("--nonsense") }, {}, &out), 1);
    QVERIFY2(QString::fromUtf8(out).contains(QStringLiteral("未知选项")), out.constData());
    // A run that paints a report, on a terminal without a runtime folder: Qt's English
    // notices about it must not reach the operator.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // The lambda holds env by reference, so the variable removed just above is missing from the
    // next run too. The file name is Chinese, so the path must also survive the trip through the
    // argument list.
    const QString pdf = dir.filePath(QStringLiteral("报表.pdf"));
    QCOMPARE(run({ QStringLiteral("--report"), QStringLiteral("固定资产报表"), QStringLiteral("--out"),
                     pdf, QStringLiteral("--operator"), QStringLiteral("超级用户") },
                 "2963\n", &out),
        0);
    QVERIFY(QFile::exists(pdf));
    QVERIFY2(!out.contains("QStandardPaths") && !out.contains("XDG_RUNTIME_DIR"), out.constData());
#endif
}

void TestCommandLine::missingAndClosedFilesToldApart_data()
{
    // What is taken away: "data", "database", "ini", "import", "backup".
    QTest::addColumn<QString>("closed");
    // IMPORT and BACKUP in the arguments are placeholders. The real paths exist only once the test
    // has made its temporary folders, and are filled in there.
    QTest::addColumn<QStringList>("args");
    // Each message is given in fragments because the path between them changes with every run.
    // Every fragment must occur, but their order is not checked.
    QTest::addColumn<QStringList>("said");
    const QString month = QStringLiteral("--depreciation=2026-01");
    const QString op = QStringLiteral("--operator=超级用户");
    QTest::newRow("data folder not searchable")
        << "data" << QStringList { month, op }
        << QStringList { "没有权限访问数据库文件“", "assets.qvd”，请确认已加入 gdzc 组并重新登录" };
    QTest::newRow("database missing")
        << "database" << QStringList { month, op } << QStringList { "找不到数据库文件“" };
    QTest::newRow("settings file not readable")
        << "ini" << QStringList { month, op }
        << QStringList { "没有权限访问设置文件“", "gdzc.INI”，请确认已加入 gdzc 组并重新登录" };
    QTest::newRow("import file in a closed folder")
        << "import" << QStringList { QStringLiteral("--import=IMPORT"), op }
        << QStringList { "没有权限访问文件“", "请确认您可以读取该文件及其所在的文件夹" };
    QTest::newRow("backup folder not searchable")
        << "backup" << QStringList { QStringLiteral("--backup=BACKUP"), op }
        << QStringList { "没有权限访问备份目录“", "backup”，请确认已加入 gdzc 组并重新登录" };
    // Nothing is closed in this row. The import path simply names a file that was never written,
    // so the message must speak of a missing file and not of permission.
    QTest::newRow("import file missing")
        << "" << QStringList { QStringLiteral("--import=IMPORT"), op }
        << QStringList { "找不到文件“" };
}

// The program as a clerk outside the group would run it: a folder or file of the register
// that this clerk may not reach is named as such, not as a missing file. Run as an
// unprivileged user when the test runs as root (root passes every permission).
void TestCommandLine::missingAndClosedFilesToldApart()
{
#ifndef GDZC_PROGRAM
    QSKIP("the program is not built");
#else
    QFETCH(QString, closed);
    QFETCH(QStringList, args);
    QFETCH(QStringList, said);
    // Under /tmp, which every user may pass through (a test's own temporary folder may lie
    // in a folder the unprivileged clerk cannot enter).
    QTemporaryDir dir(QStringLiteral("/tmp/gdzc-clerk-XXXXXX"));
    // The import file gets a folder of its own, so closing that folder leaves the program and its
    // register within reach.
    QTemporaryDir elsewhere(QStringLiteral("/tmp/gdzc-elsewhere-XXXXXX"));
    QVERIFY(dir.isValid() && elsewhere.isValid());
    const QString folder = dir.path();
    const QString program = folder + QStringLiteral("/gdzc");
    QVERIFY(QFile::copy(QStringLiteral(GDZC_PROGRAM), program));
    QFile ini(folder + QStringLiteral("/gdzc.INI"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[vodaduz]\nDBPassword=Geheim,2026\n");
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Takes the executable as a parameter, because as root the program is started through setpriv.
    // The special results -100 and -101 mean the same as in runsWithoutDisplay.
    auto run = [&](const QString &exe, const QStringList &arguments, QByteArray *out) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(exe, arguments);
        p.write("2963\n");
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return -100;
        *out = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -101;
    };
    QByteArray out;
    // The database is made while everything is still reachable, so that a later refusal can come
    // only from the one thing taken away.
    QCOMPARE(run(program, { QStringLiteral("--create-database") }, &out), 0);

    // Everything open to everybody, then the one thing closed: to others when the test
    // is root (the clerk is then user nobody), to the owner as well otherwise.
    const bool root = ::geteuid() == 0;
    // This is mode 0755: everyone may read and enter, and only the owner may write.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // As root the clerk is another user, so 0700 is enough to shut him out. Otherwise the test's
    // user is both owner and clerk, and only mode 0 keeps the owner out as well.
    const auto shut = root ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                           : QFileDevice::Permissions();
    QVERIFY(QDir(folder).mkpath(QStringLiteral("backup")));
    // QTemporaryDir creates its folders for the owner alone, so they have to be opened before
    // another user can pass through them.
    for (const QString &f : { folder, folder + QStringLiteral("/data"), elsewhere.path(),
             folder + QStringLiteral("/backup") })
        QVERIFY(QFile::setPermissions(f, open));
    // The clerk may also write to these two files, so a lack of write permission cannot be the
    // cause of the refusal.
    for (const QString &f : { folder + QStringLiteral("/data/assets.qvd"), ini.fileName() })
        QVERIFY(QFile::setPermissions(f, open | QFile::WriteOther));
    const QString importFile = elsewhere.filePath(QStringLiteral("资产.csv"));
    {
        QFile csv(importFile);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("代码,名称\nA1,桌\n");
    }
    // Stays empty for the missing database, which is removed instead of closed, and for the row
    // that takes nothing away. Both the closing and the reopening are then passed over.
    QString closedPath;
    if (closed == QLatin1String("data"))
        closedPath = folder + QStringLiteral("/data");
    else if (closed == QLatin1String("ini"))
        closedPath = ini.fileName();
    else if (closed == QLatin1String("import"))
        closedPath = elsewhere.path();
    else if (closed == QLatin1String("backup"))
        closedPath = folder + QStringLiteral("/backup");
    else if (closed == QLatin1String("database"))
        QVERIFY(QFile::remove(folder + QStringLiteral("/data/assets.qvd")));
    if (!closedPath.isEmpty())
        QVERIFY(QFile::setPermissions(closedPath, shut));
    // A folder with mode 0 could not be emptied by QTemporaryDir. The guard is declared after both
    // folders and so runs before their destructors, also when a failed check leaves the function
    // early.
    const auto reopen = qScopeGuard([&] {
        if (!closedPath.isEmpty())
            QFile::setPermissions(closedPath, open | QFile::WriteOwner);
    });
    QStringList arguments = args;
    // The replacement works inside each string: "--backup=BACKUP" becomes "--backup=" followed by
    // the folder's path. For the import, the closed-folder row gets the file that exists, and the
    // other row gets a name that does not.
    arguments.replaceInStrings(QStringLiteral("BACKUP"), folder + QStringLiteral("/backup"));
    arguments.replaceInStrings(QStringLiteral("IMPORT"),
        closed == QLatin1String("import") ? importFile : elsewhere.filePath(QStringLiteral("无.csv")));

    QString exe = program;
    if (root) {
        // setpriv changes user and group and drops the supplementary groups, so no membership of
        // root's remains to open a door. The trial with --version must succeed first; otherwise a
        // setpriv that fails could be mistaken for the refusal under test.
        const QStringList asNobody { QStringLiteral("--reuid=nobody"),
            QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"), program };
        // The unprivileged clerk can run the program at all (its folders are open to all).
        QVERIFY2(run(QStringLiteral("setpriv"), asNobody + QStringList { "--version" }, &out) == 0,
            out.constData());
        arguments = asNobody + arguments;
        exe = QStringLiteral("setpriv");
    }
    // Each row ends with 1, so it is the text that tells a closed file from a missing one.
    QCOMPARE(run(exe, arguments, &out), 1);
    const QString text = QString::fromUtf8(out);
    for (const QString &part : std::as_const(said))
        QVERIFY2(text.contains(part), qPrintable(text));
#endif
}

// The real program on a register on a server: the set-up run makes the tables there (and no
// file), refuses to make them twice, and the other runs work on them.
void TestCommandLine::runsOnAServer()
{
#ifndef GDZC_PROGRAM
    QSKIP("the program is not built");
#else
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("gdzc"));
    QVERIFY(QFile::copy(QStringLiteral(GDZC_PROGRAM), program));
    const QString server = testserver::newDatabase();
    // The server is entered before the first run, because this setting decides whether
    // --create-database makes tables there or a file in the data folder.
    settings::setValueIn(
        dir.filePath(QStringLiteral("gdzc.INI")), QStringLiteral("Server"), server);
    auto run = [&](const QStringList &args, const QByteArray &input, QByteArray *out) {
        QProcess p;
        p.start(program, args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return -100;
        *out = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -101;
    };
    QByteArray out;
    QCOMPARE(run({ QStringLiteral("--create-database") }, {}, &out), 0);
    // A file here would mean that the set-up run had ignored the setting.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("data/assets.qvd"))));
    QCOMPARE(run({ QStringLiteral("--create-database") }, {}, &out), 1);
    QVERIFY2(
        QString::fromUtf8(out).contains(QStringLiteral("已经有资产登记数据")), out.constData());
    QCOMPARE(
        run({ QStringLiteral("--depreciation=2026-12"), QStringLiteral("--operator=超级用户") },
            "2963\n", &out),
        0);
    QVERIFY2(QString::fromUtf8(out).contains(QStringLiteral("结果行数：0")), out.constData());
    // A setting that holds a password is refused before anything is sent.
    settings::setValueIn(dir.filePath(QStringLiteral("gdzc.INI")), QStringLiteral("Server"),
        server + QStringLiteral(" password=geheim"));
    // The operator and the input are the same as in the successful run above, so the changed
    // setting alone accounts for the exit code. The message has to name .pgpass, the place where
    // PostgreSQL clients look for passwords.
    QCOMPARE(
        run({ QStringLiteral("--depreciation=2026-12"), QStringLiteral("--operator=超级用户") },
            "2963\n", &out),
        1);
    QVERIFY2(QString::fromUtf8(out).contains(QStringLiteral(".pgpass")), out.constData());
    testserver::dropDatabase(server);
#endif
}

// The file's register moved to a server and back: every key and value kept, counts and sums
// printed, and neither copy written over an existing register or file.
void TestCommandLine::copiesToServerAndBack()
{
#ifndef GDZC_PROGRAM
    QSKIP("the program is not built");
#else
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("gdzc"));
    QVERIFY(QFile::copy(QStringLiteral(GDZC_PROGRAM), program));
    const QString ini = dir.filePath(QStringLiteral("gdzc.INI"));
    settings::setValueIn(ini, QStringLiteral("Input"), QString());
    auto run = [&](const QStringList &args, QByteArray *out) {
        QProcess p;
        p.start(program, args);
        p.write("2963\n");
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return -100;
        *out = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -101;
    };
    QByteArray out;
    QCOMPARE(run({ QStringLiteral("--create-database") }, &out), 0);
    // The order by key gives the rows a fixed sequence, so the lists read before the copy and
    // after the return can be compared directly. The same statement serves both readings.
    const QString select = QStringLiteral(
        "select [编号],[代码],[出厂日期],[原值],[备注] from [固定资产] order by [编号]");
    QStringList rows;
    {
        Connection file;
        file.setConnectionString(
            connstr::working(dir.path() + QLatin1Char('/'), settings::databasePassword(ini)));
        file.setKeepOpen(true);
        // The two rows hold what a copy could easily lose: keys with gaps, a leap day, a third
        // decimal place, a null date, and a null remark beside an empty one.
        file.execute(
            QStringLiteral("insert into [固定资产] ([编号],[代码],[出厂日期],[原值],[备注]) "
                           "values (3,'A3','2020-02-29',1.125,null),(7,'A7',null,2.5,'')"));
        // The 18 rows expected on the server are what is left after this deletion. If the copy
        // brought back a default row, the count would be wrong.
        file.execute(
            QStringLiteral("delete from [操作权限集合表] where [系统功能名称]='资产增加'"));
        Dataset d(file, select);
        d.open();
        for (int r = 0; r < d.recordCount(); ++r) {
            QStringList cells;
            // Null and the empty string would both print as nothing, so null is written out. Key 3
            // ends in "|<null>" and key 7 in a bare "|".
            for (int c = 0; c < d.columnCount(); ++c)
                cells << (d.valueAt(r, c).isValid() ? d.textAt(r, c) : QStringLiteral("<null>"));
            rows << cells.join(QLatin1Char('|'));
        }
        file.close();
    }
    // Settles what the source holds before anything is copied, so that a later difference must
    // come from the copying.
    QCOMPARE(rows, (QStringList { "3|A3|2020-02-29|1.125|<null>", "7|A7|<null>|2.5|" }));
    const QString server = testserver::newDatabase();
    // Set only now, because the register had to be created as a file first.
    settings::setValueIn(ini, QStringLiteral("Server"), server);
    const QStringList op { QStringLiteral("--operator"), QStringLiteral("超级用户") };
    QCOMPARE(run(QStringList { QStringLiteral("--copy-to-server") } + op, &out), 0);
    // The sum is that of the keys, 3 + 7 = 10.00, so a row that arrived with a new number would
    // show up although the count was right.
    QVERIFY2(QString::fromUtf8(out).contains(QStringLiteral("固定资产：行数 2，编号合计 10.00")),
        out.constData());
    {
        // The block ends the test's own session with the server before the program runs again and
        // before the database is dropped, which PostgreSQL refuses while sessions are open.
        const auto e = server::connect(server, QString());
        const auto q = e->prepare(QStringLiteral("select count(*) from [操作权限集合表]"));
        QCOMPARE(engine::firstValue(*q).toInt(), 18);
        // The copy is one record of the server's log, by the operator who ran it; the copied
        // rows are not recorded one by one.
        const auto copied = e->prepare(QStringLiteral(
            "select [操作人员] || '|' || [说明] from [操作日志] where [操作]='复制'"));
        const QString record = engine::firstValue(*copied).toString();
        // The pattern is anchored at both ends and leaves only the numbers of tables and rows
        // open, so the operator's name and the wording must match exactly.
        QVERIFY2(QRegularExpression(QStringLiteral("^超级用户\\|从数据库文件复制资产登记数据："
                                                   "\\d+ 张表，共 \\d+ 行$"))
                     .match(record)
                     .hasMatch(),
            qPrintable(record));
        // Counted before the test inserts a row of its own, so only the copy could be the source
        // of such a record.
        const auto rowRecords = e->prepare(QStringLiteral(
            "select count(*) from [操作日志] where [表名] is not null"));
        QCOMPARE(engine::firstValue(*rowRecords).toInt(), 0);
        // Numbering goes on after the copied keys.
        e->execute(QStringLiteral("insert into [固定资产] ([代码]) values ('新')"));
        const auto key
            = e->prepare(QStringLiteral("select [编号] from [固定资产] where [代码]='新'"));
        // The highest copied key is 7, so the next one must be 8. A counter still at its start
        // would hand out low numbers and run into key 3 before long.
        QCOMPARE(engine::firstValue(*key).toInt(), 8);
        // The extra row has to go, because the copy back is expected to hold two rows and to equal
        // the first reading.
        e->execute(QStringLiteral("delete from [固定资产] where [代码]='新'"));
    }
    // The server now holds a register, so the same command must refuse with 2 and leave the rows
    // there for the copy back.
    QCOMPARE(run(QStringList { QStringLiteral("--copy-to-server") } + op, &out), 2);
    QVERIFY2(QString::fromUtf8(out).contains(QStringLiteral("不会覆盖")), out.constData());
    // The log must still verify after the copy and after the test's own insertion and deletion.
    QVERIFY2(run(QStringList { QStringLiteral("--verify-log") } + op, &out) == 0, out.constData());

    const QString back = dir.filePath(QStringLiteral("back.qvd"));
    QVERIFY2(run(QStringList { QStringLiteral("--copy-to-file"), back } + op, &out) == 0,
        out.constData());
    QVERIFY2(QString::fromUtf8(out).contains(QStringLiteral("固定资产：行数 2")), out.constData());
    {
        Connection file;
        // The file written by the copy opens with the password from the same settings file, so it
        // is protected just like the original.
        file.setConnectionString(QStringLiteral("Data Source=") + back
            + QStringLiteral(";Jet OLEDB:Database Password=") + settings::databasePassword(ini));
        Dataset d(file, select);
        d.open();
        QStringList again;
        for (int r = 0; r < d.recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < d.columnCount(); ++c)
                cells << (d.valueAt(r, c).isValid() ? d.textAt(r, c) : QStringLiteral("<null>"));
            again << cells.join(QLatin1Char('|'));
        }
        // Compares cell by cell with the reading before the first copy, so nulls, dates and
        // decimals must have survived both directions.
        QCOMPARE(again, rows);
    }
    // The target file exists now, so the same command is refused, as it was for the server.
    QCOMPARE(run(QStringList { QStringLiteral("--copy-to-file"), back } + op, &out), 2);
    testserver::dropDatabase(server);
#endif
}

// The class is declared in a source file and not in a header, so the moc output has to be included
// at the end for its slots to be known to Qt.
GDZC_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
