// Consistent copies, checks of a candidate database file, atomic replacement of the working
// file with its journal dealt with, and the backup, restore and compaction made of them.
#include "maintenance/filesafety.h"

#include "maintenance/serverside.h"

#include "store/connection.h"
#include "store/enginetick.h"
#include "store/engineerror.h"
#include "store/errors.h"
#include "store/schema.h"
#include "store/secret.h"
#include "store/settings.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace maintenance {

namespace {

const QString kPasswordItem = QStringLiteral("Jet OLEDB:Database Password");

// The operator reads Chinese: the system's error numbers in words.
QString systemErrorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有访问权限");
    case EROFS:
        return QStringLiteral("磁盘为只读");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中的一项不是文件夹");
    case EISDIR:
        return QStringLiteral("这是文件夹，不是文件");
    case EIO:
        return QStringLiteral("磁盘读写错误");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被使用");
    default:
        return QStringLiteral("系统错误（代码 %1）").arg(error);
    }
}

// The clerk's sentence for an engine result code, with the engine's words after it.
QString engineErrorText(int rc)
{
    return engine::errorText(rc, QString::fromUtf8(sqlite3_errstr(rc)));
}

QByteArray native(const QString &path) { return QFile::encodeName(path); }

using Ticker = EngineTicker;

// An engine handle closed on every way out.
class Handle
{
public:
    Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { close(); }
    void close()
    {
        if (m_db) {
            EngineTicker::uninstall(m_db);
            sqlite3_close_v2(m_db);
        }
        m_db = nullptr;
    }
    sqlite3 *get() const { return m_db; }
    sqlite3 **out() { return &m_db; }

    // Runs SQL without result rows; the engine's result code.
    int exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    // First column of the first row as text; *rc gets the result code.
    QString text(const QByteArray &sql, int *rc = nullptr)
    {
        sqlite3_stmt *st = nullptr;
        QString value;
        int code = sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr);
        if (code == SQLITE_OK) {
            code = sqlite3_step(st);
            if (code == SQLITE_ROW) {
                value
                    = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
                code = SQLITE_OK;
            } else if (code == SQLITE_DONE) {
                code = SQLITE_OK;
            }
        }
        sqlite3_finalize(st);
        if (rc)
            *rc = code;
        return value;
    }
    qint64 number(const QByteArray &sql, int *rc = nullptr) { return text(sql, rc).toLongLong(); }

private:
    sqlite3 *m_db = nullptr;
};

QByteArray fileStart(const QString &path, int bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(bytes);
}

// Opens a database file keyed with the password; returns the engine's result code of the
// first read (SQLITE_NOTADB for a wrong password or a file that is not a database). The
// cipher page size is not in the file: new and compacted files have 4 KiB pages, older ones
// 1 KiB, so both are tried. The derived raw key is tried first (cheap after the first time),
// then the passphrase for a file keyed in another layout.
int openKeyed(Handle &h, const QString &path, const QString &password, int flags,
    int busyMs = Connection::defaultBusyTimeout)
{
    QByteArray pw = password.toUtf8();
    const secret::WipeOnExit wipePw(pw);
    const QByteArray salt = fileStart(path, 16);
    const auto attempt = [&](const QByteArray &key, int pageSize) {
        h.close();
        int rc = sqlite3_open_v2(native(path).constData(), h.out(), flags, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        sqlite3_busy_timeout(h.get(), busyMs);
        if (!key.isEmpty())
            schema::keyHandle(h.get(), key, pageSize);
        return h.exec("SELECT count(*) FROM sqlite_master");
    };
    const auto eitherPageSize = [&](const QByteArray &key) {
        int rc = attempt(key, schema::cipherPageSize);
        if (rc == SQLITE_NOTADB && !key.isEmpty())
            rc = attempt(key, schema::otherCipherPageSize(schema::cipherPageSize));
        return rc;
    };
    if (pw.isEmpty())
        return attempt({}, 0);
    int rc = SQLITE_NOTADB;
    if (salt.size() == 16) {
        const std::unique_ptr<LockedBytes> key = Connection::keyTextFor(pw, salt);
        rc = eitherPageSize(QByteArray::fromRawData(key->chars(), int(key->size()) - 1));
    }
    if (rc == SQLITE_NOTADB)
        rc = eitherPageSize(pw);
    return rc;
}

// Writes all of `data` to a file descriptor.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString folderOf(const QString &path) { return QFileInfo(path).absolutePath(); }

// A temporary file beside its target, removed unless it was renamed into place.
class TempFile
{
public:
    explicit TempFile(const QString &target)
        : m_target(target)
    {
        const QFileInfo info(target);
        QByteArray pattern
            = native(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".tmp-XXXXXX";
        m_fd = ::mkstemp(pattern.data());
        if (m_fd < 0)
            throw DataError(QStringLiteral("无法在文件夹“%1”中写入文件：%2")
                                .arg(info.absolutePath(), systemErrorText(errno)));
        m_path = QFile::decodeName(pattern);
    }
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty())
            ::unlink(native(m_path).constData());
    }
    int fd() const { return m_fd; }
    QString path() const { return m_path; }
    void failWrite(int error) const
    {
        throw DataError(
            QStringLiteral("写入文件“%1”失败：%2").arg(m_target, systemErrorText(error)));
    }
    // Flushes the data to the disk and closes the file.
    void finish()
    {
        if (::fsync(m_fd) != 0)
            failWrite(errno);
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            failWrite(errno);
    }
    // Renames it over the target in one step.
    void renameIntoPlace()
    {
        if (::rename(native(m_path).constData(), native(m_target).constData()) != 0)
            throw DataError(
                QStringLiteral("无法把新文件改名为“%1”：%2").arg(m_target, systemErrorText(errno)));
        m_path.clear();
        syncFolder(folderOf(m_target));
    }

private:
    QString m_target;
    QString m_path;
    int m_fd = -1;
};

// The checks of checkDatabaseFile; `shown` is the name used in the messages.
void checkFile(const QString &path, const QString &shown, const QString &password, Ticker &tick)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw DataError(QStringLiteral("找不到文件“%1”").arg(shown));
    if (info.isDir())
        throw DataError(QStringLiteral("“%1”是文件夹，不是数据库文件，请选择备份文件").arg(shown));
    if (!info.isFile())
        throw DataError(QStringLiteral("“%1”不是普通文件").arg(shown));
    if (info.size() == 0)
        throw DataError(QStringLiteral("文件“%1”是空文件，不是本系统的数据库").arg(shown));
    if (fileStart(path, 16) == QByteArray("SQLite format 3", 16))
        throw DataError(
            QStringLiteral("文件“%1”是未加密的 SQLite 数据库，不是本系统的数据库").arg(shown));
    if (info.size() % 512 != 0)
        throw DataError(
            QStringLiteral("文件“%1”不是本系统的数据库文件，或已损坏、不完整").arg(shown));

    Handle h;
    const int rc = openKeyed(h, path, password, SQLITE_OPEN_READONLY);
    if (rc == SQLITE_NOTADB)
        throw DataError(QStringLiteral("文件“%1”无法用本系统的数据库密码打开：密码不同，"
                                       "或不是本系统的数据库")
                            .arg(shown));
    if ((rc & 0xff) == SQLITE_CORRUPT)
        throw DataError(QStringLiteral("文件“%1”已损坏或不完整").arg(shown));
    if (rc != SQLITE_OK)
        throw DataError(QStringLiteral("无法打开文件“%1”：%2").arg(shown, engineErrorText(rc)));
    tick.install(h.get());

    int code = SQLITE_OK;
    const qint64 pages = h.number("PRAGMA page_count", &code);
    const qint64 pageSize = h.number("PRAGMA page_size", &code);
    if (code != SQLITE_OK || pages * pageSize > info.size())
        throw DataError(QStringLiteral("文件“%1”不完整（已被截断）").arg(shown));

    sqlite3_stmt *st = nullptr;
    QStringList present;
    code = sqlite3_prepare_v2(
        h.get(), "SELECT name FROM sqlite_master WHERE type='table'", -1, &st, nullptr);
    while (code == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        present << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    const qint64 version = h.number("PRAGMA user_version", &code);
    for (const QString &t : schema::tableNames()) {
        if (!present.contains(t) || version < 1)
            throw DataError(
                QStringLiteral("文件“%1”不含本系统的数据表，不是本系统的数据库").arg(shown));
    }
    if (version > schema::currentVersion)
        throw DataError(QStringLiteral("文件“%1”由更新版本的程序建立（数据库版本 %2），"
                                       "本程序无法使用")
                            .arg(shown)
                            .arg(version));

    const QString verdict = h.text("PRAGMA quick_check", &code);
    if (code != SQLITE_OK || verdict != QLatin1String("ok"))
        throw DataError(QStringLiteral("文件“%1”已损坏，未通过完整性检查").arg(shown));
}

// Copies `source` byte for byte into a temporary file beside `target` under a read
// transaction, checks the copy, runs `beforeRename` and renames the copy over `target`.
void copyInto(const QString &source, const QString &password, const QString &target, Ticker &tick,
    int busyMs, const std::function<void()> &beforeRename = {})
{
    const QString folder = folderOf(target);
    if (!QFileInfo(folder).isDir())
        throw DataError(QStringLiteral("文件夹“%1”不存在").arg(folder));

    Handle h;
    int rc = openKeyed(h, source, password, SQLITE_OPEN_READWRITE, busyMs);
    if (rc != SQLITE_OK)
        throw DataError(
            QStringLiteral("无法打开数据库文件“%1”：%2").arg(source, engineErrorText(rc)));
    // The read transaction keeps writers from changing the file while it is copied.
    rc = h.exec("BEGIN");
    if (rc == SQLITE_OK)
        rc = h.exec("SELECT count(*) FROM sqlite_master");
    if (rc != SQLITE_OK)
        throw DataError(
            QStringLiteral("无法读取数据库文件“%1”：%2").arg(source, engineErrorText(rc)));

    // Read through the engine's own file handle: another descriptor on the same file,
    // once closed, would drop the engine's locks.
    sqlite3_file *file = nullptr;
    sqlite3_file_control(h.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
    sqlite3_int64 size = 0;
    if (!file || !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        throw DataError(QStringLiteral("无法读取数据库文件“%1”").arg(source));

    TempFile temp(target);
    // The file that is replaced keeps its permissions; a new one takes the source's (a
    // read-only backup must not make the working file read-only).
    struct stat st;
    if (::stat(native(target).constData(), &st) == 0
        || ::stat(native(source).constData(), &st) == 0)
        ::fchmod(temp.fd(), (st.st_mode & 0666) | S_IRUSR | S_IWUSR);
    constexpr int chunk = 1 << 20;
    std::vector<char> buffer(chunk);
    for (sqlite3_int64 offset = 0; offset < size; offset += chunk) {
        const int n = int(std::min<sqlite3_int64>(chunk, size - offset));
        if (file->pMethods->xRead(file, buffer.data(), n, offset) != SQLITE_OK)
            throw DataError(QStringLiteral("读取数据库文件“%1”失败：磁盘读写错误").arg(source));
        if (!writeAll(temp.fd(), buffer.data(), n))
            temp.failWrite(errno);
        tick();
    }
    h.exec("COMMIT");
    h.close();
    temp.finish();

    try {
        checkFile(temp.path(), target, password, tick);
    } catch (const DataError &e) {
        throw DataError(QStringLiteral("复制出的文件未通过检查：") + e.text());
    }
    if (beforeRename)
        beforeRename();
    temp.renameIntoPlace();
}

void removeFile(const QString &path)
{
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT)
        throw DataError(QStringLiteral("无法删除文件“%1”：%2").arg(path, systemErrorText(errno)));
}

bool renameFile(const QString &from, const QString &to)
{
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

// Puts a new file in the working file's place and can undo that until the connection has
// opened on the new one: the previous file is kept (a hard link, or a copy where links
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
        removeFile(m_previous + QStringLiteral("-journal"));
        // A lost working file leaves nothing to keep: the restore is then its recovery.
        if (!QFileInfo::exists(m_working))
            return;
        if (::link(native(m_working).constData(), native(m_previous).constData()) != 0) {
            const int error = errno;
            if (!QFile::copy(m_working, m_previous))
                throw DataError(QStringLiteral("无法保留原数据库文件“%1”：%2")
                                    .arg(m_working, systemErrorText(error)));
        }
        m_kept = true;
        if (QFileInfo::exists(journal(m_working))) {
            if (!renameFile(journal(m_working), journal(m_previous)))
                throw DataError(QStringLiteral("无法移开日志文件“%1”：%2")
                                    .arg(journal(m_working), systemErrorText(errno)));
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
    static QString journal(const QString &file) { return file + QStringLiteral("-journal"); }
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
// "Persist Security Info=True", opened; on failure the previous file is put back.
void openOnReplacedFile(Connection &db, Replacement &replacement, const QString &password)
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
    } catch (...) {
        replacement.putBack();
        db.setConnectionString(before);
        reopenQuietly(db);
        throw;
    }
    replacement.discard();
}

// Makes the compacted copy of `working` in `compacted`, checks it and renames it over the
// working file (the previous one set aside in `replacement`).
void compactInto(const QString &working, const QString &compacted, const QString &password,
    Replacement &replacement, int busyMs)
{
    removeFile(compacted);
    removeFile(compacted + QStringLiteral("-journal"));
    if (!QFileInfo(working).isFile())
        throw DataError(QStringLiteral("找不到数据库文件“%1”").arg(working));
    {
        // Attached files take the main file's open flags: CREATE lets the copy be made.
        Handle h;
        int rc
            = openKeyed(h, working, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, busyMs);
        if (rc != SQLITE_OK)
            throw DataError(QStringLiteral("无法打开数据库文件：") + engineErrorText(rc));
        const auto fail = [&](const QString &what) {
            const QString reason = engine::errorText(
                sqlite3_extended_errcode(h.get()), QString::fromUtf8(sqlite3_errmsg(h.get())));
            h.exec("ROLLBACK");
            throw DataError(what + QStringLiteral("：") + reason);
        };

        // Keyed with the same password and the same salt, so the password's key opens it.
        QByteArray pw = password.toUtf8();
        const secret::WipeOnExit wipePw(pw);
        std::unique_ptr<LockedBytes> keyText;
        if (!pw.isEmpty())
            keyText = Connection::keyTextFor(pw, fileStart(working, 16), true);
        const QByteArray key = keyText
            ? QByteArray::fromRawData(keyText->chars(), int(keyText->size()) - 1)
            : QByteArray();
        sqlite3_stmt *attach = nullptr;
        sqlite3_prepare_v2(h.get(), "ATTACH DATABASE ?1 AS compacted KEY ?2", -1, &attach, nullptr);
        const QByteArray target = compacted.toUtf8();
        sqlite3_bind_text(attach, 1, target.constData(), target.size(), SQLITE_STATIC);
        sqlite3_bind_text(attach, 2, key.constData(), key.size(), SQLITE_STATIC);
        rc = sqlite3_step(attach);
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE)
            fail(QStringLiteral("无法建立压缩文件"));
        // A compacted file has the page size of new files, whatever the old one had.
        if (keyText)
            h.exec(QByteArray(
                "PRAGMA compacted.cipher_page_size=" + QByteArray::number(schema::cipherPageSize))
                       .constData());

        // Caches big enough to hold both files (up to a limit), so the counts and the
        // check below walk pages the export already decrypted instead of reading them again.
        const qint64 cacheKb
            = std::min<qint64>(QFileInfo(working).size() / 1024 * 5 / 4 + 512, 96 * 1024);
        for (const char *schemaName : { "main", "compacted" })
            h.exec(
                QByteArray("PRAGMA ") + schemaName + ".cache_size=-" + QByteArray::number(cacheKb));
        // One transaction: the copy and the counts see one state of the source.
        if (h.exec("BEGIN") != SQLITE_OK)
            fail(QStringLiteral("无法开始压缩"));
        int code = SQLITE_OK;
        const qint64 version = h.number("PRAGMA main.user_version", &code);
        if (code != SQLITE_OK || h.exec("SELECT sqlcipher_export('compacted')") != SQLITE_OK)
            fail(QStringLiteral("压缩时出错"));
        if (h.exec(QByteArray("PRAGMA compacted.user_version=" + QByteArray::number(version))
                       .constData())
            != SQLITE_OK)
            fail(QStringLiteral("压缩时出错"));

        // The same tables with the same numbers of rows.
        sqlite3_stmt *st = nullptr;
        QStringList tables;
        sqlite3_prepare_v2(h.get(),
            "SELECT name FROM main.sqlite_master WHERE type='table' ORDER BY name", -1, &st,
            nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        QStringList copied;
        sqlite3_prepare_v2(h.get(),
            "SELECT name FROM compacted.sqlite_master WHERE type='table' "
            "ORDER BY name",
            -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            copied << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (tables != copied)
            throw DataError(QStringLiteral("压缩后的文件缺少数据表"));
        for (const QString &t : tables) {
            const QByteArray quoted = '"' + QString(t).replace('"', "\"\"").toUtf8() + '"';
            int a = SQLITE_OK, b = SQLITE_OK;
            const qint64 before = h.number("SELECT count(*) FROM main." + quoted, &a);
            const qint64 after = h.number("SELECT count(*) FROM compacted." + quoted, &b);
            if (a != SQLITE_OK || b != SQLITE_OK)
                fail(QStringLiteral("压缩时出错"));
            if (before != after)
                throw DataError(QStringLiteral("压缩后的表“%1”行数不符").arg(t));
        }
        if (h.exec("COMMIT") != SQLITE_OK)
            fail(QStringLiteral("写入压缩文件失败"));
        const QString verdict = h.text("PRAGMA compacted.quick_check", &code);
        if (code != SQLITE_OK || verdict != QLatin1String("ok"))
            throw DataError(QStringLiteral("压缩后的文件未通过完整性检查"));
        if (h.number("PRAGMA compacted.user_version", &code) != version)
            throw DataError(QStringLiteral("压缩后的文件数据库版本不符"));
        h.exec("DETACH DATABASE compacted");
    }
    const int fd = ::open(native(compacted).constData(), O_RDWR);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw DataError(QStringLiteral("写入压缩文件失败：") + systemErrorText(error));
    }
    ::close(fd);

    replacement.setAside();
    if (!renameFile(compacted, working))
        throw DataError(
            QStringLiteral("无法用压缩后的文件替换数据库文件：") + systemErrorText(errno));
    syncFolder(folderOf(working));
}

} // namespace

void checkDatabaseFile(const QString &path, const QString &password, const Tick &tick)
{
    Ticker ticker(tick);
    checkFile(path, path, password, ticker);
}

void copyDatabaseFile(
    const QString &source, const QString &password, const QString &target, const Tick &tick)
{
    Ticker ticker(tick);
    copyInto(source, password, target, ticker, Connection::defaultBusyTimeout);
}

QString backupDatabase(Connection &db, const QString &folder, const Tick &tick)
{
    if (db.onServer())
        return backupServer(db, folder, tick);
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.exists())
        throw DataError(QStringLiteral("备份目录“%1”不存在").arg(folder));
    if (!info.isDir())
        throw DataError(QStringLiteral("“%1”不是文件夹").arg(folder));
    refuseDuringTransaction(db);
    const QString target = folder + QLatin1Char('/') + QLatin1String(backupFileName);
    const bool wasOpen = db.connected();
    db.close();
    try {
        Ticker ticker(tick);
        copyInto(db.databasePath(), passwordOf(db), target, ticker, db.busyTimeout());
    } catch (...) {
        if (wasOpen)
            reopenQuietly(db);
        throw;
    }
    // The backup is made; a connection that fails to reopen says so at its next use.
    if (wasOpen)
        reopenQuietly(db);
    return target;
}

void restoreDatabase(Connection &db, const QString &file, const Tick &tick)
{
    if (db.onServer())
        throw DataError(serverRestoreRefusal());
    refuseDuringTransaction(db);
    const QString password = passwordOf(db);
    const QString working = db.databasePath();
    Ticker ticker(tick);
    // Nothing is touched before the chosen file proved sound.
    checkFile(file, file, password, ticker);

    db.close();
    Replacement replacement(working);
    try {
        copyInto(
            file, password, working, ticker, db.busyTimeout(), [&] { replacement.setAside(); });
    } catch (...) {
        replacement.putBack();
        reopenQuietly(db);
        throw;
    }
    openOnReplacedFile(db, replacement, password);
}

void compactDatabase(Connection &db, const Tick &tick)
{
    if (db.onServer()) {
        compactServer(db, tick);
        return;
    }
    refuseDuringTransaction(db);
    const QString password = passwordOf(db);
    const QString working = db.databasePath();
    const QString compacted = folderOf(working) + QLatin1Char('/') + QLatin1String(compactFileName);
    Ticker ticker(tick);
    db.close();

    Replacement replacement(working);
    try {
        const int busyMs = db.busyTimeout();
        ticker.runAside([&] { compactInto(working, compacted, password, replacement, busyMs); });
    } catch (...) {
        replacement.putBack();
        ::unlink(native(compacted).constData());
        ::unlink(native(compacted + QStringLiteral("-journal")).constData());
        reopenQuietly(db);
        throw;
    }
    openOnReplacedFile(db, replacement, password);
}

} // namespace maintenance
