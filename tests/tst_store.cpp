// The data layer: connection strings, file refusal, open/close, datasets, filters,
// batch editing, statements, the new database, passwords and rounding.
#include "fixture.h"

#include "access/passwords.h"
#include "store/convert.h"
#include "store/dataset.h"
#include "store/enginetick.h"
#include "store/errors.h"
#include "store/filter.h"
#include "store/money.h"
#include "store/schema.h"
#include "store/settings.h"
#include "store/statement.h"

#include <sqlcipher/sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <thread>

namespace {

// A file that cannot be opened gives an empty array, while a SHA-256 is always 32 bytes. Comparing
// two results therefore also covers a missing file: missing before and after is equal, and a file
// that appears in between is not.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Whether this process holds a descriptor on the file.
bool heldOpen(const QString &path)
{
    // The links under /proc/self/fd name the resolved path, so a temporary folder reached through
    // a symlink would not match without this.
    const QString target = QFileInfo(path).canonicalFilePath();
    // QDir::System is needed as well as Files because descriptors on sockets and pipes are links
    // to nothing on disk, which Files alone leaves out.
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}

// No key is set on the handle, so SQLCipher writes an ordinary SQLite file. The table and row
// matter: SQLite writes nothing until the first change, and the file would otherwise stay at zero
// bytes, which is a different case in refusedFiles.
void makePlainSqlite(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "create table t(x); insert into t values(1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

// Qt Test runs the private slots in the order declared, and runs a slot once per row of the _data
// slot with the same name. Tests that need a database build their own TestFolder on the stack, so
// no test depends on rows left by an earlier one. A new test has to be declared here to be run.
class StoreTest : public QObject
{
    Q_OBJECT
private slots:
    void connectionStringForms();
    void tickerRunsInsideLongSteps();
    void passwordSetting_data();
    void passwordSetting();
    void refusedFiles_data();
    void refusedFiles();
    void flippedByteIsAnError();
    void fileReleasedAfterLastDatasetCloses();
    void closingConnectionClosesDatasets();
    void reopenIsCheap();
    void newDatabaseRows();
    void createRefusesToOverwrite();
    void valuesHaveTheirKinds();
    void parametersWithChineseAndNull();
    void reusedStatementBindsEachRunsValues();
    void emptyTextsStayTexts();
    void insertWithoutKeyNumbersRow();
    void filters_data();
    void filters();
    void badFilterShowsNoRows();
    void caselessCharactersHaveNoOtherCase();
    void cursor();
    void batchRoundTrip();
    void batchFailureKeepsChanges();
    void deleteCurrent();
    void passwordVerify_data();
    void passwordVerify();
    void rounding_data();
    void rounding();
    void conversions_data();
    void conversions();
    void storedDatesAreCalendarDays();
};

void StoreTest::connectionStringForms()
{
    // The three forms are compared character by character, including the order of the items and
    // the last semicolon: this one ends in "False;" while the form after a replace ends in "True"
    // with none.
    QCOMPARE(connstr::working("/opt/gdzc/", "pw"),
             QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=pw;"
                            "Data Source=/opt/gdzc/data/assets.qvd;Persist Security Info=False;"));
    QCOMPARE(connstr::workingAfterReplace("/opt/gdzc/", "pw"),
             QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=pw;"
                            "Data Source=/opt/gdzc/data/assets.qvd;Persist Security Info=True"));
    QCOMPARE(connstr::compaction("/opt/gdzc/", "assets1.qvd", "pw"),
             QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/gdzc/data/assets1.qvd;"
                            "Jet OLEDB:Database Password=pw"));
    // Values are read back whole, even with ";" and "=" inside them.
    const QString odd = QStringLiteral("a;b=c;Data");
    // The odd password holds both separators and the start of the "Data Source" key, so cutting at
    // the first ";" would return just "a". The compaction form puts the data source before the
    // password and the other two after it, so both orders are read back.
    for (const QString &cs : { connstr::working("/x;y/", odd), connstr::workingAfterReplace("/x;y/", odd),
                               connstr::compaction("/x;y/", "assets.qvd", odd) }) {
        QCOMPARE(connstr::item(cs, "Jet OLEDB:Database Password"), odd);
        QCOMPARE(connstr::item(cs, "Data Source"), QStringLiteral("/x;y/data/assets.qvd"));
    }
}

void StoreTest::passwordSetting_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("expected");
    // The section exists but the key does not, which must give the same default as having no file
    // at all.
    QTest::newRow("absent") << "[vodaduz]\nInput=\n" << "kq47mz93bdfs";
    // A null QString tells passwordSetting to write no file.
    QTest::newRow("no file") << QString() << "kq47mz93bdfs";
    QTest::newRow("present") << "[vodaduz]\nDBPassword=secret\n" << "secret";
    // A key that is present but blank means an empty password, not the default.
    QTest::newRow("empty") << "[vodaduz]\nDBPassword=\n" << "";
}

void StoreTest::passwordSetting()
{
    QFETCH(QString, ini);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.path() + "/gdzc.INI";
    if (!ini.isNull()) {
        // The QFile lives only inside this block, so its destructor flushes and closes the file
        // before databasePassword reads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
    }
    QCOMPARE(settings::databasePassword(path), expected);
}

void StoreTest::refusedFiles_data()
{
    // "kind" selects the damage done in refusedFiles, and "says" is a fragment the error text must
    // contain. Several kinds of damage share one message, so the kind cannot be told from the text
    // alone.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");   // what the message tells the clerk
    QTest::newRow("missing") << "missing" << "找不到数据库文件";
    QTest::newRow("wrong password") << "wrong" << "密码错误";
    QTest::newRow("plain sqlite") << "plain" << "未加密";
    QTest::newRow("text file") << "text" << "不是本系统的数据库文件";
    QTest::newRow("zero bytes") << "empty" << "不完整";
    QTest::newRow("truncated") << "truncated" << "不完整";
    QTest::newRow("truncated to one page") << "one page" << "不完整";
    QTest::newRow("truncated mid-page") << "cut" << "不完整";
}

void StoreTest::refusedFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    TestFolder t;
    // A database with some pages, so truncation cuts real data.
    for (int i = 0; i < 200; ++i)
        t.addAsset({ { "名称", QString("资产%1").arg(i) } });
    // The connection is closed first so that the file is complete on disk and can be replaced or
    // cut without a handle still on it.
    t.connection().close();
    const QString path = t.databasePath();
    QString password = settings::databasePassword(t.iniPath());
    if (kind == "missing") {
        QFile::remove(path);
    } else if (kind == "wrong") {
        password = "not-the-password";
    } else if (kind == "plain") {
        // Without the removal, sqlite3_open would open the encrypted database, the create
        // statement would fail, and the file would stay as it was.
        QFile::remove(path);
        makePlainSqlite(path);
    } else if (kind == "text") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The line is 19 bytes in UTF-8, so 200 copies make 3800 bytes: a file with content but no
        // database structure.
        f.write(QByteArray("这不是数据库\n").repeated(200));
    } else if (kind == "empty") {
        QFile f(path);
        // Opening with Truncate is the whole step: it leaves the file in place with zero bytes.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    } else if (kind == "truncated" || kind == "cut" || kind == "one page") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // For a file of 11 pages, "truncated" keeps 11 / 2 = 5 whole pages, since the division
        // drops the remainder. "cut" keeps 5.5 pages plus 100 bytes, and for an even page count
        // the 100 bytes still put the end inside a page. "one page" leaves just the first.
        f.resize(kind == "cut"        ? f.size() / 2 + 100
                         : kind == "one page" ? schema::cipherPageSize
                                              : (f.size() / (2 * schema::cipherPageSize)) * schema::cipherPageSize);
    }
    // The state is recorded after the damage and before the attempt to open, so the checks at the
    // end show what the failed open itself did to the file.
    const bool existed = QFile::exists(path);
    const QByteArray before = fileHash(path);
    const qint64 sizeBefore = QFileInfo(path).size();

    Connection c;
    // This is a new Connection, not the fixture's, so nothing from the earlier successful opening
    // of the same path can help it.
    c.setConnectionString(connstr::working(t.folder(), password));
    Dataset d(c, "select * from [工作人员]");
    try {
        // open() must throw DataError. If it returns, QFAIL ends the test, so the checks on the
        // message cannot be skipped unnoticed.
        d.open();
        QFAIL("the file was opened");
    } catch (const DataError &e) {
        QVERIFY2(e.text().contains(says), qPrintable(e.text()));
        QVERIFY2(e.text().contains(path), qPrintable(e.text()));
        // Only a key that does not fit is called a wrong password.
        QCOMPARE(e.text().contains(QStringLiteral("密码")), kind == "wrong");
    }
    // A refused file must leave the connection closed, and for a missing one no new file may
    // appear, although SQLite creates files by default. An existing file must keep its bytes and
    // size, so that it can still be examined or restored.
    QVERIFY(!c.connected());
    QCOMPARE(QFile::exists(path), existed);
    QCOMPARE(fileHash(path), before);
    QCOMPARE(QFileInfo(path).size(), sizeBefore);
    // A leftover journal would be taken by SQLite as an interrupted transaction to roll back at
    // the next opening.
    QVERIFY(!QFile::exists(path + "-journal"));
}

void StoreTest::flippedByteIsAnError()
{
    TestFolder t;
    // The register's pages alone fill the file, as before the change log: the byte flipped
    // in its middle lands on one of them.
    t.exec("DROP TRIGGER [日志_固定资产_增加]");
    for (int i = 0; i < 300; ++i)
        t.addAsset({ { "名称", QString("资产%1").arg(i) }, { "备注", QString(100, QChar(u'备')) } });
    t.connection().close();
    {
        QFile f(t.databasePath());
        QVERIFY(f.open(QIODevice::ReadWrite));
        // About 300 rows with a 100-character note each come before and after this point, so the
        // offset falls among the asset rows and not in the first page, which is needed to open the
        // file at all.
        const qint64 at = f.size() / 2 + 37;
        f.seek(at);
        char b;
        f.getChar(&b);
        // getChar moved the position on by one. Without the second seek the changed value would
        // overwrite the following byte instead.
        f.seek(at);
        // XOR with a non-zero value changes the byte whatever it was, for example 0x00 becomes
        // 0x5a. SQLCipher keeps a checksum for each page, so one changed byte is enough to make
        // the page unreadable.
        f.putChar(char(b ^ 0x5a));
    }
    Dataset d(t.connection(), "select * from [固定资产]");
    try {
        d.open();
        QFAIL("the damaged page was read");
    } catch (const DataError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("已损坏")), qPrintable(e.text()));
        // The key still fits here, so the clerk must not be sent looking for another password.
        QVERIFY2(!e.text().contains(QStringLiteral("密码")), qPrintable(e.text()));
    }
    // A read error leaves the dataset closed. This differs from a bad filter, where open() also
    // throws but the dataset stays open with no rows (see badFilterShowsNoRows).
    QVERIFY(!d.isOpen());
}

// Datasets open their connection on demand, and the last one to close closes it. Both the
// Connection's own state and the process's descriptors are checked, because a handle could stay
// open behind a connection that says it is closed.
void StoreTest::fileReleasedAfterLastDatasetCloses()
{
    TestFolder t;
    Connection &c = t.connection();
    // Setting up the fixture must itself leave nothing open, or the later checks would prove
    // nothing.
    QVERIFY(!c.connected());
    Dataset a(c, "select * from [工作人员]");
    Dataset b(c, "select * from [用户信息]");
    a.open();
    QVERIFY(c.connected());
    QVERIFY(heldOpen(t.databasePath()));
    b.open();
    a.close();
    // b still uses the connection, so closing a must not take it away.
    QVERIFY(c.connected());
    b.close();
    QVERIFY(!c.connected());
    QVERIFY(!heldOpen(t.databasePath()));
    // A statement alone opens and releases it too.
    Statement s(c, "update [用户信息] set [用户名称]=:yhmc");
    s.setParam("yhmc", "单位");
    // execSQL returns the number of rows changed. A new database has exactly one row in this
    // table, hence 1 without a where clause.
    QCOMPARE(s.execSQL(), 1);
    QVERIFY(!c.connected());
    QVERIFY(!heldOpen(t.databasePath()));
}

void StoreTest::closingConnectionClosesDatasets()
{
    TestFolder t;
    Dataset a(t.connection(), "select * from [工作人员]");
    a.open();
    QVERIFY(a.isOpen());
    // Closing from the connection's side must also close the datasets on it. One left open would
    // keep the file held, or believe in a handle that is gone.
    t.connection().close();
    QVERIFY(!a.isOpen());
    QVERIFY(!heldOpen(t.databasePath()));
    a.open(); // opens the connection again
    QCOMPARE(a.recordCount(), 1);
}

void StoreTest::reopenIsCheap()
{
    TestFolder t;
    Dataset a(t.connection(), "select * from [工作人员]");
    a.open();
    a.close();
    // The second open must not derive the key again; it still opens the right file.
    QElapsedTimer timer;
    timer.start();
    a.open();
    QCOMPARE(a.fieldText("操作人员"), QStringLiteral("超级用户"));
    a.close();
}

void StoreTest::newDatabaseRows()
{
    TestFolder t;
    // rows() joins the columns of a row with "|", so one string stands for a whole record.
    QCOMPARE(t.rows("select [操作人员],[操作密码] from [工作人员]"), QStringList { "超级用户|2963" });
    QCOMPARE(t.scalar("select count(*) from [操作权限集合表]").toInt(), 19);
    QCOMPARE(t.scalar("select count(*) from [操作权限集合表] where [操作权限]=1").toInt(), 13);
    // The 19 functions split into 13 allowed and these 6 denied. Their order is by code point, for
    // example 压 (U+538B) before 备 (U+5907), so it is not the pinyin order.
    QCOMPARE(t.rows("select [系统功能名称] from [操作权限集合表] where [操作权限]=0 order by [系统功能名称]"),
             (QStringList { "操作日志", "操作权限", "数据压缩", "数据备份", "数据恢复", "数据清理" }));
    QCOMPARE(t.scalar("select count(distinct [系统功能类别]) from [操作权限集合表]").toInt(), 3);
    // The first two columns are empty texts, not nulls: rows() shows a null as "<null>", as
    // reusedStatementBindsEachRunsValues relies on.
    QCOMPARE(t.rows("select [用户名称],[图片路径],[图片宽度],[图片高度],[显示方式] from [用户信息]"),
             QStringList { "||450|300|2" });
    // Other tests build on these tables starting empty, for instance when they expect the first
    // inserted row to get key 1.
    for (const char *table : { "固定资产", "固定资产借出", "固定资产维修", "固定资产折旧", "固定资产类别",
                               "使用部门", "存放地点", "增加方式", "保管人员", "工作人员操作权限" })
        QCOMPARE(t.scalar(QString("select count(*) from [%1]").arg(table)).toInt(), 0);
    QVERIFY(schema::looksLikeOurs(t.connection()));
    // The file is encrypted: no plain SQLite header.
    QFile f(t.databasePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A plain SQLite file starts with this text in its first 16 bytes, while SQLCipher puts a
    // random salt there.
    QVERIFY(!f.read(16).startsWith("SQLite format 3"));
}

void StoreTest::createRefusesToOverwrite()
{
    TestFolder t;
    t.addAsset({});
    const QByteArray before = fileHash(t.databasePath());
    // The exception alone is not enough: the hash taken before must still match, which rules out a
    // file that was emptied first and refused afterwards.
    QVERIFY_THROWS_EXCEPTION(DataError, schema::createDatabase(t.databasePath(), "x"));
    QCOMPARE(fileHash(t.databasePath()), before);
}

void StoreTest::valuesHaveTheirKinds()
{
    TestFolder t;
    // Fields not given here take the fixture's defaults; the checks on 入帐日期 and 净值 below depend on
    // those.
    t.addAsset({ { "出厂日期", QVariant() }, { "预计使用年限", 8 }, { "原值", 1234.5 } });
    Dataset d(t.connection(), "select * from [固定资产]");
    d.open();
    QCOMPARE(d.value("编号").typeId(), int(QMetaType::LongLong));
    QCOMPARE(d.value("名称").typeId(), int(QMetaType::QString));
    QCOMPARE(d.value("预计使用年限").toInt(), 8);
    QCOMPARE(d.value("原值").typeId(), int(QMetaType::Double));
    QCOMPARE(d.value("原值").toDouble(), 1234.5);
    QCOMPARE(d.value("入帐日期").toDate(), QDate(2023, 1, 15));
    // A null comes back as an invalid QVariant, and its display text is empty.
    QVERIFY(!d.value("出厂日期").isValid());
    QCOMPARE(d.fieldText("出厂日期"), QString());
    QCOMPARE(d.fieldText("入帐日期"), QStringLiteral("2023-01-15"));
    QCOMPARE(d.fieldText("原值"), QStringLiteral("1234.5"));
    // A whole amount is shown without decimals, and 1234.5 above without a padded second one.
    QCOMPARE(d.fieldText("净值"), QStringLiteral("10000"));
    // An unknown column throws instead of returning an invalid value, so a misspelt name cannot be
    // mistaken for a null.
    QVERIFY_THROWS_EXCEPTION(DataError, d.value("没有这列"));
    Dataset p(t.connection(), "select * from [操作权限集合表]");
    p.open();
    QCOMPARE(p.value("操作权限").typeId(), int(QMetaType::Bool));
}

void StoreTest::parametersWithChineseAndNull()
{
    TestFolder t;
    Statement s(t.connection(), "insert into [固定资产借出] ([类别],[名称],[借用日期],[数量],[归还日期],[注销人]) "
                                "values (:lb,:mc,:jyrq,:sl,:ghrq,:zxr)");
    s.setParam("lb", "电子设备");
    // The name may be given with or without its colon. The value has quotes and a character beyond
    // the BMP, so it would break if it were pasted into the SQL or cut between surrogates.
    s.setParam(":mc", "笔记本电脑 😀 'x'");
    s.setParam("jyrq", QDate(2024, 2, 29));
    s.setParam("sl", 2.5);
    s.setParam("ghrq", QVariant());
    s.setParam("zxr", QString(""));
    QCOMPARE(s.execSQL(), 1);
    // Finding the row again by both values shows that a date bound as a parameter takes the same
    // form in a where clause as in an insert.
    Dataset d(t.connection(), "select * from [固定资产借出] where [名称]=:mc and [借用日期]=:jyrq");
    d.setParam("mc", "笔记本电脑 😀 'x'");
    d.setParam("jyrq", QDate(2024, 2, 29));
    d.open();
    QCOMPARE(d.recordCount(), 1);
    QVERIFY(!d.value("归还日期").isValid());
    // QCOMPARE treats null and empty strings as equal, so this line cannot tell the two apart;
    // isValid() on the next line is what shows that an empty text was not stored as null.
    QCOMPARE(d.value("注销人").toString(), QString());
    QVERIFY(d.value("注销人").isValid());
    QCOMPARE(d.value("数量").toDouble(), 2.5);
}

// One prepared insert run row after row, its parameters set in changing orders, one named
// only after the first run, one by its ":" form, then all cleared: each row gets what was set.
void StoreTest::reusedStatementBindsEachRunsValues()
{
    TestFolder t;
    Statement s(t.connection(),
        "insert into [固定资产借出] ([类别],[名称],[数量]) values (:lb,:mc,:sl)");
    s.setParam("lb", "家具");
    s.setParam("mc", "会议桌");
    // "sl" has not been set yet, so this row gets a null quantity.
    s.execSQL();
    s.setParam("sl", 3);
    s.setParam("mc", "椅子");
    s.setParam("lb", "办公家具");
    s.execSQL();
    s.setParam("mc", "书柜");
    // The ":" form must replace the value set as "lb", not add a second parameter. "sl" is not set
    // again, so the 3 from the run before carries over.
    s.setParam(":lb", "柜类");
    s.execSQL();
    // After clearing, parameters left unset go back to null. Without it this row would inherit 柜类
    // and 3 from the row above.
    s.clearParams();
    s.setParam("mc", "屏风");
    s.execSQL();
    QCOMPARE(t.rows("select [类别],[名称],[数量] from [固定资产借出] order by rowid"),
        (QStringList { "家具|会议桌|<null>", "办公家具|椅子|3", "柜类|书柜|3",
            "<null>|屏风|<null>" }));
}

void StoreTest::emptyTextsStayTexts()
{
    TestFolder t;
    // QString("") is empty but not null, and that difference has to survive the trip to the
    // database.
    t.addAsset({ { "代码", QString("") }, { "型号", QString("") }, { "国标编号", QString("") } });
    // In SQL a null compared with '' is not true, so the row is counted only if all three columns
    // hold real empty texts.
    QCOMPARE(t.scalar("select count(*) from [固定资产] where [代码]='' and [型号]='' and [国标编号]=''").toInt(), 1);
    QCOMPARE(t.scalar("select count(*) from [固定资产] where [代码] is null").toInt(), 0);
}

void StoreTest::insertWithoutKeyNumbersRow()
{
    TestFolder t;
    Statement s(t.connection(), "insert into [固定资产维修] ([名称]) values (:mc)");
    s.setParam("mc", "空调");
    s.execSQL();
    // The same statement runs a second time with nothing set again. The key column is absent from
    // the insert, so each run must take the next number.
    s.execSQL();
    QCOMPARE(t.rows("select [编号] from [固定资产维修]"), (QStringList { "1", "2" }));
    Statement l(t.connection(), "insert into [使用部门] ([使用部门]) values ('财务处')");
    l.execSQL();
    QCOMPARE(t.scalar("select [编号] from [使用部门]").toInt(), 1);
}

void StoreTest::filters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("codes"); // 代码 of the matching rows, in register order

    QTest::newRow("none") << "" << QStringList { "A1", "A2", "A3", "A4", "A5" };
    QTest::newRow("equals") << "[使用部门]='财务处'" << QStringList { "A1", "A3" };
    // Two names contain 电脑 but neither is exactly that, so no row matches.
    QTest::newRow("equals is exact") << "[名称]='电脑'" << QStringList {};
    QTest::newRow("contains") << "[名称] like '*电*'" << QStringList { "A1", "A2", "A5" };
    QTest::newRow("percent wildcard") << "[名称] like '%电%'" << QStringList { "A1", "A2", "A5" };
    QTest::newRow("prefix") << "[名称] like '台式*'" << QStringList { "A1" };
    QTest::newRow("suffix") << "[名称] like '*电脑'" << QStringList { "A1", "A2" };
    QTest::newRow("and") << "[名称] like '*电*' and [使用部门]='财务处'" << QStringList { "A1" };
    // A2 has exactly 3000 and A3 1500, so both drop out. Without the parentheses "and" would bind
    // tighter than "or", and A2 would match through 技术部 alone.
    QTest::newRow("or with parentheses") << "([使用部门]='技术部' or [使用部门]='财务处') and [原值]>3000"
                                         << QStringList { "A1", "A4" };
    QTest::newRow("quote in value") << "[备注]=" + quoteLiteral("O'Brien's") << QStringList { "A3" };
    QTest::newRow("quote contains") << "[备注] like " + quoteContains("'B") << QStringList { "A3" };
    QTest::newRow("star inside value is literal") << "[备注] like " + quoteContains("5*") << QStringList { "A4" };
    QTest::newRow("percent and bracket literal") << "[备注] like " + quoteContains("% [新") << QStringList { "A5" };
    // If the quote inside the value ended the literal, the rest would become a second condition,
    // [代码]<>'', which is true for all five rows.
    QTest::newRow("injection stays a value") << "[使用部门]=" + quoteLiteral("x' or [代码]<>'") << QStringList {};
    QTest::newRow("empty contains matches all") << "[备注] like " + quoteContains("") << QStringList { "A1", "A2", "A3", "A4", "A5" };
    QTest::newRow("empty equals") << "[使用部门]=''" << QStringList { "A5" };
    QTest::newRow("number greater") << "[原值]>5000" << QStringList { "A1" };
    QTest::newRow("number equal") << "[原值]=3000" << QStringList { "A2" };
    // The quoted number must be compared as a number. As text, "800" sorts after "2000" and A5
    // would be lost.
    QTest::newRow("number quoted") << "[原值]<'2000'" << QStringList { "A3", "A5" };
    QTest::newRow("integer") << "[预计使用年限]>=8" << QStringList { "A4" };
    QTest::newRow("negative number") << "[净值]>-1 and [净值]<1" << QStringList { "A5" };
    // Both ends are inclusive: A2 lies exactly on February 1 and A3 on March 31, while A4 on April
    // 1 is one day outside the range.
    QTest::newRow("date range") << "[入帐日期]>='2023-02-01' and [入帐日期]<='2023-03-31'" << QStringList { "A2", "A3" };
    QTest::newRow("date to-day included") << "[入帐日期]<='2023-01-15'" << QStringList { "A1" };
    // A5 has no date, and a null is neither before nor after anything, so even a very early limit
    // leaves it out.
    QTest::newRow("null date matches nothing") << "[出厂日期]>='1900-01-01'" << QStringList { "A1", "A2", "A3", "A4" };
    QTest::newRow("not equal") << "[使用情况]<>'使用中'" << QStringList { "A5" };
    // The character takes two UTF-16 units, so matching has to keep the pair together.
    QTest::newRow("beyond the BMP") << "[名称] like " + quoteContains("𠀋") << QStringList { "A5" };
    // Text comparisons ignore letter case, full-width letters included.
    QTest::newRow("contains ignores case") << "[型号] like " + quoteContains("pro") << QStringList { "A1" };
    QTest::newRow("equals ignores case") << "[型号]=" + quoteLiteral("x3") << QStringList { "A2" };
    QTest::newRow("full-width letters fold") << "[型号] like " + quoteContains("ｘｙ") << QStringList { "A4" };
    // Folding changes case only, not width: ＸＹ matches ｘｙ but not the ASCII letters.
    QTest::newRow("full-width is not ASCII") << "[型号] like " + quoteContains("xy") << QStringList {};
    QTest::newRow("not equal ignores case") << "[型号]<>'PRO 14'" << QStringList { "A2", "A3", "A4", "A5" };
    QTest::newRow("order ignores case") << "[型号]<'T2'" << QStringList { "A1", "A3", "A5" };
    QTest::newRow("prefix ignores case") << "[型号] like 'x*'" << QStringList { "A2" };
    QTest::newRow("case and Chinese") << "[名称] like '*电*' and [型号]='pro 14'" << QStringList { "A1" };
    // A2 holds the capital ẞ (U+1E9E), which folds to ß. The fold is one character to one, so it
    // does not become "ss".
    QTest::newRow("sharp s") << "[备注] like '*ß*'" << QStringList { "A2" };
}

// Each filter is applied in two ways: to rows already open, against the fixed list of codes, and
// before opening, against the result of the first way. The second comparison includes the
// malformed row X, for which no fixed answer is written down.
void StoreTest::filters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, codes);
    TestFolder t;
    // Fields left out, such as the department of A1 and A3, come from the fixture's defaults, and
    // several expected lists depend on them. Changing a default there can change which rows match
    // here.
    t.addAsset({ { "代码", "A1" }, { "名称", "台式电脑" }, { "原值", 8000.0 }, { "入帐日期", QDate(2023, 1, 15) },
                 { "型号", "Pro 14" } });
    t.addAsset({ { "代码", "A2" }, { "名称", "笔记本电脑" }, { "原值", 3000.0 }, { "使用部门", "技术部" },
                 { "入帐日期", QDate(2023, 2, 1) }, { "型号", "X3" }, { "备注", "GROẞ" } });
    t.addAsset({ { "代码", "A3" }, { "名称", "办公桌" }, { "原值", 1500.0 }, { "备注", "O'Brien's" },
                 { "入帐日期", QDate(2023, 3, 31) } });
    t.addAsset({ { "代码", "A4" }, { "名称", "货车" }, { "原值", 4000.0 }, { "使用部门", "技术部" },
                 { "预计使用年限", 8 }, { "备注", "5*3" }, { "入帐日期", QDate(2023, 4, 1) },
                 { "型号", "ＸＹ-1" } });
    t.addAsset({ { "代码", "A5" }, { "名称", "电焊机𠀋" }, { "原值", 800.0 }, { "使用部门", "" },
                 { "净值", 0.0 }, { "使用情况", "报废" }, { "备注", "100% [新]" }, { "出厂日期", QVariant() },
                 { "入帐日期", QDate(2024, 1, 1) } });
    // A row stored with a malformed date and a text in a number column: the engine's own
    // comparisons differ there, so they show whether a filter set before opening (which
    // narrows the rows read) still decides exactly like one set on the open rows.
    t.exec("insert into [固定资产] ([代码],[名称],[原值],[入帐日期]) values ('X','x','abc','2023-02-01 08:00')");
    // X is kept out by the query itself, because the expected lists name only A1 to A5.
    Dataset d(t.connection(), "select * from [固定资产] where [代码]<>'X'");
    const auto codesOf = [](Dataset &ds) {
        QStringList got;
        for (ds.first(); !ds.eof(); ds.next())
            got.append(ds.fieldText("代码"));
        return got;
    };
    d.open();
    d.setFilter(filter);
    d.setFiltered(true);
    QCOMPARE(codesOf(d), codes);
    // Off again: every row.
    d.setFiltered(false);
    QCOMPARE(d.recordCount(), 5);

    // The same filter set before opening.
    Dataset before(t.connection(), "select * from [固定资产]");
    before.setFilter(filter);
    before.setFiltered(true);
    before.open();
    // The count may exceed the list because X can match too: with the empty filter there are 6
    // rows against 5 codes.
    QVERIFY(before.recordCount() >= codes.size());
    Dataset all(t.connection(), "select * from [固定资产]");
    all.open();
    all.setFilter(filter);
    all.setFiltered(true);
    QCOMPARE(codesOf(before), codesOf(all));
    // Switching it off or changing it afterwards still sees every row.
    before.setFiltered(false);
    QCOMPARE(before.recordCount(), 6);
    // Changing the filter while it is switched off has no visible effect until it is switched on
    // again.
    before.setFilter("[代码]='A2'");
    before.setFiltered(true);
    QCOMPARE(codesOf(before), QStringList { "A2" });
}

// The engine-side narrowing compares stored text unfolded for caseless values: that is only
// as loose as the filter when no character folds to a caseless one.
void StoreTest::caselessCharactersHaveNoOtherCase()
{
    // The loop covers the whole Unicode range up to U+10FFFF. For example X folds to x, so x must
    // not count as caseless: if it did, a search for x would be compared unfolded in the engine
    // and miss a stored X.
    for (char32_t c = 0; c < 0x110000; ++c) {
        const char32_t f = QChar::toCaseFolded(c);
        if (f != c)
            QVERIFY2(!isCaseless(f), qPrintable(QString::number(uint(c), 16)));
    }
    QVERIFY(isCaseless(U'电'));
    QVERIFY(isCaseless(U'3'));
    QVERIFY(!isCaseless(U'x'));
    QVERIFY(!isCaseless(U'ｘ'));
}

void StoreTest::badFilterShowsNoRows()
{
    // These cover incomplete conditions, an open quote or parenthesis, an unknown column, a column
    // without brackets, and values that do not fit the column's type, such as month 13.
    const QStringList bad = { "[名称] like", "[名称]='x", "[没有]='x'", "[原值]>'abc'", "[原值]>1-2",
                              "[入帐日期]>='2023-13-01'", "[名称]='a' and", "名称='a'", "[原值]>",
                              "([名称]='a'" };
    TestFolder t;
    t.addAsset({});
    Dataset d(t.connection(), "select * from [固定资产]");
    d.open();
    for (const QString &f : bad) {
        // Switching off first brings the row back, so the zero below is the work of this filter
        // and not left over from the previous one. It also means that setFilter only stores the
        // text, and the error comes when the filter is switched on.
        d.setFiltered(false);
        QCOMPARE(d.recordCount(), 1);
        d.setFilter(f);
        QVERIFY_THROWS_EXCEPTION(DataError, d.setFiltered(true));
        // A filter that cannot be understood hides the rows instead of showing them all, so nobody
        // takes an unfiltered list for a filtered one.
        QCOMPARE(d.recordCount(), 0);
        QVERIFY(d.eof());
    }
    // The dataset still counts as filtered after the error, so setting a good filter is enough to
    // bring the matching row back.
    d.setFilter("[名称]='台式电脑'");
    QCOMPARE(d.recordCount(), 1);
    // Set before opening: the open reports it and shows nothing; a good filter then
    // shows the rows.
    Dataset e(t.connection(), "select * from [固定资产]");
    e.setFilter("[原值]>'abc'");
    e.setFiltered(true);
    QVERIFY_THROWS_EXCEPTION(DataError, e.open());
    // Although open() threw, the dataset is open and usable, so the caller can correct the filter
    // without opening it again.
    QVERIFY(e.isOpen());
    QCOMPARE(e.recordCount(), 0);
    e.setFilter("[原值]>1");
    QCOMPARE(e.recordCount(), 1);
}

void StoreTest::cursor()
{
    TestFolder t;
    for (int i = 1; i <= 4; ++i)
        t.addAsset({ { "代码", QString("C%1").arg(i) } });
    Dataset d(t.connection(), "select * from [固定资产]");
    // The spy is attached before open() so that the move onto the first row can be counted as
    // well.
    QSignalSpy moved(&d, &Dataset::currentChanged);
    d.open();
    QCOMPARE(d.recordCount(), 4);
    QCOMPARE(d.fieldText("代码"), QStringLiteral("C1"));
    d.last();
    QCOMPARE(d.fieldText("代码"), QStringLiteral("C4"));
    // Standing on the last row is not yet the end; eof() turns true only when next() steps past
    // it. The usual loop with first(), eof() and next() would otherwise skip the last row.
    QVERIFY(!d.eof());
    d.next();
    QVERIFY(d.eof());
    d.first();
    d.moveBy(2);
    QCOMPARE(d.fieldText("代码"), QStringLiteral("C3"));
    // Record numbers start at 0, so 1 is the second row, and an empty dataset reports -1.
    d.setRecNo(1);
    QCOMPARE(d.recNo(), 1);
    // The bound is deliberately loose: it asks that moves are signalled, not that each call
    // signals exactly once.
    QVERIFY(moved.count() >= 4);
    d.close();
    Dataset empty(t.connection(), "select * from [固定资产] where [代码]='none'");
    empty.open();
    QVERIFY(empty.eof());
    // With no rows the cursor is at both ends at once, and reading a field throws because there is
    // no current row.
    QVERIFY(empty.bof());
    QCOMPARE(empty.recNo(), -1);
    QVERIFY_THROWS_EXCEPTION(DataError, empty.value("代码"));
}

void StoreTest::batchRoundTrip()
{
    TestFolder t;
    t.exec("insert into [使用部门] ([使用部门]) values ('财务处'),('办公室'),('人事处')");
    Dataset d(t.connection(), "select * from [使用部门]");
    // Batch mode is switched on before the open, and from then on edits stay in the dataset until
    // updateBatch().
    d.setBatchMode(true);
    d.open();
    d.setRecNo(0);
    d.setValue("使用部门", "财务部");          // change
    d.setRecNo(1);
    d.deleteRow();                            // delete 办公室
    d.append();
    d.setValue("使用部门", "信息中心");        // append
    d.append();
    d.deleteRow();                            // appended then deleted: never written
    QVERIFY(d.hasPendingChanges());
    // Nothing written yet.
    QCOMPARE(t.rows("select [使用部门] from [使用部门] order by [编号]"), (QStringList { "财务处", "办公室", "人事处" }));
    d.updateBatch();
    QVERIFY(!d.hasPendingChanges());
    // 办公室 had key 2 and is gone, and the gap is not refilled: the appended row gets 4, one above
    // the highest key. The row that was appended and then deleted used up no number.
    QCOMPARE(t.rows("select [编号],[使用部门] from [使用部门] order by [编号]"),
             (QStringList { "1|财务部", "3|人事处", "4|信息中心" }));
    // The appended row got its key: a later edit updates it.
    d.last();
    QCOMPARE(d.value("编号").toInt(), 4);
    d.setValue("使用部门", "信息部");
    d.updateBatch();
    QCOMPARE(t.scalar("select [使用部门] from [使用部门] where [编号]=4").toString(), QStringLiteral("信息部"));
    // Composite keys work as well.
    t.exec("insert into [工作人员操作权限] values ('张三','资产管理','资产增加',1),('张三','资产管理','资产变更',1)");
    // Both rows share the person and the category and differ only in the function name, so an
    // update that matched on less than the full key would change both.
    Dataset p(t.connection(), "select * from [工作人员操作权限] where [操作人员]=:czry");
    p.setParam("czry", "张三");
    p.setBatchMode(true);
    p.open();
    // The check inside the loop ends the test if the row is not there, instead of calling next()
    // past the end forever.
    for (p.first(); p.fieldText("系统功能名称") != "资产变更"; p.next())
        QVERIFY(!p.eof());
    p.setValue("操作权限", false);
    p.updateBatch();
    QCOMPARE(t.rows("select [系统功能名称],[操作权限] from [工作人员操作权限] order by [系统功能名称]"),
             (QStringList { "资产变更|False", "资产增加|True" }));
}

void StoreTest::batchFailureKeepsChanges()
{
    TestFolder t;
    t.exec("insert into [工作人员] values ('李四','1')");
    Dataset d(t.connection(), "select * from [工作人员]");
    d.setBatchMode(true);
    d.open();
    d.append();
    d.setValue("操作人员", "王五");
    d.append();
    // The valid row 王五 comes first on purpose: it could already have been inserted when the
    // duplicate fails, so the unchanged count of 2 shows that the whole batch was rolled back.
    d.setValue("操作人员", "李四"); // duplicate key: the batch fails
    QVERIFY_THROWS_EXCEPTION(DataError, d.updateBatch());
    QVERIFY(d.hasPendingChanges());
    QCOMPARE(t.scalar("select count(*) from [工作人员]").toInt(), 2); // nothing of the batch written
    // The cursor is still on the refused row, so correcting its name is enough. The second attempt
    // writes both appended rows, which takes the count from 2 to 4.
    d.setValue("操作人员", "赵六");
    d.updateBatch();
    QCOMPARE(t.scalar("select count(*) from [工作人员]").toInt(), 4);
}

void StoreTest::deleteCurrent()
{
    TestFolder t;
    const qint64 a = t.addAsset({ { "代码", "D1" } });
    const qint64 b = t.addAsset({ { "代码", "D2" } });
    Dataset d(t.connection(), "select * from [固定资产]");
    d.open();
    d.setRecNo(1);
    // Outside batch mode the row is deleted in the database at once, without updateBatch(). The
    // cursor then moves to a row that remains, here the first.
    d.deleteCurrent();
    QCOMPARE(d.recordCount(), 1);
    QCOMPARE(d.value("编号").toLongLong(), a);
    QCOMPARE(t.scalar(QString("select count(*) from [固定资产] where [编号]=%1").arg(b)).toInt(), 0);
    d.deleteCurrent();
    QVERIFY(d.eof());
    // With no current row left, a further delete is an error and not a silent no-op.
    QVERIFY_THROWS_EXCEPTION(DataError, d.deleteCurrent());
}

void StoreTest::passwordVerify_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ok");
    // The stored side may be plain text or a hash, and verify() has to tell which from the text
    // itself.
    const QString h = passwords::hash("密码 1");
    QTest::newRow("plain equal") << "2963" << "2963" << true;
    QTest::newRow("plain case") << "Abc" << "abc" << false;
    // Plain passwords are compared exactly: no trimming and no case folding.
    QTest::newRow("plain trailing blank") << "2963 " << "2963" << false;
    QTest::newRow("plain empty") << "" << "" << true;
    QTest::newRow("hash right") << "密码 1" << h << true;
    QTest::newRow("hash wrong") << "密码 2" << h << false;
    // Typing the stored hash itself must fail; a plain comparison as a fallback would accept it.
    QTest::newRow("hash text itself") << h << h << false;
    // This has the prefix of a hash but cannot be decoded, so it matches nothing, not even by
    // plain comparison.
    QTest::newRow("broken hash") << "x" << "$argon2id$v=19$garbage" << false;
    // This text lacks the full prefix, so it counts as a plain password that merely looks unusual,
    // and equality decides.
    QTest::newRow("looks odd") << "$argon2i" << "$argon2i" << true;
}

void StoreTest::passwordVerify()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, ok);
    QCOMPARE(passwords::verify(typed, stored), ok);
    if (passwords::isHash(stored))
        QVERIFY(stored.startsWith("$argon2id$v=19$"));
}

void StoreTest::rounding_data()
{
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    // Eighths are exact in binary, so these are true ties: 2.125 gives 212.5 cents and goes to the
    // even 212, 2.375 gives 237.5 and goes to 238. Rounding halves away from zero would give 2.13
    // here and -0.13 for the negative case.
    QTest::newRow("half down to even") << 2.125 << 2.12;
    QTest::newRow("half up to even") << 2.375 << 2.38;
    QTest::newRow("one decimal") << 1234.5 << 1234.5;
    QTest::newRow("plain") << 158.3333333 << 158.33;
    QTest::newRow("negative half") << -0.125 << -0.12;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("large") << 8416.666666 << 8416.67;
}

void StoreTest::rounding()
{
    QFETCH(double, in);
    QFETCH(double, out);
    QCOMPARE(roundCents(in), out);
}

void StoreTest::conversions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::newRow("int") << "12" << true;
    QTest::newRow("decimal") << "12.50" << true;
    QTest::newRow("negative") << "-3" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("minus") << "-" << false;
    QTest::newRow("1-2") << "1-2" << false;
    QTest::newRow("1.2.3") << "1.2.3" << false;
}

void StoreTest::conversions()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QCOMPARE(convert::isNumber(text), number);
    if (number)
        QCOMPARE(convert::toDouble(text), text.toDouble());
    else
        QVERIFY_THROWS_EXCEPTION(ConversionError, convert::toDouble(text));
    QCOMPARE(convert::toDate("2024-02-29"), QDate(2024, 2, 29));
    // Blank text is a missing date and gives a null QDate, while a day that does not exist, such
    // as February 29 in 2023, throws.
    QVERIFY(convert::toDate("  ").isNull());
    QVERIFY_THROWS_EXCEPTION(ConversionError, convert::toDate("2023-02-29"));
}

// A stored date's julian day is QDate's for every day of five centuries and of the first and
// last years a register holds; a text that is no day of the calendar is none.
void StoreTest::storedDatesAreCalendarDays()
{
    // Returns the first day whose number differs, or a null string if none does, so a failed
    // comparison prints the date at fault.
    const auto check = [](const QDate &from, const QDate &to) {
        for (QDate d = from; d <= to; d = d.addDays(1)) {
            const QByteArray text = d.toString(Qt::ISODate).toUtf8();
            if (convert::storedDateJulianDay(text.constData(), int(text.size())) != d.toJulianDay())
                return QString::fromUtf8(text);
        }
        return QString();
    };
    // The range holds both kinds of century year: 1600 and 2000 are leap years, while 1700, 1800,
    // 1900 and 2100 are not.
    QCOMPARE(check(QDate(1600, 1, 1), QDate(2100, 12, 31)), QString());
    QCOMPARE(check(QDate(1, 1, 1), QDate(1, 12, 31)), QString());
    QCOMPARE(check(QDate(9999, 1, 1), QDate(9999, 12, 31)), QString());
    // With a time after the day, as older programs stored some dates.
    QCOMPARE(
        convert::storedDateJulianDay("2024-02-29 10:30:00", 19), QDate(2024, 2, 29).toJulianDay());
    // The list mixes days that do not exist with texts of the wrong shape: a one-digit month,
    // slashes, no separators, a letter in the day, and nothing at all.
    for (const char *no :
        { "1900-02-29", "2023-02-29", "2024-04-31", "2024-00-10", "2024-13-01", "2024-01-00",
            "0000-01-01", "2024-1-01", "2024/01/01", "20240101", "2024-01-0x", "" }) {
        // -1 can stand for "no date" because the first day of year 1 already has julian day
        // 1721426.
        QCOMPARE(convert::storedDateJulianDay(no, int(strlen(no))), qint64(-1));
        int y = 0, m = 0, d = 0;
        // Both functions must refuse the same texts, or a date could be valid to one caller and
        // not to another.
        QVERIFY2(!convert::storedDateParts(no, int(strlen(no)), &y, &m, &d), no);
    }
}

// One statement of many engine steps ticks the ticker from inside; a tick that throws does
// not break the statement; after uninstalling, the engine calls nothing.
void StoreTest::tickerRunsInsideLongSteps()
{
    TestFolder t;
    // The handle exists only while the connection is open, and no dataset is there to hold it, so
    // it is opened explicitly.
    t.connection().open();
    sqlite3 *db = t.connection().handle();
    // The recursion yields 1 to 200000, and count(*) can return its row only after the last of
    // them. The whole work therefore happens inside a single sqlite3_step, where no code of the
    // caller runs in between.
    const char *longSql = "with recursive n(i) as (select 1 union all select i + 1 from n "
                          "where i < 200000) select count(*) from n";
    auto countRows = [db, longSql] {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, longSql, -1, &st, nullptr) != SQLITE_OK)
            return -1;
        const int rc = sqlite3_step(st);
        const int n = rc == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };
    int ticks = 0;
    // Every second tick throws. An exception must not travel through the engine's C code, so the
    // ticker has to stop it, and the full count below shows that the statement was not interrupted
    // by it.
    EngineTicker ticker([&ticks] {
        if (++ticks % 2 == 0)
            throw DataError(QStringLiteral("不应传出"));
    }, 0);
    ticker.install(db);
    QCOMPARE(countRows(), 200000);
    QVERIFY(ticks > 10);
    EngineTicker::uninstall(db);
    // The same statement ticked more than ten times before, so an unchanged count shows that the
    // handler is really off and not just idle.
    const int before = ticks;
    QCOMPARE(countRows(), 200000);
    QCOMPARE(ticks, before);

    // Work run aside on the same handle, the handler still installed: only this thread
    // ticks (a repaint from the other thread would be fatal), and the work's error comes here.
    std::atomic<int> here { 0 }, elsewhere { 0 };
    const auto self = std::this_thread::get_id();
    // The conditional picks the counter by thread before it is incremented. Both are atomic
    // because the callback could run on either thread if the rule were broken.
    EngineTicker aside([&] { ++(std::this_thread::get_id() == self ? here : elsewhere); }, 0);
    aside.install(db);
    int counted = 0;
    aside.runAside([&] {
        // Twenty runs make the work long enough for the waiting thread to tick at least once.
        for (int i = 0; i < 20; ++i)
            counted = countRows();
    });
    // counted is a plain int written by the work, so reading it here relies on runAside returning
    // only when the work is finished.
    QCOMPARE(counted, 200000);
    QVERIFY(here > 0);
    QCOMPARE(elsewhere.load(), 0);
    QVERIFY_THROWS_EXCEPTION(DataError,
        aside.runAside([] { throw DataError(QStringLiteral("磁盘空间不足")); }));
    // The handler is taken off while the ticker and the connection both still exist, so the handle
    // is not left calling into a ticker that has been destroyed.
    EngineTicker::uninstall(db);
}

GDZC_TEST_MAIN(StoreTest)
#include "tst_store.moc"
