// Whole-file work through the engine: the check of a candidate file, the proven copy under one
// read transaction, the compaction, and the first reads of a file that replaced the working one.
#include "store/databasefile.h"

#include "store/connection.h"
#include "store/engineerror.h"
#include "store/enginetick.h"
#include "store/errors.h"
#include "store/migration.h"
#include "store/schema.h"
#include "store/secret.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dbfile {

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

namespace {

const QString kPasswordItem = QStringLiteral("Jet OLEDB:Database Password");

QString engineErrorText(int rc)
{
    return engine::errorText(rc, QString::fromUtf8(sqlite3_errstr(rc)));
}

QByteArray native(const QString &path) { return QFile::encodeName(path); }

QByteArray quoted(const QString &name)
{
    return '"' + QString(name).replace('"', "\"\"").toUtf8() + '"';
}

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

    int exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    // First column of the first row as text; *rc gets the result code.
    QString text(const QByteArray &sql, int *rc = nullptr) { return firstText(m_db, sql, rc); }
    qint64 number(const QByteArray &sql, int *rc = nullptr) { return text(sql, rc).toLongLong(); }

    static QString firstText(sqlite3 *db, const QByteArray &sql, int *rc)
    {
        sqlite3_stmt *st = nullptr;
        QString value;
        int code = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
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

// How a file is opened for reading: under the engine's locks (a file others may be writing),
// or as it is, ignoring any journal beside it and taking no locks (a backup, which nobody
// writes: a journal there belongs to some other file or to an old crash, never to this copy).
enum class Reading { Shared, AsItIs };

// Opens a database file keyed with the password; returns the engine's result code of the
// first read (SQLITE_NOTADB for a wrong password or a file that is not a database). The
// cipher page size is not in the file: new and compacted files have 4 KiB pages, older ones
// 1 KiB, so both are tried. The derived raw key is tried first (derived once per file and
// password for the whole program), then the passphrase for a file keyed in another layout.
// `salt` is the file's first 16 bytes when the caller has read them already: a file that
// this process holds locks on must not be opened and closed outside the engine, since closing
// any descriptor of a file drops every lock the process holds on it.
int openKeyed(Handle &h, const QString &path, const QString &password, int flags,
    Reading reading = Reading::Shared, int busyMs = Connection::defaultBusyTimeout,
    QByteArray salt = {})
{
    QByteArray pw = password.toUtf8();
    const secret::WipeOnExit wipePw(pw);
    if (salt.isEmpty())
        salt = fileStart(path, 16);
    QByteArray name = native(path);
    if (reading == Reading::AsItIs) {
        name = "file:" + name.toPercentEncoding("/") + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    const auto attempt = [&](const QByteArray &key, int pageSize) {
        h.close();
        int rc = sqlite3_open_v2(name.constData(), h.out(), flags, nullptr);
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

// One column of a table as the engine declares it.
struct Column
{
    QString name;
    QString type;
    int key = 0; // place in the primary key, 0 when not part of it
    bool operator==(const Column &) const = default;
};
using Tables = QMap<QString, QList<Column>>;

QList<Column> columnsOf(sqlite3 *db, const QByteArray &schemaName, const QString &table, int *rc)
{
    QList<Column> columns;
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = "PRAGMA " + schemaName + ".table_info(" + quoted(table) + ")";
    *rc = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    int step = SQLITE_DONE;
    while (*rc == SQLITE_OK && (step = sqlite3_step(st)) == SQLITE_ROW) {
        Column c;
        c.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        c.type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)))
                     .simplified()
                     .toUpper();
        c.key = sqlite3_column_int(st, 5);
        columns << c;
    }
    if (*rc == SQLITE_OK && step != SQLITE_DONE)
        *rc = step;
    sqlite3_finalize(st);
    return columns;
}

// The tables and columns a file of `version` holds as this program made it: built once per
// version in memory from the statements that make a new file and its later steps.
const Tables &referenceTables(int version)
{
    static std::mutex lock;
    static QMap<int, Tables> made;
    std::lock_guard<std::mutex> guard(lock);
    const auto it = made.constFind(version);
    if (it != made.constEnd())
        return *it;
    Tables tables;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QStringList statements = schema::tableStatements();
    for (const migration::Step &step : migration::steps())
        if (step.version <= version)
            statements += step.statements;
    for (const QString &sql : statements)
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%'", -1, &st,
        nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.insert(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))), {});
    sqlite3_finalize(st);
    for (auto t = tables.begin(); t != tables.end(); ++t) {
        int rc = SQLITE_OK;
        *t = columnsOf(db, "main", t.key(), &rc);
    }
    sqlite3_close(db);
    return *made.insert(version, tables);
}

// Every table of the version's schema, with the same columns in the same order; further
// tables are left alone. Throws DataError naming the first difference.
void checkColumns(sqlite3 *db, const QByteArray &schemaName, int version, const QString &shown)
{
    const auto refuse = [&](const QString &why) {
        throw DataError(
            QStringLiteral("文件“%1”不是本系统的数据库（数据结构不符）：").arg(shown) + why);
    };
    const Tables &expected = referenceTables(version);
    for (auto t = expected.constBegin(); t != expected.constEnd(); ++t) {
        int rc = SQLITE_OK;
        const QList<Column> present = columnsOf(db, schemaName, t.key(), &rc);
        if (rc != SQLITE_OK)
            throw DataError(QStringLiteral("无法读取文件“%1”的数据结构：").arg(shown)
                + engine::errorText(rc, QString::fromUtf8(sqlite3_errmsg(db))));
        if (present.isEmpty())
            throw DataError(QStringLiteral("文件“%1”不含本系统的数据表“%2”，不是本系统的数据库")
                                .arg(shown, t.key()));
        for (const Column &want : *t) {
            const auto have = std::find_if(present.begin(), present.end(),
                [&](const Column &c) { return c.name == want.name; });
            if (have == present.end())
                refuse(QStringLiteral("数据表“%1”缺少列“%2”").arg(t.key(), want.name));
            if (have->type != want.type)
                refuse(QStringLiteral("数据表“%1”的列“%2”类型为“%3”，应为“%4”")
                           .arg(t.key(), want.name, have->type, want.type));
            if (have->key != want.key)
                refuse(QStringLiteral("数据表“%1”的主键与本系统的不同").arg(t.key()));
        }
        if (present != *t)
            refuse(
                QStringLiteral("数据表“%1”的列与本系统的不同（多出的列或次序不同）").arg(t.key()));
    }
}

// What a file must be before the engine is asked: a regular, non-empty, encrypted file of
// whole blocks.
void checkBeforeOpening(const QString &path, const QString &shown)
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
}

void checkOpenResult(int rc, const QString &shown)
{
    if (rc == SQLITE_NOTADB)
        throw DataError(QStringLiteral("文件“%1”无法用本系统的数据库密码打开：密码不同，"
                                       "或不是本系统的数据库")
                            .arg(shown));
    if ((rc & 0xff) == SQLITE_CORRUPT)
        throw DataError(QStringLiteral("文件“%1”已损坏或不完整").arg(shown));
    if (rc != SQLITE_OK)
        throw DataError(QStringLiteral("无法打开文件“%1”：%2").arg(shown, engineErrorText(rc)));
}

// The checks on an opened file of `size` bytes.
void checkOpened(Handle &h, const QString &shown, qint64 size, EngineTicker &tick)
{
    tick.install(h.get());
    int code = SQLITE_OK;
    const qint64 pages = h.number("PRAGMA page_count", &code);
    const qint64 pageSize = h.number("PRAGMA page_size", &code);
    if (code != SQLITE_OK || pages * pageSize > size)
        throw DataError(QStringLiteral("文件“%1”不完整（已被截断）").arg(shown));

    const qint64 version = h.number("PRAGMA user_version", &code);
    if (code != SQLITE_OK || version < 1)
        throw DataError(
            QStringLiteral("文件“%1”不含本系统的数据表，不是本系统的数据库").arg(shown));
    if (version > schema::currentVersion)
        throw DataError(QStringLiteral("文件“%1”由更新版本的程序建立（数据库版本 %2），"
                                       "本程序无法使用")
                            .arg(shown)
                            .arg(version));
    checkColumns(h.get(), "main", int(version), shown);

    const QString verdict = h.text("PRAGMA quick_check", &code);
    if (code != SQLITE_OK || verdict != QLatin1String("ok"))
        throw DataError(QStringLiteral("文件“%1”已损坏，未通过完整性检查").arg(shown));
}

// A failed check of a file with a journal beside it says that the journal was not used: it
// is no part of the file, and reading it into the file would mix two states.
DataError withJournalNote(const DataError &e, const QString &path)
{
    const QFileInfo journal(path + QStringLiteral("-journal"));
    if (!journal.exists())
        return e;
    return DataError(e.text()
        + QStringLiteral("（文件旁另有遗留的日志文件“%1”，它不属于这个文件，未被读入）")
              .arg(journal.fileName()));
}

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

bool readAll(int fd, char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size_t(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Reads `n` bytes of the source at `offset`.
using Reader = std::function<bool(char *buffer, int n, qint64 offset)>;

// Copies `size` bytes of the source into `out`, flushes it, then reads both again and compares
// them: the copy is proven to hold the bytes that the source holds under the caller's read
// transaction. Returns the reason it failed, empty when it did not.
QString copyAndCompare(const Reader &read, qint64 size, int out, const QString &targetName,
    const std::atomic<bool> &stop)
{
    constexpr int chunk = 1 << 20;
    std::vector<char> buffer(chunk), copied(chunk);
    const auto readFailed = [] { return QStringLiteral("读取数据库文件失败：磁盘读写错误"); };
    const auto writeFailed = [&](int error) {
        return QStringLiteral("写入文件“%1”失败：%2").arg(targetName, systemErrorText(error));
    };
    for (qint64 offset = 0; offset < size && !stop; offset += chunk) {
        const int n = int(std::min<qint64>(chunk, size - offset));
        if (!read(buffer.data(), n, offset))
            return readFailed();
        if (!writeAll(out, buffer.data(), n))
            return writeFailed(errno);
    }
    if (stop)
        return QStringLiteral("已中止");
    if (::fsync(out) != 0)
        return writeFailed(errno);
    struct stat st;
    if (::fstat(out, &st) != 0 || st.st_size != size)
        return QStringLiteral("复制出的文件“%1”长度不对").arg(targetName);
    for (qint64 offset = 0; offset < size && !stop; offset += chunk) {
        const int n = int(std::min<qint64>(chunk, size - offset));
        if (!read(buffer.data(), n, offset))
            return readFailed();
        if (!readAll(out, copied.data(), n, offset))
            return writeFailed(errno ? errno : EIO);
        if (std::memcmp(buffer.data(), copied.data(), size_t(n)) != 0)
            return QStringLiteral("复制出的文件“%1”与数据库文件不一致").arg(targetName);
    }
    return stop ? QStringLiteral("已中止") : QString();
}

// Runs the check on this thread (ticking) while the copy runs on another; both errors are
// waited for, the check's first.
void checkBesideCopy(const std::function<void()> &check,
    const std::function<QString(const std::atomic<bool> &)> &copy, EngineTicker &tick)
{
    std::atomic<bool> stop { false };
    auto copied = std::async(std::launch::async, [&] { return copy(stop); });
    std::exception_ptr checkFailed;
    try {
        check();
    } catch (...) {
        checkFailed = std::current_exception();
        stop = true;
    }
    while (copied.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        tick();
    const QString copyFailed = copied.get();
    if (checkFailed)
        std::rethrow_exception(checkFailed);
    if (!copyFailed.isEmpty())
        throw DataError(copyFailed);
}

} // namespace

void checkFile(
    const QString &path, const QString &shown, const QString &password, EngineTicker &tick)
{
    try {
        checkBeforeOpening(path, shown);
        Handle h;
        checkOpenResult(openKeyed(h, path, password, SQLITE_OPEN_READONLY, Reading::AsItIs), shown);
        checkOpened(h, shown, QFileInfo(path).size(), tick);
    } catch (const DataError &e) {
        throw withJournalNote(e, path);
    }
}

void copyChecked(Connection &db, int out, const QString &targetName, EngineTicker &tick)
{
    const QString path = db.databasePath();
    const QString password = connstr::item(db.connectionString(), kPasswordItem);
    sqlite3 *live = db.handle();
    const QByteArray salt = fileStart(path, 16); // before the engine takes its lock
    if (!sqlite3_get_autocommit(live))
        throw DataError(QStringLiteral("数据库还有未完成的事务，请稍后再试"));
    // The read transaction keeps writers from changing the file while it is checked and copied.
    int rc = sqlite3_exec(live, "BEGIN", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(live, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    struct EndRead
    {
        sqlite3 *db;
        ~EndRead() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
    } endRead { live };
    if (rc != SQLITE_OK)
        throw DataError(QStringLiteral("无法读取数据库文件“%1”：").arg(path)
            + engine::errorText(rc, QString::fromUtf8(sqlite3_errmsg(live)), path));

    // Read through the engine's own file handle: another descriptor on the same file, once
    // closed, would drop the engine's locks. Only this copy reads through it meanwhile.
    sqlite3_file *file = nullptr;
    sqlite3_file_control(live, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    sqlite3_int64 size = 0;
    if (!file || !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        throw DataError(QStringLiteral("无法读取数据库文件“%1”").arg(path));
    const Reader read = [file](char *buffer, int n, qint64 offset) {
        return file->pMethods->xRead(file, buffer, n, offset) == SQLITE_OK;
    };
    checkBesideCopy(
        [&] {
            Handle h;
            checkOpenResult(openKeyed(h, path, password, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                Reading::Shared, Connection::defaultBusyTimeout, salt),
                path);
            checkOpened(h, path, size, tick);
        },
        [&](const std::atomic<bool> &stop) {
            return copyAndCompare(read, size, out, targetName, stop);
        },
        tick);
}

void copyChecked(const QString &source, const QString &password, int out, const QString &targetName,
    EngineTicker &tick)
{
    try {
        checkBeforeOpening(source, source);
        const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            throw DataError(
                QStringLiteral("无法打开文件“%1”：%2").arg(source, systemErrorText(errno)));
        struct CloseIn
        {
            int fd;
            ~CloseIn() { ::close(fd); }
        } closeIn { in };
        struct stat opened;
        ::fstat(in, &opened);
        const Reader read
            = [in](char *buffer, int n, qint64 offset) { return readAll(in, buffer, n, offset); };
        checkBesideCopy(
            [&] {
                Handle h;
                checkOpenResult(
                    openKeyed(h, source, password, SQLITE_OPEN_READONLY, Reading::AsItIs), source);
                checkOpened(h, source, opened.st_size, tick);
            },
            [&](const std::atomic<bool> &stop) {
                return copyAndCompare(read, opened.st_size, out, targetName, stop);
            },
            tick);
        // The engine checked the file under its name, the copy was read from the file opened
        // first: they must be one file.
        struct stat named;
        if (::stat(native(source).constData(), &named) != 0 || named.st_dev != opened.st_dev
            || named.st_ino != opened.st_ino || named.st_size != opened.st_size)
            throw DataError(
                QStringLiteral("文件“%1”在读取时被替换或改动了，请再试一次").arg(source));
    } catch (const DataError &e) {
        throw withJournalNote(e, source);
    }
}

void compact(const QString &working, const QString &compacted, const QString &password, int busyMs)
{
    // Attached files take the main file's open flags: CREATE lets the copy be made.
    Handle h;
    int rc = openKeyed(
        h, working, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, Reading::Shared, busyMs);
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

    // Caches big enough to hold both files (up to a limit), so the counts and the check below
    // walk pages the export already decrypted instead of reading them again.
    const qint64 cacheKb
        = std::min<qint64>(QFileInfo(working).size() / 1024 * 5 / 4 + 512, 96 * 1024);
    for (const char *schemaName : { "main", "compacted" })
        h.exec(QByteArray("PRAGMA ") + schemaName + ".cache_size=-" + QByteArray::number(cacheKb));
    // One transaction: the copy and the counts see one state of the source.
    if (h.exec("BEGIN") != SQLITE_OK)
        fail(QStringLiteral("无法开始压缩"));
    int code = SQLITE_OK;
    const qint64 version = h.number("PRAGMA main.user_version", &code);
    if (code != SQLITE_OK || h.exec("SELECT sqlcipher_export('compacted')") != SQLITE_OK)
        fail(QStringLiteral("压缩时出错"));
    if (h.exec(
            QByteArray("PRAGMA compacted.user_version=" + QByteArray::number(version)).constData())
        != SQLITE_OK)
        fail(QStringLiteral("压缩时出错"));

    // The same tables with the same numbers of rows.
    const auto tablesOf = [&](const char *sql) {
        sqlite3_stmt *st = nullptr;
        QStringList tables;
        sqlite3_prepare_v2(h.get(), sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return tables;
    };
    const QStringList tables
        = tablesOf("SELECT name FROM main.sqlite_master WHERE type='table' ORDER BY name");
    if (tables
        != tablesOf("SELECT name FROM compacted.sqlite_master WHERE type='table' ORDER BY name"))
        throw DataError(QStringLiteral("压缩后的文件缺少数据表"));
    for (const QString &t : tables) {
        int a = SQLITE_OK, b = SQLITE_OK;
        const qint64 before = h.number("SELECT count(*) FROM main." + quoted(t), &a);
        const qint64 after = h.number("SELECT count(*) FROM compacted." + quoted(t), &b);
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
    if (version >= 1 && version <= schema::currentVersion)
        checkColumns(h.get(), "compacted", int(version), QStringLiteral("压缩后的文件"));
    h.exec("DETACH DATABASE compacted");
}

void readEveryTable(Connection &db, bool wholeTables)
{
    sqlite3 *handle = db.handle();
    const Tables &tables = referenceTables(schema::currentVersion);
    for (auto t = tables.constBegin(); t != tables.constEnd(); ++t) {
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(
            handle, ("SELECT * FROM " + quoted(t.key())).constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            const int columns = sqlite3_column_count(st);
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                for (int i = 0; i < columns; ++i)
                    sqlite3_column_bytes(st, i); // texts long enough to spill are read too
                if (!wholeTables)
                    break;
            }
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw DataError(QStringLiteral("读取数据表“%1”失败：").arg(t.key())
                + engine::errorText(rc, QString::fromUtf8(sqlite3_errmsg(handle))));
    }
}

} // namespace dbfile
