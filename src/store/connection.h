// The one shared connection to the encrypted database file (mainADOC).
#pragma once

#include "store/changelog.h"
#include "store/engine.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
class LockedBytes;
class Dataset;
class Statement;
class QSocketNotifier;
class QTimer;

// Connection string forms; the program folder ends in a separator.
namespace connstr {
QString working(const QString &programFolder, const QString &password);          // form 1
QString workingAfterReplace(const QString &programFolder, const QString &password); // form 2
QString compaction(const QString &programFolder, const QString &fileName,
                   const QString &password);                                   // form 3
// The value of one "Key=Value" item of a connection string; empty when absent.
QString item(const QString &connectionString, const QString &key);
} // namespace connstr

// Opens on first use. By default it closes as soon as no dataset bound to it is open and no
// transaction is pending ("KeepConnection off"), so the file is free between uses; with
// keepOpen (the program's own connection) it stays open with its page cache warm, and only
// close() closes it. Either way no transaction is open between operations.
class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    void setConnectionString(const QString &text);
    QString connectionString() const { return m_connectionString; }
    QString databasePath() const;

    // Opens now (throws DataError when the file is missing, not ours or the password
    // does not match). Normally the datasets and statements do this themselves.
    void open();
    // Closes every dataset bound to it, then the file.
    void close();
    bool connected() const { return m_engine != nullptr; }
    // The engine of the open connection; opens first when needed (and again when the
    // server connection was lost).
    engine::Engine &engine();
    // Whether the connection string names the register on a server (the settings' Server).
    bool onServer() const;
    // Off: the program folder's file even when the settings name a server.
    void setServerAllowed(bool on) { m_serverAllowed = on; }
    // Stay open between uses (see above). Turning it off closes an idle file at once.
    void setKeepOpen(bool on);
    bool keepOpen() const { return m_keepOpen; }
    // Page cache of an open file, in KiB: room for the whole register of a large unit.
    static constexpr int pageCacheKiB = 65536;
    void setConnected(bool on) { on ? open() : close(); }

    // Explicit transactions for batch jobs (the depreciation run, cleanup).
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    // Runs `work` as one transaction: committed when it returns, rolled back when it throws.
    // Inside a transaction already open it is part of that one. See retrying() for the retry;
    // `work` must therefore be able to run again from its start, and show nothing meanwhile.
    void transaction(const std::function<void()> &work);
    // Runs `unit`, which begins and ends its own transaction. When the server gave way to
    // another clerk's transaction (a deadlock or a serialization failure) and the unit left
    // no transaction open, it runs again from its start, at most `attempts` times in all,
    // after a short pause that grows; any other failure, and the last, goes to the caller.
    // Inside an open transaction or another such unit it runs once: the outer one is retried.
    static constexpr int attempts = 4;
    void retrying(const std::function<void()> &unit);

    // Runs a statement without parameters (schema set-up, pragmas).
    void execute(const QString &sql);
    // Loads the rows of a data-only dump script into the open transaction (a server's restore);
    // throws DataError where the engine takes no such script or a row is refused.
    void loadRows(const QByteArray &script);

    // Raw handle of the file engine, for the file's own maintenance; opens first when needed.
    // Throws DataError on a server.
    sqlite3 *handle();
    // Who works on the connection (the server lists it with its sessions).
    void setOperator(const QString &name);
    QString operatorName() const { return m_operator; }

    // How long a statement waits for another program's lock before it reports the file as
    // busy; long enough for another run to commit a batch.
    static constexpr int defaultBusyTimeout = 10000;
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return m_busyTimeout; }

    // Primary-key columns of a table in key order; throws DataError when the engine cannot
    // say (a failed lookup is not remembered).
    QStringList primaryKey(const QString &table);

    // Bookkeeping for datasets and statements bound to this connection.
    void attach(Dataset *d);
    void detach(Dataset *d);
    void attach(Statement *s);
    void detach(Statement *s);
    // A dataset closed or a statement finished: close the file when nothing uses it.
    void releaseIfIdle();

    // Starts deriving the key of a database file on another thread, so that the first
    // open (at start-up) finds it ready. Only a speed-up: the open checks the key as usual.
    static void deriveKeyAhead(const QString &path, const QString &password);
    // SQLCipher's raw-key text "x'<hex>'" of the key derived from a passphrase and a file's
    // 16-byte salt, NUL-terminated in locked memory; with withSalt the salt's hex follows the
    // key's, so that a new file keyed with it takes that salt. The last key derived is kept
    // (locked), so checking a copy of the same file costs no second derivation.
    static std::unique_ptr<LockedBytes> keyTextFor(
        const QByteArray &password, const QByteArray &salt, bool withSalt = false);

    // Where the database stands as this connection sees it: which opening, how many commits
    // of other programs (PRAGMA data_version) and how many writes of its own. Rows read under
    // one mark are still the file's rows while the mark stays the same. Opens first.
    using ReadMark = engine::Mark;
    ReadMark readMark();

    // The rows of the last full read of a table's dataset, shared by every dataset that
    // opens the same statement with the same parameters while the mark holds. One entry
    // per table, so the closed windows keep one copy of a table between them; while it holds,
    // a smaller read of the same table (one row looked up) does not displace it.
    struct CachedRows
    {
        QString query;     // statement and parameters
        ReadMark mark;
        std::shared_ptr<const void> rows;
        int rowCount = 0;
    };
    const CachedRows *cachedRows(const QString &table) const;
    void keepRows(const QString &table, CachedRows rows);
    void dropRows(const QString &table) { m_rowCache.remove(table); }

    // The dataset reading ahead in slices (Dataset::beginOpen), at most one at a time. A
    // dataset opening the same table finishes that read first, so that it shares the rows;
    // a transaction or a use of the raw handle drops it.
    void readingAhead(Dataset *d) { m_readAhead = d; }
    void readAheadOver(const Dataset *d)
    {
        if (m_readAhead == d)
            m_readAhead = nullptr;
    }
    void finishReadAhead(const QString &table, const Dataset *opening);

    // Text of the engine's last error.
    QString lastError() const;

    // Who and what the change log records this connection's changes as: the gate and the
    // command-line runs set it before they change anything.
    void setLogContext(const QString &operatorName, const QString &function)
    {
        m_logContext = { operatorName, function };
    }
    const changelog::Context &logContext() const { return m_logContext; }

signals:
    void aboutToClose();
    // Another clerk committed changes to these tables (heard on a server; at most about a
    // second after the commit, while no operation of this connection runs).
    void othersCommitted(const QStringList &tables);

private:
    // Listens for the engine's notices of other clerks' commits while it is open.
    void watchNotices();
    void takeNotices();
    std::unique_ptr<QSocketNotifier> m_notices;
    std::unique_ptr<QTimer> m_noticePoll;
    void openFile();
    void openServer(const QString &server);
    QString m_connectionString;
    std::unique_ptr<engine::Engine> m_engine;
    sqlite3 *m_db = nullptr; // the file engine's handle, while it is open
    QString m_operator;
    bool m_serverAllowed = true;
    bool m_inTransaction = false;
    bool m_retrying = false;
    bool m_keepOpen = false;
    quint64 m_openings = 0;
    QHash<QString, CachedRows> m_rowCache;
    void closeHandle();
    void setPageCache();
    int m_busyTimeout = defaultBusyTimeout;
    std::vector<Dataset *> m_datasets;
    Dataset *m_readAhead = nullptr;
    void dropReadAhead();
    std::vector<Statement *> m_statements;
    // Raw key derived from the password and the file's salt, so that reopening
    // skips the passphrase key derivation; in locked memory. Keyed by a hash of
    // path + password + salt.
    QByteArray m_rawKeyFor;
    std::shared_ptr<const LockedBytes> m_rawKey;
    // Cipher page size the file opened with last (new files and compactions use 4 KiB;
    // older files keep their 1 KiB pages until they are compacted), tried first next time.
    int m_cipherPageSize = 4096; // schema::cipherPageSize
    // Key columns per table, read once.
    QHash<QString, QStringList> m_keys;
    // Read by the log triggers through the functions registered on each handle.
    changelog::Context m_logContext;
};
