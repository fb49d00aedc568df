// The engine of the encrypted database file: SQLCipher's C API behind the engine interface.
#pragma once

#include "store/engine.h"

#include <sqlcipher/sqlite3.h>

namespace engine {

// A statement on the file. Final and with its readers inline, so that the datasets' read
// loop, which is written for the concrete type, calls the engine without a virtual call.
class FileQuery final : public Query
{
public:
    FileQuery(sqlite3 *db, sqlite3_stmt *st)
        : m_db(db)
        , m_st(st)
    { }
    ~FileQuery() override { sqlite3_finalize(m_st); }
    FileQuery(const FileQuery &) = delete;
    FileQuery &operator=(const FileQuery &) = delete;

    sqlite3_stmt *get() const { return m_st; }
    int parameterCount() const override { return sqlite3_bind_parameter_count(m_st); }
    QString parameterName(int index) const override;
    void bindNull(int index) override { sqlite3_bind_null(m_st, index + 1); }
    void bindInt(int index, qint64 value) override { sqlite3_bind_int64(m_st, index + 1, value); }
    void bindBool(int index, bool value) override { sqlite3_bind_int(m_st, index + 1, value); }
    void bindDouble(int index, double value) override
    {
        sqlite3_bind_double(m_st, index + 1, value);
    }
    void bindDate(int index, const QDate &value) override;
    void bindText(int index, const char *utf8, qsizetype size) override
    {
        sqlite3_bind_text(m_st, index + 1, utf8, int(size), SQLITE_STATIC);
    }
    void bindTextCopy(int index, const char *utf8, qsizetype size) override
    {
        sqlite3_bind_text(m_st, index + 1, utf8, int(size), SQLITE_TRANSIENT);
    }
    bool step() override;
    void reset() override { sqlite3_reset(m_st); }
    int columnCount() const override { return sqlite3_column_count(m_st); }
    QString columnName(int column) const override
    {
        return QString::fromUtf8(sqlite3_column_name(m_st, column));
    }
    ColumnKind columnKind(int column) const override;
    bool isNull(int column) const override
    {
        return sqlite3_column_type(m_st, column) == SQLITE_NULL;
    }
    qint64 integer(int column) const override { return sqlite3_column_int64(m_st, column); }
    double real(int column) const override { return sqlite3_column_double(m_st, column); }
    std::string_view text(int column) const override
    {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_st, column));
        return t ? std::string_view(t, size_t(sqlite3_column_bytes(m_st, column)))
                 : std::string_view();
    }
    // Whether the cell holds text (a date column holding something else reads as null).
    bool isText(int column) const { return sqlite3_column_type(m_st, column) == SQLITE_TEXT; }
    // A cell and whether it is null, for the datasets' read loop: the value is asked first and
    // the type only when the value leaves it open (no text, or a zero), so that most cells cost
    // one call of the engine less than asking whether they are null first.
    std::string_view textOrNull(int column, bool &isNull) const
    {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_st, column));
        if (Q_UNLIKELY(!t)) {
            isNull = sqlite3_column_type(m_st, column) == SQLITE_NULL;
            return {};
        }
        isNull = false;
        return { t, size_t(sqlite3_column_bytes(m_st, column)) };
    }
    double realOrNull(int column, bool &isNull) const
    {
        const double d = sqlite3_column_double(m_st, column);
        isNull = d == 0 && sqlite3_column_type(m_st, column) == SQLITE_NULL;
        return d;
    }
    qint64 integerOrNull(int column, bool &isNull) const
    {
        const qint64 v = sqlite3_column_int64(m_st, column);
        isNull = v == 0 && sqlite3_column_type(m_st, column) == SQLITE_NULL;
        return v;
    }
    QVariant dynamic(int column) const override;
    qint64 rowsChanged() const override { return sqlite3_changes(m_db); }
    qint64 insertedKey() const override { return sqlite3_last_insert_rowid(m_db); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_st;
};

class FileEngine final : public Engine
{
public:
    // Works on an open, keyed handle, closing it at the end when it owns it.
    explicit FileEngine(sqlite3 *db, bool owns = true)
        : m_db(db)
        , m_owns(owns)
    { }
    ~FileEngine() override
    {
        if (m_owns)
            sqlite3_close(m_db);
    }
    FileEngine(const FileEngine &) = delete;
    FileEngine &operator=(const FileEngine &) = delete;
    sqlite3 *handle() const { return m_db; }

    Kind kind() const override { return Kind::File; }
    std::unique_ptr<Query> prepare(const QString &sql) override;
    void execute(const QString &sql) override;
    void deleteAll(const QString &table) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    Mark mark() override;
    QStringList primaryKey(const QString &table) override;
    QStringList tableNames() override;
    int schemaVersion() override;
    void setSchemaVersion(int version) override;

    // Statements run through execute() (schema changes, pragmas) count as own writes.
    qint64 ownEpoch = 0;

private:
    sqlite3 *m_db;
    bool m_owns;
};

// The declared type of a file column as the data layer reads it.
ColumnKind kindOfDeclared(const char *declared);

} // namespace engine
