// The engine of a register on a PostgreSQL server: libpq behind the engine interface.
#pragma once

#include "store/engine.h"

#include <libpq-fe.h>

#include <QHash>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

class ServerEngine;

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
    bool isNull(int column) const override { return PQgetisnull(m_result, m_row, column); }
    bool isText(int column) const { return !isNull(column); }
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
    qint64 integer(int column) const override
    {
        const char *v = PQgetvalue(m_result, m_row, column);
        // Yes/no comes as "t" or "f" (also where it is read as a whole number).
        if (*v == 't' || *v == 'f')
            return *v == 't' ? 1 : 0;
        qint64 out = 0;
        const auto r = std::from_chars(v, v + PQgetlength(m_result, m_row, column), out);
        if (r.ec != std::errc())
            return qint64(real(column)); // a numeric with a fraction, cut as the file cuts it
        return out;
    }
    double real(int column) const override
    {
        const char *v = PQgetvalue(m_result, m_row, column);
        double out = 0;
        std::from_chars(v, v + PQgetlength(m_result, m_row, column), out);
        return out;
    }
    std::string_view text(int column) const override
    {
        return { PQgetvalue(m_result, m_row, column),
            size_t(PQgetlength(m_result, m_row, column)) };
    }
    QVariant dynamic(int column) const override;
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

private:
    PGconn *m_conn;
    bool m_lost = false;
    bool m_inTransaction = false;
    qint64 m_ownWrites = 0; // committed (or autocommitted) statements that changed tables
    qint64 m_pendingWrites = 0; // those of the open transaction
    QHash<QString, std::shared_ptr<const Prepared>> m_prepared;
    int m_nextName = 0;
    // Identity (key) column per table, read at the first prepare after a change of tables.
    const QHash<QString, QString> &identity();
    std::optional<QHash<QString, QString>> m_identity;
};

// Opens a connection to the server named by a libpq connection string or URI, which must
// hold no password; checks that the database holds a register of this version (bringing an
// older one up). Throws DataError in the clerk's words.
std::unique_ptr<engine::Engine> connect(
    const QString &server, const QString &operatorName, bool expectRegister = true);

// Whether a statement in the server's form changes a register table.
bool changesRegister(const QByteArray &serverSql);

// The application_name the server shows for the program and its operator.
QByteArray applicationName(const QString &operatorName);

// The Chinese refusal of a server setting that holds a password; empty when it holds none
// (or does not parse: the connection then reports that).
QString passwordRefusal(const QString &server);

// The program's SQL in the server's form: bracketed names become quoted identifiers, named
// and numbered parameters become $n (names listed in *names by n - 1), and the words the
// engines spell differently are the server's; quoted text and comments are left alone.
QByteArray rewrite(const QString &sql, QStringList *names = nullptr);

// Makes the register's tables, first rows and bookkeeping in an empty database; refuses
// one that already holds a register (transfer::Refusal). `fill` runs in the same transaction
// after them: when it throws, nothing stays.
void createDatabase(const QString &server, const std::function<void(ServerEngine &)> &fill = {});

} // namespace server
