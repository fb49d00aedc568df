// The engine of a register on a PostgreSQL server: libpq behind the engine interface.
#pragma once

#include "store/engine.h"

#include <libpq-fe.h>

#include <QHash>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace changelog {
struct Context;
}

namespace server {

class ServerEngine;

// A result of libpq's, cleared when it goes.
using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A statement as the server knows it after its one prepare on a connection.
struct Prepared
{
    std::string name;
    int parameters = 0;
    QStringList parameterNames; // by $n - 1
    std::vector<ColumnKind> kinds;
    QStringList columns;
    int keyColumn = -1; // the inserted row's key, returned by an insert
    bool writes = false; // changes a register table (moves its change counter)
    bool changes = false; // changes a table, the log's view included (the context goes first)
};

// The cells of one row of a received result. A reader asks whether a cell is null, then for its
// value: the cell's text is looked up once for both (each lookup is a call into libpq, which
// adds up over a register's cells), and only an empty one is asked whether it is null.
class ServerRow
{
public:
    void moveTo(const PGresult *result, int row)
    {
        m_result = result;
        m_row = row;
        m_column = -1;
    }
    bool isNull(int column) const
    {
        return *value(column) == 0 && PQgetisnull(m_result, m_row, column);
    }
    bool isText(int column) const { return !isNull(column); }
    qint64 integer(int column) const
    {
        const char *v = value(column);
        // Yes/no comes as "t" or "f" (also where it is read as a whole number).
        if (*v == 't' || *v == 'f')
            return *v == 't' ? 1 : 0;
        qint64 out = 0;
        const auto r = std::from_chars(v, v + std::strlen(v), out);
        if (r.ec != std::errc())
            return qint64(real(column)); // a numeric with a fraction, cut as the file cuts it
        return out;
    }
    double real(int column) const
    {
        const char *v = value(column);
        double out = 0;
        std::from_chars(v, v + std::strlen(v), out);
        return out;
    }
    // Text results end in a NUL and hold none (the server's texts cannot).
    std::string_view text(int column) const { return value(column); }
    QVariant dynamic(int column) const
    {
        if (isNull(column))
            return {};
        const std::string_view t = text(column);
        return QVariant(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }

private:
    const char *value(int column) const
    {
        if (column != m_column) {
            m_column = column;
            m_value = PQgetvalue(m_result, m_row, column);
        }
        return m_value;
    }
    const PGresult *m_result = nullptr;
    int m_row = 0;
    mutable int m_column = -1;
    mutable const char *m_value = nullptr;
};

// A run of a prepared statement. Final and with its readers inline, like the file's.
class ServerQuery final : public engine::Query
{
public:
    ServerQuery(ServerEngine &engine, std::shared_ptr<const Prepared> prepared);
    ~ServerQuery() override;
    ServerQuery(const ServerQuery &) = delete;
    ServerQuery &operator=(const ServerQuery &) = delete;

    int parameterCount() const override { return m_prepared->parameters; }
    QString parameterName(int index) const override
    {
        return m_prepared->parameterNames.value(index);
    }
    void bindNull(int index) override { m_null[size_t(index)] = 1; }
    void bindInt(int index, qint64 value) override;
    void bindBool(int index, bool value) override { setValue(index, value ? "t" : "f", 1); }
    void bindDouble(int index, double value) override;
    void bindDate(int index, const QDate &value) override;
    // No bytes at all (a null text) bind NULL, as they do on the file.
    void bindText(int index, const char *utf8, qsizetype size) override
    {
        utf8 ? setValue(index, utf8, size) : bindNull(index);
    }
    void bindTextCopy(int index, const char *utf8, qsizetype size) override
    {
        utf8 ? setValue(index, utf8, size) : bindNull(index);
    }
    bool step() override;
    void reset() override;
    int columnCount() const override { return int(m_prepared->kinds.size()); }
    QString columnName(int column) const override { return m_prepared->columns.value(column); }
    ColumnKind columnKind(int column) const override { return m_prepared->kinds[size_t(column)]; }
    bool isNull(int column) const override { return m_current.isNull(column); }
    bool isText(int column) const { return m_current.isText(column); }
    // The datasets' read loop asks these (see the file's query).
    std::string_view textOrNull(int column, bool &null) const
    {
        null = isNull(column);
        return null ? std::string_view() : text(column);
    }
    double realOrNull(int column, bool &null) const
    {
        null = isNull(column);
        return null ? 0.0 : real(column);
    }
    qint64 integerOrNull(int column, bool &null) const
    {
        null = isNull(column);
        return null ? 0 : integer(column);
    }
    qint64 integer(int column) const override { return m_current.integer(column); }
    double real(int column) const override { return m_current.real(column); }
    std::string_view text(int column) const override { return m_current.text(column); }
    QVariant dynamic(int column) const override { return m_current.dynamic(column); }
    qint64 rowsChanged() const override { return m_changed; }
    qint64 insertedKey() const override { return m_insertedKey; }

private:
    void setValue(int index, const char *bytes, qsizetype size);

    ServerEngine &m_engine;
    std::shared_ptr<const Prepared> m_prepared;
    std::vector<std::string> m_values;
    std::vector<char> m_null;
    PGresult *m_result = nullptr;
    int m_row = -1;
    ServerRow m_current; // the cells of m_row
    int m_rows = 0;
    bool m_ran = false;
    qint64 m_changed = 0;
    qint64 m_insertedKey = 0;
};

class ServerEngine final : public engine::Engine
{
public:
    explicit ServerEngine(PGconn *conn)
        : m_conn(conn)
    { }
    ~ServerEngine() override;
    ServerEngine(const ServerEngine &) = delete;
    ServerEngine &operator=(const ServerEngine &) = delete;
    PGconn *handle() const { return m_conn; }

    engine::Kind kind() const override { return engine::Kind::Server; }
    std::unique_ptr<engine::Query> prepare(const QString &sql) override;
    void execute(const QString &sql) override;
    void deleteAll(const QString &table) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    engine::Mark mark() override;
    QStringList primaryKey(const QString &table) override;
    QStringList tableNames() override;
    int schemaVersion() override;
    void setSchemaVersion(int version) override;
    // The rows go in by COPY, one statement of the table however many rows there are.
    std::unique_ptr<engine::RowWriter> rowWriter(
        const QString &table, const QStringList &columns) override;
    bool lost() const override { return m_lost; }
    void keysGiven(const QString &table) override;
    void setOperator(const QString &name) override;
    int noticeSocket() const override { return PQsocket(m_conn); }
    QStringList takeCommitNotices() override;
    bool loadRows(const QByteArray &script) override;

    // The server's error of a failed result (or of the connection, for none) as a DataError
    // in the clerk's words; marks the connection lost when it broke.
    DataError failure(const PGresult *result);
    // Runs SQL already in the server's form; throws failure() when it does not succeed.
    void run(const QByteArray &sql);
    // One statement of this connection changed a register table.
    void wroteOnce();
    // Runs one statement in the server's form with text parameters ($1, ...) and gives its
    // result; throws failure() when it does not succeed.
    ResultPtr query(const QByteArray &sql, const QList<QByteArray> &params = {});

    // The change log is kept here (serverlog): the server records and seals every change;
    // the engine sends the log's context (operator and function) before the changes.
    void setLogged(bool on) { m_logged = on; }
    bool logged() const { return m_logged; }
    bool inTransaction() const { return m_inTransaction; }
    // Who and what the records name: read at each transaction's start, sent when it changed.
    void setLogContext(const changelog::Context *context) { m_logContext = context; }
    // Runs `work` in a transaction of its own when none is open (committed, or rolled back
    // when it throws); inside an open one as it is.
    void inTransactionOfItsOwn(const std::function<void()> &work);
    // Sends the log's operator and function when they changed since the session had them
    // (before a write outside a transaction; begin() sends them with the start). Throws
    // failure().
    void sendContext();

private:
    // Gives the open transaction up after a failure: rolled back unless the connection is
    // lost, and the log's context to be sent again.
    void abandon();
    // The statement that sets the log's operator and function, when they changed since the
    // session had them; empty otherwise. Marks them sent.
    QByteArray contextStatement();
    PGconn *m_conn;
    bool m_lost = false;
    bool m_inTransaction = false;
    qint64 m_ownWrites = 0; // committed (or autocommitted) statements that changed tables
    qint64 m_pendingWrites = 0; // those of the open transaction
    bool m_logged = false;
    const changelog::Context *m_logContext = nullptr;
    std::optional<std::pair<QString, QString>> m_sentContext; // as the session has it
    QHash<QString, std::shared_ptr<const Prepared>> m_prepared;
    int m_nextName = 0;
    // Identity (key) column per table, read at the first prepare after a change of tables.
    const QHash<QString, QString> &identity();
    std::optional<QHash<QString, QString>> m_identity;
};

// Opens a connection to the server named by a libpq connection string or URI, which must
// hold no password; checks that the database holds a register of this version (bringing an
// older one up). Throws DataError in the clerk's words.
std::unique_ptr<engine::Engine> connect(const QString &server, const QString &operatorName,
    bool expectRegister = true, const changelog::Context *logContext = nullptr);

// Whether a statement in the server's form changes a table of the register (the log's
// included) or, for `counted`, a table whose changes move the change counters (the log's not).
bool changesRegister(const QByteArray &serverSql, bool counted = true);

// The application_name the server shows for the program and its operator.
QByteArray applicationName(const QString &operatorName);

// The Chinese refusal of a server setting that holds a password; empty when it holds none
// (or does not parse: the connection then reports that).
QString passwordRefusal(const QString &server);

// The program's SQL in the server's form: bracketed names become quoted identifiers, named
// and numbered parameters become $n (names listed in *names by n - 1), and the words the
// engines spell differently are the server's; quoted text and comments are left alone.
// Sorted rows put nulls where the file puts them: first when ascending, last when descending;
// a column that `neverNull` names (the tables' keys) keeps its plain order, which the key's
// index gives.
QByteArray rewrite(const QString &sql, QStringList *names = nullptr,
    const std::function<bool(const QString &column)> &neverNull = {});

// Makes the register's tables, first rows and bookkeeping in an empty database; refuses
// one that already holds a register (transfer::Refusal). `fill` runs in the same transaction
// after them: when it throws, nothing stays. A `version` other than 0 makes the register of
// that earlier schema version, as its program made it (for testing its migration).
void createDatabase(
    const QString &server, const std::function<void(ServerEngine &)> &fill = {}, int version = 0);

} // namespace server
