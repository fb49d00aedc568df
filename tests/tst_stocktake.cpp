// The schema migration, the stock-take count and the asset labels.
#include "fixture.h"
#include "pdftext.h"

#include "app/commands.h"
#include "maintenance/filesafety.h"
#include "reports/previewform.h"
#include "reports/reportpainter.h"
#include "stocktake/labels.h"
#include "stocktake/stocktake.h"
#include "stocktake/stocktakeform.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/schema.h"
#include "store/serverengine.h"
#include "store/settings.h"
#include "widgets/datagrid.h"

#include <qrencode.h>
#include <sqlcipher/sqlite3.h>

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace stocktake;

// Test data columns hold these enums as QVariants, which need the types known to the meta-type
// system. The macro has to stand at global scope.
Q_DECLARE_METATYPE(stocktake::Outcome)
Q_DECLARE_METATYPE(labels::Stock)

namespace {

// A raw handle on the file, keyed as the program keys it, for what the program never does
// itself (stamping another version, adding a conflicting table).
void rawExec(const QString &path, const QString &password, const QString &sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    const QByteArray pw = password.toUtf8();
    // The key comes before anything that reads the file, and the page size after the key but
    // before the first read. In another order the pages can't be decrypted.
    sqlite3_key(db, pw.constData(), pw.size());
    sqlite3_exec(db, "PRAGMA cipher_page_size=4096", nullptr, nullptr, nullptr);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // Copied before sqlite3_free releases the message. The pointer is null when the statement
    // succeeded.
    const QString text = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    // Checked last, because QVERIFY2 returns at once: here the message and the handle are already
    // released.
    QVERIFY2(rc == SQLITE_OK, qPrintable(text));
}

// The first column of a query on the raw handle, without the program's open (and migration).
qint64 rawScalar(const QString &path, const QString &password, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray pw = password.toUtf8();
    sqlite3_key(db, pw.constData(), pw.size());
    sqlite3_exec(db, "PRAGMA cipher_page_size=4096", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // Stays -1 when the file can't be read, the query fails or it gives no row, a value no version
    // or count has.
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    // A null statement, left by a failed prepare, is accepted here and does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

// The same on either engine's register, past the program's open (and so its migration): one
// statement run, the schema version read or set, a table looked for.
void rawExec(TestFolder &t, const QString &sql)
{
    if (t.onServer())
        server::connect(t.server(), QString(), false)->execute(sql);
    else
        rawExec(t.databasePath(), settings::databasePassword(t.iniPath()), sql);
}

// For the file engine the version is SQLite's user_version, a number in the file's header. An
// unreadable file gives -1, which matches no expected version.
int rawVersion(TestFolder &t)
{
    if (t.onServer())
        return server::connect(t.server(), QString(), false)->schemaVersion();
    return int(rawScalar(t.databasePath(), settings::databasePassword(t.iniPath()),
        QStringLiteral("PRAGMA user_version")));
}

void rawSetVersion(TestFolder &t, int version)
{
    if (t.onServer())
        server::connect(t.server(), QString(), false)->setSchemaVersion(version);
    else
        rawExec(t, QStringLiteral("PRAGMA user_version=%1").arg(version));
}

bool rawHasTable(TestFolder &t, const QString &table)
{
    if (t.onServer())
        return server::connect(t.server(), QString(), false)->tableNames().contains(table);
    return rawScalar(t.databasePath(), settings::databasePassword(t.iniPath()),
               QStringLiteral("select count(*) from sqlite_master where name='%1'").arg(table))
        > 0;
}

// The codes zbarimg decodes from a picture, in the order it reports them.
QStringList zbarCodes(const QString &png)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // The message is returned as if it were a code, so that the caller's comparison fails and
    // prints the reason.
    if (tool.isEmpty())
        return { QStringLiteral("zbarimg (zbar-tools) is not installed") };
    QProcess p;
    // With --raw the tool prints the bare data, without the name of the code type before it, so
    // one line is one code.
    p.start(tool, { QStringLiteral("--quiet"), QStringLiteral("--raw"), png });
    p.waitForFinished(120000);
    QStringList codes
        = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // A code carries no character set; zbar takes UTF-8 bytes that also form Shift-JIS text
    // ("号" is E5 8F B7) for Shift-JIS. Its guess is undone for codes that are not ASCII.
    for (QString &code : codes) {
        // Encoding the misread text as Shift-JIS gives back the bytes the code held. For an ASCII
        // code they equal the text, so it is skipped; characters outside Shift-JIS raise an error,
        // and such a code is kept too.
        QStringEncoder shiftJis("Shift_JIS");
        const QByteArray bytes = shiftJis.encode(code);
        if (!shiftJis.hasError() && bytes != code.toLatin1()) {
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString asUtf8 = utf8.decode(bytes);
            // Guards a code that was read rightly: "号" in Shift-JIS is 8D 86, which is not valid
            // UTF-8, so the text stays as it was.
            if (!utf8.hasError())
                code = asUtf8;
        }
    }
    return codes;
}

// Labels of the given codes with texts that run long, as a register holds them.
QList<labels::Label> labelsOf(const QStringList &codes)
{
    QList<labels::Label> out;
    for (const QString &code : codes)
        out.append({ QStringLiteral("翠岭市第一人民医院设备管理处"), code,
            QStringLiteral("全自动生化分析仪（进口）"), QStringLiteral("检验科一号楼车库"),
            QStringLiteral("2024-01-02") });
    return out;
}

// The tables of a version-1 register, without the stock-take tables that the migration adds.
// everyRow() reads them in this order.
const QStringList kVersion1Tables = { "固定资产", "固定资产借出", "固定资产维修", "固定资产折旧",
    "固定资产类别", "使用部门", "存放地点", "增加方式", "保管人员", "工作人员", "工作人员操作权限",
    "操作权限集合表", "用户信息" };

// A fixed clock for scans: at(1000) is one second past nine. The repeat check depends on the time
// between scans, so the real clock would make results vary.
QDateTime at(int ms) { return QDateTime(QDate(2026, 3, 1), QTime(9, 0)).addMSecs(ms); }

} // namespace

// The migration tests build a version-1 register through the raw helpers and let the program's
// open bring it up to date. The count tests feed scans to StockTake or its window and compare the
// figures. The label tests check the report items, then paint pages and read the codes back from
// the picture.
class TestStocktake : public QObject
{
    Q_OBJECT

private:
    // Replaces the fixture's register with a version-1 one holding a few rows.
    void makeVersion1(TestFolder &t)
    {
        // The program must let go of the register before it is replaced, and its next open is then
        // the one that finds version 1.
        t.connection().close();
        if (t.onServer()) {
            // Dropping the schema with cascade takes all the fixture's tables along, so version 1
            // starts from an empty one.
            rawExec(t, QStringLiteral("drop schema public cascade"));
            rawExec(t, QStringLiteral("create schema public"));
            server::createDatabase(t.server(), {}, 1);
        } else {
            QFile::remove(t.databasePath());
            schema::createDatabase(t.databasePath(), settings::databasePassword(t.iniPath()), 1);
        }
        // Inserted past the program, since opening the register through it would migrate it at
        // once.
        for (const char *sql : { "INSERT INTO [固定资产] ([代码],[名称],[净值],[入帐日期]) "
                                 "VALUES ('A1','电脑',100,'2024-01-02')",
                 "INSERT INTO [使用部门] ([使用部门]) VALUES ('财务部')",
                 "INSERT INTO [固定资产借出] ([代码],[借用人]) VALUES ('A1','张三')" })
            rawExec(t, QString::fromUtf8(sql));
    }

    // Joins the rows of all version-1 tables into one list, so that a single comparison shows
    // whether anything in them changed.
    QStringList everyRow(TestFolder &t)
    {
        QStringList all;
        for (const QString &table : kVersion1Tables)
            all += t.rows(QStringLiteral("select * from [%1]").arg(table));
        return all;
    }

private slots:
    void newDatabaseIsCurrent()
    {
        TestFolder t;
        QCOMPARE(t.connection().engine().schemaVersion(), schema::currentVersion);
        // The query would fail if the scan table did not exist, so this also shows that a new
        // database has it.
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from [盘点扫描]")).toInt(), 0);
    }

    void version1IsMigratedAtFirstOpen()
    {
        TestFolder t;
        makeVersion1(t);
        // Makes sure the starting point is right: without it the test could pass on a register
        // that was current from the start.
        QCOMPARE(rawVersion(t), 1);
        t.connection().open();
        QCOMPARE(t.connection().engine().schemaVersion(), schema::currentVersion);
        const QStringList after = everyRow(t);
        // The row as it was inserted: number 1, code, name, date and net value 100 in their
        // places, the unfilled columns still null and not given defaults by the migration.
        QVERIFY(after.contains(QStringLiteral("1|A1|电脑|<null>|<null>|<null>|<null>|<null>|"
                                              "2024-01-02|<null>|<null>|<null>|100|<null>|<null>|"
                                              "<null>|<null>|<null>|<null>|<null>")));
        QVERIFY(after.contains(QStringLiteral("1|财务部")));
        // The operator and the 19 permission entries come from the creation of the register, not
        // from the inserts above. They too must outlast the migration.
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from [工作人员]")).toInt(), 1);
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from [操作权限集合表]")).toInt(), 19);
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from [盘点]")).toInt(), 0);
        // Opening again changes nothing more.
        t.connection().close();
        t.connection().open();
        QCOMPARE(everyRow(t), after);
    }

    // A backup made by the version-1 program is accepted by the restore and brought up to
    // the current version when the working file reopens. A server's restore loads a dump's
    // rows into the register's current tables; no server register was made before the current
    // version, so there is no older dump to bring up.
    void version1BackupIsMigratedAfterRestore()
    {
        TestFolder t;
        GDZC_FILE_ENGINE_ONLY(t);
        const QString pw = settings::databasePassword(t.iniPath());
        const QString backup = t.folder() + QStringLiteral("backup/assets.qvb");
        // Created but not opened through the program, so the backup is still version 1 when the
        // restore gets it.
        schema::createDatabase(backup, pw, 1);
        rawExec(
            backup, pw, QStringLiteral("INSERT INTO [使用部门] ([使用部门]) VALUES ('旧部门')"));
        maintenance::restoreDatabase(t.connection(), backup);
        QCOMPARE(t.scalar(QStringLiteral("PRAGMA user_version")).toInt(), schema::currentVersion);
        // The old department is the sole row, which shows that the backup's contents replaced the
        // working file's.
        QCOMPARE(
            t.rows(QStringLiteral("select [使用部门] from [使用部门]")), QStringList { "旧部门" });
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from [盘点]")).toInt(), 0);
    }

    // A server's restore loads a dump's rows into the register's tables as they are: a dump of
    // an earlier version is refused with the two versions, and the register stays as it was.
    void earlierServerDumpIsRefused()
    {
        TestFolder t;
        if (!t.onServer())
            QSKIP("the file's backups of every version are restored (above)");
        makeVersion1(t);
        const QString dump = t.folder() + QStringLiteral("backup/assets.pgdump");
        QProcess pgDump;
        // The dump is taken while the register is still at version 1. The open below then moves
        // the register ahead of it.
        pgDump.start(QStringLiteral("/usr/lib/postgresql/15/bin/pg_dump"),
            { QStringLiteral("--format=custom"), QStringLiteral("--file=") + dump,
                QStringLiteral("--dbname=") + t.server() });
        QVERIFY(pgDump.waitForFinished(60000) && pgDump.exitCode() == 0);
        t.connection().open(); // brought up to the current version
        // Added after the dump was taken, so this row would be gone if the restore had touched the
        // table.
        rawExec(t, QStringLiteral("INSERT INTO [使用部门] ([使用部门]) VALUES ('新部门')"));
        try {
            maintenance::restoreDatabase(t.connection(), dump);
            QFAIL("an earlier version's dump was restored");
        } catch (const DataError &e) {
            // The text must name both versions: 1 for the dump and the current one for the
            // register.
            QVERIFY2(e.text().contains(QStringLiteral("版本（1）"))
                    && e.text().contains(QStringLiteral("版本 %1）").arg(schema::currentVersion)),
                qPrintable(e.text()));
        }
        QCOMPARE(t.rows(QStringLiteral("select [使用部门] from [使用部门] order by [编号]")),
            (QStringList { "财务部", "新部门" }));
        QCOMPARE(t.connection().engine().schemaVersion(), schema::currentVersion);
    }

    void newerVersionIsRefused()
    {
        TestFolder t;
        // Closed first, so that the next open has to read the version stamped below.
        t.connection().close();
        rawSetVersion(t, schema::currentVersion + 1);
        try {
            t.connection().open();
            QFAIL("a newer file opened");
        } catch (const DataError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("更新版本")), qPrintable(e.text()));
        }
    }

    // A step that fails half-way leaves the file at version 1 with nothing of the step in it,
    // and the file opens (and migrates) once the cause is gone.
    void failedMigrationLeavesVersion1()
    {
        TestFolder t;
        makeVersion1(t);
        // Takes the name of a table the migration wants to create, with other columns, so that the
        // migration fails at that step.
        rawExec(t, QStringLiteral("CREATE TABLE [盘点扫描] (x INTEGER)"));
        try {
            t.connection().open();
            QFAIL("the migration did not fail");
        } catch (const DataError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("无法升级")), qPrintable(e.text()));
        }
        QVERIFY(!t.connection().connected());
        QCOMPARE(rawVersion(t), 1);
        // The other new table must be absent as well: the whole step is undone, not just the
        // statement that failed.
        QVERIFY(!rawHasTable(t, QStringLiteral("盘点")));
        rawExec(t, QStringLiteral("DROP TABLE [盘点扫描]"));
        // The same connection object is used again, so the failed open must not have left it in a
        // state that blocks a new try.
        t.connection().open();
        QCOMPARE(t.connection().engine().schemaVersion(), schema::currentVersion);
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt(), 1);
    }

    // One table of scan sequences: each scan is "code@place" (place optional), "+ms" before it
    // spaces it from the one before (default 1 s). Register: A1, A2 (財务 at 一楼), A3 at 二楼,
    // two assets coded DUP, B1 of another department, D1 disposed (净值 0).
    void count_data()
    {
        // Five assets are expected: A1, A2, A3 and the two coded DUP. B1 and D1 lie outside the
        // count, so found and missing add up to 5 in each row.
        QTest::addColumn<QStringList>("scans");
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("missing");
        QTest::addColumn<int>("unknown");
        QTest::addColumn<int>("elsewhere");
        QTest::addColumn<Outcome>("last"); // what the last scan was answered

        // With no scans the outcome is the test's own starting value, Empty.
        QTest::newRow("nothing") << QStringList {} << 0 << 5 << 0 << 0 << Outcome::Empty;
        QTest::newRow("one at its place")
            << QStringList { "A1@一楼" } << 1 << 4 << 0 << 0 << Outcome::Found;
        QTest::newRow("no place chosen")
            << QStringList { "A3" } << 1 << 4 << 0 << 0 << Outcome::Found;
        // An asset scanned at the wrong place is still found. It counts in both figures.
        QTest::newRow("elsewhere")
            << QStringList { "A1@二楼" } << 1 << 4 << 0 << 1 << Outcome::FoundElsewhere;
        // The first scan stands: the second, at another place, neither adds to the found nor makes
        // the asset count as elsewhere.
        QTest::newRow("twice counts once")
            << QStringList { "A1@一楼", "A1@二楼" } << 1 << 4 << 0 << 0 << Outcome::AlreadyFound;
        // The same code 30 ms later is taken for one scan sent twice. A full second later, as in
        // the next row, it is a new scan of a code already known as unknown.
        QTest::newRow("scanner double send")
            << QStringList { "X9", "+30X9" } << 0 << 5 << 1 << 0 << Outcome::Repeat;
        QTest::newRow("unknown twice")
            << QStringList { "X9", "X9" } << 0 << 5 << 1 << 0 << Outcome::AlreadyUnknown;
        // B1 is in the register but belongs to another department, so it gets its own outcome
        // while still counting among the unknown.
        QTest::newRow("out of scope")
            << QStringList { "B1" } << 0 << 5 << 1 << 0 << Outcome::OutOfScope;
        QTest::newRow("disposed asset")
            << QStringList { "D1" } << 0 << 5 << 1 << 0 << Outcome::OutOfScope;
        // Blank input records nothing, and the blanks around A2 are dropped before the code is
        // looked up.
        QTest::newRow("blank and padded")
            << QStringList { "", "   ", " A2 " } << 1 << 4 << 0 << 0 << Outcome::Found;
        // The quotes would break a statement put together from text, and the last characters take
        // two UTF-16 units each. Both codes must be stored as plain data.
        QTest::newRow("quotes and outside BMP") << QStringList { "A'1\"", QString::fromUtf8("𠀀𝄞") }
                                                << 0 << 5 << 2 << 0 << Outcome::Unknown;
        QTest::newRow("500 characters") << QStringList { QString(500, QLatin1Char('Z')) } << 0 << 5
                                        << 1 << 0 << Outcome::Unknown;
        QTest::newRow("ambiguous, both chosen")
            << QStringList { "DUP", "DUP" } << 2 << 3 << 0 << 0 << Outcome::Found;
        // A1, A2, A3 and both DUP make 5 found. A2 belongs at 一楼 but is scanned at 二楼, so 1 is
        // elsewhere. X1 and B1 make 2 unknown, and B1, scanned last, gives the outcome.
        QTest::newRow("everything")
            << QStringList { "A1@一楼", "A2@二楼", "A3@二楼", "DUP", "DUP", "X1", "B1" } << 5 << 0
            << 2 << 1 << Outcome::OutOfScope;
    }

    void count()
    {
        QFETCH(QStringList, scans);
        TestFolder t;
        auto add = [&](const char *code, const char *dept, const char *place, double net = 1) {
            t.addAsset(
                { { "代码", QString::fromUtf8(code) }, { "使用部门", QString::fromUtf8(dept) },
                    { "存放地点", QString::fromUtf8(place) }, { "净值", net } });
        };
        add("A1", "财务部", "一楼");
        add("A2", "财务部", "一楼");
        add("A3", "财务部", "二楼");
        add("DUP", "财务部", "一楼");
        add("DUP", "财务部", "一楼");
        add("B1", "销售部", "一楼");
        add("D1", "财务部", "一楼", 0);
        // The count covers one department and keeps its own list of expected assets. The returned
        // id is all that is needed to take it up again later.
        const qint64 id
            = StockTake::start(t.connection(), QStringLiteral("年度盘点"), QDate(2026, 3, 1),
                { ScopeKind::Department, QStringLiteral("财务部") }, QStringLiteral("超级用户"));
        StockTake take(t.connection(), id);
        int ms = 0;
        int nextChoice = 0;
        Outcome last = Outcome::Empty;
        for (QString s : scans) {
            int gap = 1000;
            if (s.startsWith(QLatin1Char('+'))) {
                // For "+30X9" the first character that is neither digit nor plus is at 3, so the
                // gap is the two characters after the plus, 30, and "X9" remains.
                const int digits = int(s.indexOf(QRegularExpression(QStringLiteral("[^0-9+]"))));
                gap = s.mid(1, digits - 1).toInt();
                s = s.mid(digits);
            }
            ms += gap;
            const qsizetype atSign = s.indexOf(QLatin1Char('@'));
            const QString code = atSign < 0 ? s : s.left(atSign);
            const QString place = atSign < 0 ? QString() : s.mid(atSign + 1);
            // The callback is asked when a code fits several assets. It answers with the first of
            // two candidates, then with the second, so two DUP scans mark two different assets.
            // Any other number of candidates gets -1, no choice.
            last = take.scan(code, place, at(ms),
                           [&](const QList<ExpectedAsset> &c) {
                               return c.size() == 2 ? nextChoice++ : -1;
                           })
                       .outcome;
        }
        const Figures f = take.figures();
        QCOMPARE(f.expected, 5);
        // QTEST compares with the column of that name in the current data row, so the expected
        // values need no QFETCH.
        QTEST(f.found, "found");
        QTEST(f.missing, "missing");
        QTEST(f.unknown, "unknown");
        QTEST(f.elsewhere, "elsewhere");
        QTEST(last, "last");

        // The result lists agree with the figures, and the register is untouched.
        auto listed = [&](const QString &sql) {
            // The three lists are queries with the count's id as their parameter pdbh. Their row
            // counts must equal the figures, which are worked out separately.
            Dataset d(t.connection(), sql);
            d.setParam(QStringLiteral("pdbh"), id);
            d.open();
            return d.recordCount();
        };
        QCOMPARE(listed(StockTake::missingSql()), f.missing);
        QCOMPARE(listed(StockTake::surplusSql()), f.unknown);
        QCOMPARE(listed(StockTake::elsewhereSql()), f.elsewhere);
        // Seven assets were added and D1 has a net value of 0, which leaves six.
        QCOMPARE(
            t.scalar(QStringLiteral("select count(*) from [固定资产] where [净值]<>0")).toInt(), 6);

        // Reopened, the count stands where it stood.
        t.connection().close();
        // A second StockTake, knowing just the id, must reach the same figures from what is
        // stored. Nothing may live in the first object alone.
        StockTake again(t.connection(), id);
        QCOMPARE(again.figures(), f);
    }

    void resumeAfterReopenAndClose()
    {
        TestFolder t;
        t.addAsset({ { "代码", QStringLiteral("A1") }, { "存放地点", QStringLiteral("一楼") } });
        t.addAsset({ { "代码", QStringLiteral("A2") }, { "存放地点", QStringLiteral("一楼") } });
        // An empty scope takes in the whole register, here two assets.
        const qint64 id = StockTake::start(t.connection(), QStringLiteral("季度盘点"),
            QDate(2026, 3, 1), {}, QStringLiteral("超级用户"));
        {
            StockTake take(t.connection(), id);
            // A1 belongs at 一楼, so this scan makes it both found and elsewhere. No chooser is
            // passed, as the code fits one asset.
            take.scan(QStringLiteral("A1"), QStringLiteral("二楼"), at(0), {});
            take.scan(QStringLiteral("NEW"), QStringLiteral("二楼"), at(1000), {});
        }
        // The register changing after the start does not change what the count expects.
        t.addAsset({ { "代码", QStringLiteral("A3") } });
        t.connection().close();
        {
            StockTake take(t.connection(), id);
            // The order is expected, found, missing, unknown, elsewhere. Expected stays 2 although
            // A3 has joined the register since the start.
            QCOMPARE(take.figures(), (Figures { 2, 1, 1, 1, 1 }));
            // Gets AlreadyFound although the first scan was made through another object before the
            // reopening.
            QCOMPARE(
                take.scan(QStringLiteral("A1"), {}, at(5000), {}).outcome, Outcome::AlreadyFound);
            QCOMPARE(take.scan(QStringLiteral("A2"), QStringLiteral("一楼"), at(6000), {}).outcome,
                Outcome::Found);
            take.finish(at(7000));
        }
        StockTake closed(t.connection(), id);
        QVERIFY(closed.closed());
        // A2 has moved from missing to found. The scan of A1 without a place left the elsewhere
        // figure at 1.
        QCOMPARE(closed.figures(), (Figures { 2, 2, 0, 1, 1 }));
        // A closed count turns down any scan before looking at the code, even one that is now in
        // the register.
        QCOMPARE(closed.scan(QStringLiteral("A3"), {}, at(9000), {}).outcome, Outcome::Closed);
        QCOMPARE(counts(t.connection()).first().state, QString::fromUtf8(stateClosed));
    }

    // The window as a clerk uses it: a count started, codes scanned with Enter (one of them
    // ambiguous, the second asset chosen), the window closed and opened again on the same
    // count, 结束盘点 and its result lists.
    void windowCountsAndResumes()
    {
        TestFolder t;
        t.addAsset({ { "代码", QStringLiteral("A1") }, { "存放地点", QStringLiteral("一楼") } });
        t.addAsset({ { "代码", QStringLiteral("DUP") }, { "名称", QStringLiteral("甲") } });
        const qint64 second
            = t.addAsset({ { "代码", QStringLiteral("DUP") }, { "名称", QStringLiteral("乙") } });
        t.addAsset({ { "代码", QStringLiteral("A4") } });
        const QStringList registerBefore = t.rows(QStringLiteral("select * from [固定资产]"));
        // Stands in for the clerk in modal dialogs: a choice dialog gets its second entry and is
        // accepted, anything else gets 0. Here the entries are the two DUP assets, so 乙 is taken.
        t.host().onModal = [](QWidget *w) {
            if (auto d = qobject_cast<QInputDialog *>(w)) {
                d->setTextValue(d->comboBoxItems().value(1));
                return int(QDialog::Accepted);
            }
            return 0;
        };
        auto form = std::make_unique<TzcpdForm>(
            t.connection(), [] { return QStringLiteral("超级用户"); });
        form->prepare();
        // Before the first count is started the window has none to take up.
        QVERIFY(!form->current());
        form->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("年度盘点"));
        form->findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
        QVERIFY(form->current());
        // Enter ends a scan, as a hand scanner sends it. The box must be empty afterwards, or the
        // next code would be added to this one.
        auto scan = [&](const QString &code) {
            auto box = form->findChild<QLineEdit *>(QStringLiteral("Edit2"));
            box->setText(code);
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY(box->text().isEmpty());
        };
        // The place stays chosen for all the scans below, so the codes themselves carry none.
        form->findChild<QComboBox *>(QStringLiteral("ComboBox4"))
            ->setEditText(QStringLiteral("二楼"));
        scan(QStringLiteral("A1"));
        // A1 is registered at 一楼 and scanned at 二楼, and the answer has to tell the clerk the
        // registered place.
        QVERIFY2(form->Label1()->text().contains(QStringLiteral("一楼")),
            qPrintable(form->Label1()->text()));
        scan(QStringLiteral("DUP"));
        scan(QStringLiteral("NEW-1"));
        // Four assets were expected. A1 and DUP 乙 are found, DUP 甲 and A4 are missing, and NEW-1
        // is surplus. Both found ones count as misplaced: A1 is registered elsewhere, and 乙 has no
        // place in the register at all.
        QCOMPARE(form->Label2()->text(),
            QStringLiteral("应盘：4    已盘：2    盘亏：2    盘盈：1    地点不符：2"));
        form->close();

        // Opened again (as after a restart), the open count is taken up where it was.
        form = std::make_unique<TzcpdForm>(
            t.connection(), [] { return QStringLiteral("超级用户"); });
        form->prepare();
        QVERIFY(form->current());
        QCOMPARE(form->current()->figures(), (Figures { 4, 2, 2, 1, 2 }));
        // Ends the count, after which the result lists can be read: 0 holds the missing, 1 the
        // surplus, 2 the misplaced.
        form->findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
        QVERIFY(form->current()->closed());
        QCOMPARE(form->resultList(0)->recordCount(), 2); // DUP 甲 and A4
        QCOMPARE(form->resultList(1)->recordCount(), 1);
        QCOMPARE(form->resultList(2)->recordCount(), 2);
        // The stored scan must point at 乙, the asset that was chosen, and not just at the first
        // one with the code.
        QCOMPARE(t.scalar(QStringLiteral("select [资产编号] from [盘点扫描] where [代码]='DUP'"))
                     .toLongLong(),
            second);
        // Counting writes to its own tables. The asset rows, misplaced ones included, must be as
        // they were.
        QCOMPARE(t.rows(QStringLiteral("select * from [固定资产]")), registerBefore);
        form->close();
    }

    // "打印标签" on a register grid: the selected rows or every listed row, on the stock chosen,
    // shown in the print preview with the organisation's name on each label.
    void gridLabelsFollowTheChoice_data()
    {
        // The choice is the entry's position in the dialog's list. Thirty labels at 24 to a sheet
        // need two pages, while the 60 × 40 stock has one label to a page.
        QTest::addColumn<int>("choice"); // item of the choice dialog
        QTest::addColumn<int>("labels");
        QTest::addColumn<int>("pages");
        QTest::newRow("A4, selected") << 0 << 2 << 1;
        QTest::newRow("A4, all listed") << 1 << 30 << 2;
        QTest::newRow("60x40, selected") << 2 << 2 << 2;
    }

    void gridLabelsFollowTheChoice()
    {
        QFETCH(int, choice);
        TestFolder t;
        t.exec(QStringLiteral("update [用户信息] set [用户名称]='翠岭公司'"));
        for (int i = 0; i < 30; ++i)
            t.addAsset({ { "代码", QStringLiteral("ZC%1").arg(i, 3, 10, QLatin1Char('0')) } });
        Dataset list(t.connection(), QStringLiteral("select * from [固定资产] where [净值]<>0"));
        list.open();
        DataGrid grid;
        grid.setDataset(&list);
        grid.selectionModel()->clearSelection();
        // selectRow() replaces the selection, so the second row has to be added through the
        // selection model, with the flag that widens one cell to its whole row.
        grid.selectRow(3);
        grid.selectionModel()->select(
            grid.model()->index(7, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        t.host().onModal = [choice](QWidget *w) {
            auto d = qobject_cast<QInputDialog *>(w);
            d->setTextValue(d->comboBoxItems().value(choice));
            return int(QDialog::Accepted);
        };
        labels::printGridLabels(grid, t.connection(), &grid);
        QCOMPARE(t.host().modelessShown.size(), 1);
        // The preview is not modal: the print call has already returned, and the host has kept the
        // window it was asked to show.
        auto preview = qobject_cast<TMivoPreview *>(t.host().modelessShown.first());
        QVERIFY(preview);
        QTEST(preview->pageCount(), "pages");
        // Counts labels by their code line. The prefix 代码： is three characters long, so mid(3)
        // leaves the bare code.
        QStringList codes;
        for (int p = 0; p < preview->pageCount(); ++p)
            for (const reports::Item &item : preview->document().items(p))
                if (item.kind == reports::Item::Text
                    && item.text.startsWith(QStringLiteral("代码：")))
                    codes << item.text.mid(3);
        QTEST(int(codes.size()), "labels");
        // The two selected rows, 3 and 7 counted from 0, hold ZC003 and ZC007, since the codes
        // were numbered from 0 too.
        if (codes.size() == 2)
            QCOMPARE(codes, (QStringList { "ZC003", "ZC007" }));
        bool named = false;
        for (const reports::Item &item : preview->document().items(0))
            named = named || item.text == QStringLiteral("翠岭公司");
        QVERIFY(named);
        delete preview;
    }

    // 24 labels of 70 × 37 mm in 3 columns and 8 rows inside the A4 sheet's margins, none over
    // another, each QR code inside its label and at least 20 mm; the 25th label on page 2.
    void labelPositions()
    {
        using namespace labels;
        const StockLayout &a4 = stockLayout(Stock::A4Sheet);
        QCOMPARE(a4.perPage(), 24);
        const QRectF printable = QRectF(QPointF(0, 0), a4.paper).marginsRemoved(a4.margins);
        QList<QRectF> placed;
        for (int i = 0; i < 24; ++i) {
            const QRectF r = labelRect(a4, i);
            QCOMPARE(r.size(), QSizeF(70, 37));
            // The labels fill the sheet's width from edge to edge, so a rounding error in the last
            // digits must not count as lying outside.
            QVERIFY2(printable.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(r),
                qPrintable(QString::number(i)));
            // Neighbours share an edge, so the area of the overlap is measured instead of asking
            // whether they touch.
            for (const QRectF &other : placed)
                QVERIFY(r.intersected(other).width() * r.intersected(other).height() < 1e-9);
            placed.append(r);
        }
        // Eight rows of 37 mm take 296 of the sheet's 297 mm, which leaves 0.5 mm above and below.
        // Labels run along the rows: number 1 is in the second column, number 3 starts the second
        // row at 0.5 + 37 = 37.5.
        QCOMPARE(labelRect(a4, 1).topLeft(), QPointF(70, 0.5));
        QCOMPARE(labelRect(a4, 3).topLeft(), QPointF(0, 37.5));
        QCOMPARE(labelRect(a4, 23).bottomRight(), QPointF(210, 296.5));

        QList<Label> many(25, Label { "翠岭公司", "ZC1", "电脑", "财务部", "2024-01-02" });
        const reports::ReportDocument sheets = labelDocument(Stock::A4Sheet, many);
        QCOMPARE(sheets.pageCount(), 2);
        // Picks the rectangles of the QR codes from a page, in the order the items were laid down,
        // which is the order of the labels.
        auto matrices = [](const reports::ReportDocument &d, int page) {
            QList<QRectF> out;
            for (const reports::Item &item : d.items(page))
                if (item.kind == reports::Item::Matrix)
                    out.append(item.rect);
            return out;
        };
        const QList<QRectF> first = matrices(sheets, 0);
        QCOMPARE(first.size(), 24);
        for (int i = 0; i < 24; ++i) {
            QVERIFY(labelRect(a4, i).contains(first.at(i)));
            QVERIFY(first.at(i).width() >= 20 && first.at(i).height() >= 20);
        }
        QCOMPARE(matrices(sheets, 1).size(), 1);

        const reports::ReportDocument single = labelDocument(Stock::Single60x40, many.mid(0, 3));
        QCOMPARE(single.pageCount(), 3);
        QCOMPARE(single.layout().paperSize(), QSizeF(60, 40));
        // value(0) gives a null rectangle if the page has no code, and contains() is false for
        // that, so a missing code fails here as well.
        QVERIFY(QRectF(0, 0, 60, 40).contains(matrices(single, 2).value(0)));
    }

    // Whole pages at 300 dpi, as a sheet scanner reads them: every code of every label on the
    // page decodes, on both stocks, for short and long codes alike.
    void wholePagesScan_data()
    {
        QTest::addColumn<labels::Stock>("stock");
        QTest::addColumn<QStringList>("codes");
        QStringList sheet;
        // 48 codes fill exactly two sheets. Of every eight, one ends in a character outside ASCII
        // (3 gives ZC-2026-0003号) and one is long (6 gives GDZC/办公设备/2024/000006), so each sheet
        // mixes codes of different sizes.
        for (int i = 1; i <= 48; ++i) {
            if (i % 8 == 3)
                sheet << QStringLiteral("ZC-2026-%1号").arg(i, 4, 10, QLatin1Char('0'));
            else if (i % 8 == 6)
                sheet << QStringLiteral("GDZC/办公设备/2024/%1").arg(i, 6, 10, QLatin1Char('0'));
            else
                sheet << QStringLiteral("ZC%1").arg(i, 6, 10, QLatin1Char('0'));
        }
        QTest::newRow("A4 sheets of 3 × 8") << labels::Stock::A4Sheet << sheet;
        QTest::newRow("60 × 40 labels")
            << labels::Stock::Single60x40
            << QStringList { "ZC000001", "ZC-2026-0001号", "GDZC/办公设备/2024/000123" };
    }

    void wholePagesScan()
    {
        QFETCH(labels::Stock, stock);
        QFETCH(QStringList, codes);
        const labels::StockLayout &layout = labels::stockLayout(stock);
        const reports::ReportDocument doc = labels::labelDocument(stock, labelsOf(codes));
        // Rounds up to whole pages: 48 codes at 24 a page give 71 / 24 = 2, and 3 codes at one a
        // page give 3.
        QCOMPARE(doc.pageCount(), int((codes.size() + layout.perPage() - 1) / layout.perPage()));
        QTemporaryDir dir;
        constexpr double dpi = 300;
        for (int p = 0; p < doc.pageCount(); ++p) {
            // Millimetres to pixels: an A4 width of 210 mm becomes 210 / 25.4 × 300, rounded to
            // 2480.
            QImage page(qRound(layout.paper.width() / 25.4 * dpi),
                qRound(layout.paper.height() / 25.4 * dpi), QImage::Format_RGB32);
            // Gives the image its 300 dpi, 11811 dots per metre, from which a painter works out
            // the size of fonts given in points.
            page.setDotsPerMeterX(qRound(dpi / 0.0254));
            page.setDotsPerMeterY(qRound(dpi / 0.0254));
            // A new QImage holds undefined pixels, so the white paper has to be painted first.
            page.fill(Qt::white);
            {
                // The painter lives in its own block so that it has finished with the image before
                // the page is saved.
                QPainter painter(&page);
                reports::paintPage(painter, doc, p);
            }
            const QString png = dir.filePath(QStringLiteral("page%1.png").arg(p + 1));
            QVERIFY(page.save(png));
            QStringList printed = codes.mid(p * layout.perPage(), layout.perPage());
            QStringList read = zbarCodes(png);
            // zbarimg reports codes in an order of its own, so both lists are sorted. Codes read
            // twice or left out still show as a difference.
            printed.sort();
            read.sort();
            QCOMPARE(read, printed);
        }
    }

    // Around every code four modules of white inside its label: no text, outline or edge.
    void quietZoneAroundEveryCode()
    {
        using namespace labels;
        for (Stock stock : { Stock::A4Sheet, Stock::Single60x40 }) {
            // Short, mixed and long: more text needs more modules on a side, which changes the
            // module size and with it the width of white needed.
            const QStringList codes { "ZC1", "ZC-2026-0001号", QString(60, u'9') };
            const reports::ReportDocument doc = labelDocument(stock, labelsOf(codes));
            for (int p = 0; p < doc.pageCount(); ++p) {
                const std::vector<reports::Item> items = doc.items(p);
                for (const reports::Item &m : items) {
                    if (m.kind != reports::Item::Matrix)
                        continue;
                    // An item's size is its number of modules per side, so this is the width of
                    // one module in millimetres. The white needed, four of them, grows with it.
                    const double module = m.rect.width() / m.size;
                    const QRectF quiet
                        = m.rect.adjusted(-4 * module, -4 * module, 4 * module, 4 * module);
                    QRectF label;
                    // Label places are the same on each page, so the label a code belongs to is
                    // found by position. If none holds the code, the rectangle stays invalid and
                    // the check below fails.
                    for (int i = 0; i < stockLayout(stock).perPage(); ++i)
                        if (labelRect(stockLayout(stock), i).contains(m.rect))
                            label = labelRect(stockLayout(stock), i);
                    QVERIFY(label.isValid());
                    // Strictly inside: the outline is drawn on the label's edge.
                    QVERIFY2(label.adjusted(0.2, 0.2, -0.2, -0.2).contains(quiet),
                        qPrintable(QStringLiteral("%1 × %2 modules").arg(m.size).arg(module)));
                    for (const reports::Item &t : items) {
                        if (t.kind != reports::Item::Text)
                            continue;
                        // A text's box: its width, and an em of 9 points below its top.
                        const QRectF box(t.rect.left(), t.rect.top(), t.rect.width(), 3.2);
                        QVERIFY2(!box.intersects(quiet), qPrintable(t.text));
                    }
                }
            }
        }
    }

    // The labels run: one department's assets, or none that match (nothing written, exit 1).
    void labelsCommand_data()
    {
        QTest::addColumn<QString>("department");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errText");
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("one department")
            << "检验科" << 0 << ""
            << QStringList { "代码：ZC000001", "代码：B-200/2024", "名称：全自动生化分析仪",
                   "名称：入口车库闸门", "部门：检验科", "入帐：2024-01-02", "翠岭医院" };
        // The message names the department, so the clerk sees which filter found nothing.
        QTest::newRow("no asset of that department")
            << "后勤处" << 1 << "没有使用部门为“后勤处”的资产，没有生成文件。" << QStringList {};
    }

    void labelsCommand()
    {
        QFETCH(QString, department);
        QFETCH(int, exitCode);
        QFETCH(QString, errText);
        QFETCH(QStringList, printed);
        TestFolder t;
        t.exec(QStringLiteral("update [用户信息] set [用户名称]='翠岭医院'"));
        t.addAsset({ { "代码", "ZC000001" }, { "名称", "全自动生化分析仪" },
            { "使用部门", "检验科" }, { "入帐日期", QDate(2024, 1, 2) } });
        t.addAsset({ { "代码", "B-200/2024" }, { "名称", "入口车库闸门" }, { "使用部门", "检验科" },
            { "入帐日期", QDate(2024, 1, 2) } });
        // An asset of a third department, which neither row asks for. Its name must not turn up in
        // the file.
        t.addAsset({ { "代码", "X9" }, { "名称", "另一部门的资产" }, { "使用部门", "财务处" } });
        const QString file = t.folder() + QStringLiteral("标签.pdf");
        // The operator's password is the first line of the input. The streams work on these
        // strings directly, so the output can be checked in them afterwards.
        QString in = QStringLiteral("2963\n"), out, err;
        QTextStream inStream(&in), outStream(&out), errStream(&err);
        QCOMPARE(cli::runCommand(
                     { QStringLiteral("gdzc"), QStringLiteral("--labels"), QStringLiteral("--out"),
                         file, QStringLiteral("--operator"), QStringLiteral("超级用户"),
                         QStringLiteral("--filter-dept"), department },
                     inStream, outStream, errStream),
            exitCode);
        // Any text contains an empty one, so this bears on the row that expects a message.
        QVERIFY2(err.contains(errText), qPrintable(err));
        if (exitCode != 0) {
            QVERIFY(out.isEmpty());
            QVERIFY(!QFile::exists(file));
            return;
        }
        // The text layer holds exactly what is printed.
        const QString text = pdfText(file);
        // A null text means that the tool could not be run, as opposed to a page without text.
        QVERIFY2(!text.isNull(), "pdftotext (poppler-utils) is needed");
        for (const QString &line : printed)
            QVERIFY2(text.contains(line), qPrintable(line + u'\n' + text));
        QVERIFY(!text.contains(QStringLiteral("另一部门")));
        QVERIFY2(firstRadical(text).isEmpty(), qPrintable(firstRadical(text)));
    }

    // The code printed on a label, read back from the painted page module by module, is the
    // matrix libqrencode makes for the same text at level M.
    void labelQrCodeIsLibqrencodes()
    {
        using namespace labels;
        const QString text = QStringLiteral("ZC-2026-0001号");
        const reports::ReportDocument doc = labelDocument(
            Stock::Single60x40, { Label { "翠岭公司", text, "电脑", "财务部", "" } });
        // There is one label and so one code. Its rectangle, in millimetres, tells where to look
        // in the painted picture.
        QRectF where;
        for (const reports::Item &item : doc.items(0))
            if (item.kind == reports::Item::Matrix)
                where = item.rect;
        QVERIFY(where.isValid());

        const QByteArray bytes = text.toUtf8();
        // The UTF-8 bytes are encoded as they are, because the text is not pure ASCII. Version 0
        // lets the library take the smallest size that fits at level M.
        QRcode *qr = QRcode_encodeData(int(bytes.size()),
            reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M);
        QVERIFY(qr);
        const int n = qr->width;

        constexpr double dpi = 300;
        QImage page(qRound(60 / 25.4 * dpi), qRound(40 / 25.4 * dpi), QImage::Format_RGB32);
        page.setDotsPerMeterX(qRound(dpi / 0.0254));
        page.setDotsPerMeterY(qRound(dpi / 0.0254));
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            reports::paintPage(painter, doc, 0);
        }
        const double pxPerMm = dpi / 25.4;
        int wrong = 0;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                // Samples the middle of each module, half a module in from its edges, where
                // smoothing or rounding of the edges does not reach.
                const QPointF centre(where.left() + (x + 0.5) * where.width() / n,
                    where.top() + (y + 0.5) * where.height() / n);
                const bool dark
                    = qGray(page.pixel(int(centre.x() * pxPerMm), int(centre.y() * pxPerMm))) < 128;
                // In libqrencode's matrix the lowest bit of each byte says whether the module is
                // dark, and the other bits are masked off. Rows follow each other, n bytes each.
                if (dark != bool(qr->data[y * n + x] & 1))
                    ++wrong;
            }
        }
        // Freed before the comparison, since a failing QCOMPARE would return and leave it
        // allocated.
        QRcode_free(qr);
        QCOMPARE(wrong, 0);
        // An empty text has no code: size 0 tells the caller that there is nothing to draw.
        QVERIFY(encodeQr(QString()).size == 0);
    }
};

GDZC_TEST_MAIN(TestStocktake)
#include "tst_stocktake.moc"
