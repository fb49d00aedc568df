// The file engine's statements, transactions, change mark and schema lookups.
#include "store/fileengine.h"

#include "store/engineerror.h"

#include <QList>
#include <QPair>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// Runs the data layer's statements against the encrypted file through SQLite's C API. prepare()
// hands out a statement that the caller binds, steps and reads, and failures of prepare, step or
// commit are thrown as errors built from the connection's last message. The row writer and the
// QVariant helpers at the end see only the general Query and Engine interfaces. mark() joins the
// connection's change counter, ownEpoch and the file's data version, so that a later mark shows
// whether something was written in between. Statements run on their engine's connection and have
// to be destroyed before it closes.
ColumnKind kindOfDeclared(const char *declaredText)
{
    const QString t = QString::fromUtf8(declaredText).toUpper();
    if (t.isEmpty())
        return ColumnKind::Dynamic;
    // The first match wins, so the order decides for names that hold several of these words:
    // "DATETIME" becomes Date, "BIGINT" Integer, "VARCHAR(20)" Text and "NUMERIC(10,2)" Real. A
    // name with none of them, such as "DECIMAL", stays Dynamic.
    if (t.contains(QLatin1String("BOOL")))
        return ColumnKind::Boolean;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return ColumnKind::Date;
    if (t.contains(QLatin1String("INT")))
        return ColumnKind::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT"))
        || t.contains(QLatin1String("CLOB")))
        return ColumnKind::Text;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA"))
        || t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUM")))
        return ColumnKind::Real;
    return ColumnKind::Dynamic;
}

QString FileQuery::parameterName(int index) const
{
    // SQLite numbers parameters from 1 while this interface counts from 0. A plain "?" has no name
    // and gives an empty string.
    const char *name = sqlite3_bind_parameter_name(m_st, index + 1);
    // Names come back with their ":" prefix.
    return name ? QString::fromUtf8(name + 1) : QString();
}

void FileQuery::bindDate(int index, const QDate &value)
{
    // Dates are stored as "yyyy-mm-dd" text.
    const QByteArray t = value.toString(Qt::ISODate).toUtf8();
    sqlite3_bind_text(m_st, index + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
}

bool FileQuery::step()
{
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw lastError(m_db);
}

ColumnKind FileQuery::columnKind(int column) const
{
    return kindOfDeclared(sqlite3_column_decltype(m_st, column));
}

QVariant FileQuery::dynamic(int i) const
{
    // The type is asked before the value is read, since reading a cell as text may convert it and
    // leave its type undefined. Blobs share the text branch.
    switch (sqlite3_column_type(m_st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_st, i));
    case SQLITE_NULL:
        return QVariant();
    default: {
        const std::string_view t = text(i);
        return QVariant(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }
    }
}

std::unique_ptr<Query> FileEngine::prepare(const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw lastError(m_db);
    }
    return std::make_unique<FileQuery>(m_db, st);
}

void FileEngine::execute(const QString &sql)
{
    // Raised before the run, so it counts even when a later statement of sql fails after earlier
    // ones took effect. Schema changes do not move SQLite's own change counter, and without this
    // mark() would miss them.
    ++ownEpoch;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw lastError(m_db);
}

void FileEngine::deleteAll(const QString &table)
{
    // Without the engine's secure delete (built in as the default here), which would zero
    // every freed page and so write each old page to the journal and to the file once more,
    // although new rows are usually written into those same free pages right after. The pages
    // keep their encryption either way; the setting is restored however the delete ends.
    bool wasOn = false;
    {
        const auto q = prepare(QStringLiteral("PRAGMA secure_delete"));
        wasOn = q->step() && q->integer(0) != 0;
    }
    // Declared before the delete statement and therefore destroyed after it, so the setting goes
    // back once that statement is finalized, also when step() throws.
    struct Restore
    {
        sqlite3 *db;
        bool on;
        ~Restore()
        {
            if (on)
                sqlite3_exec(db, "PRAGMA secure_delete=1", nullptr, nullptr, nullptr);
        }
    } restore { m_db, wasOn };
    if (wasOn
        && sqlite3_exec(m_db, "PRAGMA secure_delete=0", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw lastError(m_db);
    const auto clear = prepare(QStringLiteral("delete from [%1]").arg(table));
    clear->step();
}

void FileEngine::begin()
{
    // Takes the write lock at once, so a batch job does not fail half-way for a busy file.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw lastError(m_db);
}

void FileEngine::commit()
{
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The error is taken before the rollback, which would replace the connection's message. A
        // commit that fails for a busy file leaves the transaction open, and the next begin()
        // would then fail.
        const DataError error = lastError(m_db);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw error;
    }
}

void FileEngine::rollback() { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); }

Mark FileEngine::mark()
{
    Mark mark;
    // 40 changed rows and 3 runs of execute() give 43. An insert run through execute() counts in
    // both terms; the sum only has to differ after a write.
    mark.own = qint64(sqlite3_total_changes(m_db)) + ownEpoch;
    sqlite3_stmt *st = nullptr;
    // data_version moves when another connection commits and not for this connection's own
    // commits, so each half of the mark covers what the other cannot see. The statement is handled
    // without prepare(), so a failure gives -1 instead of an exception.
    if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        mark.others = sqlite3_column_int64(st, 0);
    else
        mark.others = -1; // unknown: the connection makes it match no earlier mark
    sqlite3_finalize(st);
    return mark;
}

QStringList FileEngine::primaryKey(const QString &table)
{
    QList<QPair<int, QString>> keys;
    sqlite3_stmt *st = nullptr;
    const QByteArray sql
        = "PRAGMA table_info(\"" + QString(table).replace('"', "\"\"").toUtf8() + "\")";
    int rc = sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const int pk = sqlite3_column_int(st, 5);
            if (pk > 0)
                keys.append({ pk,
                    QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, 1))) });
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw rc == SQLITE_OK ? lastError(m_db)
                              : DataError(errorText(rc, QString::fromUtf8(sqlite3_errmsg(m_db))));
    // Rows come in table order, but the key has its own: with columns a, b and primary key (b, a)
    // the pairs (2, a), (1, b) sort to b, a. A table without a declared key gives an empty list.
    std::sort(keys.begin(), keys.end());
    QStringList key;
    for (const auto &k : keys)
        key.append(k.second);
    return key;
}

QStringList FileEngine::tableNames()
{
    QStringList names;
    const auto q
        = prepare(QStringLiteral("select [name] from [sqlite_master] where [type]='table'"));
    while (q->step()) {
        const std::string_view t = q->text(0);
        names.append(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }
    return names;
}

int FileEngine::schemaVersion()
{
    const auto q = prepare(QStringLiteral("PRAGMA user_version"));
    return q->step() ? int(q->integer(0)) : 0;
}

void FileEngine::setSchemaVersion(int version)
{
    execute(QStringLiteral("PRAGMA user_version=%1").arg(version));
}

namespace {

// Rows go in by one statement of `chunkRows` rows, which costs the engine a good deal less per
// row than one statement per row; the rest go in one by one at finish(). The buffers keep
// their capacity, so a row costs no allocation.
class ChunkedRowWriter final : public RowWriter
{
public:
    static constexpr int chunkRows = 16;

    ChunkedRowWriter(Engine &db, const QString &table, const QStringList &columns)
        : m_columns(int(columns.size()))
        , m_cells(size_t(m_columns) * chunkRows)
    {
        QString head = QStringLiteral("insert into [%1] (").arg(table);
        for (int i = 0; i < m_columns; ++i)
            head += (i ? QStringLiteral(",[") : QStringLiteral("[")) + columns[i] + ']';
        head += QStringLiteral(") values");
        QString row = QStringLiteral("(");
        for (int i = 0; i < m_columns; ++i)
            row += i ? QStringLiteral(",?") : QStringLiteral("?");
        row += ')';
        m_one = db.prepare(head + row);
        QString chunk = head;
        for (int i = 0; i < chunkRows; ++i)
            chunk += (i ? QStringLiteral(",") : QString()) + row;
        m_chunk = db.prepare(chunk);
    }

    // A null pointer stands for SQL null, a valid pointer with size 0 for an empty text. Callers
    // must write one cell per column, in column order, and then call endRow(); m_next relies on it
    // to stay inside the buffer.
    void text(const char *utf8, qsizetype size) override
    {
        Cell &c = m_cells[m_next++];
        c.kind = utf8 ? Cell::Text : Cell::Null;
        if (utf8)
            c.text.assign(utf8, size_t(size));
    }
    void real(double value) override
    {
        Cell &c = m_cells[m_next++];
        c.kind = Cell::Real;
        c.value = value;
    }
    void integer(qint64 value) override
    {
        Cell &c = m_cells[m_next++];
        c.kind = Cell::Integer;
        c.number = value;
    }
    void boolean(bool value) override
    {
        Cell &c = m_cells[m_next++];
        c.kind = Cell::Boolean;
        c.number = value;
    }
    void endRow() override
    {
        if (m_next < m_cells.size())
            return;
        // FileQuery binds text without copying, so the cells must keep their strings until step()
        // is through. With three columns this point is reached at 48 cells, every sixteenth row.
        for (size_t i = 0; i < m_cells.size(); ++i)
            bindCell(*m_chunk, int(i), m_cells[i]);
        m_next = 0;
        m_chunk->step();
        m_chunk->reset();
    }
    // Must be called after the last row, since nothing is written on destruction. Five rows left
    // over in a three-column table are 15 cells and become five single inserts.
    void finish() override
    {
        const size_t n = std::exchange(m_next, 0);
        for (size_t from = 0; from + size_t(m_columns) <= n; from += size_t(m_columns)) {
            for (int i = 0; i < m_columns; ++i)
                bindCell(*m_one, i, m_cells[from + size_t(i)]);
            m_one->step();
            m_one->reset();
        }
    }

private:
    struct Cell
    {
        enum { Null, Text, Real, Integer, Boolean } kind = Null;
        std::string text;
        double value = 0;
        qint64 number = 0;
    };
    static void bindCell(Query &st, int index, const Cell &c)
    {
        switch (c.kind) {
        case Cell::Null:
            st.bindNull(index);
            break;
        case Cell::Text:
            st.bindText(index, c.text.data(), qsizetype(c.text.size()));
            break;
        case Cell::Real:
            st.bindDouble(index, c.value);
            break;
        case Cell::Integer:
            st.bindInt(index, c.number);
            break;
        case Cell::Boolean:
            st.bindBool(index, c.number != 0);
            break;
        }
    }

    // Declared before m_cells, because members are initialized in this order and the size of
    // m_cells is worked out from it.
    int m_columns;
    std::vector<Cell> m_cells;
    size_t m_next = 0;
    std::unique_ptr<Query> m_one;
    std::unique_ptr<Query> m_chunk;
};

} // namespace

std::unique_ptr<RowWriter> Engine::rowWriter(const QString &table, const QStringList &columns)
{
    return std::make_unique<ChunkedRowWriter>(*this, table, columns);
}

QVariant firstValue(Query &q)
{
    if (!q.step() || q.isNull(0))
        return {};
    // The declared type decides: a 1 in a BOOL column comes back as true, and a date as its stored
    // text. Results without a declared type, such as count(*), go by the cell's own type.
    switch (q.columnKind(0)) {
    case ColumnKind::Integer:
        return QVariant(qlonglong(q.integer(0)));
    case ColumnKind::Boolean:
        return QVariant(q.integer(0) != 0);
    case ColumnKind::Real:
        return QVariant(q.real(0));
    case ColumnKind::Text:
    case ColumnKind::Date: {
        const std::string_view t = q.text(0);
        return QVariant(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }
    case ColumnKind::Dynamic:
        break;
    }
    return q.dynamic(0);
}

void bind(Query &q, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        q.bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        q.bindBool(index, value.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::ULongLong:
        q.bindInt(index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        q.bindDouble(index, value.toDouble());
        break;
    case QMetaType::QDate:
        q.bindDate(index, value.toDate());
        break;
    case QMetaType::QDateTime:
        q.bindDate(index, value.toDateTime().date());
        break;
    default: {
        const QByteArray t = value.toString().toUtf8();
        // t lives only inside this case, so the query has to copy it; bindText() of a FileQuery
        // keeps just the pointer.
        q.bindTextCopy(index, t.constData(), t.size());
        break;
    }
    }
}

} // namespace engine
