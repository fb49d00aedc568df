// The shared connection: connection-string forms, opening the keyed file, closing when idle.
#include "store/connection.h"

#include <QSocketNotifier>
#include <QTimer>

#include "store/dataset.h"
#include "store/engineerror.h"
#include "store/errors.h"
#include "store/fileaccess.h"
#include "store/fileengine.h"
#include "store/filter.h"
#include "store/keyderivation.h"
#include "store/migration.h"
#include "store/schema.h"
#include "store/secret.h"
#include "store/serverengine.h"
#include "store/settings.h"
#include "store/statement.h"

#include <sodium.h>
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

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
// the file's 16-byte salt), done once so that reopening uses the raw key. The key lives in
// locked memory that is wiped when the last holder lets go of it.
std::shared_ptr<const LockedBytes> deriveRawKey(const LockedBytes &password, const QByteArray &salt)
{
    auto key = std::make_shared<LockedBytes>(32);
    keyderivation::pbkdf2Sha1(password.data(), password.size(),
        reinterpret_cast<const unsigned char *>(salt.constData()), size_t(salt.size()), 64000,
        key->data(), key->size());
    return key;
}

// What a derived key was derived for (file, password, salt), as a keyed hash so that the
// password is not kept beside the key in the clear.
QByteArray keyIdentity(
    const QByteArray &nativePath, const QByteArray &password, const QByteArray &salt)
{
    static const QByteArray processKey = [] {
        QByteArray k(crypto_generichash_KEYBYTES, 0);
        if (sodium_init() >= 0)
            randombytes_buf(k.data(), k.size());
        return k;
    }();
    crypto_generichash_state state;
    crypto_generichash_init(&state, reinterpret_cast<const unsigned char *>(processKey.constData()),
        processKey.size(), crypto_generichash_BYTES);
    for (const QByteArray *part : { &nativePath, &password, &salt }) {
        const quint64 size = part->size();
        crypto_generichash_update(
            &state, reinterpret_cast<const unsigned char *>(&size), sizeof size);
        crypto_generichash_update(
            &state, reinterpret_cast<const unsigned char *>(part->constData()), part->size());
    }
    QByteArray id(crypto_generichash_BYTES, 0);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(id.data()), id.size());
    sodium_memzero(&state, sizeof state);
    return id;
}

// SQLCipher's raw-key text "x'<hex>'" of a key, built in locked memory.
std::unique_ptr<LockedBytes> rawKeyText(const LockedBytes &key)
{
    auto text = std::make_unique<LockedBytes>(2 * key.size() + 4);
    char *out = reinterpret_cast<char *>(text->data());
    out[0] = 'x';
    out[1] = '\'';
    sodium_bin2hex(out + 2, 2 * key.size() + 1, key.data(), key.size());
    out[2 + 2 * key.size()] = '\'';
    return text;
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
    std::shared_future<std::shared_ptr<const LockedBytes>> key;
};

EarlyKey &earlyKey()
{
    static EarlyKey k;
    return k;
}

// The last key derived from a password and a salt, for every handle of the program: the
// connection, the checks and copies of maintenance. One file and password, one derivation.
struct SharedKey
{
    std::mutex lock;
    QByteArray id;
    std::shared_ptr<const LockedBytes> key;
};

SharedKey &sharedKey()
{
    static SharedKey k;
    return k;
}

std::shared_ptr<const LockedBytes> derivedKey(
    const QByteArray &password, const QByteArray &salt,
    const std::function<std::shared_ptr<const LockedBytes>()> &derive = {})
{
    SharedKey &shared = sharedKey();
    const QByteArray id = keyIdentity({}, password, salt);
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        if (id == shared.id && shared.key)
            return shared.key;
    }
    auto key = derive ? derive()
                      : deriveRawKey(LockedBytes(password.constData(), password.size()), salt);
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.id = id;
    shared.key = key;
    return key;
}

} // namespace

void Connection::deriveKeyAhead(const QString &path, const QString &password)
{
    QByteArray pw = password.toUtf8();
    const QByteArray salt = fileSalt(path);
    if (pw.isEmpty() || salt.size() != 16) {
        secret::wipe(pw);
        return;
    }
    auto lockedPassword = std::make_shared<const LockedBytes>(pw.constData(), pw.size());
    EarlyKey &k = earlyKey();
    std::lock_guard<std::mutex> guard(k.lock);
    k.id = keyIdentity(QFile::encodeName(path), pw, salt);
    secret::wipe(pw);
    k.key = std::async(std::launch::async, [lockedPassword, salt] {
        return deriveRawKey(*lockedPassword, salt);
    }).share();
}

Connection::Connection(QObject *parent)
    : QObject(parent)
{ }

Connection::~Connection()
{
    close();
    secret::wipe(m_connectionString);
}

void Connection::setConnectionString(const QString &text)
{
    if (connected())
        close();
    // The old string names the password; its characters go unless someone else holds them.
    const QString next = text;
    secret::wipe(m_connectionString);
    m_connectionString = next;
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

bool Connection::onServer() const
{
    // The working connection to the program's own register goes to the server when the
    // settings name one; every other file (a backup, a compaction's copy) stays a file.
    const QString path = databasePath();
    return m_serverAllowed && !path.isEmpty()
        && QDir::cleanPath(QFileInfo(path).absoluteFilePath())
        == QDir::cleanPath(QFileInfo(paths::databaseFile()).absoluteFilePath())
        && !settings::value(QStringLiteral("Server")).trimmed().isEmpty();
}

void Connection::open()
{
    if (m_engine && m_engine->lost()) {
        // The server connection broke: what used it is gone, a new one is opened below.
        for (Statement *s : m_statements)
            s->finalize();
        m_inTransaction = false;
        closeHandle();
    }
    if (!m_engine) {
        if (onServer())
            openServer(settings::value(QStringLiteral("Server")).trimmed());
        else
            openFile();
        ++m_openings;
    }
}

engine::Engine &Connection::engine()
{
    open();
    return *m_engine;
}

void Connection::openServer(const QString &server)
{
    m_engine = server::connect(server, m_operator, true, &m_logContext);
    watchNotices();
}

void Connection::watchNotices()
{
    const int socket = m_engine->noticeSocket();
    if (socket < 0)
        return;
    m_notices = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    connect(m_notices.get(), &QSocketNotifier::activated, this, &Connection::takeNotices);
    // Notices that came in with the reply to a statement are read with it and leave the socket
    // quiet: a slow poll picks them up.
    m_noticePoll = std::make_unique<QTimer>();
    m_noticePoll->setInterval(1000);
    connect(m_noticePoll.get(), &QTimer::timeout, this, &Connection::takeNotices);
    m_noticePoll->start();
}

void Connection::takeNotices()
{
    // Not in the middle of an operation (a long run lets the window repaint meanwhile).
    if (!m_engine || m_inTransaction || m_engine->lost())
        return;
    const QStringList tables = m_engine->takeCommitNotices();
    if (!tables.isEmpty())
        emit othersCommitted(tables);
}

void Connection::setOperator(const QString &name)
{
    m_operator = name;
    if (m_engine)
        m_engine->setOperator(name);
}

Connection::ReadMark Connection::readMark()
{
    ReadMark mark = engine().mark();
    mark.opening = m_openings;
    if (mark.others < 0)
        mark.others = -1 - qint64(m_openings); // unknown: matches no earlier mark
    return mark;
}

const Connection::CachedRows *Connection::cachedRows(const QString &table) const
{
    const auto it = m_rowCache.constFind(table);
    return it == m_rowCache.constEnd() ? nullptr : &*it;
}

void Connection::keepRows(const QString &table, CachedRows rows)
{
    const auto it = m_rowCache.constFind(table);
    if (it != m_rowCache.constEnd() && it->mark == rows.mark && it->rowCount > rows.rowCount
        && it->query != rows.query)
        return;
    m_rowCache.insert(table, std::move(rows));
}

void Connection::closeHandle()
{
    m_notices.reset();
    m_noticePoll.reset();
    m_rowCache.clear();
    m_engine.reset();
    m_db = nullptr;
}

sqlite3 *Connection::handle()
{
    dropReadAhead();
    open();
    if (!m_db)
        throw DataError(QStringLiteral("此操作只适用于数据库文件，数据库在服务器上。"));
    return m_db;
}

namespace {

// A file that starts like an unencrypted SQLite database.
bool isPlainSqlite(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3", 16);
}

// One pragma's integer result; the engine's result code goes to *rc.
qint64 pragmaValue(sqlite3 *db, const char *sql, int *rc)
{
    sqlite3_stmt *st = nullptr;
    qint64 value = 0;
    *rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (*rc == SQLITE_OK) {
        *rc = sqlite3_step(st);
        if (*rc == SQLITE_ROW) {
            value = sqlite3_column_int64(st, 0);
            *rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return value;
}

} // namespace

void Connection::setBusyTimeout(int milliseconds)
{
    m_busyTimeout = milliseconds;
    if (m_db)
        sqlite3_busy_timeout(m_db, m_busyTimeout);
}

void Connection::openFile()
{
    const QString path = databasePath();
    QString password
        = connstr::item(m_connectionString, QStringLiteral("Jet OLEDB:Database Password"));
    if (path.isEmpty())
        throw DataError(QStringLiteral("未设置数据库文件"));
    // A file that is not there and one that may not be reached are told apart.
    fileaccess::checkReadable(path, QStringLiteral("数据库文件"));

    const QByteArray nativePath = QFile::encodeName(path);
    sqlite3 *db = nullptr;
    const auto fail = [&](const QString &text) {
        sqlite3_close(db);
        throw DataError(text);
    };
    const auto engineFail = [&](int rc) {
        const QString engineText = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        if (engine::isBusy(rc))
            fail(engine::errorText(rc, engineText));
        fail(QStringLiteral("无法打开数据库文件“%1”：").arg(path)
            + engine::errorText(rc, engineText, path));
    };
    const auto openHandle = [&]() {
        // One thread uses a connection: the engine need not lock it around every call.
        const int rc = sqlite3_open_v2(
            nativePath.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            engineFail(rc);
        sqlite3_busy_timeout(db, m_busyTimeout);
    };

    // The first read decrypts page 1 and says what the file is: ours with this key, another
    // key or no database (NOTADB), cut off or damaged (CORRUPT), or held by another program
    // (BUSY). With writable_schema the engine reads the header even when the file is shorter
    // than the header says, so that the page count can be compared with the size below.
    int rc = SQLITE_OK;
    qint64 version = 0;
    const auto firstRead = [&](const QByteArray &key, int pageSize) {
        if (!key.isEmpty())
            schema::keyHandle(db, key, pageSize);
        sqlite3_exec(db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
        rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            version = pragmaValue(db, "PRAGMA user_version", &rc);
    };
    // The cipher page size is not in the file: the one that worked last is tried first, then
    // the other. The key does not depend on it, so a second try costs no key derivation.
    const int pageSizes[2] = { m_cipherPageSize, schema::otherCipherPageSize(m_cipherPageSize) };
    const auto readWithEitherPageSize = [&](const QByteArray &key) {
        for (int i = 0; i < 2; ++i) {
            if (i > 0) {
                sqlite3_close(db);
                db = nullptr;
                openHandle();
            }
            firstRead(key, pageSizes[i]);
            if ((rc & 0xff) != SQLITE_NOTADB) {
                if (rc == SQLITE_OK)
                    m_cipherPageSize = pageSizes[i];
                return;
            }
        }
    };

    openHandle();
    QByteArray pw = password.toUtf8();
    // The password's copies made here are wiped however the open ends.
    const secret::WipeOnExit wipePassword(password);
    const secret::WipeOnExit wipePw(pw);
    if (pw.isEmpty()) {
        firstRead({}, 0);
    } else {
        const QByteArray salt = fileSalt(path);
        const QByteArray cacheId = keyIdentity(nativePath, pw, salt);
        if (m_rawKeyFor != cacheId || !m_rawKey) {
            std::shared_future<std::shared_ptr<const LockedBytes>> early;
            {
                // Taken out of the early slot, so the key is held only here.
                EarlyKey &k = earlyKey();
                std::lock_guard<std::mutex> guard(k.lock);
                if (k.id == cacheId)
                    early = std::exchange(k.key, {});
                if (early.valid())
                    k.id.clear();
            }
            std::function<std::shared_ptr<const LockedBytes>()> fromEarly;
            if (early.valid())
                fromEarly = [early] { return early.get(); };
            m_rawKey = derivedKey(pw, salt, fromEarly);
            m_rawKeyFor = cacheId;
        }
        // Handed over without a copy: the bytes stay in locked memory and are wiped after.
        const std::unique_ptr<LockedBytes> keyText = rawKeyText(*m_rawKey);
        readWithEitherPageSize(QByteArray::fromRawData(keyText->chars(), keyText->size() - 1));
        if ((rc & 0xff) == SQLITE_NOTADB) {
            // Another key layout than the one derived above: fall back to the passphrase.
            sqlite3_close(db);
            db = nullptr;
            openHandle();
            readWithEitherPageSize(pw);
            if (rc == SQLITE_OK)
                m_rawKeyFor.clear();
        }
    }
    if ((rc & 0xff) == SQLITE_NOTADB) {
        m_rawKeyFor.clear();
        if (isPlainSqlite(path))
            fail(QStringLiteral("“%1”不是本系统的数据库文件（未加密的数据库）").arg(path));
        if (QFileInfo(path).size() % 512 != 0)
            fail(QStringLiteral("“%1”不是本系统的数据库文件，或文件已损坏、不完整").arg(path));
        // A settings file that is there but may not be read hid the password: say so
        // rather than call the built-in one wrong.
        int error = 0;
        const QString ini = paths::settingsFile();
        const fileaccess::Problem iniProblem = fileaccess::problemOf(ini, false, &error);
        if (iniProblem != fileaccess::Problem::None && iniProblem != fileaccess::Problem::Missing)
            fail(fileaccess::problemText(iniProblem, QStringLiteral("设置文件"), ini, error)
                + QStringLiteral("，无法取得数据库密码"));
        fail(QStringLiteral("无法打开数据库文件“%1”：密码错误或不是本系统的数据库").arg(path));
    }
    if ((rc & 0xff) == SQLITE_CORRUPT)
        fail(QStringLiteral("数据库文件“%1”已损坏").arg(path));
    if (rc != SQLITE_OK)
        engineFail(rc);

    // Still inside the read transaction: no other program can commit, so the size read now
    // belongs to the same state of the file as the page count.
    const qint64 pages = pragmaValue(db, "PRAGMA page_count", &rc);
    const qint64 pageSize = rc == SQLITE_OK ? pragmaValue(db, "PRAGMA page_size", &rc) : 0;
    if (rc != SQLITE_OK)
        engineFail(rc);
    const qint64 size = QFileInfo(path).size();
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA writable_schema=OFF", nullptr, nullptr, nullptr);
    if (size == 0 || pageSize <= 0 || size % pageSize != 0 || pages * pageSize > size)
        fail(QStringLiteral("数据库文件“%1”不完整（文件被截断）").arg(path));
    if (version < 1)
        fail(QStringLiteral("“%1”不是本系统的数据库文件").arg(path));
    if (version > schema::currentVersion)
        fail(QStringLiteral("数据库文件“%1”由更新版本的程序建立，无法打开").arg(path));
    // The log triggers read the operator and function through these, from the first change on
    // (the migration's own record included).
    changelog::registerFunctions(db, &m_logContext);
    if (version < schema::currentVersion) {
        // An earlier version's file is brought up to ours once, at its first open.
        try {
            engine::FileEngine file(db, false);
            migration::upgrade(file, int(version), schema::currentVersion);
        } catch (const DataError &e) {
            fail(QStringLiteral("无法升级数据库文件“%1”：").arg(path) + e.text());
        }
    }

    // The whole schema, now without leniency: a damaged schema page shows here.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)
        fail(QStringLiteral("数据库文件“%1”已损坏").arg(path));
    if (rc != SQLITE_OK)
        engineFail(rc);
    registerFilterFunctions(db);
    m_db = db;
    m_engine = std::make_unique<engine::FileEngine>(db);
    setPageCache();
}

void Connection::close()
{
    if (!m_engine)
        return;
    emit aboutToClose();
    // Closing the connection closes every dataset bound to it.
    const auto datasets = m_datasets;
    for (Dataset *d : datasets)
        if (d->isOpen() || d->reading())
            d->close();
    if (!m_engine)
        return; // a dataset's close already released it
    for (Statement *s : m_statements)
        s->finalize();
    if (m_inTransaction && !m_engine->lost()) {
        try {
            m_engine->rollback();
        } catch (const DataError &) { } // closing ends the transaction anyway
    }
    m_inTransaction = false;
    closeHandle();
}

void Connection::setKeepOpen(bool on)
{
    m_keepOpen = on;
    releaseIfIdle();
}

void Connection::setPageCache()
{
    // Every open file gets the large cache, not only one kept open: an open list or window
    // also holds the file open between queries, and with the engine's small default each
    // query decrypted the register's pages again. The cache grows only with pages read and
    // goes with the handle.
    if (m_db)
        sqlite3_exec(m_db, "PRAGMA cache_size=-" + QByteArray::number(pageCacheKiB), nullptr,
            nullptr, nullptr);
}

void Connection::releaseIfIdle()
{
    if (!m_engine || m_inTransaction || m_keepOpen)
        return;
    for (Dataset *d : m_datasets)
        if (d->isOpen() || d->reading())
            return;
    for (Statement *s : m_statements)
        s->finalize();
    closeHandle();
}

void Connection::finishReadAhead(const QString &table, const Dataset *opening)
{
    Dataset *d = m_readAhead;
    if (!d || d == opening || table.isEmpty() || d->tableName() != table)
        return;
    try {
        d->readSome(std::numeric_limits<qint64>::max());
    } catch (const DataError &) {
        // Only a speed-up: the opening reads the rows itself and reports what fails.
    }
}

void Connection::dropReadAhead()
{
    if (m_readAhead)
        m_readAhead->close();
}

void Connection::execute(const QString &sql)
{
    try {
        engine().execute(sql);
    } catch (const DataError &) {
        releaseIfIdle();
        throw;
    }
    releaseIfIdle();
}

void Connection::loadRows(const QByteArray &script)
{
    if (!m_inTransaction)
        throw DataError(QStringLiteral("恢复数据必须在一个事务中进行。"));
    if (!engine().loadRows(script))
        throw DataError(QStringLiteral("此数据库不能读入服务器的备份。"));
}

void Connection::beginTransaction()
{
    if (m_inTransaction)
        throw DataError(QStringLiteral("事务已经开始"));
    // No read stays pending across a transaction's end (a rollback would abort it).
    dropReadAhead();
    try {
        engine().begin();
    } catch (const DataError &) {
        releaseIfIdle();
        throw;
    }
    m_inTransaction = true;
}

void Connection::commit()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    try {
        m_engine->commit();
    } catch (const DataError &) {
        releaseIfIdle();
        throw;
    }
    releaseIfIdle();
}

void Connection::rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (!m_engine->lost()) {
        try {
            m_engine->rollback();
        } catch (const DataError &) {
            releaseIfIdle();
            throw;
        }
    }
    releaseIfIdle();
}

void Connection::transaction(const std::function<void()> &work)
{
    if (m_inTransaction) {
        work();
        return;
    }
    retrying([&] {
        beginTransaction();
        try {
            work();
            commit();
        } catch (...) {
            // The first failure is the one to report.
            try {
                rollback();
            } catch (const DataError &) { }
            throw;
        }
    });
}

void Connection::retrying(const std::function<void()> &unit)
{
    if (m_inTransaction || m_retrying) {
        unit();
        return;
    }
    m_retrying = true;
    const auto done = qScopeGuard([this] { m_retrying = false; });
    for (int attempt = 1;; ++attempt) {
        try {
            unit();
            return;
        } catch (const DataError &e) {
            if (!e.gaveWay() || m_inTransaction || attempt >= attempts)
                throw;
        }
        // The other transaction goes on meanwhile; a little randomness keeps two clerks who
        // gave way to each other from meeting again at the same moment.
        QThread::msleep(
            ulong(20 * attempt + int(QRandomGenerator::global()->bounded(20 * attempt))));
    }
}

QStringList Connection::primaryKey(const QString &table)
{
    const auto it = m_keys.constFind(table);
    if (it != m_keys.constEnd())
        return *it;
    // A lookup that failed (the file busy, say) is reported and not remembered: the next
    // call asks the engine again.
    QStringList key;
    try {
        key = engine().primaryKey(table);
    } catch (const DataError &) {
        releaseIfIdle();
        throw;
    }
    m_keys.insert(table, key);
    releaseIfIdle();
    return key;
}

void Connection::attach(Dataset *d) { m_datasets.push_back(d); }

void Connection::detach(Dataset *d)
{
    m_datasets.erase(std::remove(m_datasets.begin(), m_datasets.end(), d), m_datasets.end());
}

void Connection::attach(Statement *s) { m_statements.push_back(s); }

void Connection::detach(Statement *s)
{
    m_statements.erase(
        std::remove(m_statements.begin(), m_statements.end(), s), m_statements.end());
}

std::unique_ptr<LockedBytes> Connection::keyTextFor(
    const QByteArray &password, const QByteArray &salt, bool withSalt)
{
    const std::shared_ptr<const LockedBytes> key = derivedKey(password, salt);
    if (!withSalt)
        return rawKeyText(*key);
    // "x'<key hex><salt hex>'": SQLCipher's raw key with the salt a new file is to take.
    auto text = std::make_unique<LockedBytes>(2 * (key->size() + salt.size()) + 4);
    char *out = reinterpret_cast<char *>(text->data());
    out[0] = 'x';
    out[1] = '\'';
    sodium_bin2hex(out + 2, 2 * key->size() + 1, key->data(), key->size());
    sodium_bin2hex(out + 2 + 2 * key->size(), 2 * salt.size() + 1,
        reinterpret_cast<const unsigned char *>(salt.constData()), salt.size());
    out[2 + 2 * (key->size() + salt.size())] = '\'';
    return text;
}
