// The shared connection: connection-string forms, opening the keyed file, closing when idle.
#include "store/connection.h"

#include "store/dataset.h"
#include "store/errors.h"
#include "store/schema.h"
#include "store/statement.h"

#include <sqlcipher/sqlite3.h>
#include <openssl/evp.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <future>
#include <mutex>

namespace connstr {

namespace {
const QString kProvider = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;");
const QString kPassword = QStringLiteral("Jet OLEDB:Database Password=");
const QString kSource = QStringLiteral("Data Source=");
} // namespace

QString working(const QString &programFolder, const QString &password)
{
    return kProvider + kPassword + password + QStringLiteral(";") + kSource + programFolder
        + QStringLiteral("data/assets.qvd;Persist Security Info=False;");
}

QString workingAfterReplace(const QString &programFolder, const QString &password)
{
    return kProvider + kPassword + password + QStringLiteral(";") + kSource + programFolder
        + QStringLiteral("data/assets.qvd;Persist Security Info=True");
}

QString compaction(const QString &programFolder, const QString &fileName, const QString &password)
{
    return kProvider + kSource + programFolder + QStringLiteral("data/") + fileName
        + QStringLiteral(";") + kPassword + password;
}

QString item(const QString &text, const QString &key)
{
    // A value runs to the next ";" that starts another known item, so a password or
    // path holding ";" is still read whole.
    static const QStringList known = { QStringLiteral("Provider="), kPassword, kSource,
                                       QStringLiteral("Persist Security Info=") };
    const QString start = key + QLatin1Char('=');
    int pos = -1;
    for (int from = 0;;) {
        pos = text.indexOf(start, from);
        if (pos < 0)
            return {};
        if (pos == 0 || text.at(pos - 1) == QLatin1Char(';'))
            break;
        from = pos + 1;
    }
    const int valueStart = pos + start.size();
    int end = text.size();
    for (const QString &k : known) {
        if (k == start)
            continue;
        for (int from = valueStart;;) {
            const int p = text.indexOf(QLatin1Char(';') + k, from);
            if (p < 0)
                break;
            if (p >= valueStart) {
                end = std::min(end, p);
                break;
            }
            from = p + 1;
        }
    }
    QString value = text.mid(valueStart, end - valueStart);
    if (end == text.size() && value.endsWith(QLatin1Char(';')))
        value.chop(1);
    return value;
}

} // namespace connstr

namespace {

// SQLCipher's passphrase key derivation (PBKDF2-HMAC-SHA1, 64,000 rounds, 32 bytes,
// the file's 16-byte salt), done once so that reopening uses the raw key.
QByteArray deriveRawKey(const QByteArray &password, const QByteArray &salt)
{
    QByteArray key(32, 0);
    PKCS5_PBKDF2_HMAC_SHA1(password.constData(), password.size(),
                           reinterpret_cast<const unsigned char *>(salt.constData()), salt.size(),
                           64000, key.size(), reinterpret_cast<unsigned char *>(key.data()));
    return key;
}

QByteArray fileSalt(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(16);
}

// A key derivation started ahead of the first open (at program start, on another core).
struct EarlyKey
{
    std::mutex lock;
    QByteArray id;
    std::shared_future<QByteArray> key;
};

EarlyKey &earlyKey()
{
    static EarlyKey k;
    return k;
}

} // namespace

void Connection::deriveKeyAhead(const QString &path, const QString &password)
{
    const QByteArray pw = password.toUtf8();
    const QByteArray salt = fileSalt(path);
    if (pw.isEmpty() || salt.size() != 16)
        return;
    EarlyKey &k = earlyKey();
    std::lock_guard<std::mutex> guard(k.lock);
    k.id = QFile::encodeName(path) + '\0' + pw + '\0' + salt;
    k.key = std::async(std::launch::async, deriveRawKey, pw, salt).share();
}

Connection::Connection(QObject *parent) : QObject(parent) { }

Connection::~Connection()
{
    close();
}

void Connection::setConnectionString(const QString &text)
{
    if (connected())
        close();
    m_connectionString = text;
    m_keys.clear();
}

QString Connection::databasePath() const
{
    return connstr::item(m_connectionString, QStringLiteral("Data Source"));
}

QString Connection::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

void Connection::open()
{
    if (!m_db)
        openFile();
}

sqlite3 *Connection::handle()
{
    open();
    return m_db;
}

void Connection::openFile()
{
    const QString path = databasePath();
    const QString password
        = connstr::item(m_connectionString, QStringLiteral("Jet OLEDB:Database Password"));
    if (path.isEmpty())
        throw DataError(QStringLiteral("未设置数据库文件"));
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw DataError(QStringLiteral("找不到数据库文件“%1”").arg(path));
    // An empty or cut-off file would otherwise open as an empty database or fail late.
    if (info.size() == 0 || info.size() % 512 != 0)
        throw DataError(QStringLiteral("数据库文件“%1”已损坏或不完整").arg(path));

    sqlite3 *db = nullptr;
    const QByteArray nativePath = QFile::encodeName(path);
    if (sqlite3_open_v2(nativePath.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_close(db);
        throw DataError(QStringLiteral("无法打开数据库文件“%1”：%2").arg(path, msg));
    }
    sqlite3_busy_timeout(db, 2000);

    auto tryOpen = [&](const QByteArray &key) {
        if (!key.isEmpty())
            sqlite3_key(db, key.constData(), key.size());
        return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr)
            == SQLITE_OK;
    };

    bool ok = false;
    const QByteArray pw = password.toUtf8();
    if (pw.isEmpty()) {
        ok = tryOpen({});
    } else {
        const QByteArray salt = fileSalt(path);
        const QByteArray cacheId = nativePath + '\0' + pw + '\0' + salt;
        if (m_rawKeyFor != cacheId) {
            std::shared_future<QByteArray> early;
            {
                EarlyKey &k = earlyKey();
                std::lock_guard<std::mutex> guard(k.lock);
                if (k.id == cacheId)
                    early = k.key;
            }
            m_rawKey = early.valid() ? early.get() : deriveRawKey(pw, salt);
            m_rawKeyFor = cacheId;
        }
        ok = tryOpen("x'" + m_rawKey.toHex() + "'");
        if (!ok) {
            // Another key layout than the one derived above: fall back to the passphrase.
            sqlite3_close(db);
            db = nullptr;
            sqlite3_open_v2(nativePath.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            ok = tryOpen(pw);
            if (ok)
                m_rawKeyFor.clear();
        }
    }
    if (!ok) {
        sqlite3_close(db);
        throw DataError(
                QStringLiteral("无法打开数据库文件“%1”：密码错误或不是本系统的数据库").arg(path));
    }
    const auto pragma = [db](const char *sql) {
        sqlite3_stmt *st = nullptr;
        qint64 value = 0;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return value;
    };
    // A file shorter than its header says was cut off.
    const qint64 pages = pragma("PRAGMA page_count");
    const qint64 pageSize = pragma("PRAGMA page_size");
    const qint64 version = pragma("PRAGMA user_version");
    if (pages * pageSize > info.size()) {
        sqlite3_close(db);
        throw DataError(QStringLiteral("数据库文件“%1”已损坏或不完整").arg(path));
    }
    if (version < 1) {
        sqlite3_close(db);
        throw DataError(QStringLiteral("“%1”不是本系统的数据库文件").arg(path));
    }
    if (version > schema::currentVersion) {
        sqlite3_close(db);
        throw DataError(QStringLiteral("数据库文件“%1”由更新版本的程序建立，无法打开").arg(path));
    }
    m_db = db;
}

void Connection::close()
{
    if (!m_db)
        return;
    emit aboutToClose();
    // Closing the connection closes every dataset bound to it.
    const auto datasets = m_datasets;
    for (Dataset *d : datasets)
        if (d->isOpen())
            d->close();
    if (!m_db)
        return; // a dataset's close already released it
    for (Statement *s : m_statements)
        s->finalize();
    if (m_inTransaction)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
    sqlite3_close(m_db);
    m_db = nullptr;
}

void Connection::releaseIfIdle()
{
    if (!m_db || m_inTransaction)
        return;
    for (Dataset *d : m_datasets)
        if (d->isOpen())
            return;
    for (Statement *s : m_statements)
        s->finalize();
    sqlite3_close(m_db);
    m_db = nullptr;
}

void Connection::execute(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        releaseIfIdle();
        throw DataError(msg);
    }
    releaseIfIdle();
}

void Connection::beginTransaction()
{
    if (m_inTransaction)
        throw DataError(QStringLiteral("事务已经开始"));
    if (sqlite3_exec(handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString msg = lastError();
        releaseIfIdle();
        throw DataError(msg);
    }
    m_inTransaction = true;
}

void Connection::commit()
{
    if (!m_inTransaction)
        return;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString msg = lastError();
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_inTransaction = false;
        releaseIfIdle();
        throw DataError(msg);
    }
    m_inTransaction = false;
    releaseIfIdle();
}

void Connection::rollback()
{
    if (!m_inTransaction)
        return;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
    releaseIfIdle();
}

QStringList Connection::primaryKey(const QString &table)
{
    const auto it = m_keys.constFind(table);
    if (it != m_keys.constEnd())
        return *it;
    QList<QPair<int, QString>> keys;
    sqlite3_stmt *st = nullptr;
    const QByteArray sql
            = "PRAGMA table_info(\"" + QString(table).replace('"', "\"\"").toUtf8() + "\")";
    if (sqlite3_prepare_v2(handle(), sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int pk = sqlite3_column_int(st, 5);
            if (pk > 0)
                keys.append({ pk, QString::fromUtf8(reinterpret_cast<const char *>(
                                          sqlite3_column_text(st, 1))) });
        }
    }
    sqlite3_finalize(st);
    std::sort(keys.begin(), keys.end());
    QStringList key;
    for (const auto &k : keys)
        key.append(k.second);
    m_keys.insert(table, key);
    releaseIfIdle();
    return key;
}

void Connection::attach(Dataset *d)
{
    m_datasets.push_back(d);
}

void Connection::detach(Dataset *d)
{
    m_datasets.erase(std::remove(m_datasets.begin(), m_datasets.end(), d), m_datasets.end());
}

void Connection::attach(Statement *s)
{
    m_statements.push_back(s);
}

void Connection::detach(Statement *s)
{
    m_statements.erase(std::remove(m_statements.begin(), m_statements.end(), s),
                       m_statements.end());
}

QByteArray Connection::derivedKey(const QByteArray &password, const QByteArray &salt)
{
    static std::mutex lock;
    static QByteArray lastId;
    static QByteArray lastKey;
    const QByteArray id = password + '\0' + salt;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (id == lastId)
            return lastKey;
    }
    const QByteArray key = deriveRawKey(password, salt);
    std::lock_guard<std::mutex> guard(lock);
    lastId = id;
    lastKey = key;
    return key;
}
