// Backup, restore, compaction and cleanup: the files they write, the faults they survive,
// their windows and the command-line backup.
#include "windowtesting.h"

#include "access/passwords.h"
#include "app/loginform.h"
#include "app/windows.h"
#include "app/commands.h"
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
#include "store/schema.h"
#include "store/settings.h"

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

#include <unistd.h>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const QString password = QString::fromLatin1(settings::defaultDatabasePassword);

// Keys a raw handle as the program keys its files (new files have 4 KiB cipher pages).
void keyHandle(sqlite3 *db, const QString &key)
{
    const QByteArray k = key.toUtf8();
    if (k.isEmpty())
        return;
    sqlite3_key(db, k.constData(), k.size());
    const QByteArray pageSize
        = "PRAGMA cipher_page_size=" + QByteArray::number(schema::cipherPageSize);
    sqlite3_exec(db, pageSize.constData(), nullptr, nullptr, nullptr);
}

// Whether the file opens with the password and the cipher page size of new files.
bool opensWithNewPageSize(const QString &path)
{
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
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    keyHandle(db, key);
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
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
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Adds `count` assets named 资产0, 资产1 … in one transaction, each with a long note.
void addAssets(TestFolder &t, int count)
{
    t.connection().beginTransaction();
    for (int i = 0; i < count; ++i)
        addNamedAsset(t, QStringLiteral("资产%1").arg(i),
            { { QStringLiteral("备注"), QString(60, QChar(u'注')) } });
    t.connection().commit();
}

bool endsPersisting(const Connection &db)
{
    return db.connectionString().endsWith(QLatin1String("Persist Security Info=True"));
}

} // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void backupIsACheckedByteCopyReplacingThePreviousOne();
    void backupRefusesAFolderItCannotWrite_data();
    void backupRefusesAFolderItCannotWrite();
    void backupIsConsistentWhileAnotherProgramUsesTheFile();
    void folderPickerWritesTheChosenFolder();

    void restoreBringsBackTheBackup();
    void restoreRefusesABadFile_data();
    void restoreRefusesABadFile();
    void restoreNeedsAFileName();
    void restoreRecoversALostWorkingFile();
    void restoreNeverReplaysAStaleJournal();
    void restoreFileDialogFillsTheBox();

    void compactionKeepsTheDataInOneFile();
    void compactionIntoAFullDiskLeavesTheWorkingFile();
    void compactionGivesAnOlderFileTheNewPageSize();
    void compactionWithTheFileLockedLeavesTheWorkingFile();

    void cleanupEmptiesTheRegisterAndKeepsMasterData_data();
    void cleanupEmptiesTheRegisterAndKeepsMasterData();
    void cleanupStopsAtAFailingDelete();

    void windowsKeepWorkingAfterRestoreAndCompaction();

    void backupCommandKeepsDatedCopies();
    void backupCommandRefusesABadKeep();
    void backupCommandLine_data();
    void backupCommandLine();
};

void TestMaintenance::backupIsACheckedByteCopyReplacingThePreviousOne()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    const QString backup = t.folder() + QStringLiteral("backup/assets.qvb");
    writeBytes(backup, "an older backup");

    TbackupForm form(t.connection(), nullptr);
    form.open();
    QCOMPARE(form.Edit1()->text(), t.folder() + QStringLiteral("backup"));
    form.BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经备份数据成功！"));
    QCOMPARE(t.host().messages.last().icon, Dialogs::Icon::Warning);
    QVERIFY(!form.isVisible());
    t.connection().close();
    QCOMPARE(bytesOf(backup), bytesOf(t.databasePath()));
    // No temporary file is left beside it.
    QCOMPARE(filesIn(t.folder() + QStringLiteral("backup")), QStringList { "assets.qvb" });

    // A second backup replaces the first without asking.
    addNamedAsset(t, QStringLiteral("乙"));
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
    if (kind == QLatin1String("readonly") && ::geteuid() == 0)
        QSKIP("root writes into any folder");
    TestFolder t;
    QString folder = t.folder() + QStringLiteral("nowhere");
    if (kind == QLatin1String("file")) {
        writeBytes(folder, "x");
    } else if (kind == QLatin1String("empty")) {
        folder.clear();
    } else if (kind == QLatin1String("readonly")) {
        QDir().mkpath(folder);
        writeBytes(folder + QStringLiteral("/assets.qvb"), "previous");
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
    held.open();

    const QString target = maintenance::backupDatabase(t.connection(), t.folder() + "backup");
    maintenance::checkDatabaseFile(target, password);
    QVERIFY(held.isOpen());
    QCOMPARE(held.recordCount(), 50);
    Connection copy;
    copy.setConnectionString(
        connstr::working(t.folder(), password)
            .replace(QStringLiteral("data/assets.qvd"), QStringLiteral("backup/assets.qvb")));
    Dataset rows(copy, QStringLiteral("select count(*) as n from [固定资产]"));
    rows.open();
    QCOMPARE(rows.value(QStringLiteral("n")).toInt(), 50);
}

void TestMaintenance::folderPickerWritesTheChosenFolder()
{
    TestFolder t;
    TselctdirectoryForm picker;
    TbackupForm form(t.connection(), &picker);
    form.open();
    const QString start = form.Edit1()->text();
    t.host().onModal = [](QWidget *) { return 0; };

    // "取消" leaves the box as it was.
    form.BitBtn2()->click();
    QVERIFY(t.host().modalShown.contains(&picker));
    const QString data = t.folder() + QStringLiteral("data");
    picker.ShellTreeView1()->setCurrentIndex(picker.folderModel()->index(data));
    picker.BitBtn2()->click();
    QCOMPARE(form.Edit1()->text(), start);

    // The picker opens on the box's folder; "确定" writes the selected one.
    form.BitBtn2()->click();
    QCOMPARE(picker.folderModel()->filePath(picker.ShellTreeView1()->currentIndex()),
        QDir(start).absolutePath());
    picker.ShellTreeView1()->setCurrentIndex(picker.folderModel()->index(data));
    picker.BitBtn1()->click();
    QCOMPARE(form.Edit1()->text(), QDir(data).absolutePath());

    // A right click selects too.
    picker.show();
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
    addNamedAsset(t, QStringLiteral("乙"));
    QCOMPARE(assetNames(t), (QStringList { "甲", "乙" }));

    // A backup kept read-only does not make the working file read-only.
    const QFile::Permissions permissions = QFileInfo(t.databasePath()).permissions();
    QFile::setPermissions(t.folder() + QStringLiteral("backup/assets.qvb"),
        QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    TrestoreForm form(t.connection());
    form.open();
    QCOMPARE(form.Edit1()->text(), t.folder() + QStringLiteral("backup"));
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
    QCOMPARE(bytesOf(t.databasePath()), bytesOf(t.folder() + QStringLiteral("backup/assets.qvb")));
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
        writeBytes(file, goodBytes.left(goodBytes.size() / 2 / 1024 * 1024));
    } else if (kind == QLatin1String("truncatedByte")) {
        writeBytes(file, goodBytes.left(goodBytes.size() - 700));
    } else if (kind == QLatin1String("damaged")) {
        QByteArray bad = goodBytes;
        for (int i = 0; i < 64; ++i)
            bad[bad.size() - 3000 + i] = char(~bad.at(bad.size() - 3000 + i));
        writeBytes(file, bad);
    } else if (kind == QLatin1String("plain")) {
        schema::createDatabase(file, QString());
    } else if (kind == QLatin1String("foreign")) {
        execOn(file, password, "CREATE TABLE x (a); INSERT INTO x VALUES (1)");
    } else if (kind == QLatin1String("newer")) {
        writeBytes(file, goodBytes);
        execOn(file, password, "PRAGMA user_version=99");
    } else if (kind == QLatin1String("folder")) {
        file = backupFolder;
    } else if (kind == QLatin1String("missing")) {
        file = backupFolder + QStringLiteral("/none.qvb");
    }

    const QStringList before = assetNames(t);
    Dataset holder(t.connection(), QStringLiteral("select * from [用户信息]"));
    holder.open();
    t.connection().close();
    const QByteArray workingBytes = bytesOf(t.databasePath());
    holder.open();

    TrestoreForm form(t.connection());
    form.open();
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
    QCOMPARE(bytesOf(t.databasePath()), workingBytes);
    QCOMPARE(filesIn(t.folder() + QStringLiteral("data")), QStringList { "assets.qvd" });
    form.close();
}

void TestMaintenance::restoreNeedsAFileName()
{
    TestFolder t;
    TrestoreForm form(t.connection());
    form.open();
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
    writeBytes(journal, saved);

    TrestoreForm form(t.connection());
    form.open();
    form.Edit1()->setText(backup);
    form.BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经恢复数据成功！"));
    QCOMPARE(assetNames(t), QStringList { "甲" });
    t.connection().close();
    QCOMPARE(bytesOf(working), bytesOf(backup));
    QCOMPARE(filesIn(t.folder() + QStringLiteral("data")), QStringList { "assets.qvd" });
}

void TestMaintenance::restoreFileDialogFillsTheBox()
{
    TestFolder t;
    TrestoreForm form(t.connection());
    form.open();
    const QString start = form.Edit1()->text();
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
    t.exec(QStringLiteral("delete from [固定资产] where [编号] % 3 <> 0"));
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
    const int kb = int(working.size() / 1024) + 40;
    if (QProcess::execute(QStringLiteral("mount"),
            { "-t", "tmpfs", "-o", QStringLiteral("size=%1k").arg(kb), "tmpfs", disk })
        != 0)
        QSKIP("cannot mount a tmpfs here");
    struct Unmount
    {
        QString at;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), { at }); }
    } unmount { disk };
    QDir(disk).mkpath(QStringLiteral("data"));
    QVERIFY(QFile::copy(t.databasePath(), disk + QStringLiteral("/data/assets.qvd")));
    QVERIFY(QFile::copy(t.iniPath(), disk + QStringLiteral("/gdzc.INI")));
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
    QVERIFY(db.connected());
    db.close();
    QCOMPARE(bytesOf(disk + QStringLiteral("/data/assets.qvd")), working);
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
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    t.connection().setBusyTimeout(300);
    TysgcForm progress;
    TsjysForm form(t.connection(), &progress);
    form.open();
    form.BitBtn1()->click();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(t.host().lastText().startsWith(QString::fromUtf8(TsjysForm::failureText)));
    QVERIFY(form.isVisible());
    QVERIFY(!progress.isVisible());
    QVERIFY(!endsPersisting(t.connection()));
    QCOMPARE(assetNames(t), QStringList { "甲" });
    t.connection().close();
    QCOMPARE(bytesOf(t.databasePath()), working);
    QCOMPARE(filesIn(t.folder() + QStringLiteral("data")), QStringList { "assets.qvd" });
    form.close();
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
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt(), 0);
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产借出]")).toInt(), 1);
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产维修]")).toInt(), 1);
    form.close();
}

void TestMaintenance::windowsKeepWorkingAfterRestoreAndCompaction()
{
    TestFolder t;
    addNamedAsset(t, QStringLiteral("甲"));
    t.connection().close();
    Windows windows;
    TLoginForm *login = windows.loginForm();
    login->show();
    login->ComboBox1()->setCurrentIndex(login->ComboBox1()->findText(QStringLiteral("超级用户")));
    login->ComboBox1Click();
    login->Edit1()->setText(QStringLiteral("2963"));
    login->BitBtn1Click();
    QVERIFY(windows.mainForm()->isVisible());
    t.host().clear();
    Connection &db = windows.connection();

    windows.mainForm()->BitBtn15Click(); // 数据备份
    auto *backup = qobject_cast<TbackupForm *>(windows.window(QStringLiteral("TbackupForm")));
    QVERIFY(t.host().modalShown.contains(backup));
    backup->BitBtn1()->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("恭喜，您已经备份数据成功！"));

    addNamedAsset(t, QStringLiteral("乙"));
    t.connection().close();
    windows.mainForm()->BitBtn16Click(); // 数据恢复
    auto *restore = qobject_cast<TrestoreForm *>(windows.window(QStringLiteral("TrestoreForm")));
    QVERIFY(t.host().modalShown.contains(restore));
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
    maintenance::runBackup(t.connection(), folder, 2, out);
    QStringList files = filesIn(folder);
    QCOMPARE(files.size(), 4);
    QVERIFY(files.contains(QStringLiteral("assets.qvb")));
    QVERIFY(files.contains(QStringLiteral("assets-notes.qvb")));
    QVERIFY(files.contains(QStringLiteral("assets-20240103-010101.qvb")));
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
    maintenance::runBackup(t.connection(), folder, 0, out);
    QCOMPARE(bytesOf(dated), first);
    QVERIFY(bytesOf(folder + QStringLiteral("/assets.qvb")) != first);
    maintenance::checkDatabaseFile(dated, password);
}

void TestMaintenance::backupCommandRefusesABadKeep()
{
    for (const char *bad : { "0", "-1", "abc", "" })
        QVERIFY_THROWS_EXCEPTION(DataError, maintenance::parseKeep(QString::fromLatin1(bad)));
    QCOMPARE(maintenance::parseKeep(QStringLiteral("7")), 7);
}

void TestMaintenance::backupCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errText");
    const QString su = QStringLiteral("超级用户");
    QTest::newRow("super user") << QStringList { "--backup", "@", "--operator", su } << "2963" << 0
                                << "";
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
    t.exec(QStringLiteral("insert into [工作人员] values ('管理员','%1'),('会计','%1')")
               .arg(passwords::hash(QStringLiteral("pw"))));
    t.exec(
        QStringLiteral("insert into [工作人员操作权限] values ('管理员','系统维护','数据备份','1'),"
                       "('会计','系统维护','数据备份','0')"));
    const QString folder = t.folder() + QStringLiteral("backup");
    for (QString &a : args)
        a.replace(QLatin1Char('@'), folder);
    Dataset open(t.connection(), QStringLiteral("select * from [固定资产]"));
    open.open();

    QString inText = password + QLatin1Char('\n');
    QString outText, errOut;
    QTextStream in(&inText), out(&outText), err(&errOut);
    QCOMPARE(cli::runCommand(args, in, out, err), exitCode);
    if (exitCode != 0) {
        QVERIFY2(errOut.contains(errText), qPrintable(errOut));
        QVERIFY(filesIn(folder).isEmpty());
        return;
    }
    QVERIFY2(errOut.isEmpty(), qPrintable(errOut));
    QVERIFY(outText.contains(QStringLiteral("备份文件：")));
    QVERIFY(open.isOpen());
    const QString backup = folder + QStringLiteral("/assets.qvb");
    maintenance::checkDatabaseFile(backup, ::password);
    open.close();
    t.connection().close();
    QCOMPARE(bytesOf(backup), bytesOf(t.databasePath()));
    QCOMPARE(filesIn(folder).size(), args.contains(QStringLiteral("--keep")) ? 2 : 1);
}

GDZC_TEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
