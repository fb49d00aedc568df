// The command line: one parser for every run, its Chinese help and errors, and the program
// itself running a command without a display.
#include "fixture.h"
#include "testserver.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "store/engine.h"
#include "store/serverengine.h"
#include "store/settings.h"

#include "app/commands.h"
#include "store/connection.h"
#include "store/runlock.h"
#include "store/settings.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parsing_data();
    void parsing();
    void runsWithoutDisplay();
    void runsOnAServer();
    void copiesToServerAndBack();
};

void TestCommandLine::parsing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outText");
    QTest::addColumn<QString>("errText");

    const QString op = QStringLiteral("--operator=超级用户");
    QTest::newRow("no command starts the windows")
        << QStringList { QStringLiteral("gdzc") } << -1 << ""
        << "";
    QTest::newRow("qt's own options start the windows") << QStringList { QStringLiteral("gdzc"),
        QStringLiteral("-platform"), QStringLiteral("offscreen") }
                                                        << -1 << ""
                                                        << "";
    QTest::newRow("help lists every run")
        << QStringList { QStringLiteral("--help") } << 0 << "--depreciation YYYY-MM"
        << "";
    QTest::newRow("help names create-database")
        << QStringList { QStringLiteral("--help") } << 0 << "--create-database"
        << "";
    QTest::newRow("version") << QStringList { QStringLiteral("--version") } << 0 << cli::version()
                             << "";
    QTest::newRow("unknown option") << QStringList { QStringLiteral("--frobnicate") } << 1 << ""
                                    << "未知选项：--frobnicate";
    QTest::newRow("missing value") << QStringList { QStringLiteral("--depreciation") } << 1 << ""
                                   << "缺少值";
    QTest::newRow("missing operator")
        << QStringList { QStringLiteral("--depreciation"), QStringLiteral("2024-01") } << 1 << ""
        << "缺少 --operator（操作人员）\n用法：gdzc --depreciation YYYY-MM [--progress] --operator";
    QTest::newRow("option of no run") << QStringList { op } << 1 << ""
                                      << "只能与命令一起使用";
    QTest::newRow("option of another run")
        << QStringList { QStringLiteral("--depreciation=2024-01"), op, QStringLiteral("--help=x") }
        << 1 << ""
        << "不带值";
    QTest::newRow("two runs at once") << QStringList { QStringLiteral("--depreciation=2024-01"),
        QStringLiteral("--create-database"), op }
                                      << 1 << ""
                                      << "一次只能执行一个命令";
    QTest::newRow("negative year is no month")
        << QStringList { QStringLiteral("--depreciation"), QStringLiteral("-2026-12"), op } << 1
        << ""
        << "不是有效的折旧年月";
    QTest::newRow("equals form") << QStringList { QStringLiteral("--depreciation=2024-01"), op }
                                 << 0 << "结果行数：0"
                                 << "";
    QTest::newRow("separate values") << QStringList { QStringLiteral("--depreciation"),
        QStringLiteral("2024-01"), QStringLiteral("--operator"), QStringLiteral("超级用户") }
                                     << 0 << "结果行数：0"
                                     << "";
    QTest::newRow("stray argument")
        << QStringList { QStringLiteral("--depreciation=2024-01"), op, QStringLiteral("extra") }
        << 1 << ""
        << "多余的参数：extra";
}

void TestCommandLine::parsing()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, outText);
    QFETCH(QString, errText);
    TestFolder t;
    QString inText = QStringLiteral("2963\n"), outOut, errOut;
    QTextStream in(&inText), out(&outOut), err(&errOut);
    QCOMPARE(cli::runCommand(args, in, out, err), exitCode);
    QVERIFY2(outOut.contains(outText), qPrintable(outOut));
    QVERIFY2(errOut.contains(errText), qPrintable(errOut));
}

// The real program, with no display and no platform chosen: a new database, then a run.
void TestCommandLine::runsWithoutDisplay()
{
#ifndef GDZC_PROGRAM
    QSKIP("the program is not built");
#else
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("gdzc"));
    QVERIFY(QFile::copy(QStringLiteral(GDZC_PROGRAM), program));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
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
    QCOMPARE(run({ QStringLiteral("--create-database") }, {}, &out), 1);
    QCOMPARE(
        run({ QStringLiteral("--depreciation=2026-12"), QStringLiteral("--operator=超级用户") },
            "2963\n", &out),
        0);
    QVERIFY2(QString::fromUtf8(out).contains(QStringLiteral("结果行数：0")), out.constData());
    QCOMPARE(
        run({ QStringLiteral("--depreciation=2026-12"), QStringLiteral("--operator=超级用户") },
            "wrong\n", &out),
        2);
    {
        // Another clerk's run is under way: this one stops at once with exit 1, saying so.
        Connection other;
        other.setConnectionString(connstr::working(dir.path() + QLatin1Char('/'),
            settings::databasePassword(dir.filePath(QStringLiteral("gdzc.INI")))));
        const RunLock othersRun(other, QStringLiteral("depreciation"));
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
    const QString pdf = dir.filePath(QStringLiteral("报表.pdf"));
    QCOMPARE(
        run({ QStringLiteral("--report"), QStringLiteral("固定资产报表"), QStringLiteral("--out"),
                pdf, QStringLiteral("--operator"), QStringLiteral("超级用户") },
            "2963\n", &out),
        0);
    QVERIFY(QFile::exists(pdf));
    QVERIFY2(!out.contains("QStandardPaths") && !out.contains("XDG_RUNTIME_DIR"), out.constData());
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
    const QString select = QStringLiteral(
        "select [编号],[代码],[出厂日期],[原值],[备注] from [固定资产] order by [编号]");
    QStringList rows;
    {
        Connection file;
        file.setConnectionString(
            connstr::working(dir.path() + QLatin1Char('/'), settings::databasePassword(ini)));
        file.setKeepOpen(true);
        file.execute(
            QStringLiteral("insert into [固定资产] ([编号],[代码],[出厂日期],[原值],[备注]) "
                           "values (3,'A3','2020-02-29',1.125,null),(7,'A7',null,2.5,'')"));
        file.execute(
            QStringLiteral("delete from [操作权限集合表] where [系统功能名称]='资产增加'"));
        Dataset d(file, select);
        d.open();
        for (int r = 0; r < d.recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < d.columnCount(); ++c)
                cells << (d.valueAt(r, c).isValid() ? d.textAt(r, c) : QStringLiteral("<null>"));
            rows << cells.join(QLatin1Char('|'));
        }
        file.close();
    }
    QCOMPARE(rows, (QStringList { "3|A3|2020-02-29|1.125|<null>", "7|A7|<null>|2.5|" }));
    const QString server = testserver::newDatabase();
    settings::setValueIn(ini, QStringLiteral("Server"), server);
    const QStringList op { QStringLiteral("--operator"), QStringLiteral("超级用户") };
    QCOMPARE(run(QStringList { QStringLiteral("--copy-to-server") } + op, &out), 0);
    QVERIFY2(QString::fromUtf8(out).contains(QStringLiteral("固定资产：行数 2，编号合计 10.00")),
        out.constData());
    {
        const auto e = server::connect(server, QString());
        const auto q = e->prepare(QStringLiteral("select count(*) from [操作权限集合表]"));
        QCOMPARE(engine::firstValue(*q).toInt(), 17);
        // Numbering goes on after the copied keys.
        e->execute(QStringLiteral("insert into [固定资产] ([代码]) values ('新')"));
        const auto key
            = e->prepare(QStringLiteral("select [编号] from [固定资产] where [代码]='新'"));
        QCOMPARE(engine::firstValue(*key).toInt(), 8);
        e->execute(QStringLiteral("delete from [固定资产] where [代码]='新'"));
    }
    QCOMPARE(run(QStringList { QStringLiteral("--copy-to-server") } + op, &out), 2);
    QVERIFY2(QString::fromUtf8(out).contains(QStringLiteral("不会覆盖")), out.constData());

    const QString back = dir.filePath(QStringLiteral("back.qvd"));
    QCOMPARE(run(QStringList { QStringLiteral("--copy-to-file"), back } + op, &out), 0);
    QVERIFY2(QString::fromUtf8(out).contains(QStringLiteral("固定资产：行数 2")), out.constData());
    {
        Connection file;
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
        QCOMPARE(again, rows);
    }
    QCOMPARE(run(QStringList { QStringLiteral("--copy-to-file"), back } + op, &out), 2);
    testserver::dropDatabase(server);
#endif
}

GDZC_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
