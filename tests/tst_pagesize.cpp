// Cipher pages: new files have 4 KiB pages; a file with the older 1 KiB pages opens and
// works unchanged.
#include "fixture.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "store/schema.h"
#include "store/settings.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>

class TestPageSize : public QObject
{
    Q_OBJECT
private slots:
    void newFileHasFourKilobytePages();
    void oneKilobytePagesStillOpen();
};

namespace {
// Whether the file reads with this passphrase and cipher page size.
bool readsWith(const QString &path, const QByteArray &pw, int pageSize)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_key(db, pw.constData(), pw.size());
    const QByteArray pragma = "PRAGMA cipher_page_size=" + QByteArray::number(pageSize);
    sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr);
    const int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}
} // namespace

void TestPageSize::newFileHasFourKilobytePages()
{
    TestFolder t;
    const QByteArray pw = settings::databasePassword(t.iniPath()).toUtf8();
    QVERIFY(readsWith(t.databasePath(), pw, 4096));
    QVERIFY(!readsWith(t.databasePath(), pw, 1024));
}

void TestPageSize::oneKilobytePagesStillOpen()
{
    TestFolder t;
    const QString old = t.folder() + QStringLiteral("data/old.qvd");
    const QByteArray pw = settings::databasePassword(t.iniPath()).toUtf8();
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(old).constData(), &db,
                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
        sqlite3_key(db, pw.constData(), pw.size());
        sqlite3_exec(db, "PRAGMA cipher_page_size=1024", nullptr, nullptr, nullptr);
        for (const QString &sql : schema::tableStatements())
            QCOMPARE(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_exec(db, "INSERT INTO [固定资产] ([代码],[名称]) VALUES ('OLD-1','旧资产')", nullptr,
            nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA user_version=1", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    QVERIFY(readsWith(old, pw, 1024));

    // The same connection object first opens a 4 KiB file, then the 1 KiB one, then the
    // 4 KiB one again: each time the page size is found.
    Connection c;
    for (const QString &path : { t.databasePath(), old, t.databasePath(), old }) {
        c.close();
        c.setConnectionString(connstr::working(t.folder(), QString::fromUtf8(pw))
                                  .replace(QStringLiteral("data/assets.qvd"),
                                      path.mid(t.folder().size())));
        Dataset d(c, QStringLiteral("select count(*) as n from [固定资产] where [代码]='OLD-1'"));
        d.open();
        QCOMPARE(d.value(QStringLiteral("n")).toInt(), path == old ? 1 : 0);
        d.close();
    }
    // Written through the connection, the old file keeps its pages.
    c.close();
    QVERIFY(readsWith(old, pw, 1024));
}

GDZC_TEST_MAIN(TestPageSize)
#include "tst_pagesize.moc"
