// Backup, restore, compaction and cleanup: the files they write, the faults they survive,
// their windows and the command-line backup.
#include "windowtesting.h"

#include "access/passwords.h"
#include "app/commands.h"
#include "app/loginform.h"
#include "app/windows.h"
#include "maintenance/backupcommand.h"
#include "maintenance/backupform.h"
#include "maintenance/cleanupform.h"
#include "maintenance/compactionform.h"
#include "maintenance/filesafety.h"
#include "maintenance/progressform.h"
#include "maintenance/restoreform.h"
#include "maintenance/selectdirectoryform.h"
#include "mainwindow/mainform.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/changelog.h"
#include "store/keyderivation.h"
#include "store/schema.h"
#include "store/settings.h"

#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeView>
#include <QWindow>

#include <limits>

#include <unistd.h>

namespace {

// A file that cannot be opened and an empty file both come back as an empty array. Comparing two
// results therefore proves equal content only when at least one side is known to hold bytes.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns from this helper alone, so after a failed open the calling test is marked failed
// but runs on. The folder must exist already, since QFile creates no folders. The destructor
// flushes and closes the file when the helper returns, so the bytes are on disk for the next step.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Two tests fetch a data column called password, which hides this constant inside them. There the
// database password has to be written ::password.
const QString password = QString::fromLatin1(settings::defaultDatabasePassword);

// Keys a raw handle as the program keys its files (new files have 4 KiB cipher pages).
// The kind of the change log's last record, with "失败" when it records a failure.
QString lastRecord(Connection &db)
{
    // The highest 编号 is taken as the latest record. The result is one string that callers compare
    // whole: a restore that worked gives 恢复, one whose 说明 contains 失败 gives 恢复 失败. Callers often
    // close the connection first, because opening the dataset opens it again.
    Dataset last(db, QStringLiteral("select [操作],[说明] from [操作日志] order by [编号] desc limit 1"));
    last.open();
    const QString kind = last.fieldText(QStringLiteral("操作"))
        + (last.fieldText(QStringLiteral("说明")).contains(QStringLiteral("失败")) ? QStringLiteral(" 失败") : QString());
    last.close();
    return kind;
}

// Every row of every table but the change log's, table by table.
QStringList everyRowButTheLog(TestFolder &t)
{
    // Used where a failed action adds a record to the change log, which rules out comparing the
    // file byte for byte. The rows have no table name or separator between tables, so only two
    // results of this same function can be compared with each other.
    QStringList all;
    for (const QString &table : schema::tableNames())
        all += t.rows(QStringLiteral("select * from [%1]").arg(table));
    return all;
}

// SQLCipher needs this order: the key first, then the cipher page size, and both before the first
// read, because that read decrypts page 1 with whatever is set by then. A wrong key raises no
// error here; it shows at the first statement that reads the file. The key length is counted in
// UTF-8 bytes, not characters.
void keyHandle(sqlite3 *db, const QString &key)
{
    const QByteArray k = key.toUtf8();
    // An empty key leaves the handle as a plain SQLite one. The function then also returns before
    // the change log's functions are registered.
    if (k.isEmpty())
        return;
    sqlite3_key(db, k.constData(), k.size());
    const QByteArray pageSize
        = "PRAGMA cipher_page_size=" + QByteArray::number(schema::cipherPageSize);
    sqlite3_exec(db, pageSize.constData(), nullptr, nullptr, nullptr);
    // Writes to logged tables need the change log's functions, as on the program's handle.
    static const changelog::Context other { QStringLiteral("测试"), QStringLiteral("测试") };
    // The context is handed over by address, so it is static and outlives each handle that it is
    // registered on.
    changelog::registerFunctions(db, &other);
}

// Whether the file opens with the password and the cipher page size of new files.
bool opensWithNewPageSize(const QString &path)
{
    // The open itself reads nothing from the file. Counting sqlite_master forces page 1 to be
    // decrypted, so a file with 1 KiB cipher pages fails there and gives false. A missing file
    // gives false too, because the read-only flag keeps SQLite from creating it.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    keyHandle(db, password);
    const int rc
        = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

// Runs SQL on a database file through a handle of its own, keyed with `key`.
void execOn(const QString &path, const QString &key, const char *sql)
{
    // The create flag lets a test build a whole new database this way, as the foreign and
    // namesOnly candidates do. sqlite3_exec stops at the first failing statement, and without a
    // BEGIN in the SQL the statements before it stay committed.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    keyHandle(db, key);
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    // The message is copied before it is freed, and the handle is closed before the check, because
    // QVERIFY2 returns at once on failure and would leave the file open. sqlite3_free accepts the
    // null pointer that a successful run leaves in err.
    const QString text = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(text));
}

QStringList assetNames(TestFolder &t)
{
    return t.rows(QStringLiteral("select [名称] from [固定资产] order by [编号]"));
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed because the temporary files of a backup begin with a dot, such as
    // .assets.qvb.tmp-Ab12Cd. Without that flag the tests for leftovers would pass with such a
    // file still lying there. Subfolders are not listed, and a missing folder gives an empty list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Adds `count` assets named 资产0, 资产1 … in one transaction, each with a long note.
void addAssets(TestFolder &t, int count)
{
    // The notes give the file its size: 60 characters of three UTF-8 bytes are 180 bytes a row, so
    // 200 assets hold about 36,000 bytes of notes. Tests that cut, damage or fill up a file depend
    // on it spanning many pages.
    t.connection().beginTransaction();
    for (int i = 0; i < count; ++i)
        addNamedAsset(t, QStringLiteral("资产%1").arg(i),
            { { QStringLiteral("备注"), QString(60, QChar(u'注')) } });
    t.connection().commit();
}

// A hot journal of `file` as a program that stopped mid-write leaves it: a write that spilled
// into the file, rolled back, with the journal saved and put back afterwards.
void leaveHotJournal(const QString &file)
{
    // SQLite looks for a rollback journal under exactly this name when it opens the database, so
    // the saved bytes must be put back there to be found.
    const QString journal = file + QStringLiteral("-journal");
    QByteArray saved;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    keyHandle(db, password);
    // A page cache of two pages cannot hold the changes, so SQLite has to write pages into the
    // database before the commit. It must first store the old pages in the journal, which is what
    // makes the journal on disk worth replaying. With the default cache the transaction could stay
    // in memory.
    sqlite3_exec(
        db, "PRAGMA cache_size=2; BEGIN; DELETE FROM [固定资产];", nullptr, nullptr, nullptr);
    for (int i = 0; i < 300; ++i)
        sqlite3_exec(db,
            "INSERT INTO [固定资产] ([名称],[备注]) VALUES ('丙', "
            "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx')",
            nullptr, nullptr, nullptr);
    // The journal has to be read while the transaction is still open, because the rollback deletes
    // it. After the rollback the database is back in its old state and the journal can be written
    // beside it again.
    saved = bytesOf(journal);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The size check also catches a journal that could not be read, which bytesOf reports as an
    // empty array. The next check confirms that the rollback removed the real journal, so the one
    // written afterwards is the saved copy.
    QVERIFY(saved.size() > 1024);
    QVERIFY(!QFile::exists(journal));
    writeBytes(journal, saved);
}

// The table names of a new database file of the current version.
QStringList currentTableNames(const QString &scratch)
{
    // The names are read from a freshly created file, so the list follows the schema without being
    // kept by hand. The scratch file is removed at the end and does not show up in later listings
    // of the folder.
    schema::createDatabase(scratch, password);
    QStringList names;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(scratch).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    keyHandle(db, password);
    sqlite3_stmt *st = nullptr;
    // Names beginning with sqlite are left out because AUTOINCREMENT makes SQLite add its own
    // sqlite_sequence table. The caller turns each name into a CREATE TABLE, and SQLite refuses to
    // create a table with a reserved name.
    sqlite3_prepare_v2(db,
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%'", -1, &st,
        nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile::remove(scratch);
    return names;
}

// The tests use this ending as the mark of a finished restore or compaction. It is expected after
// a success and must be absent after a refusal or failure, which shows that the connection string
// was left alone.
bool endsPersisting(const Connection &db)
{
    return db.connectionString().endsWith(QLatin1String("Persist Security Info=True"));
}

} // namespace

// Each test works in a TestFolder of its own, presses the buttons of the real windows and reads
// the messages that t.host() collected, so no test depends on what another left behind. The usual
// course is to set up files, run one action, then check the message, the rows and the list of
// files. Connections are closed before files are compared byte for byte. A slot ending in _data
// supplies the rows for the slot of the same name without that ending.
class TestMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void backupIsACheckedByteCopyReplacingThePreviousOne();
    void backupRefusesAFolderItCannotWrite_data();
    void backupRefusesAFolderItCannotWrite();
    void backupIsConsistentWhileAnotherProgramUsesTheFile();
    void keyDerivationIsTheEnginesOwn_data();
    void keyDerivationIsTheEnginesOwn();
    void folderPickerWritesTheChosenFolder();

    void restoreBringsBackTheBackup();
    void restoreRefusesABadFile_data();
    void restoreRefusesABadFile();
    void restoreNeedsAFileName();
    void restoreRecoversALostWorkingFile();
    void restoreNeverReplaysAStaleJournal();
    void restoreReadsABackupAsItIsBesideAStaleJournal();
    void backupRemovesAStaleJournalBesideItsTarget();
    void restoreAcceptsAFileWithAFurtherTable();
    void restorePutsThePreviousFileBackWhenTheNewOneCannotBeRead();
    void restoreFileDialogFillsTheBox();

    void compactionKeepsTheDataInOneFile();
    void compactionIntoAFullDiskLeavesTheWorkingFile();
    void compactionGivesAnOlderFileTheNewPageSize();
    void compactionWithTheFileLockedLeavesTheWorkingFile();
    void replacingRefusesWhileTheFileIsHeldOpen_data();
    void replacingRefusesWhileTheFileIsHeldOpen();

    void progressBoxIsExposedBeforeTheWorkStarts();
    void progressBoxRepaintsWhileTheWorkWaits();

    void leftoversAreSweptAndOtherFilesLeftAlone();

    void cleanupEmptiesTheRegisterAndKeepsMasterData_data();
    void cleanupEmptiesTheRegisterAndKeepsMasterData();
    void cleanupStopsAtAFailingDelete();

    void windowsKeepWorkingAfterRestoreAndCompaction();

    void backupCommandKeepsDatedCopies();
    void backupCommandKeepParsing_data();
    void backupCommandKeepParsing();
    void backupCommandDatedCopiesNeverCollide();
    void backupCommandLine_data();
    void backupCommandLine();
};

void TestMaintenance::backupIsACheckedByteCopyReplacingThePreviousOne()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    const QString backup = t.folder() + QStringLiteral("backup/assets.qvb");
    // The target starts out with content that is no database, so the later comparison can hold
    // only if the backup really replaced it.
    writeBytes(backup, "an older backup");

    TbackupForm form(t.connection(), nullptr);
    form.open();
    QCOMPARE(form.Edit1()->text(), t.folder() + QStringLiteral("backup"));
    form.BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经备份数据成功！"));
    QCOMPARE(t.host().messages.last().icon, Dialogs::Icon::Warning);
    QVERIFY(!form.isVisible());
    t.connection().close();
    // Equal bytes also mean that nothing was written to the working file after the copy was taken.
    // A backup that recorded its own success in the change log afterwards would break this check.
    QCOMPARE(bytesOf(backup), bytesOf(t.databasePath()));
    // No temporary file is left beside it.
    QCOMPARE(filesIn(t.folder() + QStringLiteral("backup")), QStringList { "assets.qvb" });

    // A second backup replaces the first without asking.
    addNamedAsset(t, QStringLiteral("乙"));
    // The added asset makes the working file differ from the first backup. A second click that
    // left the old file in place would fail the comparison below.
    t.connection().close();
    form.open();
    form.BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经备份数据成功！"));
    t.connection().close();
    QCOMPARE(bytesOf(backup), bytesOf(t.databasePath()));
}

void TestMaintenance::backupRefusesAFolderItCannotWrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("a file, not a folder") << "file";
    QTest::newRow("empty box") << "empty";
    QTest::newRow("folder without write permission") << "readonly";
}

void TestMaintenance::backupRefusesAFolderItCannotWrite()
{
    QFETCH(QString, kind);
    // Permission bits do not stop root, so the backup would succeed and the expected error would
    // not appear.
    if (kind == QLatin1String("readonly") && ::geteuid() == 0)
        QSKIP("root writes into any folder");
    TestFolder t;
    // For the kind "missing" this path is used as it is and nothing is created there. The other
    // kinds turn it into a file, an empty text or a folder without write permission.
    QString folder = t.folder() + QStringLiteral("nowhere");
    if (kind == QLatin1String("file")) {
        writeBytes(folder, "x");
    } else if (kind == QLatin1String("empty")) {
        folder.clear();
    } else if (kind == QLatin1String("readonly")) {
        QDir().mkpath(folder);
        writeBytes(folder + QStringLiteral("/assets.qvb"), "previous");
        // Read and execute stay set, so the folder can be entered and listed but takes no new
        // file. The previous backup inside it must survive the refused attempt.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    TbackupForm form(t.connection(), nullptr);
    form.open();
    form.Edit1()->setText(folder);
    form.BitBtn1()->click();
    QCOMPARE(t.host().messages.size(), 1);
    QCOMPARE(t.host().messages.last().icon, Dialogs::Icon::Error);
    QVERIFY(t.host().lastText().startsWith(QStringLiteral("备份失败：")));
    QVERIFY(form.isVisible());
    if (kind == QLatin1String("readonly")) {
        // Write permission is given back so that the folder's content can be deleted when the test
        // folder is cleaned up.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(bytesOf(folder + QStringLiteral("/assets.qvb")), QByteArray("previous"));
    }
    form.close();
}

void TestMaintenance::backupIsConsistentWhileAnotherProgramUsesTheFile()
{
    TestFolder t;
    addAssets(t, 50);
    // Another program holds the file open, between its transactions.
    Connection other;
    other.setConnectionString(t.connection().connectionString());
    Dataset held(other, QStringLiteral("select * from [固定资产]"));
    // The dataset stays open through the whole backup. The checks after it show both sides: the
    // holder keeps its 50 rows, and the copy contains the same 50.
    held.open();

    const QString target = maintenance::backupDatabase(t.connection(), t.folder() + "backup");
    maintenance::checkDatabaseFile(target, password);
    QVERIFY(held.isOpen());
    QCOMPARE(held.recordCount(), 50);
    Connection copy;
    // The connection string for the working file is reused with just the path exchanged, so the
    // copy is opened by the program's own Connection and password. If the replaced text did not
    // occur in the string, the count below would come from the working file and prove nothing
    // about the copy.
    copy.setConnectionString(
        connstr::working(t.folder(), password)
            .replace(QStringLiteral("data/assets.qvd"), QStringLiteral("backup/assets.qvb")));
    Dataset rows(copy, QStringLiteral("select count(*) as n from [固定资产]"));
    rows.open();
    QCOMPARE(rows.value(QStringLiteral("n")).toInt(), 50);
}

void TestMaintenance::keyDerivationIsTheEnginesOwn_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("size");
    // SHA-1 yields 20 bytes a block, so a 32-byte key takes one whole block and 12 bytes of a
    // second one. This covers the block counter as well as the cut at the end.
    QTest::newRow("the default password, a file's key")
        << QByteArray("kq47mz93bdfs") << QByteArray("0123456789abcdef") << 64000 << 32;
    // Here the 20 bytes asked for are exactly one block, and a single round leaves out the
    // repeated step. The password's length counts bytes: three characters of three bytes each and
    // four digits make 13.
    QTest::newRow("Chinese password, one round")
        << QByteArray("密码，2026") << QByteArray("salt") << 1 << 20;
    // HMAC-SHA1 works on 64-byte blocks and first hashes a longer key, which 100 bytes trigger.
    // The 45 bytes asked for are two whole blocks and 5 bytes of a third. The salt of zero bytes
    // shows that lengths are passed along and not taken from a terminator.
    QTest::newRow("longer than a hash block")
        << QByteArray(100, 'p') << QByteArray(16, '\0') << 3 << 45;
    // A key length of zero must still give a valid derivation, and 7 bytes are less than one
    // block.
    QTest::newRow("empty password") << QByteArray() << QByteArray("s") << 2 << 7;
}

// The key a file is opened with is the engine's own derivation of the passphrase.
void TestMaintenance::keyDerivationIsTheEnginesOwn()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, rounds);
    QFETCH(int, size);
    // Both buffers get their full size beforehand, since the two functions write through raw
    // pointers. OpenSSL's PBKDF2 provides the reference value, and hex text makes a mismatch
    // readable in the test output.
    QByteArray ours(size, '\0'), engines(size, '\0');
    keyderivation::pbkdf2Sha1(reinterpret_cast<const unsigned char *>(password.constData()),
        size_t(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
        size_t(salt.size()), rounds, reinterpret_cast<unsigned char *>(ours.data()), size_t(size));
    PKCS5_PBKDF2_HMAC_SHA1(password.constData(), password.size(),
        reinterpret_cast<const unsigned char *>(salt.constData()), salt.size(), rounds, size,
        reinterpret_cast<unsigned char *>(engines.data()));
    QCOMPARE(ours.toHex(), engines.toHex());
}

void TestMaintenance::folderPickerWritesTheChosenFolder()
{
    TestFolder t;
    TselctdirectoryForm picker;
    TbackupForm form(t.connection(), &picker);
    form.open();
    const QString start = form.Edit1()->text();
    // The modal call returns at once with 0, so the click on the form's button comes back and the
    // test can work the picker itself afterwards.
    t.host().onModal = [](QWidget *) { return 0; };

    // "取消" leaves the box as it was.
    form.BitBtn2()->click();
    QVERIFY(t.host().modalShown.contains(&picker));
    const QString data = t.folder() + QStringLiteral("data");
    // A folder other than the starting one is selected before cancelling. Otherwise an unchanged
    // box would not show that the selection was dropped.
    picker.ShellTreeView1()->setCurrentIndex(picker.folderModel()->index(data));
    picker.BitBtn2()->click();
    QCOMPARE(form.Edit1()->text(), start);

    // The picker opens on the box's folder; "确定" writes the selected one.
    form.BitBtn2()->click();
    // The model returns a path without a trailing slash, so the expected side goes through
    // QDir::absolutePath to get the same form.
    QCOMPARE(picker.folderModel()->filePath(picker.ShellTreeView1()->currentIndex()),
        QDir(start).absolutePath());
    picker.ShellTreeView1()->setCurrentIndex(picker.folderModel()->index(data));
    picker.BitBtn1()->click();
    QCOMPARE(form.Edit1()->text(), QDir(data).absolutePath());

    // A right click selects too.
    picker.show();
    // A cell has a rectangle only when the view is shown, laid out and scrolled to it. That is why
    // the picker is shown, the item scrolled into view and pending events handled before
    // visualRect is asked. The click goes to the viewport, which is the widget that receives an
    // item view's mouse events.
    QTreeView *tree = picker.ShellTreeView1();
    const QModelIndex backup = picker.folderModel()->index(t.folder() + QStringLiteral("backup"));
    tree->scrollTo(backup);
    QCoreApplication::processEvents();
    const QRect cell = tree->visualRect(backup);
    QVERIFY(cell.isValid());
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, cell.center());
    picker.BitBtn1()->click();
    QCOMPARE(form.Edit1()->text(), QDir(t.folder() + QStringLiteral("backup")).absolutePath());
    form.close();
}

void TestMaintenance::restoreBringsBackTheBackup()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    maintenance::backupDatabase(t.connection(), t.folder() + QStringLiteral("backup"));
    // 乙 is added after the backup was taken. It has to be gone after the restore, which tells the
    // restored file from the old working file.
    addNamedAsset(t, QStringLiteral("乙"));
    QCOMPARE(assetNames(t), (QStringList { "甲", "乙" }));

    // A backup kept read-only does not make the working file read-only.
    const QFile::Permissions permissions = QFileInfo(t.databasePath()).permissions();
    QFile::setPermissions(t.folder() + QStringLiteral("backup/assets.qvb"),
        QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    TrestoreForm form(t.connection());
    form.open();
    QCOMPARE(form.Edit1()->text(), t.folder() + QStringLiteral("backup"));
    // The box opens with the backup folder, not a file, so a restore needs the file name filled
    // in. Leaving the folder there is refused, which the row "folder" in restoreRefusesABadFile
    // covers.
    form.Edit1()->setText(t.folder() + QStringLiteral("backup/assets.qvb"));
    form.BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经恢复数据成功！"));
    QCOMPARE(t.host().messages.last().icon, Dialogs::Icon::Warning);
    QVERIFY(!form.isVisible());
    QVERIFY(t.connection().connected());
    QVERIFY(endsPersisting(t.connection()));
    QCOMPARE(assetNames(t), QStringList { "甲" });
    QCOMPARE(QFileInfo(t.databasePath()).permissions(), permissions);
    t.connection().close();
    // The backup's rows, its change log continued by the restore's record.
    QCOMPARE(lastRecord(t.connection()), QStringLiteral("恢复"));
    // The previous file was kept only until the connection opened on the new one.
    QCOMPARE(filesIn(t.folder() + QStringLiteral("data")), QStringList { "assets.qvd" });
}

void TestMaintenance::restoreRefusesABadFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("0-byte file") << "empty"
                                 << "空文件";
    QTest::newRow("text file") << "text"
                               << "不是本系统的数据库";
    // An encrypted file has no readable header, so 4096 equal bytes look like a file made with
    // another key. That is why this row expects the message about the password, while the short
    // text is reported as no database of this system.
    QTest::newRow("text file of whole blocks") << "text512"
                                               << "密码不同";
    QTest::newRow("another password") << "password"
                                      << "密码不同";
    QTest::newRow("truncated at a page boundary") << "truncatedPage"
                                                  << "不完整";
    QTest::newRow("truncated mid-page") << "truncatedByte"
                                        << "不完整";
    QTest::newRow("damaged page") << "damaged"
                                  << "损坏";
    QTest::newRow("plain SQLite file") << "plain"
                                       << "未加密";
    QTest::newRow("our password, not our tables") << "foreign"
                                                  << "不含本系统的数据表";
    QTest::newRow("our table names, none of our columns") << "namesOnly"
                                                          << "缺少列";
    QTest::newRow("a table without one of its columns") << "missingColumn"
                                                        << "数据表“使用部门”缺少列“使用部门”";
    QTest::newRow("a column of another type") << "otherType"
                                              << "数据表“增加方式”的列“增加方式”类型为“INTEGER”";
    QTest::newRow("damaged, a stale journal beside it") << "damagedJournal"
                                                        << "遗留的日志文件";
    QTest::newRow("newer schema version") << "newer"
                                          << "更新版本";
    QTest::newRow("box still naming the backup folder") << "folder"
                                                        << "是文件夹";
    QTest::newRow("missing file") << "missing"
                                  << "找不到文件";
}

void TestMaintenance::restoreRefusesABadFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestFolder t;
    // With 200 assets the backup is large enough that cutting it in half or changing bytes 3000
    // before its end still leaves a long, intact beginning.
    addAssets(t, 200);
    const QString backupFolder = t.folder() + QStringLiteral("backup");
    const QString good = maintenance::backupDatabase(t.connection(), backupFolder);
    const QByteArray goodBytes = bytesOf(good);
    QString file = backupFolder + QStringLiteral("/candidate.qvb");
    if (kind == QLatin1String("empty")) {
        writeBytes(file, {});
    } else if (kind == QLatin1String("text")) {
        writeBytes(file, "这不是数据库，只是一段文字。\n");
    } else if (kind == QLatin1String("text512")) {
        writeBytes(file, QByteArray(4096, 'a'));
    } else if (kind == QLatin1String("password")) {
        schema::createDatabase(file, QStringLiteral("another"));
    } else if (kind == QLatin1String("truncatedPage")) {
        // Half the file is kept, rounded down to a multiple of 1024: from 90112 bytes the first
        // 45056 remain, which is 44 × 1024. The length alone then still looks like whole blocks,
        // so the shortage has to be found in another way.
        writeBytes(file, goodBytes.left(goodBytes.size() / 2 / 1024 * 1024));
    } else if (kind == QLatin1String("truncatedByte")) {
        // Taking off 700 bytes leaves a length that is no multiple of 1024: 90112 becomes 89412,
        // which is 87 × 1024 and 324 bytes more.
        writeBytes(file, goodBytes.left(goodBytes.size() - 700));
    } else if (kind == QLatin1String("damaged") || kind == QLatin1String("damagedJournal")) {
        QByteArray bad = goodBytes;
        // Inverting a byte is certain to change it, whatever it was. In a file of 90112 bytes this
        // touches offsets 87112 to 87175, inside the last 4096-byte page, so the length and the
        // first page stay good. A check that read only the beginning would accept the file.
        for (int i = 0; i < 64; ++i)
            bad[bad.size() - 3000 + i] = char(~bad.at(bad.size() - 3000 + i));
        writeBytes(file, bad);
        // The same damage with a journal beside it must name the journal in the message, so this
        // row differs from "damaged" in the reason and not in the database bytes.
        if (kind == QLatin1String("damagedJournal"))
            writeBytes(file + QStringLiteral("-journal"), QByteArray(2048, 'j'));
    } else if (kind == QLatin1String("namesOnly")) {
        // Each table has the right name but a single column x, and the version number is the
        // current one. Names and version therefore pass, and just the comparison of columns can
        // refuse the file.
        QByteArray sql;
        for (const QString &name : currentTableNames(backupFolder + QStringLiteral("/new.qvd")))
            sql += "CREATE TABLE [" + name.toUtf8() + "] (x); ";
        sql += "PRAGMA user_version=" + QByteArray::number(schema::currentVersion);
        execOn(file, password, sql.constData());
    } else if (kind == QLatin1String("missingColumn")) {
        writeBytes(file, goodBytes);
        // The good backup is changed in one table alone, so the message must name exactly that
        // table and column.
        execOn(file, password,
            "DROP TABLE [使用部门]; "
            "CREATE TABLE [使用部门] ([编号] INTEGER PRIMARY KEY AUTOINCREMENT)");
    } else if (kind == QLatin1String("otherType")) {
        writeBytes(file, goodBytes);
        execOn(file, password,
            "DROP TABLE [增加方式]; CREATE TABLE [增加方式] "
            "([编号] INTEGER PRIMARY KEY AUTOINCREMENT, [增加方式] INTEGER)");
    } else if (kind == QLatin1String("plain")) {
        // An empty password makes createDatabase write a plain SQLite file, which is the state
        // this row needs.
        schema::createDatabase(file, QString());
    } else if (kind == QLatin1String("foreign")) {
        execOn(file, password, "CREATE TABLE x (a); INSERT INTO x VALUES (1)");
    } else if (kind == QLatin1String("newer")) {
        writeBytes(file, goodBytes);
        // Only the version number is changed in an otherwise good backup; 99 has to lie above
        // schema::currentVersion for this row to mean anything.
        execOn(file, password, "PRAGMA user_version=99");
    } else if (kind == QLatin1String("folder")) {
        file = backupFolder;
    } else if (kind == QLatin1String("missing")) {
        file = backupFolder + QStringLiteral("/none.qvb");
    }

    const QStringList before = assetNames(t);
    // This dataset is left open during the attempt. If the restore closed the connection before it
    // had checked the candidate, the dataset would be closed too, and holder.isOpen() below would
    // be false.
    Dataset holder(t.connection(), QStringLiteral("select * from [用户信息]"));
    holder.open();
    t.connection().close();
    const QStringList workingRows = everyRowButTheLog(t);
    holder.open();

    TrestoreForm form(t.connection());
    form.open();
    // The box is left alone for this row, because the form opens with the backup folder already in
    // it.
    if (kind != QLatin1String("folder"))
        form.Edit1()->setText(file);
    form.BitBtn1()->click();
    QCOMPARE(t.host().messages.size(), 1);
    QCOMPARE(t.host().messages.last().icon, Dialogs::Icon::Error);
    QVERIFY2(t.host().lastText().contains(reason), qPrintable(t.host().lastText()));
    QVERIFY(form.isVisible());

    // The connection was never closed; the working file is as it was.
    QVERIFY(holder.isOpen());
    QVERIFY(!endsPersisting(t.connection()));
    QCOMPARE(assetNames(t), before);
    holder.close();
    t.connection().close();
    // The working file is as it was, the failed restore recorded in its log.
    QCOMPARE(everyRowButTheLog(t), workingRows);
    // The columns of a row are joined with a bar, so 恢复|1 reads as: the last record is a restore,
    // and its text contains 失败.
    QCOMPARE(t.rows(QStringLiteral("select [操作],instr([说明],'失败')>0 from [操作日志] "
                                   "order by [编号] desc limit 1")),
        QStringList { "恢复|1" });
    QCOMPARE(filesIn(t.folder() + QStringLiteral("data")), QStringList { "assets.qvd" });
    form.close();
}

void TestMaintenance::restoreNeedsAFileName()
{
    TestFolder t;
    TrestoreForm form(t.connection());
    form.open();
    // A text of blanks counts as empty. The form reports it with its own message and stays open
    // for another try.
    form.Edit1()->setText(QStringLiteral("   "));
    form.BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("还原文件名称不能为空！"));
    QCOMPARE(t.host().messages.last().icon, Dialogs::Icon::Error);
    QCOMPARE(t.host().messages.last().title, QStringLiteral("提示信息"));
    QVERIFY(form.isVisible());
    form.close();
}

void TestMaintenance::restoreRecoversALostWorkingFile()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    const QString backup = maintenance::backupDatabase(t.connection(), t.folder() + "backup");
    // The connection is closed before the file is deleted, so no handle goes on using the removed
    // file. The form then has to open and work although no working file exists.
    t.connection().close();
    QVERIFY(QFile::remove(t.databasePath()));
    TrestoreForm form(t.connection());
    form.open();
    form.Edit1()->setText(backup);
    form.BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经恢复数据成功！"));
    QCOMPARE(assetNames(t), QStringList { "甲" });
}

// A hot journal of the working file, left by a program that stopped mid-write, belongs to
// the old file: replayed into the restored one it would mix the two.
void TestMaintenance::restoreNeverReplaysAStaleJournal()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    const QString backup = maintenance::backupDatabase(t.connection(), t.folder() + "backup");
    addNamedAsset(t, QStringLiteral("乙"));
    t.connection().close();

    // A write that spilled into the file, its journal saved as a crash would leave it.
    const QString working = t.databasePath();
    const QString journal = working + QStringLiteral("-journal");
    QByteArray saved;
    {
        // The journal is made on the working file itself, after 乙 was added and with the program's
        // own connection closed. The small cache forces pages out to the file, and the journal is
        // read before the rollback deletes it.
        sqlite3 *db = nullptr;
        sqlite3_open_v2(
            QFile::encodeName(working).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        keyHandle(db, password);
        sqlite3_exec(
            db, "PRAGMA cache_size=2; BEGIN; DELETE FROM [固定资产];", nullptr, nullptr, nullptr);
        for (int i = 0; i < 300; ++i)
            sqlite3_exec(db,
                "INSERT INTO [固定资产] ([名称],[备注]) VALUES ('丙', "
                "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx')",
                nullptr, nullptr, nullptr);
        saved = bytesOf(journal);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    QVERIFY(saved.size() > 1024);
    QVERIFY(!QFile::exists(journal));
    // From here the folder looks as it would after a crash: a working file with a journal that the
    // next open would replay. The restore must get rid of the journal, or the old pages in it
    // would be written over those of the restored file.
    writeBytes(journal, saved);

    TrestoreForm form(t.connection());
    form.open();
    form.Edit1()->setText(backup);
    form.BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经恢复数据成功！"));
    QCOMPARE(assetNames(t), QStringList { "甲" });
    t.connection().close();
    QCOMPARE(lastRecord(t.connection()), QStringLiteral("恢复"));
    QCOMPARE(filesIn(t.folder() + QStringLiteral("data")), QStringList { "assets.qvd" });
}

// A journal beside a backup belongs to no state of it that a backup wrote: the backup is
// read as it is, and the journal is neither replayed into it nor into the working file.
void TestMaintenance::restoreReadsABackupAsItIsBesideAStaleJournal()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    const QString folder = t.folder() + QStringLiteral("backup");
    const QString backup = maintenance::backupDatabase(t.connection(), folder);
    // A journal of an earlier backup, lying beside a newer one.
    leaveHotJournal(backup);
    const QByteArray staleJournal = bytesOf(backup + QStringLiteral("-journal"));
    addNamedAsset(t, QStringLiteral("乙"));
    maintenance::backupDatabase(t.connection(), folder);
    writeBytes(backup + QStringLiteral("-journal"), staleJournal);
    // These bytes are compared again after the restore. Opening the backup in the ordinary way
    // would replay the journal and change the file, so equality shows that it was just read.
    const QByteArray backupBytes = bytesOf(backup);
    maintenance::checkDatabaseFile(backup, password);
    // 丙 is in neither backup. If it were still listed at the end, the old working file would still
    // be in use.
    addNamedAsset(t, QStringLiteral("丙"));

    TrestoreForm form(t.connection());
    form.open();
    form.Edit1()->setText(backup);
    form.BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经恢复数据成功！"));
    QCOMPARE(assetNames(t), (QStringList { "甲", "乙" }));
    t.connection().close();
    QCOMPARE(bytesOf(backup), backupBytes);
    // The backup's rows, its change log continued by the restore's record.
    QCOMPARE(lastRecord(t.connection()), QStringLiteral("恢复"));
    QCOMPARE(filesIn(t.folder() + QStringLiteral("data")), QStringList { "assets.qvd" });
}

// The file a backup reports as checked is the one a restore reads: a journal of the old
// backup beside it goes before the new one takes the name.
void TestMaintenance::backupRemovesAStaleJournalBesideItsTarget()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    const QString folder = t.folder() + QStringLiteral("backup");
    const QString backup = maintenance::backupDatabase(t.connection(), folder);
    leaveHotJournal(backup);
    addNamedAsset(t, QStringLiteral("乙"));

    TbackupForm form(t.connection(), nullptr);
    form.open();
    form.BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经备份数据成功！"));
    QCOMPARE(filesIn(folder), QStringList { "assets.qvb" });
    // Restoring from the new backup must give 甲 and 乙. With the old journal still in place the
    // open could have rolled it back to the state of the first backup.
    maintenance::restoreDatabase(t.connection(), backup);
    QCOMPARE(assetNames(t), (QStringList { "甲", "乙" }));
}

// Tables of its own that another version or tool added do not make a file foreign.
void TestMaintenance::restoreAcceptsAFileWithAFurtherTable()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    const QString backup = maintenance::backupDatabase(t.connection(), t.folder() + "backup");
    execOn(backup, password, "CREATE TABLE [附注] ([说明] TEXT); INSERT INTO [附注] VALUES ('x')");
    addNamedAsset(t, QStringLiteral("乙"));
    maintenance::restoreDatabase(t.connection(), backup);
    QCOMPARE(assetNames(t), QStringList { "甲" });
    // The count is taken from the restored working file, so the further table is carried over with
    // its row and not dropped on the way.
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [附注]")).toInt(), 1);
}

// A file of an earlier version passes the check, but bringing it up to the current version
// fails at its first open (a table of its own has the name the next version adds): the
// previous working file is put back and the program goes on with it.
void TestMaintenance::restorePutsThePreviousFileBackWhenTheNewOneCannotBeRead()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    t.connection().close();
    const QByteArray working = bytesOf(t.databasePath());
    const QString older = t.folder() + QStringLiteral("backup/older.qvb");
    // The file is created at version 1, and the table 盘点 is added although that version has none.
    // The check just below accepts the file, so the failure has to come later, in the upgrade,
    // when the previous file was already replaced.
    schema::createDatabase(older, password, 1);
    execOn(older, password, "CREATE TABLE [盘点] ([x] TEXT)");
    maintenance::checkDatabaseFile(older, password);

    TrestoreForm form(t.connection());
    form.open();
    form.Edit1()->setText(older);
    form.BitBtn1()->click();
    QCOMPARE(t.host().messages.last().icon, Dialogs::Icon::Error);
    QVERIFY2(t.host().lastText().contains(QStringLiteral("升级")), qPrintable(t.host().lastText()));
    QVERIFY(form.isVisible());
    QVERIFY(!endsPersisting(t.connection()));
    QCOMPARE(assetNames(t), QStringList { "甲" });
    t.connection().close();
    // The working file as it was, the failed restore recorded in its change log.
    QCOMPARE(lastRecord(t.connection()), QStringLiteral("恢复 失败"));
    // The single file left shows that the previous one got its old name back and that the file
    // that could not be upgraded was removed.
    QCOMPARE(filesIn(t.folder() + QStringLiteral("data")), QStringList { "assets.qvd" });
    form.close();
}

void TestMaintenance::restoreFileDialogFillsTheBox()
{
    TestFolder t;
    TrestoreForm form(t.connection());
    form.open();
    const QString start = form.Edit1()->text();
    // With no answer queued in fileAnswers the dialog counts as cancelled. The path queued next
    // names a file that does not exist, as choosing one merely fills the box and the checks come
    // with the restore.
    form.BitBtn2()->click(); // cancelled
    QCOMPARE(form.Edit1()->text(), start);
    t.host().fileAnswers << t.folder() + QStringLiteral("backup/old.qvb");
    form.BitBtn2()->click();
    QCOMPARE(form.Edit1()->text(), t.folder() + QStringLiteral("backup/old.qvb"));
    form.close();
}

void TestMaintenance::compactionKeepsTheDataInOneFile()
{
    TestFolder t;
    addAssets(t, 300);
    // Two of three rows go: of the keys 1 to 300 the multiples of 3 remain, which are 100 rows
    // ending with 300.
    t.exec(QStringLiteral("delete from [固定资产] where [编号] % 3 <> 0"));
    // Deleted rows live on in the change log; a dropped table leaves free pages to reclaim.
    t.exec(QStringLiteral("create table [草稿] as select * from [操作日志]"));
    t.exec(QStringLiteral("drop table [草稿]"));
    const QStringList before = t.rows(QStringLiteral("select * from [固定资产] order by [编号]"));
    const QStringList lookups = t.rows(QStringLiteral("select * from [操作权限集合表]"));
    t.connection().close();
    const qint64 sizeBefore = QFileInfo(t.databasePath()).size();
    // Left over by an interrupted run.
    writeBytes(t.folder() + QStringLiteral("data/assets1.qvd"), "half a file");

    TysgcForm progress;
    TsjysForm form(t.connection(), &progress);
    QCOMPARE(form.Memo1()->toPlainText().split(QLatin1Char('\n')).size(), 7);
    QCOMPARE(form.Memo1()->toPlainText().split(QLatin1Char('\n')).at(1),
        QStringLiteral("    随着输入数据的增多，数据库文件"));
    // The second round starts from what the first one left: a connection string that already has
    // the added ending, a file without free pages and a form that was closed once. It must succeed
    // in the same way.
    for (int round = 0; round < 2; ++round) {
        form.open();
        form.BitBtn1()->click();
        QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经压缩数据成功！"));
        QCOMPARE(t.host().messages.last().icon, Dialogs::Icon::Warning);
        QVERIFY(!form.isVisible());
        QVERIFY(!progress.isVisible());
        QCOMPARE(progress.windowTitle(), QStringLiteral("压缩数据"));
        QCOMPARE(progress.Label1()->text(), QStringLiteral("正在压缩，请稍候......"));
        QVERIFY(t.connection().connected());
        QVERIFY(endsPersisting(t.connection()));
        QCOMPARE(t.rows(QStringLiteral("select * from [固定资产] order by [编号]")), before);
        QCOMPARE(t.rows(QStringLiteral("select * from [操作权限集合表]")), lookups);
        QCOMPARE(t.scalar(QStringLiteral("PRAGMA user_version")).toInt(), schema::currentVersion);
        QCOMPARE(filesIn(t.folder() + QStringLiteral("data")), QStringList { "assets.qvd" });
        // New rows still get new keys.
        const qint64 key = addNamedAsset(t, QStringLiteral("新"));
        QVERIFY(key > 300);
        t.exec(QStringLiteral("delete from [固定资产] where [编号]=%1").arg(key));
    }
    t.connection().close();
    // The size was taken after the dropped table had left its free pages in the file, so a smaller
    // file shows that they were given back.
    QVERIFY(QFileInfo(t.databasePath()).size() < sizeBefore);
    maintenance::checkDatabaseFile(t.databasePath(), password);
}

// Files made before the 4 KiB cipher pages have 1 KiB ones: they are backed up, restored and
// compacted as well, and the compacted copy has the new page size.
void TestMaintenance::compactionGivesAnOlderFileTheNewPageSize()
{
    TestFolder t;
    addAssets(t, 100);
    t.connection().close();
    const QString older = t.folder() + QStringLiteral("data/older.qvd");
    const QByteArray sql = "ATTACH DATABASE '" + QFile::encodeName(older) + "' AS older KEY '"
        + password.toUtf8() + "'; PRAGMA older.cipher_page_size=1024; "
        + "SELECT sqlcipher_export('older'); PRAGMA older.user_version="
        + QByteArray::number(schema::currentVersion) + "; DETACH DATABASE older";
    execOn(t.databasePath(), password, sql.constData());
    QVERIFY(QFile::remove(t.databasePath()));
    QVERIFY(QFile::rename(older, t.databasePath()));
    // This confirms the starting point: without it the test would also pass if the file had the
    // new page size from the beginning. The 100 rows read next show that the program's own
    // connection can still open the older page size.
    QVERIFY(!opensWithNewPageSize(t.databasePath()));
    QCOMPARE(assetNames(t).size(), 100);

    const QString backup = maintenance::backupDatabase(t.connection(), t.folder() + "backup");
    maintenance::restoreDatabase(t.connection(), backup);
    maintenance::compactDatabase(t.connection());
    QCOMPARE(assetNames(t).size(), 100);
    t.connection().close();
    QVERIFY(opensWithNewPageSize(t.databasePath()));
}

void TestMaintenance::compactionIntoAFullDiskLeavesTheWorkingFile()
{
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    TestFolder t;
    addAssets(t, 400);
    t.connection().close();
    const QByteArray working = bytesOf(t.databasePath());

    // A program folder on a disk just big enough for the database and its INI file.
    QTemporaryDir mountPoint;
    const QString disk = mountPoint.path();
    // The disk holds the database and 40 KiB more. The 400 notes alone take 72,000 bytes, about 70
    // KiB, so a second copy cannot fit. What is left still has to take the INI file and the record
    // of the failure.
    const int kb = int(working.size() / 1024) + 40;
    if (QProcess::execute(QStringLiteral("mount"),
            { "-t", "tmpfs", "-o", QStringLiteral("size=%1k").arg(kb), "tmpfs", disk })
        != 0)
        QSKIP("cannot mount a tmpfs here");
    // The destructor unmounts on each way out, including a failed check that returns early. Its
    // place matters because C++ destroys locals in reverse order: the connection and forms
    // declared below go first, then the disk is unmounted, and the temporary folder is removed
    // last.
    struct Unmount
    {
        QString at;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), { at }); }
    } unmount { disk };
    QDir(disk).mkpath(QStringLiteral("data"));
    QVERIFY(QFile::copy(t.databasePath(), disk + QStringLiteral("/data/assets.qvd")));
    QVERIFY(QFile::copy(t.iniPath(), disk + QStringLiteral("/gdzc.INI")));
    // The program looks for its files under this folder, so it is pointed at the small disk for
    // the test and set back to the test folder at the end.
    paths::setProgramFolderOverride(disk);

    Connection db;
    db.setConnectionString(connstr::working(disk + QLatin1Char('/'), password));
    const QString before = db.connectionString();
    TysgcForm progress;
    TsjysForm form(db, &progress);
    form.open();
    form.BitBtn1()->click();
    QCOMPARE(t.host().messages.size(), 1);
    QVERIFY(t.host().lastText().startsWith(QString::fromUtf8(TsjysForm::failureText)));
    QVERIFY2(t.host().lastText().contains(QStringLiteral("磁盘空间不足")),
        qPrintable(t.host().lastText()));
    QVERIFY(form.isVisible());
    QVERIFY(!progress.isVisible());
    QCOMPARE(db.connectionString(), before);
    // After the failure the connection must be usable again on the same file, with the same
    // connection string as before.
    QVERIFY(db.connected());
    db.close();
    // The working file as it was, the failure recorded in its change log.
    QCOMPARE(lastRecord(db), QStringLiteral("压缩 失败"));
    QCOMPARE(filesIn(disk + QStringLiteral("/data")), QStringList { "assets.qvd" });
    // And it goes on working.
    Dataset count(db, QStringLiteral("select count(*) as n from [固定资产]"));
    count.open();
    QCOMPARE(count.value(QStringLiteral("n")).toInt(), 400);
    count.close();
    form.close();
    paths::setProgramFolderOverride(t.folder());
}

void TestMaintenance::compactionWithTheFileLockedLeavesTheWorkingFile()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    t.connection().close();
    const QByteArray working = bytesOf(t.databasePath());
    // Another program is in the middle of a write.
    sqlite3 *other = nullptr;
    sqlite3_open_v2(
        QFile::encodeName(t.databasePath()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    keyHandle(other, password);
    // The exclusive lock is held until the ROLLBACK after the click, so other connections can
    // neither read nor write the file in between.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // The engine would otherwise wait for the lock as long as the connection's usual timeout. With
    // 300 milliseconds the attempt fails soon.
    t.connection().setBusyTimeout(300);
    TysgcForm progress;
    TsjysForm form(t.connection(), &progress);
    form.open();
    form.BitBtn1()->click();
    // The lock is released before the checks, because assetNames has to read the same file.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(t.host().lastText().startsWith(QString::fromUtf8(TsjysForm::failureText)));
    QVERIFY(form.isVisible());
    QVERIFY(!progress.isVisible());
    QVERIFY(!endsPersisting(t.connection()));
    QCOMPARE(assetNames(t), QStringList { "甲" });
    t.connection().close();
    // Here the file is the same to the last byte, so not even a failure record was added. The lock
    // was held during the whole click, which differs from the other failure tests, where the
    // change log ends with one.
    QCOMPARE(bytesOf(t.databasePath()), working);
    QCOMPARE(filesIn(t.folder() + QStringLiteral("data")), QStringList { "assets.qvd" });
    form.close();
}

void TestMaintenance::replacingRefusesWhileTheFileIsHeldOpen_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("holder");
    QTest::newRow("compaction, a second connection idle") << "compaction"
                                                          << "connection";
    QTest::newRow("compaction, another program") << "compaction"
                                                 << "program";
    QTest::newRow("restore, a second connection idle") << "restore"
                                                       << "connection";
}

// Another holder of the working file would go on working on the replaced file, and its later
// writes would be lost: the replace is refused and the working file stays as it was.
void TestMaintenance::replacingRefusesWhileTheFileIsHeldOpen()
{
    QFETCH(QString, action);
    QFETCH(QString, holder);
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    // The backup holds 甲 alone, while the working file gets 乙 as well. Finding both at the end
    // shows that the restore did not go through.
    const QString backup = maintenance::backupDatabase(t.connection(), t.folder() + "backup");
    addNamedAsset(t, QStringLiteral("乙"));
    t.connection().close();
    const QByteArray working = bytesOf(t.databasePath());

    // Open between its reads: the engine holds no lock for it.
    Connection other;
    QProcess program;
    if (holder == QLatin1String("connection")) {
        // Keep-open holds the file open with no statement running. A test for locks alone would
        // not notice this holder.
        other.setConnectionString(t.connection().connectionString());
        other.setKeepOpen(true);
        other.open();
    } else {
        // The shell opens the database as descriptor 3 and then becomes the sleep process, which
        // keeps that descriptor. The second "sh" fills $0, so the path arrives as $1. Waiting for
        // "ready" makes sure that the file is really open before the action starts, and after 30
        // seconds the process ends by itself.
        program.start(QStringLiteral("sh"),
            { "-c", "exec 3<\"$1\"; echo ready; exec sleep 30", "sh", t.databasePath() });
        QVERIFY(program.waitForReadyRead(5000));
    }

    TysgcForm progress;
    TsjysForm compaction(t.connection(), &progress);
    TrestoreForm restore(t.connection());
    if (action == QLatin1String("compaction")) {
        compaction.open();
        compaction.BitBtn1()->click();
        QVERIFY(t.host().lastText().startsWith(QString::fromUtf8(TsjysForm::failureText)));
        QVERIFY(compaction.isVisible());
        QVERIFY(!progress.isVisible());
    } else {
        restore.open();
        restore.Edit1()->setText(backup);
        restore.BitBtn1()->click();
        QCOMPARE(t.host().messages.last().icon, Dialogs::Icon::Error);
        QVERIFY(restore.isVisible());
    }
    QVERIFY2(t.host().lastText().contains(QStringLiteral("正被其他程序打开")),
        qPrintable(t.host().lastText()));
    QVERIFY(!endsPersisting(t.connection()));
    QCOMPARE(assetNames(t), (QStringList { "甲", "乙" }));
    t.connection().close();
    // The working file as it was, the refusal recorded in its change log.
    QCOMPARE(lastRecord(t.connection()),
        action == QLatin1String("compaction") ? QStringLiteral("压缩 失败") : QStringLiteral("恢复 失败"));
    t.connection().close();
    QCOMPARE(filesIn(t.folder() + QStringLiteral("data")), QStringList { "assets.qvd" });
    if (holder == QLatin1String("connection")) {
        // The holder is still on the working file, not on a replaced one.
        Dataset rows(other, QStringLiteral("select count(*) as n from [固定资产]"));
        rows.open();
        // Two rows mean that this connection still sees 甲 and 乙 in the file it opened before the
        // attempt.
        QCOMPARE(rows.value(QStringLiteral("n")).toInt(), 2);
    } else {
        program.kill();
        program.waitForFinished();
    }
}

namespace {
// Records every paint of a widget: whether its window was exposed then, and whether the
// compacted copy had been started by that time.
struct PaintLog : QObject
{
    // Set box before the filter is installed, because each paint reads it. A test that leaves
    // compacted empty gets false in workStarted throughout. Both lists grow by one entry a paint,
    // so equal positions belong to the same moment.
    QWidget *box = nullptr;
    QString compacted;
    QList<bool> exposed;
    QList<bool> workStarted;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // A widget has no window handle until its native window is created, so the null check
            // comes before the question whether it is exposed.
            exposed << (box->windowHandle() && box->windowHandle()->isExposed());
            workStarted << QFileInfo::exists(compacted);
        }
        // The base class returns false, which lets the paint go on to the widget; the filter just
        // watches.
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void TestMaintenance::progressBoxIsExposedBeforeTheWorkStarts()
{
    TestFolder t;
    addAssets(t, 50);
    t.connection().close();
    TysgcForm progress;
    TsjysForm form(t.connection(), &progress);
    PaintLog log;
    log.box = &progress;
    // This is the file the compaction writes first. As long as it does not exist, the work has not
    // begun.
    log.compacted = t.folder() + QStringLiteral("data/assets1.qvd");
    progress.Panel1()->installEventFilter(&log);
    form.open();
    // The form gets a native window by being shown, and the transient parent compared at the end
    // is that window.
    form.show();
    form.BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经压缩数据成功！"));
    QVERIFY(!log.exposed.isEmpty());
    // The order is what counts: at the very first paint the box must already be exposed and the
    // copy must not exist yet. If the work began first, the user would see an empty frame or
    // nothing until it ended.
    QVERIFY(log.exposed.first());
    QVERIFY(!log.workStarted.first());
    // Kept above the window that started it.
    QCOMPARE(progress.windowHandle()->transientParent(), form.windowHandle());
}

// Another program's lock keeps the first delete waiting; the box is painted again and again
// meanwhile, not only once before.
void TestMaintenance::progressBoxRepaintsWhileTheWorkWaits()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    t.connection().close();
    sqlite3 *other = nullptr;
    sqlite3_open_v2(
        QFile::encodeName(t.databasePath()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    keyHandle(other, password);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // The delete waits up to 800 milliseconds for the lock and then fails, so the click returns
    // with an error. The box must be painted at least four times by then, which a single paint
    // before the work could not reach.
    t.connection().setBusyTimeout(800);
    TysgcForm progress;
    TsjqlForm form(t.connection(), &progress);
    PaintLog log;
    log.box = &progress;
    progress.Panel1()->installEventFilter(&log);
    form.open();
    // A real mouse event runs through the application object, where an exception from the slot
    // turns into the error message counted below.
    QTest::mouseClick(form.BitBtn1(), Qt::LeftButton);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(t.host().messages.size(), 1);
    QCOMPARE(t.host().messages.last().icon, Dialogs::Icon::Error);
    QVERIFY2(log.exposed.size() >= 4, qPrintable(QString::number(log.exposed.size())));
    QVERIFY(!log.exposed.contains(false));
    QVERIFY(!progress.isVisible());
    QCOMPARE(assetNames(t), QStringList { "甲" });
    form.close();
}

// What a killed backup, restore or compaction left goes the next time the program writes
// into that folder; a file of a similar name, or one some process still has open, stays.
void TestMaintenance::leftoversAreSweptAndOtherFilesLeftAlone()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    const QString backupFolder = t.folder() + QStringLiteral("backup");
    const QString data = t.folder() + QStringLiteral("data");
    // These names have the full shape: a leading dot, the name of a backup or dated copy, .tmp-
    // and six characters. The dated ones may carry a running number such as -2.
    const QStringList ourBackupLeftovers = { ".assets.qvb.tmp-Ab12Cd",
        ".assets-20240101-010101.qvb.tmp-xY12zQ", ".assets-20240101-010101-2.qvb.tmp-00aaZZ" };
    // Each of these misses the shape in one point: four characters instead of six, a further
    // ending, no leading dot or another base name. The last one fits it fully and stays just
    // because a process still has it open.
    QStringList keptInBackup
        = { ".assets.qvb.tmp-Ab12", ".assets.qvb.tmp-Ab12Cd.keep", "assets.qvb.tmp-Ab12Cd",
              ".notes.qvb.tmp-Ab12Cd", "assets1.qvd.bak", ".assets.qvb.tmp-Held12" };
    const QStringList ourDataLeftovers = { ".assets.qvd.tmp-Qw34Er", "assets.qvd.previous",
        "assets.qvd.previous-journal", "assets1.qvd", "assets1.qvd-journal" };
    QStringList keptInData
        = { "assets.qvd.previous.old", ".assets.qvd.tmp-Qw34Er~", "assets2.qvd", "assets.qvd" };
    for (const QString &name : ourBackupLeftovers + keptInBackup)
        writeBytes(backupFolder + QLatin1Char('/') + name, "leftover");
    for (const QString &name : ourDataLeftovers + keptInData)
        if (name != QLatin1String("assets.qvd"))
            writeBytes(data + QLatin1Char('/') + name, "leftover");
    // A temporary file of a backup at work in another run of the program.
    QProcess running;
    // The shell keeps the temporary file open on descriptor 3 while it sleeps, which stands for a
    // backup still at work. It must run until the folder has been listed, and is killed after
    // that.
    running.start(QStringLiteral("sh"),
        { "-c", "exec 3<\"$1\"; echo ready; exec sleep 30", "sh",
            backupFolder + "/.assets.qvb.tmp-Held12" });
    QVERIFY(running.waitForReadyRead(5000));

    // The backup sweeps its target folder and the restore below sweeps the data folder, so one
    // call of each covers both sets of leftovers.
    const QString backup = maintenance::backupDatabase(t.connection(), backupFolder);
    keptInBackup << "assets.qvb";
    // The new backup is appended at the end, so the list is sorted again to match the order by
    // name in which filesIn returns its result.
    keptInBackup.sort();
    QCOMPARE(filesIn(backupFolder), keptInBackup);
    running.kill();
    running.waitForFinished();

    maintenance::restoreDatabase(t.connection(), backup);
    keptInData.sort();
    QCOMPARE(filesIn(data), keptInData);

    // Without a working file the previous one is all there is: it stays.
    const QString lone = t.folder() + QStringLiteral("lone");
    QDir().mkpath(lone);
    // The same name was swept from the data folder above, where assets.qvd existed. In this folder
    // there is none, and the outcome turns on that alone.
    writeBytes(lone + QStringLiteral("/assets.qvd.previous"), "only copy");
    maintenance::sweepLeftovers(lone);
    QCOMPARE(filesIn(lone), QStringList { "assets.qvd.previous" });
}

void TestMaintenance::cleanupEmptiesTheRegisterAndKeepsMasterData_data()
{
    QTest::addColumn<bool>("withData");
    QTest::newRow("a filled register") << true;
    QTest::newRow("an empty register") << false;
}

void TestMaintenance::cleanupEmptiesTheRegisterAndKeepsMasterData()
{
    QFETCH(bool, withData);
    TestFolder t;
    // With an empty register the deletes find nothing to remove and must still end with the
    // message of success.
    if (withData) {
        addNamedAsset(t, QStringLiteral("甲"));
        t.exec(QStringLiteral("insert into [固定资产借出] ([名称]) values ('甲')"));
        t.exec(QStringLiteral("insert into [固定资产维修] ([名称]) values ('甲')"));
        t.exec(QStringLiteral("insert into [固定资产折旧] ([名称]) values ('甲')"));
        t.exec(QStringLiteral("insert into [固定资产类别] ([固定资产类别]) values ('电子设备')"));
        t.exec(QStringLiteral("insert into [使用部门] ([使用部门]) values ('财务处')"));
        t.exec(QStringLiteral("insert into [存放地点] ([存放地点名称]) values ('一号楼')"));
        t.exec(QStringLiteral("insert into [增加方式] ([增加方式]) values ('购入')"));
        t.exec(QStringLiteral(
            "insert into [保管人员] ([保管员],[使用部门]) values ('王伟','财务处')"));
        t.exec(QStringLiteral("insert into [工作人员] values ('张三','1')"));
        t.exec(QStringLiteral(
            "insert into [工作人员操作权限] values ('张三','资产管理','资产增加','1')"));
    }
    QStringList kept;
    // 固定资产折旧 belongs to the tables that keep their rows, although it refers to assets by name. The
    // rows are gathered in the same table order before and after, so one comparison covers the
    // whole list.
    const QStringList keptTables = { "固定资产折旧", "固定资产类别", "使用部门", "存放地点",
        "增加方式", "保管人员", "工作人员", "工作人员操作权限", "操作权限集合表", "用户信息" };
    for (const QString &table : keptTables)
        kept << t.rows(QStringLiteral("select * from [%1]").arg(table));

    TysgcForm progress;
    TsjqlForm form(t.connection(), &progress);
    QCOMPARE(form.Memo1()->toPlainText().split(QLatin1Char('\n')).first(), QStringLiteral("    "));
    form.open();
    form.BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("数据清理完毕！"));
    QCOMPARE(t.host().messages.last().icon, Dialogs::Icon::Warning);
    QCOMPARE(progress.windowTitle(), QStringLiteral("清理数据"));
    QCOMPARE(progress.Label1()->text(), QStringLiteral("正在清理，请稍候......"));
    QVERIFY(!progress.isVisible());
    QVERIFY(!form.isVisible());
    // These are the three tables the cleanup empties; cleanupStopsAtAFailingDelete shows that they
    // are done in this order.
    for (const char *table : { "固定资产", "固定资产借出", "固定资产维修" })
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from [%1]").arg(QString::fromUtf8(table)))
                     .toInt(),
            0);
    QStringList after;
    for (const QString &table : keptTables)
        after << t.rows(QStringLiteral("select * from [%1]").arg(table));
    QCOMPARE(after, kept);
}

void TestMaintenance::cleanupStopsAtAFailingDelete()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    t.exec(QStringLiteral("insert into [固定资产借出] ([名称]) values ('甲')"));
    t.exec(QStringLiteral("insert into [固定资产维修] ([名称]) values ('甲')"));
    // The trigger makes the second of the three deletes fail inside the engine, with a text that
    // can be recognised in the message.
    t.exec(QStringLiteral("create trigger [keep] before delete on [固定资产借出] "
                          "begin select raise(abort, '借出记录不能删除'); end"));
    TysgcForm progress;
    TsjqlForm form(t.connection(), &progress);
    form.open();
    // Through the application object, as a click reaches the general error report.
    QTest::mouseClick(form.BitBtn1(), Qt::LeftButton);
    QCOMPARE(t.host().messages.size(), 1);
    QCOMPARE(t.host().messages.last().icon, Dialogs::Icon::Error);
    QVERIFY(t.host().lastText().contains(QStringLiteral("借出记录不能删除")));
    QVERIFY(!progress.isVisible());
    QVERIFY(form.isVisible());
    // The counts 0, 1 and 1 show the course of the work: the first delete was done and stays done,
    // the second failed, and the third was not tried. There is no common transaction that would
    // bring the assets back.
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt(), 0);
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产借出]")).toInt(), 1);
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产维修]")).toInt(), 1);
    form.close();
}

void TestMaintenance::windowsKeepWorkingAfterRestoreAndCompaction()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    // The test's own connection is closed before the program's windows open the same file. A
    // restore or compaction is refused while another connection holds it.
    t.connection().close();
    Windows windows;
    TLoginForm *login = windows.loginForm();
    login->show();
    login->ComboBox1()->setCurrentIndex(login->ComboBox1()->findText(QStringLiteral("超级用户")));
    // Setting the index from code does not amount to the user's click, so the handler is called
    // directly afterwards.
    login->ComboBox1Click();
    login->Edit1()->setText(QStringLiteral("2963"));
    login->BitBtn1Click();
    QVERIFY(windows.mainForm()->isVisible());
    t.host().clear();
    // From here the program's connection is checked, not the one of the test folder, because the
    // windows share this one.
    Connection &db = windows.connection();

    windows.mainForm()->BitBtn15Click(); // 数据备份
    auto *backup = qobject_cast<TbackupForm *>(windows.window(QStringLiteral("TbackupForm")));
    QVERIFY(t.host().modalShown.contains(backup));
    backup->BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经备份数据成功！"));

    addNamedAsset(t, QStringLiteral("乙"));
    // 乙 was written through the test's connection. It must be closed again, or the restore would
    // report that another holder has the file open.
    t.connection().close();
    windows.mainForm()->BitBtn16Click(); // 数据恢复
    auto *restore = qobject_cast<TrestoreForm *>(windows.window(QStringLiteral("TrestoreForm")));
    QVERIFY(t.host().modalShown.contains(restore));
    // The box holds the backup folder without a trailing slash, so the file name is added with
    // one.
    restore->Edit1()->setText(restore->Edit1()->text() + QStringLiteral("/assets.qvb"));
    restore->BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经恢复数据成功！"));
    QVERIFY(endsPersisting(db));
    QVERIFY(db.connected());

    windows.mainForm()->BitBtn17Click(); // 数据压缩
    auto *compaction = qobject_cast<TsjysForm *>(windows.window(QStringLiteral("TsjysForm")));
    QVERIFY(t.host().modalShown.contains(compaction));
    compaction->BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经压缩数据成功！"));
    QVERIFY(endsPersisting(db));
    QVERIFY(db.connected());

    // A function window opens on the restored, compacted data without a new login.
    t.host().clear();
    windows.mainForm()->BitBtn7Click(); // 资产查询
    QWidget *query = windows.window(QStringLiteral("TgdzccxForm"));
    QVERIFY(t.host().modalShown.contains(query));
    auto *grid = query->findChild<DataGrid *>(QStringLiteral("DBGrid1"));
    QVERIFY(grid);
    QVERIFY(t.host().messages.isEmpty());
    query->close();
    Dataset names(db, QStringLiteral("select [名称] from [固定资产]"));
    names.open();
    QCOMPARE(names.recordCount(), 1);
    // Just 甲 is left, since 乙 was added after the backup. The program's connection thus reads the
    // restored data, also after the compaction.
    QCOMPARE(names.fieldText(QStringLiteral("名称")), QStringLiteral("甲"));
    names.close();
}

void TestMaintenance::backupCommandKeepsDatedCopies()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    const QString folder = t.folder() + QStringLiteral("backup");
    // Older dated copies, and a file of another name that is not one of them.
    for (const char *name : { "assets-20240101-010101.qvb", "assets-20240102-010101.qvb",
             "assets-20240103-010101.qvb", "assets-notes.qvb" })
        writeBytes(folder + QLatin1Char('/') + QLatin1String(name), "old");
    QString text;
    QTextStream out(&text);
    // Two dated copies are kept, counting the one this run makes. Of the three old ones the copy
    // of 3 January stays and the other two go. With assets.qvb and assets-notes.qvb, which do not
    // count as dated copies, that makes four files.
    maintenance::runBackup(t.connection(), folder, 2, out);
    QStringList files = filesIn(folder);
    QCOMPARE(files.size(), 4);
    QVERIFY(files.contains(QStringLiteral("assets.qvb")));
    QVERIFY(files.contains(QStringLiteral("assets-notes.qvb")));
    QVERIFY(files.contains(QStringLiteral("assets-20240103-010101.qvb")));
    // The three known names are taken out so that the one left over is the new dated copy. Its
    // name depends on the clock and can be checked by its pattern alone.
    files.removeAll(QStringLiteral("assets.qvb"));
    files.removeAll(QStringLiteral("assets-notes.qvb"));
    files.removeAll(QStringLiteral("assets-20240103-010101.qvb"));
    const QString dated = folder + QLatin1Char('/') + files.first();
    QVERIFY(
        QRegularExpression(QStringLiteral("assets-\\d{8}-\\d{6}\\.qvb$")).match(dated).hasMatch());
    QVERIFY(text.contains(QStringLiteral("删除旧副本")));
    QVERIFY(text.contains(QStringLiteral("备份文件")));

    // The next backup replaces assets.qvb; the dated copy keeps what it held.
    const QByteArray first = bytesOf(dated);
    addNamedAsset(t, QStringLiteral("乙"));
    // A keep of 0 leaves the earlier dated copy where it is. The command line cannot pass this
    // value, because parseKeep refuses 0.
    maintenance::runBackup(t.connection(), folder, 0, out);
    QCOMPARE(bytesOf(dated), first);
    QVERIFY(bytesOf(folder + QStringLiteral("/assets.qvb")) != first);
    maintenance::checkDatabaseFile(dated, password);
}

void TestMaintenance::backupCommandKeepParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keep"); // 0: refused
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("seven, blanks around") << " 7 " << 7;
    QTest::newRow("leading zeros") << "007" << 7;
    // The number does not fit into an int, and the result is capped at the largest one instead of
    // being refused, so more copies are kept than could ever exist.
    QTest::newRow("too many to count: all") << "99999999999" << std::numeric_limits<int>::max();
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-1" << 0;
    QTest::newRow("fraction") << "1.5" << 0;
    QTest::newRow("exponent") << "1e3" << 0;
    QTest::newRow("word") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestMaintenance::backupCommandKeepParsing()
{
    QFETCH(QString, text);
    QFETCH(int, keep);
    // The value 0 in the column marks a text that must be refused. It cannot be confused with a
    // result, as 0 itself is not an accepted number.
    if (keep == 0)
        QVERIFY_THROWS_EXCEPTION(DataError, maintenance::parseKeep(text));
    else
        QCOMPARE(maintenance::parseKeep(text), keep);
}

// Two backups in one second keep two moments, and the newest are kept by time and number,
// not by the order of their names.
void TestMaintenance::backupCommandDatedCopiesNeverCollide()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    const QString folder = t.folder() + QStringLiteral("backup");
    const QDateTime now = QDateTime::currentDateTime();
    QStringList sameMoment;
    // Files are laid down for the current second and the two after it. A backup that starts within
    // that time finds its name taken and has to choose another instead of overwriting the file.
    for (int second = 0; second < 3; ++second) {
        sameMoment << QStringLiteral("assets-%1.qvb")
                          .arg(now.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss")));
        writeBytes(folder + QLatin1Char('/') + sameMoment.last(), "earlier");
    }
    // By name -10 comes before -2, but by number it is the later copy. The three names together
    // tell the two ways of sorting apart.
    for (const char *name : { "assets-20240101-010101.qvb", "assets-20240101-010101-2.qvb",
             "assets-20240101-010101-10.qvb" })
        writeBytes(folder + QLatin1Char('/') + QLatin1String(name), "old");

    QString text;
    QTextStream out(&text);
    // There are seven dated copies after the run: three of the present moment, three old ones and
    // the new one. Keeping five removes two, and the old copy with the highest number, -10, is the
    // one that stays.
    maintenance::runBackup(t.connection(), folder, 5, out);
    for (const QString &name : sameMoment)
        QCOMPARE(bytesOf(folder + QLatin1Char('/') + name), QByteArray("earlier"));
    QStringList files = filesIn(folder);
    QVERIFY(files.contains(QStringLiteral("assets-20240101-010101-10.qvb")));
    QVERIFY(!files.contains(QStringLiteral("assets-20240101-010101-2.qvb")));
    QVERIFY(!files.contains(QStringLiteral("assets-20240101-010101.qvb")));
    files.removeAll(QStringLiteral("assets.qvb"));
    files.removeAll(QStringLiteral("assets-20240101-010101-10.qvb"));
    for (const QString &name : sameMoment)
        files.removeAll(name);
    // One name is left once the known ones are taken out, the new dated copy. Its bytes equal
    // those of assets.qvb, so both come from the same backup.
    QCOMPARE(files.size(), 1);
    QCOMPARE(bytesOf(folder + QLatin1Char('/') + files.first()),
        bytesOf(folder + QStringLiteral("/assets.qvb")));
}

void TestMaintenance::backupCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errText");
    const QString su = QStringLiteral("超级用户");
    // The sign @ stands for the backup folder, which is known only when the test runs. Exit code 0
    // is success, 1 a bad argument or folder, and 2 a login or permission that was refused. The
    // text is a part of the expected error output.
    QTest::newRow("super user") << QStringList { "--backup", "@", "--operator", su } << "2963" << 0
                                << "";
    // This row also covers the option written with an equals sign, where the folder is part of the
    // same argument.
    QTest::newRow("granted operator, dated copies")
        << QStringList { "--backup=@", "--operator", "管理员", "--keep", "3" } << "pw" << 0 << "";
    QTest::newRow("wrong password")
        << QStringList { "--backup", "@", "--operator", su } << "1" << 2 << "密码不对";
    QTest::newRow("operator without the permission")
        << QStringList { "--backup", "@", "--operator", "会计" } << "pw" << 2 << "数据备份";
    QTest::newRow("missing folder")
        << QStringList { "--backup", "@/none", "--operator", su } << "2963" << 1 << "不存在";
    QTest::newRow("bad keep") << QStringList { "--backup", "@", "--operator", su, "--keep", "0" }
                              << "2963" << 1 << "--keep";
}

// The run the person who looks after the machine schedules, with the program open on the
// same file meanwhile.
void TestMaintenance::backupCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(QString, errText);
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    // Both operators get the same password hash, so the two rows that use them differ in nothing
    // but the permission granted below, 1 for one and 0 for the other.
    t.exec(QStringLiteral("insert into [工作人员] values ('管理员','%1'),('会计','%1')")
               .arg(passwords::hash(QStringLiteral("pw"))));
    t.exec(
        QStringLiteral("insert into [工作人员操作权限] values ('管理员','系统维护','数据备份','1'),"
                       "('会计','系统维护','数据备份','0')"));
    const QString folder = t.folder() + QStringLiteral("backup");
    for (QString &a : args)
        a.replace(QLatin1Char('@'), folder);
    // The dataset is held open to stand for the running program. A backup has to work beside it,
    // unlike a restore or compaction.
    Dataset open(t.connection(), QStringLiteral("select * from [固定资产]"));
    open.open();

    // The password is read from the input stream and not from the arguments, and the line break
    // ends it as the Enter key would.
    QString inText = password + QLatin1Char('\n');
    QString outText, errOut;
    QTextStream in(&inText), out(&outText), err(&errOut);
    QCOMPARE(cli::runCommand(args, in, out, err), exitCode);
    if (exitCode != 0) {
        QVERIFY2(errOut.contains(errText), qPrintable(errOut));
        // A refused or failed run must leave nothing behind, not even a temporary file, and
        // filesIn would list hidden ones too.
        QVERIFY(filesIn(folder).isEmpty());
        return;
    }
    QVERIFY2(errOut.isEmpty(), qPrintable(errOut));
    QVERIFY(outText.contains(QStringLiteral("备份文件：")));
    QVERIFY(open.isOpen());
    const QString backup = folder + QStringLiteral("/assets.qvb");
    // The fetched column hides the file's password constant here, and its value is the operator's
    // login. The database check needs the constant, hence the two colons.
    maintenance::checkDatabaseFile(backup, ::password);
    open.close();
    t.connection().close();
    QCOMPARE(bytesOf(backup), bytesOf(t.databasePath()));
    // Without --keep there is assets.qvb alone; with it a dated copy lies beside it, which makes
    // two files.
    QCOMPARE(filesIn(folder).size(), args.contains(QStringLiteral("--keep")) ? 2 : 1);
}

// The .moc file included after this line holds the meta-object code for the test class. Q_OBJECT
// in a .cpp file needs it there, or the program does not link.
GDZC_TEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
