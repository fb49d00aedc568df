// Tests of the warm connection, the rows shared between datasets of one statement, and the
// refresh of single rows after this program's own writes.
#include "fixture.h"
#include "assets/asseteditor.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/statement.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Every visible row of a dataset, cells by their text, for whole-list comparisons.
QStringList listed(const Dataset &d)
{
    QStringList rows;
    for (int r = 0; r < d.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < d.columnCount(); ++c)
            cells.append(d.textAt(r, c) + (d.valueAt(r, c).isValid() ? "" : "<null>"));
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

} // namespace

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
};

void TestWarmCache::keptOpenWithoutTransaction()
{
    TestFolder t;
    Connection &c = t.connection();
    c.setKeepOpen(true);
    {
        Dataset d(c, QStringLiteral("select * from [工作人员]"));
        d.open();
        d.close();
    }
    QVERIFY(c.connected());
    QVERIFY(!c.inTransaction());
    // Another program can write at once: this one holds no lock between uses.
    Connection other;
    other.setConnectionString(c.connectionString());
    other.setBusyTimeout(0);
    Statement s(other, QStringLiteral("insert into [使用部门]([使用部门]) values ('外')"));
    QCOMPARE(s.execSQL(), 1);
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
    a.close();
    b.open();
    a.open();
    // The same rows, held once: a closed or reopened dataset adds no copy.
    QCOMPARE(listed(a), listed(b));
    QCOMPARE(a.valueAt(0, 0), b.valueAt(0, 0));
    QVERIFY(bytes > 0);
    const auto *cached = t.connection().cachedRows(QStringLiteral("固定资产"));
    QVERIFY(cached);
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
    const void *rows = t.connection().cachedRows(table)->rows.get();
    Statement insert(t.connection(),
                     QStringLiteral("insert into [固定资产]([代码],[使用情况]) values ('B','使用中')"));
    list.writeAndRefresh(QStringLiteral("编号"), [&] {
        insert.execSQL();
        return insert.lastInsertId();
    });
    QCOMPARE(list.recordCount(), 6);
    QCOMPARE(list.valueAt(5, 1).toString(), QStringLiteral("B"));
    const auto *cached = t.connection().cachedRows(table);
    QVERIFY(cached);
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
    d.open();
    QCOMPARE(d.fieldText(QStringLiteral("名称")), QStringLiteral("改过"));
}

void TestWarmCache::randomWritesKeepTheListAsAFreshRead()
{
    TestFolder t;
    t.connection().setKeepOpen(true);
    for (int i = 0; i < 40; ++i)
        t.addAsset({ { QStringLiteral("代码"), QStringLiteral("S%1").arg(i) } });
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

    QRandomGenerator random(17);
    const auto someKey = [&]() -> qint64 {
        list.setRecNo(int(random.bounded(list.recordCount())));
        return list.value(QStringLiteral("编号")).toLongLong();
    };
    for (int step = 0; step < 300; ++step) {
        const int what = int(random.bounded(10));
        const QString name = QStringLiteral("名%1").arg(step);
        if (list.isEmpty() || what < 3) {
            list.writeAndRefresh(QStringLiteral("编号"), [&] {
                insert.setParam(QStringLiteral("dm"), QStringLiteral("N%1").arg(step));
                insert.setParam(QStringLiteral("mc"), name);
                insert.setParam(QStringLiteral("yz"), double(step));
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
            someKey();
            list.deleteCurrent();
        } else if (what < 8) {
            // A write of the refreshed kind whose row is deleted meanwhile by this program.
            const qint64 key = someKey();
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
        QCOMPARE(actual.size(), expected.size());
        for (int r = 0; r < expected.size(); ++r)
            QVERIFY2(actual[r] == expected[r],
                     qPrintable(QStringLiteral("step %1 row %2: %3 / %4")
                                        .arg(step)
                                        .arg(r)
                                        .arg(actual[r], expected[r])));
        QCOMPARE(list.recNo(), 0);
    }
}

GDZC_TEST_MAIN(TestWarmCache)
#include "tst_warmcache.moc"
