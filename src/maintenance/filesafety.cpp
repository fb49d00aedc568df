// Atomic replacement of the working file with its journal dealt with, the check for other
// holders of the file, the sweeping of our own leftovers, and the backup, restore and
// compaction made of them and of the engine's file work.
#include "maintenance/filesafety.h"

#include "maintenance/serverside.h"

#include "store/changelog.h"
#include "store/connection.h"
#include "store/databasefile.h"
#include "store/dataset.h"
#include "store/enginetick.h"
#include "store/errors.h"
#include "store/fileaccess.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace maintenance {

namespace {

const QString kPasswordItem = QStringLiteral("Jet OLEDB:Database Password");

QByteArray native(const QString &path) { return QFile::encodeName(path); }

QString folderOf(const QString &path) { return QFileInfo(path).absolutePath(); }

QString journal(const QString &file) { return file + QStringLiteral("-journal"); }

void syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A temporary file ".NAME.tmp-XXXXXX" beside its target, removed unless it was renamed into
// place. It stays open until then, so that a sweep of another run of the program sees it in
// use and leaves it alone.
class TempFile
{
public:
    explicit TempFile(const QString &target)
        : m_target(target)
    {
        const QFileInfo info(target);
        QByteArray pattern
            = native(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".tmp-XXXXXX";
        m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (m_fd < 0)
            throw DataError(QStringLiteral("无法在文件夹“%1”中写入文件：%2")
                                .arg(info.absolutePath(), dbfile::systemErrorText(errno)));
        m_path = QFile::decodeName(pattern);
    }
    ~TempFile()
    {
        close();
        if (!m_path.isEmpty())
            ::unlink(native(m_path).constData());
    }
    int fd() const { return m_fd; }
    // Gives it the permissions of the file it replaces, or else of `like`.
    void takePermissions(const QString &like)
    {
        struct stat st;
        if (::stat(native(m_target).constData(), &st) == 0
            || ::stat(native(like).constData(), &st) == 0)
            ::fchmod(m_fd, (st.st_mode & 0666) | S_IRUSR | S_IWUSR);
    }
    // Renames it over the target in one step (its data were flushed by the copy).
    void renameIntoPlace()
    {
        if (::rename(native(m_path).constData(), native(m_target).constData()) != 0)
            throw DataError(QStringLiteral("无法把新文件改名为“%1”：%2")
                                .arg(m_target, dbfile::systemErrorText(errno)));
        m_path.clear();
        syncFolder(folderOf(m_target));
    }
    // Closed before the engine opens the file under its new name: closing a descriptor of a
    // file drops every lock the process holds on it.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_target;
    QString m_path;
    int m_fd = -1;
};

void removeFile(const QString &path)
{
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT)
        throw DataError(
            QStringLiteral("无法删除文件“%1”：%2").arg(path, dbfile::systemErrorText(errno)));
}

bool renameFile(const QString &from, const QString &to)
{
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

// The processes that have the file (dev, ino) open, as far as /proc lets us see them:
// "1234（gdzc）" each.
QStringList processesHolding(dev_t device, ino_t inode)
{
    QStringList found;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *p = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        if (pid <= 0 || *end)
            continue;
        const QByteArray fds = QByteArray("/proc/") + p->d_name + "/fd";
        DIR *dir = ::opendir(fds.constData());
        if (!dir)
            continue;
        bool holds = false;
        while (const dirent *f = ::readdir(dir)) {
            if (f->d_name[0] == '.')
                continue;
            struct stat st;
            if (::stat((fds + '/' + f->d_name).constData(), &st) == 0 && st.st_dev == device
                && st.st_ino == inode) {
                holds = true;
                break;
            }
        }
        ::closedir(dir);
        if (!holds)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QString name;
        if (comm.open(QIODevice::ReadOnly))
            name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        found << (name.isEmpty() ? QString::number(pid)
                                 : QStringLiteral("%1（%2）").arg(pid).arg(name));
    }
    ::closedir(proc);
    return found;
}

// Whether any descriptor of any process (this one included) has the file open. The engine's
// locks do not show a program that keeps the file open between its reads; the kernel does:
// a write lease is granted only on a file nobody else has open. Taken and let go at once (a
// signal that a lease break would send is one whose default is to be ignored). Where leases
// are not allowed (a file of another owner, a file system without them) the processes'
// descriptors are looked through instead. `who` gets the holders found.
bool heldElsewhere(const QString &path, QStringList *who = nullptr)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st;
    ::fstat(fd, &st);
    ::fcntl(fd, F_SETSIG, SIGURG);
    const int leased = ::fcntl(fd, F_SETLEASE, F_WRLCK);
    const int error = errno;
    if (leased == 0)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    if (leased == 0)
        return false;
    const QStringList holders = processesHolding(st.st_dev, st.st_ino);
    if (who)
        *who = holders;
    return error == EAGAIN || !holders.isEmpty();
}

// Refuses to replace a file that another program (or another connection of this one) holds
// open: it would go on working on the replaced file and its later writes would be lost.
void refuseWhileHeld(const QString &working)
{
    QStringList who;
    if (!heldElsewhere(working, &who))
        return;
    QString text = QStringLiteral("数据库文件正被其他程序打开");
    if (!who.isEmpty())
        text += QStringLiteral("（进程 %1）").arg(who.join(QStringLiteral("、")));
    throw DataError(text + QStringLiteral("，请退出其它程序后再试"));
}

// Puts a new file in the working file's place and can undo that until the first reads of
// the new one have succeeded: the previous file is kept (a hard link, or a copy where links
// are not possible) together with a leftover journal of it, which must never be replayed
// into the new file.
class Replacement
{
public:
    explicit Replacement(const QString &working)
        : m_working(working)
        , m_previous(working + QStringLiteral(".previous"))
    { }
    // Before the new file takes the name: keep the old one, move its journal with it.
    void setAside()
    {
        removeFile(m_previous);
        removeFile(journal(m_previous));
        // A lost working file leaves nothing to keep: the restore is then its recovery.
        if (!QFileInfo::exists(m_working))
            return;
        if (::link(native(m_working).constData(), native(m_previous).constData()) != 0) {
            const int error = errno;
            if (!QFile::copy(m_working, m_previous))
                throw DataError(QStringLiteral("无法保留原数据库文件“%1”：%2")
                                    .arg(m_working, dbfile::systemErrorText(error)));
        }
        m_kept = true;
        if (QFileInfo::exists(journal(m_working))) {
            if (!renameFile(journal(m_working), journal(m_previous)))
                throw DataError(QStringLiteral("无法移开日志文件“%1”：%2")
                                    .arg(journal(m_working), dbfile::systemErrorText(errno)));
            m_journalMoved = true;
        }
    }
    // The previous file (and its journal) back under the working name.
    void putBack()
    {
        if (m_kept) {
            if (renameFile(m_previous, m_working))
                syncFolder(folderOf(m_working));
            ::unlink(native(m_previous).constData()); // still there when both named one file
        }
        if (m_journalMoved)
            renameFile(journal(m_previous), journal(m_working));
        m_kept = m_journalMoved = false;
    }
    // The new file works: the previous one goes.
    void discard()
    {
        ::unlink(native(m_previous).constData());
        ::unlink(native(journal(m_previous)).constData());
        m_kept = m_journalMoved = false;
    }

private:
    QString m_working;
    QString m_previous;
    bool m_kept = false;
    bool m_journalMoved = false;
};

QString passwordOf(const Connection &db)
{
    return connstr::item(db.connectionString(), kPasswordItem);
}

void refuseDuringTransaction(const Connection &db)
{
    if (db.inTransaction())
        throw DataError(QStringLiteral("数据库还有未完成的事务，请稍后再试"));
}

// Opens the connection again, ignoring a failure (the caller reports its own error).
void reopenQuietly(Connection &db)
{
    try {
        db.open();
    } catch (const std::exception &) { }
}

// After the working file was replaced: the working connection string ending
// "Persist Security Info=True", opened, and every table read as the windows will (each row of
// a file from elsewhere, the first rows of our own compacted copy, whose rows were counted and
// checked already); on any failure the previous file is put back and the connection opened
// on it again.
void openOnReplacedFile(
    Connection &db, Replacement &replacement, const QString &password, bool wholeTables)
{
    const QString before = db.connectionString();
    // The program folder of the file that was replaced, which is the program's own.
    const QString working = db.databasePath();
    const QString tail = QStringLiteral("data/assets.qvd");
    const QString folder
        = working.endsWith(tail) ? working.chopped(tail.size()) : paths::programFolder();
    db.setConnectionString(connstr::workingAfterReplace(folder, password));
    try {
        db.open();
        dbfile::readEveryTable(db, wholeTables);
    } catch (...) {
        db.close();
        replacement.putBack();
        db.setConnectionString(before);
        reopenQuietly(db);
        throw;
    }
    replacement.discard();
}

// Names the program gives its own files while it works, and only those: temporary copies
// (".assets.qvb.tmp-Ab12Cd", also of dated copies), the kept previous file and the
// compacted copy with their journals.
const QRegularExpression &temporaryName()
{
    static const QRegularExpression name(
        QStringLiteral("^\\.assets(-\\d{8}-\\d{6}(-\\d+)?)?\\.qv[bd]\\.tmp-[A-Za-z0-9]{6}$"));
    return name;
}

} // namespace

void sweepLeftovers(const QString &folder)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return;
    const bool workingThere = QFileInfo(dir.filePath(QStringLiteral("assets.qvd"))).isFile();
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : entries) {
        bool ours = temporaryName().match(name).hasMatch() || name == QLatin1String(compactFileName)
            || name == QLatin1String(compactFileName) + QLatin1String("-journal");
        // The previous file goes only beside a working file: without one it is all there is.
        if (workingThere
            && (name == QLatin1String("assets.qvd.previous")
                || name == QLatin1String("assets.qvd.previous-journal")))
            ours = true;
        if (!ours)
            continue;
        const QString path = dir.filePath(name);
        struct stat st;
        if (::lstat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A file still open belongs to a run at work right now.
        if (heldElsewhere(path))
            continue;
        ::unlink(native(path).constData());
    }
}

void checkDatabaseFile(const QString &path, const QString &password, const Tick &tick)
{
    EngineTicker ticker(tick);
    dbfile::checkFile(path, path, password, ticker);
}

void copyDatabaseFile(
    const QString &source, const QString &password, const QString &target, const Tick &tick)
{
    const QString folder = folderOf(target);
    fileaccess::refuseIfClosed(folder, QStringLiteral("文件夹"), true);
    if (!QFileInfo(folder).isDir())
        throw DataError(QStringLiteral("文件夹“%1”不存在").arg(folder));
    sweepLeftovers(folder);
    EngineTicker ticker(tick);
    TempFile temp(target);
    temp.takePermissions(source);
    dbfile::copyChecked(source, password, temp.fd(), target, ticker);
    removeFile(journal(target));
    temp.renameIntoPlace();
}

QString backupDatabaseUnrecorded(Connection &db, const QString &folder, const Tick &tick)
{
    if (db.onServer())
        return backupServer(db, folder, tick);
    const QFileInfo info(folder);
    if (!folder.isEmpty())
        fileaccess::refuseIfClosed(folder, QStringLiteral("备份目录"), true);
    if (folder.isEmpty() || !info.exists())
        throw DataError(QStringLiteral("备份目录“%1”不存在").arg(folder));
    if (!info.isDir())
        throw DataError(QStringLiteral("“%1”不是文件夹").arg(folder));
    refuseDuringTransaction(db);
    const QString target = folder + QLatin1Char('/') + QLatin1String(backupFileName);
    sweepLeftovers(folder);
    EngineTicker ticker(tick);
    {
        TempFile temp(target);
        temp.takePermissions(db.databasePath());
        try {
            dbfile::copyChecked(db, temp.fd(), target, ticker);
        } catch (...) {
            db.releaseIfIdle();
            throw;
        }
        db.releaseIfIdle();
        // A journal beside the old backup belongs to no file the backup writes: left there, a
        // restore would have to decide whether to replay it into the new one.
        removeFile(journal(target));
        temp.renameIntoPlace();
    }
    return target;
}

void restoreDatabaseUnrecorded(Connection &db, const QString &file, const Tick &tick)
{
    if (db.onServer()) {
        restoreServer(db, file, tick);
        return;
    }
    refuseDuringTransaction(db);
    const QString password = passwordOf(db);
    const QString working = db.databasePath();
    const QString data = folderOf(working);
    fileaccess::refuseIfClosed(data, QStringLiteral("文件夹"), true);
    if (!QFileInfo(data).isDir())
        throw DataError(QStringLiteral("文件夹“%1”不存在").arg(data));
    sweepLeftovers(data);
    EngineTicker ticker(tick);

    // Nothing is touched before the chosen file proved sound and its copy proved equal to it.
    TempFile temp(working);
    temp.takePermissions(file);
    dbfile::copyChecked(file, password, temp.fd(), working, ticker);

    db.close();
    Replacement replacement(working);
    try {
        refuseWhileHeld(working);
        replacement.setAside();
        temp.renameIntoPlace();
        temp.close();
    } catch (...) {
        replacement.putBack();
        reopenQuietly(db);
        throw;
    }
    openOnReplacedFile(db, replacement, password, true);
}

void compactDatabaseUnrecorded(Connection &db, const Tick &tick)
{
    if (db.onServer()) {
        compactServer(db, tick);
        return;
    }
    refuseDuringTransaction(db);
    const QString password = passwordOf(db);
    const QString working = db.databasePath();
    const QString compacted = folderOf(working) + QLatin1Char('/') + QLatin1String(compactFileName);
    EngineTicker ticker(tick);
    db.close();

    Replacement replacement(working);
    try {
        fileaccess::refuseIfClosed(working, QStringLiteral("数据库文件"));
        if (!QFileInfo(working).isFile())
            throw DataError(QStringLiteral("找不到数据库文件“%1”").arg(working));
        sweepLeftovers(folderOf(working));
        refuseWhileHeld(working);
        const int busyMs = db.busyTimeout();
        ticker.runAside([&] {
            removeFile(compacted);
            removeFile(journal(compacted));
            dbfile::compact(working, compacted, password, busyMs);
            const int fd = ::open(native(compacted).constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0) {
                const int error = errno;
                if (fd >= 0)
                    ::close(fd);
                throw DataError(
                    QStringLiteral("写入压缩文件失败：") + dbfile::systemErrorText(error));
            }
            ::close(fd);
            // Whoever opened the file while it was being compacted holds it now.
            refuseWhileHeld(working);
            replacement.setAside();
            if (!renameFile(compacted, working))
                throw DataError(QStringLiteral("无法用压缩后的文件替换数据库文件：")
                    + dbfile::systemErrorText(errno));
            syncFolder(folderOf(working));
        });
    } catch (...) {
        replacement.putBack();
        ::unlink(native(compacted).constData());
        ::unlink(native(journal(compacted)).constData());
        reopenQuietly(db);
        throw;
    }
    openOnReplacedFile(db, replacement, password, false);
}

// Backup, restore and compaction each leave one record in the working file: what they did
// and what they replaced, or why they failed (the file is then the one it was).
namespace {

void recordStep(Connection &db, const char *kind, const QString &note)
{
    changelog::Event e;
    e.kind = QString::fromUtf8(kind);
    e.note = note;
    // A connection the step left open stays open.
    const bool wasOpen = db.connected();
    changelog::record(db, e);
    if (wasOpen)
        db.open();
}

// Records a failure and lets the error go on; a record that cannot be written (the cause may
// be a full disk) does not hide the error.
[[noreturn]] void recordFailure(Connection &db, const char *kind, const QString &what)
{
    try {
        throw;
    } catch (const std::exception &e) {
        try {
            recordStep(db, kind, what + QStringLiteral("失败：") + exceptionText(e));
        } catch (const std::exception &) {
        }
        throw;
    }
}

// "N 条操作日志记录，最后一条的校验值 …" of the open file, or why it cannot say.
QString logHeadOf(Connection &db)
{
    try {
        Dataset head(db, QStringLiteral("select count(*) as [记录数],(select [校验值] from [操作日志] "
                                        "order by [编号] desc limit 1) as [校验值] from [操作日志]"));
        head.open();
        const QString text = QStringLiteral("%1 条操作日志记录，最后一条的校验值 %2")
                                 .arg(head.value(QStringLiteral("记录数")).toLongLong())
                                 .arg(head.fieldText(QStringLiteral("校验值")));
        head.close();
        return text;
    } catch (const std::exception &e) {
        return QStringLiteral("无法读取：") + exceptionText(e);
    }
}

} // namespace

QString backupDatabase(Connection &db, const QString &folder, const Tick &tick)
{
    const QString what = QStringLiteral("备份到“%1”").arg(folder);
    const bool replaces = QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(backupFileName));
    // Recorded first, so that the backup is a copy of the file with its own record in it; a
    // failure follows with its reason.
    recordStep(db, "备份", what + (replaces ? QStringLiteral("，替换原有的备份文件")
                                           : QStringLiteral("，新建备份文件")));
    try {
        return backupDatabaseUnrecorded(db, folder, tick);
    } catch (...) {
        recordFailure(db, "备份", what);
    }
}

void restoreDatabase(Connection &db, const QString &file, const Tick &tick)
{
    const QString what = QStringLiteral("从“%1”恢复").arg(file);
    const QString replaced = logHeadOf(db);
    try {
        restoreDatabaseUnrecorded(db, file, tick);
    } catch (...) {
        recordFailure(db, "恢复", what);
    }
    recordStep(db, "恢复", what + QStringLiteral("，替换了原数据库（") + replaced + QStringLiteral("）"));
}

void compactDatabase(Connection &db, const Tick &tick)
{
    const qint64 before = QFileInfo(db.databasePath()).size();
    try {
        compactDatabaseUnrecorded(db, tick);
    } catch (...) {
        recordFailure(db, "压缩", QStringLiteral("压缩"));
    }
    // A server's tables have no file of the program's to measure.
    recordStep(db, "压缩", db.onServer()
            ? QStringLiteral("压缩完成，服务器上的数据表已整理（VACUUM ANALYZE）")
            : QStringLiteral("压缩完成，原文件 %1 字节，压缩后 %2 字节")
                  .arg(before)
                  .arg(QFileInfo(db.databasePath()).size()));
}

void recordCleanup(Connection &db, const QList<int> &deleted, bool failed)
{
    static const char *const tables[] = { "固定资产", "固定资产借出", "固定资产维修" };
    QStringList parts;
    for (int i = 0; i < int(std::size(tables)); ++i)
        parts << (i < deleted.size() ? QStringLiteral("[%1] 删除 %2 行").arg(QString::fromUtf8(tables[i])).arg(deleted[i])
                                     : QStringLiteral("[%1] 未清理").arg(QString::fromUtf8(tables[i])));
    const QString note = (failed ? QStringLiteral("清理未完成：") : QStringLiteral("清理完毕："))
        + parts.join(QStringLiteral("，")) + QStringLiteral("；操作日志保留");
    if (!failed) {
        recordStep(db, "清理", note);
        return;
    }
    try {
        recordStep(db, "清理", note);
    } catch (const std::exception &) {
    }
}

} // namespace maintenance
