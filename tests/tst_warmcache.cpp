// Tests of the warm connection, the rows shared between datasets of one statement, and the
// refresh of single rows after this program's own writes.
#include "fixture.h"
#include "assets/asseteditor.h"
#include "mainwindow/readahead.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/statement.h"

#include <QRandomGenerator>
#include <QTest>
#include <limits>

namespace {

// Every visible row of a dataset, cells by their text, for whole-list comparisons.
QStringList listed(const Dataset &d)
{
    QStringList rows;
    // A null cell gets "<null>" after its text, so a null and an empty text, which could look
    // alike as text, still compare as different.
    for (int r = 0; r < d.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < d.columnCount(); ++c)
            cells.append(d.textAt(r, c) + (d.valueAt(r, c).isValid() ? "" : "<null>"));
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

// Every visible row's values, for exact comparisons (the text form rounds numbers).
QList<QVariantList> values(const Dataset &d)
{
    // A null cell goes in as an invalid QVariant, so comparing two such lists tells null from zero
    // or empty text without any mark.
    QList<QVariantList> rows;
    for (int r = 0; r < d.recordCount(); ++r) {
        QVariantList cells;
        for (int c = 0; c < d.columnCount(); ++c)
            cells.append(d.valueAt(r, c));
        rows.append(cells);
    }
    return rows;
}

// A table with a column of every kind, and three rows of ordinary values.
const QString edgeSql = QStringLiteral("select * from [边界]");
void makeEdgeTable(TestFolder &t)
{
    // The inserts leave out [编号], so SQLite numbers the rows 1, 2, 3. The tests rely on this: key
    // 2 is the row at index 1.
    t.exec(QStringLiteral("create table [边界] ([编号] INTEGER PRIMARY KEY, [文] TEXT, [整] INTEGER, "
                          "[实] DOUBLE, [日] DATE, [是] BOOLEAN)"));
    for (int i = 0; i < 3; ++i)
        t.exec(QStringLiteral("insert into [边界]([文],[整],[实],[日],[是]) "
                              "values ('前后',7,2.5,'2020-02-29',1)"));
}

} // namespace

// The class has no fields: each test builds its own TestFolder, connections and datasets, so tests
// can be added or reordered freely. QtTest runs a slot once for each row its _data partner adds.
// Two kinds of check recur. The list under test is compared with a read through a separate
// Connection, which cannot share the first connection's rows. And use_count() of the cached rows
// tells how many hold the same rows, which shows that nothing was read or copied twice.
class TestWarmCache : public QObject
{
    Q_OBJECT
private slots:
    void keptOpenWithoutTransaction();
    void unchangedRegisterIsSharedNotReread();
    void oneRowSaveChangesTheSharedRowsInPlace();
    void changesAreSeenOnReopen_data();
    void changesAreSeenOnReopen();
    void randomWritesKeepTheListAsAFreshRead();
    void cellsKeepEdgeValues_data();
    void cellsKeepEdgeValues();
    void refusedValueLeavesTheCell_data();
    void refusedValueLeavesTheCell();
    void readInSlicesIsSharedByTheNextOpening();
    void readInSlicesDroppedWhenTheFileChanged_data();
    void readInSlicesDroppedWhenTheFileChanged();
    void openingTheTableFinishesTheReadAhead();
    void idleReadAheadFillsTheSharedRows();
};

namespace {
// A kept-open connection to a register of enough assets for several slices of a read in
// slices (it looks at the clock every 256 rows).
void keptOpenRegister(TestFolder &t, int count)
{
    t.connection().setKeepOpen(true);
    // The recursive query yields x = 1 to count in one statement, so asset x has code 'R'x and is
    // row x-1 of the list: R7 is at index 6.
    t.exec(QStringLiteral("insert into [固定资产]([代码],[名称],[原值],[净值],[使用情况]) "
                          "select 'R'||x, '资产'||x, x*10.0, x*5.0, '使用中' from "
                          "(with recursive n(x) as (select 1 union all select x+1 from n "
                          "where x<%1) select x from n)")
               .arg(count));
}
} // namespace

// Read in slices, the rows are those of a plain opening, and the next opening shares them.
void TestWarmCache::readInSlicesIsSharedByTheNextOpening()
{
    TestFolder t;
    keptOpenRegister(t, 700);
    const QString sql = assetregister::selectSql();
    Dataset ahead(t.connection(), sql);
    // beginOpen() only starts the read. Rows arrive through readSome(), which returns false while
    // there is more to do.
    ahead.beginOpen();
    QVERIFY(ahead.reading());
    // Counting starts at 1 because the call that returns true ends the loop without being counted.
    // With a time budget of 0 a slice ends at the first look at the clock, so 700 rows go as 256 +
    // 256 + 188: two calls return false, the third true.
    int slices = 1;
    while (!ahead.readSome(0))
        ++slices;
    QCOMPARE(slices, 3);
    QVERIFY(ahead.isOpen());
    QVERIFY(!ahead.reading());
    // A connection of its own has none of the rows just read ahead, so this dataset gives what the
    // file itself holds.
    Connection fresh;
    fresh.setConnectionString(t.connection().connectionString());
    Dataset plain(fresh, sql);
    plain.open();
    QCOMPARE(listed(ahead), listed(plain));
    // Closed before the window opens so that it lets go of its share of the rows; otherwise the
    // count below would be 3, not 2.
    ahead.close();

    Dataset window(t.connection(), sql);
    window.open();
    const auto *cached = t.connection().cachedRows(QStringLiteral("固定资产"));
    QVERIFY(cached);
    // use_count() returns a long, and QCOMPARE wants both sides of one type, hence the 2L.
    QCOMPARE(cached->rows.use_count(), 2L); // the cache's and the window's: no second read
    QCOMPARE(values(window), values(plain));
}

void TestWarmCache::readInSlicesDroppedWhenTheFileChanged_data()
{
    // The number picks the step in the test: 1 acts before the first slice, 0 and 2 act between
    // the first slice and the rest.
    QTest::addColumn<int>("change");
    QTest::newRow("this program writes between slices") << 0;
    QTest::newRow("another program commits before the first slice") << 1;
    QTest::newRow("a transaction begins") << 2;
}

void TestWarmCache::readInSlicesDroppedWhenTheFileChanged()
{
    QFETCH(int, change);
    TestFolder t;
    keptOpenRegister(t, 700);
    const QString sql = assetregister::selectSql();
    Dataset ahead(t.connection(), sql);
    ahead.beginOpen();
    Connection other;
    other.setConnectionString(t.connection().connectionString());
    // The other program's commit falls after beginOpen() but before any row is read, so the check
    // for a changed file has to cover that gap too.
    if (change == 1) {
        Statement s(
            other, QStringLiteral("update [固定资产] set [名称]='别人改' where [代码]='R1'"));
        QCOMPARE(s.execSQL(), 1);
    }
    // With a budget of 0 the first slice stops well short of 700 rows, so the read is certainly
    // unfinished when the changes below happen.
    QVERIFY(!ahead.readSome(0));
    if (change == 0) {
        Statement s(t.connection(),
            QStringLiteral("update [固定资产] set [名称]='自己改' where [代码]='R1'"));
        QCOMPARE(s.execSQL(), 1);
    } else if (change == 2) {
        // The start of a transaction ends the read at once, without waiting for the next slice.
        // The rollback leaves the file as it was, so here the read is dropped although no row
        // changed.
        t.connection().beginTransaction();
        QVERIFY(!ahead.reading());
        t.connection().rollback();
    }
    // readSome() must return true for a dropped read as well, or this loop would never end. True
    // therefore means "nothing more to do", not "the rows are there"; isOpen() tells the two
    // apart.
    while (!ahead.readSome(0)) { }
    // Nothing kept that might not be the file's rows: the next opening reads them itself.
    QVERIFY(!ahead.isOpen());
    QCOMPARE(ahead.recordCount(), 0);
    QVERIFY(!t.connection().cachedRows(QStringLiteral("固定资产")));
    Dataset window(t.connection(), sql);
    window.open();
    // Read through the other connection, so the expected rows come from the file and not from
    // anything the tested connection kept.
    Dataset plain(other, sql);
    plain.open();
    QCOMPARE(listed(window), listed(plain));
}

// A window opening the table while the read is under way finishes it and shares its rows.
void TestWarmCache::openingTheTableFinishesTheReadAhead()
{
    TestFolder t;
    keptOpenRegister(t, 700);
    const QString sql = assetregister::selectSql();
    Dataset ahead(t.connection(), sql);
    ahead.beginOpen();
    // One slice only: the read is left part way, with most of the 700 rows still to come, when the
    // window opens the same table.
    QVERIFY(!ahead.readSome(0));
    Dataset window(t.connection(), sql);
    window.open();
    // The window's open() completed the other dataset's read; no further readSome() call was made
    // for it.
    QVERIFY(!ahead.reading());
    QVERIFY(ahead.isOpen());
    QCOMPARE(window.recordCount(), 700);
    // Three holders of one set of rows: the connection's cache, the window and the dataset that
    // was reading ahead.
    QCOMPARE(t.connection().cachedRows(QStringLiteral("固定资产"))->rows.use_count(), 3L);
    QCOMPARE(listed(window), listed(ahead));
}

// The main window's reader fills the shared rows in the event loop, and a change afterwards is
// still seen by the next opening.
void TestWarmCache::idleReadAheadFillsTheSharedRows()
{
    TestFolder t;
    keptOpenRegister(t, 2000);
    const QString sql = assetregister::selectSql();
    ReadAhead reader(t.connection());
    reader.setQueries({ sql });
    reader.start();
    // Still running right after start() shows that the work is left to the event loop and does not
    // hold up the caller.
    QVERIFY(reader.running());
    // QTRY_VERIFY keeps processing events while it waits, which is what lets the reader go on; a
    // plain loop on running() would never finish.
    QTRY_VERIFY(!reader.running());
    const auto *cached = t.connection().cachedRows(QStringLiteral("固定资产"));
    QVERIFY(cached);
    QCOMPARE(cached->rowCount, 2000);
    // Only the cache holds the rows now: the finished reader keeps no share of them, so a window
    // opened later can be the only list beside the cache.
    QCOMPARE(cached->rows.use_count(), 1L);

    Connection other;
    other.setConnectionString(t.connection().connectionString());
    Statement s(other, QStringLiteral("update [固定资产] set [名称]='别人改' where [代码]='R7'"));
    QCOMPARE(s.execSQL(), 1);
    Dataset window(t.connection(), sql);
    window.open();
    QCOMPARE(window.recordCount(), 2000);
    // Row 6 is asset R7, since the rows were inserted in the order R1, R2 and so on. Seeing the
    // new name proves that the rows read ahead were not used blindly after another program's
    // commit.
    QCOMPARE(
        window.textAt(6, window.columnIndex(QStringLiteral("名称"))), QStringLiteral("别人改"));
}

void TestWarmCache::keptOpenWithoutTransaction()
{
    TestFolder t;
    Connection &c = t.connection();
    c.setKeepOpen(true);
    {
        // The inner block closes and destroys the dataset, so that only the keep-open setting can
        // be what holds the connection open afterwards.
        Dataset d(c, QStringLiteral("select * from [工作人员]"));
        d.open();
        d.close();
    }
    QVERIFY(c.connected());
    QVERIFY(!c.inTransaction());
    // Another program can write at once: this one holds no lock between uses.
    Connection other;
    other.setConnectionString(c.connectionString());
    // With no waiting time, a lock left by the first connection would make the insert fail at once
    // instead of being waited out and hidden.
    other.setBusyTimeout(0);
    Statement s(other, QStringLiteral("insert into [使用部门]([使用部门]) values ('外')"));
    QCOMPARE(s.execSQL(), 1);
    // An explicit close() must take effect even while keep-open is still set.
    c.close();
    QVERIFY(!c.connected());
    c.setKeepOpen(false);
}

void TestWarmCache::unchangedRegisterIsSharedNotReread()
{
    TestFolder t;
    t.connection().setKeepOpen(true);
    for (int i = 0; i < 5; ++i)
        t.addAsset({ { QStringLiteral("代码"), QStringLiteral("A%1").arg(i) } });
    const QString sql = assetregister::selectSql();
    Dataset a(t.connection(), sql), b(t.connection(), sql);
    a.open();
    const size_t bytes = a.cachedBytes();
    // The first dataset is closed before the second opens, so the second can get shared rows only
    // from the connection's cache, not from another open list.
    a.close();
    b.open();
    a.open();
    // The same rows, held once: a closed or reopened dataset adds no copy.
    QCOMPARE(listed(a), listed(b));
    QCOMPARE(a.valueAt(0, 0), b.valueAt(0, 0));
    QVERIFY(bytes > 0);
    const auto *cached = t.connection().cachedRows(QStringLiteral("固定资产"));
    QVERIFY(cached);
    // The cache, a and b. A second read, or a copy for the reopened dataset, would leave fewer
    // holders on these rows.
    QCOMPARE(cached->rows.use_count(), 3L);
}

// A save through the only open list changes the rows it shares with the connection's cache
// where they are, instead of copying the whole register first.
void TestWarmCache::oneRowSaveChangesTheSharedRowsInPlace()
{
    TestFolder t;
    t.connection().setKeepOpen(true);
    for (int i = 0; i < 5; ++i)
        t.addAsset({ { QStringLiteral("代码"), QStringLiteral("A%1").arg(i) } });
    Dataset list(t.connection(), assetregister::selectSql());
    list.open();
    const QString table = QStringLiteral("固定资产");
    QVERIFY(t.connection().cachedRows(table));
    // A plain pointer is kept on purpose: a copy of the shared pointer would count as one more
    // holder of the rows and spoil both the in-place change and the count below.
    const void *rows = t.connection().cachedRows(table)->rows.get();
    Statement insert(t.connection(),
                     QStringLiteral("insert into [固定资产]([代码],[使用情况]) values ('B','使用中')"));
    // writeAndRefresh() takes the key column and a function that does the write and returns the
    // key of the row written; the list then refreshes that row. For an insert the key is known
    // only after execSQL(), so it is returned from inside.
    list.writeAndRefresh(QStringLiteral("编号"), [&] {
        insert.execSQL();
        return insert.lastInsertId();
    });
    QCOMPARE(list.recordCount(), 6);
    QCOMPARE(list.valueAt(5, 1).toString(), QStringLiteral("B"));
    const auto *cached = t.connection().cachedRows(table);
    QVERIFY(cached);
    // The same address and a count of 2 (cache and list) together show that the new row was put
    // into the shared rows and that list and cache did not part.
    QCOMPARE(cached->rows.get(), rows);
    QCOMPARE(cached->rows.use_count(), 2L);
}

void TestWarmCache::changesAreSeenOnReopen_data()
{
    QTest::addColumn<bool>("byOther");
    QTest::newRow("this program's statement") << false;
    QTest::newRow("another program") << true;
}

void TestWarmCache::changesAreSeenOnReopen()
{
    QFETCH(bool, byOther);
    TestFolder t;
    t.connection().setKeepOpen(true);
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("A") } });
    Dataset d(t.connection(), assetregister::selectSql());
    d.open();
    d.close();
    Connection other;
    other.setConnectionString(t.connection().connectionString());
    Statement s(byOther ? other : t.connection(),
                QStringLiteral("update [固定资产] set [名称]='改过'"));
    QCOMPARE(s.execSQL(), 1);
    // The same dataset is opened again after its rows were cached, so open() has to notice the
    // change whether it came through its own connection or another one.
    d.open();
    QCOMPARE(d.fieldText(QStringLiteral("名称")), QStringLiteral("改过"));
}

void TestWarmCache::randomWritesKeepTheListAsAFreshRead()
{
    TestFolder t;
    t.connection().setKeepOpen(true);
    for (int i = 0; i < 40; ++i)
        t.addAsset({ { QStringLiteral("代码"), QStringLiteral("S%1").arg(i) } });
    // Two further connections with separate parts: "other" plays the second program and writes,
    // "fresh" only reads the expected rows.
    Connection other;
    other.setConnectionString(t.connection().connectionString());
    Connection fresh;
    fresh.setConnectionString(t.connection().connectionString());

    Dataset list(t.connection(), assetregister::selectSql());
    list.open();
    Statement insert(t.connection(),
                     QStringLiteral("insert into [固定资产]([代码],[名称],[原值],[净值],[使用情况]) "
                                    "values (:dm,:mc,:yz,:jz,'使用中')"));
    Statement update(t.connection(),
                     QStringLiteral("update [固定资产] set [名称]=:mc,[原值]=:yz where [编号]=:bh"));
    Statement dispose(t.connection(),
                      QStringLiteral("update [固定资产] set [使用情况]='报废',[净值]=0 where [编号]=:bh"));
    Statement remove(t.connection(), QStringLiteral("delete from [固定资产] where [编号]=:bh"));
    Statement otherWrite(other, QString());

    // The fixed seed gives the same sequence of writes on each run, so the step named in a failure
    // can be reached again.
    QRandomGenerator random(17);
    // Besides returning a key this moves the list's current row, which the delete below relies on.
    // The list must not be empty when it is called.
    const auto someKey = [&]() -> qint64 {
        list.setRecNo(int(random.bounded(list.recordCount())));
        return list.value(QStringLiteral("编号")).toLongLong();
    };
    for (int step = 0; step < 300; ++step) {
        // Of ten equal chances 0-2 insert, 3-4 update, 5 disposes, 6 deletes, 7 writes a row that
        // vanishes and 8-9 are the other program. An empty list always inserts, since the rest
        // need a row to work on.
        const int what = int(random.bounded(10));
        const QString name = QStringLiteral("名%1").arg(step);
        if (list.isEmpty() || what < 3) {
            list.writeAndRefresh(QStringLiteral("编号"), [&] {
                insert.setParam(QStringLiteral("dm"), QStringLiteral("N%1").arg(step));
                insert.setParam(QStringLiteral("mc"), name);
                insert.setParam(QStringLiteral("yz"), double(step));
                // Each seventh step stores a null, so that refreshed rows carry nulls among
                // ordinary values; the update below does the same with the name on each fifth
                // step.
                insert.setParam(QStringLiteral("jz"), step % 7 == 0 ? QVariant() : QVariant(1.5));
                insert.execSQL();
                return insert.lastInsertId();
            });
        } else if (what < 5) {
            const qint64 key = someKey();
            list.writeAndRefresh(QStringLiteral("编号"), [&] {
                update.setParam(QStringLiteral("bh"), key);
                update.setParam(QStringLiteral("mc"), step % 5 == 0 ? QVariant() : QVariant(name));
                update.setParam(QStringLiteral("yz"), double(step) / 4);
                update.execSQL();
                return key;
            });
        } else if (what < 6) {
            const qint64 key = someKey();
            list.writeAndRefresh(QStringLiteral("编号"), [&] {
                dispose.setParam(QStringLiteral("bh"), key);
                dispose.execSQL();
                return key;
            });
        } else if (what < 7) {
            // Called only to move the current row, which deleteCurrent() then removes; the key is
            // not needed.
            someKey();
            list.deleteCurrent();
        } else if (what < 8) {
            // A write of the refreshed kind whose row is deleted meanwhile by this program.
            const qint64 key = someKey();
            // The function returns the key of a row that no longer exists, so the refresh finds
            // nothing and the row has to leave the list.
            list.writeAndRefresh(QStringLiteral("编号"), [&] {
                remove.setParam(QStringLiteral("bh"), key);
                remove.execSQL();
                return key;
            });
        } else {
            // Another program changes the register between this program's writes.
            const qint64 key = someKey();
            const int kind = int(random.bounded(3));
            otherWrite.setSql(kind == 0 ? QStringLiteral("insert into [固定资产]([代码]) values ('X')")
                              : kind == 1
                                      ? QStringLiteral("update [固定资产] set [型号]='外改' where [编号]=%1").arg(key)
                                      : QStringLiteral("delete from [固定资产] where [编号]=%1").arg(key));
            otherWrite.execSQL();
            // Half of the time the list is reopened and sees the change that way. Otherwise it
            // still shows old rows, and the write after this branch has to bring them up to date.
            if (random.bounded(2) == 0) {
                list.close();
                list.open();
            }
        }
        if (list.isEmpty())
            continue;
        // The next own write, or a reopen, must show the other program's change too.
        const qint64 key = someKey();
        list.writeAndRefresh(QStringLiteral("编号"), [&] {
            update.setParam(QStringLiteral("bh"), key);
            update.setParam(QStringLiteral("mc"), name);
            update.setParam(QStringLiteral("yz"), 1.0);
            update.execSQL();
            return key;
        });
        Dataset check(fresh, assetregister::selectSql());
        check.open();
        const QStringList expected = listed(check);
        const QStringList actual = listed(list);
        // The sizes are compared first because a failed QCOMPARE leaves the test, which keeps
        // actual[r] within range in the loop.
        QCOMPARE(actual.size(), expected.size());
        for (int r = 0; r < expected.size(); ++r)
            QVERIFY2(actual[r] == expected[r],
                     qPrintable(QStringLiteral("step %1 row %2: %3 / %4")
                                        .arg(step)
                                        .arg(r)
                                        .arg(actual[r], expected[r])));
        // someKey() left the current row anywhere in the list; after writeAndRefresh() it is the
        // first row again.
        QCOMPARE(list.recNo(), 0);
    }
}

void TestWarmCache::cellsKeepEdgeValues_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    // Empty text and null are separate cases, since a store that keeps only a length could easily
    // merge them. An invalid QVariant stands for null throughout.
    QTest::newRow("empty text") << "文" << QVariant(QStringLiteral(""));
    QTest::newRow("null text") << "文" << QVariant();
    // Lengths are kept before the text in 7-bit steps: 127 bytes take one, 128 two.
    QTest::newRow("127 bytes") << "文" << QVariant(QString(127, QLatin1Char('a')));
    QTest::newRow("128 bytes") << "文" << QVariant(QString(128, QLatin1Char('a')));
    // Even at one byte a character this is past 16383, the most that two 7-bit steps can express,
    // so the length takes a third.
    QTest::newRow("very long text") << "文" << QVariant(QString(70000, QChar(0x8D44)));
    // Each of these characters is a surrogate pair in a QString, so lengths counted in characters,
    // QChars and bytes all differ.
    QTest::newRow("non-BMP text") << "文" << QVariant(QString::fromUtf8("𠀀𝄞😀"));
    // The length is given because otherwise the text would end at its zero byte, leaving just "a".
    QTest::newRow("text with a zero") << "文" << QVariant(QString::fromUtf8("a\0b", 3));
    QTest::newRow("largest integer") << "整" << QVariant(std::numeric_limits<qlonglong>::max());
    QTest::newRow("smallest integer") << "整" << QVariant(std::numeric_limits<qlonglong>::min());
    // The low 32 bits of this value are all zero, so a cut to 32 bits would show as 0. The cast
    // comes before the shift because an int cannot be shifted by 32.
    QTest::newRow("integer past 32 bits") << "整" << QVariant(qlonglong(1) << 32);
    QTest::newRow("null integer") << "整" << QVariant();
    QTest::newRow("negative fraction") << "实" << QVariant(-0.125);
    QTest::newRow("smallest real") << "实" << QVariant(std::numeric_limits<double>::denorm_min());
    QTest::newRow("most negative real") << "实" << QVariant(std::numeric_limits<double>::lowest());
    QTest::newRow("null real") << "实" << QVariant();
    QTest::newRow("first date") << "日" << QVariant(QDate(1, 1, 1));
    QTest::newRow("last date") << "日" << QVariant(QDate(9999, 12, 31));
    QTest::newRow("null date") << "日" << QVariant();
    QTest::newRow("yes") << "是" << QVariant(true);
    QTest::newRow("no") << "是" << QVariant(false);
    QTest::newRow("null yes/no") << "是" << QVariant();
}

// A value at the edge of its kind comes back the same from the read, from the one-row
// refresh of an added or changed row, and from a batch edit, and the rows around it too:
// the list is what a fresh read gives.
void TestWarmCache::cellsKeepEdgeValues()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    TestFolder t;
    Connection &c = t.connection();
    c.setKeepOpen(true);
    makeEdgeTable(t);
    // A column name cannot be bound as a parameter, so it is put into the text; the value is bound
    // and reaches the database with its own type.
    Statement set(c, QStringLiteral("update [边界] set [%1]=:v where [编号]=:bh").arg(column));
    Statement add(c, QStringLiteral("insert into [边界]([%1]) values (:v)").arg(column));
    set.setParam(QStringLiteral("v"), value);
    add.setParam(QStringLiteral("v"), value);
    set.setParam(QStringLiteral("bh"), 2);
    // Written before the list is opened, so this first case tests the full read; row 2 also has an
    // ordinary neighbour on either side.
    set.execSQL();
    Connection other;
    other.setConnectionString(c.connectionString());
    const auto compareWithFreshRead = [&](const Dataset &d) {
        Dataset fresh(other, edgeSql);
        fresh.open();
        // The text form checks what the user sees and the null marks; the values check what the
        // text would round away.
        QCOMPARE(listed(d), listed(fresh));
        QCOMPARE(values(d), values(fresh));
    };

    Dataset list(c, edgeSql);
    list.open();
    const int at = list.columnIndex(column);
    QCOMPARE(list.valueAt(1, at), value);
    QCOMPARE(list.valueAt(1, at).isValid(), value.isValid());
    compareWithFreshRead(list);

    // The new row gets key 4 and so lands at index 3. It fills one column only, which leaves its
    // other cells null beside the edge value.
    list.writeAndRefresh(QStringLiteral("编号"), [&] {
        add.execSQL();
        return add.lastInsertId();
    });
    list.writeAndRefresh(QStringLiteral("编号"), [&] {
        // Only the key is set anew; the value bound to :v earlier stays in force.
        set.setParam(QStringLiteral("bh"), 1);
        set.execSQL();
        return qint64(1);
    });
    QCOMPARE(list.recordCount(), 4);
    QCOMPARE(list.valueAt(0, at), value);
    QCOMPARE(list.valueAt(3, at), value);
    compareWithFreshRead(list);

    Dataset batch(c, edgeSql);
    batch.setBatchMode(true);
    batch.open();
    // Index 2 is the one row not changed so far, so the edge value replaces an ordinary one here.
    // The appended row follows the four existing ones, at index 4.
    batch.setRecNo(2);
    batch.setValue(column, value);
    batch.append();
    batch.setValue(column, value);
    // Checked before updateBatch(), so these values come from the edited rows in memory; the
    // comparison after it checks what reached the file, including the key the appended row was
    // given.
    QCOMPARE(batch.valueAt(2, at), value);
    QCOMPARE(batch.valueAt(4, at), value);
    QCOMPARE(batch.valueAt(4, at).isValid(), value.isValid());
    batch.updateBatch();
    compareWithFreshRead(batch);
}

void TestWarmCache::refusedValueLeavesTheCell_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QString>("refused");
    QTest::newRow("integer over null") << "整" << QVariant() << "十";
    QTest::newRow("integer over a number") << "整" << QVariant(qlonglong(7)) << "abc";
    QTest::newRow("real over null") << "实" << QVariant() << "x";
    // Shaped like a date but with month 13 and day 45, so a check of the form alone would let it
    // through.
    QTest::newRow("date over a date") << "日" << QVariant(QDate(2020, 2, 29)) << "2020-13-45";
    QTest::newRow("date over null") << "日" << QVariant() << "明天";
}

// A value that does not convert to the column's kind is refused and the cell keeps its value,
// its null mark included.
void TestWarmCache::refusedValueLeavesTheCell()
{
    QFETCH(QString, column);
    QFETCH(QVariant, before);
    QFETCH(QString, refused);
    TestFolder t;
    makeEdgeTable(t);
    // There is no where clause, so all three rows start from the same value and it does not matter
    // which one is current.
    Statement set(t.connection(), QStringLiteral("update [边界] set [%1]=:v").arg(column));
    set.setParam(QStringLiteral("v"), before);
    set.execSQL();
    Dataset batch(t.connection(), edgeSql);
    batch.setBatchMode(true);
    batch.open();
    // In batch mode setValue() acts on the dataset's current row, the first after open(), so the
    // two checks below look at row 0.
    QVERIFY_THROWS_EXCEPTION(ConversionError, batch.setValue(column, refused));
    const int at = batch.columnIndex(column);
    QCOMPARE(batch.valueAt(0, at), before);
    QCOMPARE(batch.valueAt(0, at).isValid(), before.isValid());
}

GDZC_TEST_MAIN(TestWarmCache)
#include "tst_warmcache.moc"
