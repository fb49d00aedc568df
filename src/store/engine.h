// The small interface the data layer asks of a database engine, with its two implementations
// (the encrypted file and the PostgreSQL server) behind it.
#pragma once

#include "store/errors.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <string_view>

// Kind of a column, from the declared type of the schema.
enum class ColumnKind { Text, Integer, Real, Date, Boolean, Dynamic };

namespace engine {

enum class Kind { File, Server };

// One prepared statement. Parameters and columns count from 0. A text bound stays the
// caller's until the next step; cells read stay valid until the next step or reset.
class Query
{
public:
    virtual ~Query() = default;
    virtual int parameterCount() const = 0;
    // The parameter's name without its ":"; empty for a positional one.
    virtual QString parameterName(int index) const = 0;
    virtual void bindNull(int index) = 0;
    virtual void bindInt(int index, qint64 value) = 0;
    virtual void bindBool(int index, bool value) = 0;
    virtual void bindDouble(int index, double value) = 0;
    virtual void bindDate(int index, const QDate &value) = 0;
    // The bytes are read at the next step: the caller keeps them until then.
    virtual void bindText(int index, const char *utf8, qsizetype size) = 0;
    // The same, the bytes copied at once.
    virtual void bindTextCopy(int index, const char *utf8, qsizetype size) = 0;
    // The next result row: true when there is one, false at the end. Throws DataError.
    virtual bool step() = 0;
    // Ready to run again; bindings stay.
    virtual void reset() = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual ColumnKind columnKind(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual qint64 integer(int column) const = 0; // yes/no as 1/0
    virtual double real(int column) const = 0;
    virtual std::string_view text(int column) const = 0; // UTF-8
    // A cell of a column of no declared kind: text, integer, floating number or invalid.
    virtual QVariant dynamic(int column) const = 0;
    // Rows the last run changed, and the key the database gave the row it inserted.
    virtual qint64 rowsChanged() const = 0;
    virtual qint64 insertedKey() const = 0;
};

// Where the database stands as one connection sees it: rows read under one mark are still
// the database's rows while the mark stays the same.
struct Mark
{
    quint64 opening = 0;
    qint64 others = 0;
    qint64 own = 0;
    bool operator==(const Mark &) const = default;
};

// Rows written into one table in one go, their cells given in the order of the columns named.
// Rows ended may be written at once or held until finish(); nothing else may run on the
// connection between the first cell and finish().
class RowWriter
{
public:
    virtual ~RowWriter() = default;
    // No bytes at all (a null text) write NULL. The bytes are copied at once.
    virtual void text(const char *utf8, qsizetype size) = 0;
    virtual void real(double value) = 0;
    virtual void integer(qint64 value) = 0;
    virtual void boolean(bool value) = 0;
    virtual void endRow() = 0;
    // Writes the rows still held, in order. Throws DataError.
    virtual void finish() = 0;
};

// One open connection to a database.
class Engine
{
public:
    virtual ~Engine() = default;
    virtual Kind kind() const = 0;
    // The program's SQL text (bracketed names, named parameters) prepared for this engine.
    virtual std::unique_ptr<Query> prepare(const QString &sql) = 0;
    // Runs statements without parameters or results.
    virtual void execute(const QString &sql) = 0;
    // Empties a table the quickest way the engine has.
    virtual void deleteAll(const QString &table) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // The change mark (see Mark); `opening` is filled in by the connection.
    virtual Mark mark() = 0;
    // Primary-key columns of a table, in key order.
    virtual QStringList primaryKey(const QString &table) = 0;
    virtual QStringList tableNames() = 0;
    virtual int schemaVersion() = 0;
    virtual void setSchemaVersion(int version) = 0;
    // Rows with their keys given were written to a table: rows added later are numbered after
    // them (the file does so by itself).
    virtual void keysGiven(const QString &table) { Q_UNUSED(table); }
    // A writer of many rows into a table; by default insert statements of several rows each.
    virtual std::unique_ptr<RowWriter> rowWriter(const QString &table, const QStringList &columns);
    // The connection broke: the next use opens a new one.
    virtual bool lost() const { return false; }
    // Who works on it (the server shows it among its sessions).
    virtual void setOperator(const QString &name) { Q_UNUSED(name); }
    // A socket that turns readable when another clerk commits; -1 when the engine is not told.
    virtual int noticeSocket() const { return -1; }
    // Takes the notices of other clerks' commits that have arrived: the tables they changed.
    // Never waits; called only between operations.
    virtual QStringList takeCommitNotices() { return {}; }
    // Loads the rows of a data-only dump script (pg_restore's SQL text: COPY blocks and
    // sequence positions) into the open transaction; false where the engine has no such dumps.
    virtual bool loadRows(const QByteArray &script)
    {
        Q_UNUSED(script);
        return false;
    }
};

// Binds a QVariant by its type; an invalid or null one binds NULL.
void bind(Query &query, int index, const QVariant &value);

// Runs a query to its end and gives the first column of the first row (invalid for none).
QVariant firstValue(Query &query);

} // namespace engine
