// Datasets: the cached rows of a SELECT, their cursor, cells and filter, and their refresh after
// the program's own writes (editing and batch writing are in datasetediting.cpp).
#include "store/dataset.h"
#include "store/datasetrows.h"

#include "store/connection.h"
#include "store/convert.h"
#include "store/engineerror.h"
#include "store/errors.h"
#include "store/fileengine.h"
#include "store/filter.h"
#include "store/money.h"
#include "store/rowguard.h"
#include "store/serverengine.h"
#include "store/statement.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <cstring>
#include <limits>
#include <new>

namespace {

QString shortNumber(double v)
{
    return plainNumber(v);
}

// Text and dates live in the 32-bit array: a text cell holds the place of its bytes in the arena,
// a date cell its Julian day. Dynamic values have a vector of their own; integers, booleans and
// doubles take 64-bit cells. Every function that touches a column's arrays must branch the same
// way.
bool storesNarrow(ColumnKind kind) { return kind == ColumnKind::Text || kind == ColumnKind::Date; }

} // namespace

// The read loop's steps are inlined: they run for every cell of every row.
Q_ALWAYS_INLINE void Dataset::Column::push(quint64 cell, bool isNull, QVariant &&dynamicValue)
{
    // The cell goes to the one array its kind uses, while the null flag is added for all kinds, so
    // nulls has one entry per row whatever the column holds. A null row still gets a cell, as a
    // placeholder that keeps the array in step.
    if (storesNarrow(kind))
        narrow.push_back(quint32(cell));
    else if (kind == ColumnKind::Dynamic)
        dynamic.push_back(std::move(dynamicValue));
    else
        wide.push_back(cell);
    nulls.push_back(isNull);
}

// Overwrites row r in place. For text the cell is the place of a string appended beforehand; the
// bytes of the old string stay in the arena unused until the rows are read afresh.
void Dataset::Column::set(size_t r, quint64 cell, bool isNull, QVariant &&dynamicValue)
{
    if (storesNarrow(kind))
        narrow[r] = quint32(cell);
    else if (kind == ColumnKind::Dynamic)
        dynamic[r] = std::move(dynamicValue);
    else
        wide[r] = cell;
    nulls[r] = isNull;
}

// Opens a gap at row r and moves the later rows down by one. The caller must do this for all
// columns and for m_states, and raise m_rowCount, or the rows fall out of step; r may equal the
// row count, which appends.
void Dataset::Column::insertNull(size_t r)
{
    if (storesNarrow(kind)) {
        datasetrows::makeRoom(narrow, 1);
        narrow.insert(r, 0);
    } else if (kind == ColumnKind::Dynamic) {
        datasetrows::makeRoom(dynamic, 1);
        dynamic.insert(dynamic.begin() + qsizetype(r), QVariant());
    } else {
        datasetrows::makeRoom(wide, 1);
        wide.insert(r, 0);
    }
    datasetrows::makeRoom(nulls, 1);
    nulls.insert(nulls.begin() + qsizetype(r), true);
}

// Takes out the row's cell and flag but leaves its text in the arena: the other rows hold places
// into it, and those would be wrong if the bytes behind them moved.
void Dataset::Column::erase(size_t r)
{
    if (storesNarrow(kind))
        narrow.erase(r);
    else if (kind == ColumnKind::Dynamic)
        dynamic.erase(dynamic.begin() + qsizetype(r));
    else
        wide.erase(r);
    nulls.erase(nulls.begin() + qsizetype(r));
}

void Dataset::Column::reserve(size_t n, size_t arenaBytes)
{
    if (storesNarrow(kind))
        narrow.reserve(n);
    else if (kind == ColumnKind::Dynamic)
        dynamic.reserve(n);
    else
        wide.reserve(n);
    nulls.reserve(n);
    arena.reserve(arenaBytes);
}

void Dataset::Column::shrink()
{
    // A read that outgrew its room (no hint, or more rows than the last time) leaves up to
    // half of it unused; the arrays give it back by remapping, the small ones by copying.
    wide.shrink_to_fit();
    narrow.shrink_to_fit();
    arena.shrink_to_fit();
    if (dynamic.capacity() > dynamic.size())
        dynamic.shrink_to_fit();
    // The flags are counted as bits, so a slack of up to 64 of them is at most eight bytes and is
    // left alone.
    if (nulls.capacity() > nulls.size() + 64)
        nulls.shrink_to_fit();
}

size_t Dataset::Column::bytes() const
{
    // Counts capacity rather than size, so room reserved but not filled is included. Null flags
    // are counted as bits rounded up to whole bytes: 1001 flags make (1001 + 7) / 8 = 126 bytes.
    size_t total = wide.capacity() * sizeof(quint64) + narrow.capacity() * sizeof(quint32)
        + (nulls.capacity() + 7) / 8 + arena.capacity() + dynamic.capacity() * sizeof(QVariant);
    // Texts of any-kind columns live outside the vector.
    for (const QVariant &v : dynamic)
        if (v.typeId() == QMetaType::QString)
            total += size_t(v.toString().capacity()) * sizeof(QChar);
    return total;
}

// Appends one string as a length prefix followed by its bytes, and returns the place of the
// prefix, which is what the cell stores. When `reading` is set, the extra step of making room
// first is skipped. Nothing ends the string but its length, so zero bytes inside it are kept.
Q_ALWAYS_INLINE quint32 Dataset::Column::appendText(const char *t, size_t length, bool reading)
{
    const size_t at = arena.size();
    // Places are 32-bit: a column's texts stop short of 4 GiB rather than wrap around.
    if (at + length + 5 > std::numeric_limits<quint32>::max())
        throw DataError(QStringLiteral("数据过多：一列的文字超过 4 GB，无法载入内存"));
    if (!reading)
        datasetrows::makeRoom(arena, length + 5);
    // Lengths under 128 are a single byte, the same byte the loop below would give.
    if (Q_LIKELY(length < 0x80)) {
        arena.push_back(char(length));
    } else {
        // The check above keeps the length under 2^32, which fits in five groups of seven bits (35
        // bits), so the buffer cannot overflow.
        char length7[5];
        int n = 0;
        // Low groups come first, and the top bit says that another follows. A length of 300 gives
        // 0xAC (the low seven bits, 44, with the top bit set) and then 0x02.
        for (size_t v = length;; v >>= 7) {
            length7[n++] = char((v & 0x7f) | (v > 0x7f ? 0x80 : 0));
            if (v <= 0x7f)
                break;
        }
        arena.append(length7, size_t(n));
    }
    arena.append(t, length);
    return quint32(at);
}

// The view points into the arena, so it holds only until the arena grows or is freed. A null and
// an empty text both come back with length zero; callers that must tell them apart look at nulls.
std::string_view Dataset::Column::text(size_t r) const
{
    // Must come before the place is used: the placeholder cell of a null is 0, which would read as
    // the first string in the arena.
    if (nulls[r])
        return {};
    const auto *p = reinterpret_cast<const unsigned char *>(arena.data()) + narrow[r];
    size_t length = 0;
    // Undoes the prefix written by appendText: 0xAC 0x02 gives 44 | (2 << 7) = 300, and p is left
    // on the first byte of the text.
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *p++;
        length |= size_t(b & 0x7f) << shift;
        if (!(b & 0x80))
            break;
    }
    return { reinterpret_cast<const char *>(p), length };
}

Dataset::Dataset(Connection &connection, const QString &sql, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_sql(sql)
{
    m_connection.attach(this);
}

Dataset::~Dataset()
{
    // The statement of an unfinished read is destroyed first, while the connection is still held.
    // releaseIfIdle comes last, when this dataset is no longer reading, open or attached.
    m_pending.reset();
    m_connection.readAheadOver(this);
    m_open = false;
    m_connection.detach(this);
    m_connection.releaseIfIdle();
}

// Rows or a half-done read belong to the old statement, so they are closed before it is replaced.
// The parameters are kept.
void Dataset::setSql(const QString &sql)
{
    if (m_open || m_pending)
        close();
    m_sql = sql;
}

// ":name" and "name" set the same parameter. Rows already read do not change; the values are bound
// when a read is next prepared.
void Dataset::setParam(const QString &name, const QVariant &value)
{
    m_params.insert(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name, value);
}

void Dataset::clearParams() { m_params.clear(); }

// Finds the first table written in square brackets after "from": "select * from [T] where x=1"
// gives T. A statement without one gives an empty name, which keeps its rows out of the
// connection's cache and out of single-row refreshing.
QString Dataset::tableName() const
{
    static const QRegularExpression re(
        QStringLiteral("\\bfrom\\s+\\[([^\\]]+)\\]"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(m_sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Code that changes rows must go through here. Since the call may replace the whole vector, a
// reference taken earlier from shared rows keeps pointing at those, not at the copy, and must be
// taken again.
std::vector<Dataset::Column> &Dataset::writableCols()
{
    // Rows shared with the connection's cache or another dataset are copied before a change.
    if (m_rows.use_count() > 1)
        m_rows = std::make_shared<std::vector<Column>>(*m_rows);
    return *m_rows;
}

void Dataset::clearRows()
{
    // A new vector is made instead of emptying the old one, which the connection's cache or
    // another dataset may still hold. The size hints for the next read are deliberately not among
    // the things reset here.
    m_rows = std::make_shared<std::vector<Column>>();
    m_mark.reset();
    m_columnIndex.clear();
    m_rowCount = 0;
    m_states.clear();
    m_originalRows.clear();
    m_deletedRows.clear();
    m_visible.clear();
    m_cursor = -1;
}

// One cell of the current result row in a column's form; text goes to the column's arena.
template <class Q>
Q_ALWAYS_INLINE quint64 Dataset::fetchCell(
    Column &c, const Q &q, int i, bool reading, bool &isNull, QVariant &dynamic)
{
    // The cell is a 64-bit carrier for all kinds: the arena place of a text, an integer's bits, a
    // double's bit pattern or a Julian day. A dynamic value travels through `dynamic` instead and
    // leaves the cell at 0.
    quint64 cell = 0;
    switch (c.kind) {
    case ColumnKind::Text: {
        const std::string_view t = q.textOrNull(i, isNull);
        if (!isNull)
            cell = c.appendText(t.data(), t.size(), reading);
        break;
    }
    case ColumnKind::Integer:
    case ColumnKind::Boolean:
        cell = quint64(q.integerOrNull(i, isNull));
        break;
    case ColumnKind::Real: {
        const double d = q.realOrNull(i, isNull);
        std::memcpy(&cell, &d, sizeof d);
        break;
    }
    case ColumnKind::Date: {
        // Anything but a stored date (another text, a number) reads as null.
        const std::string_view t = q.textOrNull(i, isNull);
        const qint64 jd = isNull ? -1 : convert::storedDateJulianDay(t.data(), int(t.size()));
        if (jd < 0)
            isNull = true;
        // Stored dates have four-digit years: their julian days fit in 32 bits.
        cell = quint32(qint32(jd));
        break;
    }
    case ColumnKind::Dynamic:
        isNull = q.isNull(i);
        if (!isNull)
            dynamic = q.dynamic(i);
        break;
    }
    return cell;
}

// Returns true once the query has run out, false when maxRows were read and more may follow. With
// 512 rows and 256 per call, the first two calls return false and the third returns true without
// adding a row.
template <class Q> bool Dataset::readRows(Q &q, int n, int maxRows)
{
    std::vector<Column> &columns = writableCols();
    for (int read = 0; read < maxRows; ++read) {
        if (!q.step())
            return true;
        for (int i = 0; i < n; ++i) {
            Column &c = columns[size_t(i)];
            bool isNull = false;
            QVariant dynamic;
            const quint64 cell = fetchCell(c, q, i, true, isNull, dynamic);
            c.push(cell, isNull, std::move(dynamic));
        }
        ++m_rowCount;
    }
    return false;
}

// Picks the concrete query class once per call, so that the loop over rows and cells is compiled
// for that class. The static_cast relies on a query that is not a FileQuery being a ServerQuery; a
// third engine would need a branch here.
bool Dataset::readAll(engine::Query &q, int n, int maxRows)
{
    if (auto *file = dynamic_cast<engine::FileQuery *>(&q))
        return readRows(*file, n, maxRows);
    return readRows(static_cast<server::ServerQuery &>(q), n, maxRows);
}

void Dataset::readAll(engine::Query &q, int n) { readAll(q, n, std::numeric_limits<int>::max()); }

// Takes over the cached rows when both the read mark and the text from cacheQuery() agree, and
// opens the dataset on them. False means nothing was changed and the caller has to read.
bool Dataset::shareCachedRows(const Connection::ReadMark &mark, const QString &table)
{
    if (table.isEmpty())
        return false;
    const Connection::CachedRows *cached = m_connection.cachedRows(table);
    if (!cached || !(cached->mark == mark) || cached->query != cacheQuery())
        return false;
    // Nothing changed since they were read: share them instead of reading again.
    m_rows = std::const_pointer_cast<std::vector<Column>>(
        std::static_pointer_cast<const std::vector<Column>>(cached->rows));
    // All columns have the same number of rows, so the first one tells the count. The column index
    // has to be rebuilt because it belongs to the dataset and not to the shared rows.
    m_rowCount = m_rows->empty() ? 0 : int(m_rows->front().rows());
    for (int i = 0; i < columnCount(); ++i)
        m_columnIndex.insert((*m_rows)[size_t(i)].name, i);
    // The empty name tells finishOpen not to hand the rows to the cache, which already has them.
    finishOpen(mark, {});
    return true;
}

// Prepares and binds the statement and gives the columns their names and kinds, without reading a
// row. Callers run clearRows() first, so that the columns start empty and unshared.
std::unique_ptr<engine::Query> Dataset::prepareRead(engine::Engine &db)
{
    std::unique_ptr<engine::Query> st;
    try {
        st = db.prepare(m_sql);
    } catch (const DataError &) {
        m_connection.releaseIfIdle();
        throw;
    }
    bindParams(*st, m_params);
    const int n = st->columnCount();
    writableCols().resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        Column &c = writableCols()[size_t(i)];
        c.name = st->columnName(i);
        c.kind = st->columnKind(i);
        // If two columns have the same name, the later one is found by name; the earlier one can
        // still be reached by its number.
        m_columnIndex.insert(c.name, i);
    }
    m_partial = false;
    m_filterExpr.reset();
    return st;
}

void Dataset::reserveRows(int n)
{
    // Room for as many rows as the last opening had, so a reopen does not regrow.
    if (m_rowHint > 0) {
        for (int i = 0; i < n; ++i)
            writableCols()[size_t(i)].reserve(
                size_t(m_rowHint), i < int(m_arenaHints.size()) ? m_arenaHints[size_t(i)] : 0);
    }
}

// Trimming must come before finishOpen: that may put the rows in the connection's cache, and from
// then on writableCols() would copy them all first.
void Dataset::finishRead(const Connection::ReadMark &mark, const QString &shareAs)
{
    m_rowHint = m_rowCount;
    m_arenaHints.clear();
    for (Column &c : writableCols()) {
        c.shrink();
        m_arenaHints.push_back(c.arena.size());
    }
    finishOpen(mark, shareAs);
}

void Dataset::open()
{
    if (m_open)
        return;
    // If something was written since the read in slices began, readSome drops its rows and leaves
    // the dataset closed. Control then falls through to a complete read.
    if (m_pending) {
        // A read in slices under way: the rest of it now.
        if (readSome(std::numeric_limits<qint64>::max()) && m_open)
            return;
    }
    const QString table = tableName();
    // A read ahead of the same table finishes first, so that its rows can be shared.
    m_connection.finishReadAhead(table, this);
    clearRows();
    engine::Engine &db = m_connection.engine();
    // Taken before the first row is read, so a write that comes in during the read leaves this
    // mark out of date instead of making older rows look current.
    const Connection::ReadMark mark = m_connection.readMark();
    // A filter set before opening narrows the read (below): those rows are not the cached ones.
    const bool narrowing = m_filtered && !m_batch && !m_filterText.trimmed().isEmpty();
    if (!narrowing && shareCachedRows(mark, table))
        return;
    // Callers destroy the statement before calling this, so that the connection is not released
    // under a live statement.
    const auto abandon = [&] {
        clearRows();
        m_connection.releaseIfIdle();
    };
    std::unique_ptr<engine::Query> st = prepareRead(db);
    const int n = st->columnCount();
    if (narrowing) {
        // A filter set before opening: parse it now, and let the engine skip the rows
        // that cannot match. The filter itself still decides, in memory, on the rows read.
        try {
            // The filter can be parsed only now, because it is given the dataset's columns, which
            // prepareRead has just set up. A bad filter leaves the dataset open without rows, and
            // the error still goes to the caller.
            m_filterExpr = FilterExpr::parse(m_filterText, *this);
        } catch (const DataError &) {
            st.reset();
            m_open = true;
            m_partial = true; // no rows read: a later filter change reads them
            m_filterBroken = true;
            emit rowsReset();
            emit currentChanged(-1);
            throw;
        }
        QString where;
        QVariantList values;
        if (m_filterExpr->toSql(*this, where, values)) {
            QHash<QString, QVariant> params = m_params;
            // The condition marks its values as ?0?, ?1? and so on, which become the parameters
            // :__f0, :__f1. The closing question mark keeps ?1? from matching inside ?10?. The
            // values go into a copy of the parameters, so m_params and the cache text stay free of
            // them.
            for (int i = 0; i < values.size(); ++i) {
                where.replace(QStringLiteral("?%1?").arg(i), QStringLiteral(":__f%1").arg(i));
                params.insert(QStringLiteral("__f%1").arg(i), values[i]);
            }
            const QString narrowed = QStringLiteral("select * from (") + m_sql
                + QStringLiteral(") as __q where ") + where;
            std::unique_ptr<engine::Query> st2;
            try {
                st2 = db.prepare(narrowed);
            } catch (const DataError &) {
                // Read all rows instead; the filter decides in memory.
            }
            // The narrowed statement replaces the first one only if it prepared and has as many
            // columns, since cells are stored by position. Otherwise all rows are read and
            // m_partial stays false.
            if (st2 && st2->columnCount() == n) {
                st = std::move(st2);
                bindParams(*st, params);
                m_partial = true;
            }
        }
    }
    reserveRows(n);
    try {
        readAll(*st, n);
    } catch (const std::bad_alloc &) {
        st.reset();
        abandon();
        throw DataError(QStringLiteral("内存不足，无法载入全部记录"));
    } catch (...) {
        st.reset();
        abandon();
        throw;
    }
    st.reset();
    // Narrowed rows are not offered to the cache. Its key is made of the statement and parameters
    // without the filter, so another dataset would take them for the complete result.
    finishRead(mark, m_partial ? QString() : table);
}

// Starts a read without fetching rows, unless the cache can serve them at once. The dataset counts
// as open only after readSome has fetched the last row. A filter does not narrow this read; it is
// applied in memory at the end.
void Dataset::beginOpen()
{
    if (m_open || m_pending)
        return;
    clearRows();
    engine::Engine &db = m_connection.engine();
    const Connection::ReadMark mark = m_connection.readMark();
    const QString table = tableName();
    if (shareCachedRows(mark, table))
        return;
    std::unique_ptr<engine::Query> st = prepareRead(db);
    reserveRows(st->columnCount());
    m_pending = std::make_unique<PendingRead>(PendingRead { std::move(st), mark, table });
    m_connection.readingAhead(this);
}

// Reads on until the query ends or the budget is spent. True means that nothing is left to do, not
// that the dataset is open: the rows may have been dropped as out of date, so callers check m_open
// as open() does.
bool Dataset::readSome(qint64 budgetNs)
{
    if (!m_pending)
        return true;
    // Rows between looks at the clock: a few hundred microseconds of reading.
    constexpr int rowsPerLook = 256;
    QElapsedTimer clock;
    clock.start();
    engine::Query &q = *m_pending->query;
    const int n = columnCount();
    bool done = false;
    try {
        // One slice is read before the clock is first looked at, so even a budget of zero makes
        // progress, and a call can overrun by the time one slice takes.
        do
            done = readAll(q, n, rowsPerLook);
        while (!done && clock.nsecsElapsed() < budgetNs);
    } catch (const std::bad_alloc &) {
        dropPending();
        throw DataError(QStringLiteral("内存不足，无法载入全部记录"));
    } catch (...) {
        dropPending();
        throw;
    }
    if (!done)
        return false;
    // Moved out of the member first, so that listeners called from finishRead no longer find a
    // read under way.
    const std::unique_ptr<PendingRead> pending = std::move(m_pending);
    pending->query.reset();
    m_connection.readAheadOver(this);
    // Rows read over several turns of the event loop are the database's only while nothing
    // was written meanwhile.
    if (!(m_connection.readMark() == pending->mark)) {
        clearRows();
        m_connection.releaseIfIdle();
        return true;
    }
    finishRead(pending->mark, pending->table);
    return true;
}

// Gives up an unfinished read. No signal is sent, because the rows of such a read were not yet
// shown to anyone.
void Dataset::dropPending()
{
    if (!m_pending)
        return;
    m_pending.reset();
    m_connection.readAheadOver(this);
    clearRows();
    m_connection.releaseIfIdle();
}

// The last step of every successful read. Only a complete read gets a mark, without which
// patchable() refuses. Handing the rows to the cache shares them rather than copying, so the next
// change goes through the copy in writableCols() unless releaseShared() runs first.
void Dataset::finishOpen(const Connection::ReadMark &mark, const QString &shareAs)
{
    if (!m_partial)
        m_mark = mark;
    if (!shareAs.isEmpty())
        m_connection.keepRows(shareAs, { cacheQuery(), mark, m_rows, m_rowCount });
    m_states.assign(m_rowCount, RowState::Clean);
    m_open = true;
    m_filterBroken = false;
    applyFilter(); // may throw for a bad filter; the dataset stays open and empty
}

// The key under which rows count as the same query. Names are sorted because a hash has no fixed
// order, and the type is included so that the number 1 and the text "1" differ. Parameters b=2 and
// a=null add a=NULL and then b=int:2 to the statement, each after a separator character.
QString Dataset::cacheQuery() const
{
    QStringList names = m_params.keys();
    names.sort();
    QString text = m_sql;
    for (const QString &name : names) {
        const QVariant &v = m_params[name];
        text += QLatin1Char('\x1f') + name + QLatin1Char('=')
            + (v.isValid() && !v.isNull()
                    ? QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString()
                    : QStringLiteral("NULL"));
    }
    return text;
}

void Dataset::close()
{
    dropPending();
    if (!m_open)
        return;
    // Cleared before the signals go out, so that listeners see a closed dataset without rows.
    m_open = false;
    clearRows();
    m_filterExpr.reset();
    emit rowsReset();
    emit currentChanged(-1);
    m_connection.releaseIfIdle();
}

void Dataset::reopen()
{
    close();
    open();
}

void Dataset::checkOpen() const
{
    if (!m_open)
        throw DataError(QStringLiteral("数据集未打开"));
}

// ---- cursor -------------------------------------------------------------------------

void Dataset::setCursor(int row)
{
    // Any number is accepted and brought into range: with 10 visible rows, 12 becomes 9 and -3
    // becomes 0; without rows the cursor is -1. The signal is sent only when the position changes.
    if (m_visible.empty())
        row = -1;
    else
        row = std::clamp(row, 0, int(m_visible.size()) - 1);
    if (row == m_cursor)
        return;
    m_cursor = row;
    emit currentChanged(row);
}

// Standing on the last row is not the end; only a step beyond it is. With three rows, a loop of
// next() until eof() handles rows 0, 1 and 2, and the third next() sets m_atEnd without moving the
// cursor.
bool Dataset::eof() const { return m_visible.empty() || m_atEnd; }

bool Dataset::bof() const { return m_visible.empty() || m_atStart; }

void Dataset::first()
{
    m_atEnd = false;
    m_atStart = true;
    setCursor(0);
}

void Dataset::last()
{
    // eof() stays false on the last row, so a caller may still work on it; the next call of next()
    // makes it true.
    m_atEnd = false;
    m_atStart = false;
    setCursor(int(m_visible.size()) - 1);
}

void Dataset::next()
{
    m_atStart = false;
    if (m_cursor + 1 >= int(m_visible.size()))
        m_atEnd = true;
    else
        setCursor(m_cursor + 1);
}

void Dataset::prior()
{
    m_atEnd = false;
    if (m_cursor <= 0)
        m_atStart = true;
    else
        setCursor(m_cursor - 1);
}

// A jump past either side sets the flag for that side and stops at the outermost row: with 10 rows
// and the cursor on 7, moveBy(5) aims at 12, sets m_atEnd and lands on 9.
void Dataset::moveBy(int distance)
{
    m_atEnd = m_atStart = false;
    const int target = m_cursor + distance;
    if (target >= int(m_visible.size()))
        m_atEnd = true;
    if (target < 0)
        m_atStart = true;
    setCursor(target);
}

void Dataset::setRecNo(int row)
{
    m_atEnd = m_atStart = false;
    setCursor(row);
}

// ---- cells --------------------------------------------------------------------------

int Dataset::physical(int visibleRow) const
{
    // Turns a position among the visible rows into an index into the columns. The two differ as
    // soon as a filter or a deletion hides a row, so cell functions taking r must not be given a
    // visible position.
    if (visibleRow < 0 || visibleRow >= int(m_visible.size()))
        return -1;
    return m_visible[visibleRow];
}

bool Dataset::cellIsNull(int r, int c) const { return cols()[c].nulls[size_t(r)]; }

// The bytes are not copied: the array points into the column's arena and must not be kept across a
// change to the rows.
QByteArray Dataset::textBytes(int r, int c) const
{
    const std::string_view t = cols()[c].text(size_t(r));
    return QByteArray::fromRawData(t.data(), qsizetype(t.size()));
}

QVariant Dataset::cell(int r, int c) const
{
    const Column &col = cols()[c];
    // Dynamic values are returned before the null flag is looked at, since the stored variant
    // expresses null by itself.
    if (col.kind == ColumnKind::Dynamic)
        return col.dynamic[r];
    if (col.nulls[size_t(r)])
        return QVariant();
    if (col.kind == ColumnKind::Text) {
        const std::string_view t = col.text(size_t(r));
        return QVariant(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }
    // The way through qint32 brings back the sign, so days before Julian day 0 survive being kept
    // as unsigned.
    if (col.kind == ColumnKind::Date)
        return QVariant(QDate::fromJulianDay(qint32(col.narrow[size_t(r)])));
    const quint64 cell = col.wide[size_t(r)];
    switch (col.kind) {
    case ColumnKind::Integer:
        return QVariant(qlonglong(cell));
    case ColumnKind::Boolean:
        return QVariant(cell != 0);
    case ColumnKind::Real: {
        double d;
        std::memcpy(&d, &cell, sizeof d);
        return QVariant(d);
    }
    default:
        break;
    }
    return {};
}

// Converts and stores one cell by its row in the columns, not its visible position. Neither the
// row's state nor the filter is touched here; that is left to the caller.
void Dataset::storeCell(int r, int c, const QVariant &value)
{
    Column &col = writableCols()[c];
    bool isNull = !value.isValid() || value.isNull();
    if (col.kind == ColumnKind::Dynamic) {
        col.set(size_t(r), 0, isNull, QVariant(value));
        return;
    }
    // The cell changes only once the value has converted: a refused value leaves it as it was.
    quint64 cell = 0;
    if (!isNull) {
        switch (col.kind) {
        case ColumnKind::Text: {
            const QByteArray t = value.toString().toUtf8();
            cell = col.appendText(t.constData(), size_t(t.size()), false);
            break;
        }
        case ColumnKind::Integer: {
            bool ok = true;
            const qlonglong v = value.typeId() == QMetaType::QString
                ? value.toString().trimmed().toLongLong(&ok)
                : value.toLongLong(&ok);
            if (!ok)
                throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(value.toString()));
            cell = quint64(v);
            break;
        }
        case ColumnKind::Boolean:
            cell = value.toBool() ? 1 : 0;
            break;
        case ColumnKind::Real: {
            bool ok = true;
            const double d = value.toDouble(&ok);
            if (!ok)
                throw ConversionError(QStringLiteral("“%1”不是有效的数值").arg(value.toString()));
            std::memcpy(&cell, &d, sizeof d);
            break;
        }
        case ColumnKind::Date: {
            QDate d = value.toDate();
            if (value.typeId() == QMetaType::QString) {
                const QString t = value.toString().trimmed();
                // An empty date text clears the cell, whereas an empty text for an integer column
                // is refused as not a number. Other texts must be ISO dates: 2024-02-30 is
                // refused.
                if (t.isEmpty()) {
                    isNull = true;
                    break;
                }
                d = QDate::fromString(t, Qt::ISODate);
            }
            // Julian days are kept in 32 bits: some five million years either way.
            const qint64 jd = d.isValid() ? d.toJulianDay() : 0;
            if (!d.isValid() || jd < std::numeric_limits<qint32>::min()
                || jd > std::numeric_limits<qint32>::max())
                throw ConversionError(QStringLiteral("“%1”不是有效的日期").arg(value.toString()));
            cell = quint32(qint32(jd));
            break;
        }
        case ColumnKind::Dynamic:
            break;
        }
    }
    col.set(size_t(r), cell, isNull, QVariant());
}

QVariant Dataset::value(const QString &column) const
{
    checkOpen();
    const int c = columnIndex(column);
    if (c < 0)
        throw DataError(QStringLiteral("找不到字段“%1”").arg(column));
    const int r = physical(m_cursor);
    if (r < 0)
        throw DataError(QStringLiteral("数据集中没有当前记录"));
    return cell(r, c);
}

// Unlike value(), this gives an empty text when there is no current row. An unknown column still
// throws; a closed dataset has no columns at all, so checkOpen() is asked first to give the
// fitting message.
QString Dataset::fieldText(const QString &column) const
{
    const int c = columnIndex(column);
    if (c < 0) {
        checkOpen();
        throw DataError(QStringLiteral("找不到字段“%1”").arg(column));
    }
    return textAt(m_cursor, c);
}

QVariant Dataset::valueAt(int row, int column) const
{
    const int r = physical(row);
    if (r < 0 || column < 0 || column >= columnCount())
        return {};
    return cell(r, column);
}

QString Dataset::textAt(int row, int column) const
{
    const int r = physical(row);
    if (r < 0 || column < 0 || column >= columnCount())
        return {};
    // Text is decoded straight from the arena, without a variant in between. The other kinds go
    // through cell() and are formatted by the type of the value, which also covers dynamic
    // columns.
    const Column &col = cols()[column];
    if (col.kind == ColumnKind::Text)
        return col.nulls[r] ? QString() : QString::fromUtf8(textBytes(r, column));
    const QVariant v = cell(r, column);
    if (!v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
        return shortNumber(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

QStringList Dataset::columnNames() const
{
    QStringList names;
    for (const Column &c : cols())
        names.append(c.name);
    return names;
}

int Dataset::columnIndex(const QString &name) const { return m_columnIndex.value(name, -1); }

ColumnKind Dataset::columnKind(int column) const { return cols().at(column).kind; }

// Shared rows are counted in full by each dataset holding them, so adding up several datasets can
// exceed the memory really used.
size_t Dataset::cachedBytes() const
{
    // Everything held per row, by capacity: the columns, the visible-row index and the
    // rows' states.
    size_t total = m_visible.capacity() * sizeof(int) + m_states.capacity() * sizeof(RowState);
    for (const Column &c : cols())
        total += c.bytes();
    return total;
}

// ---- filter -------------------------------------------------------------------------

void Dataset::setFilter(const QString &filter)
{
    m_filterText = filter;
    m_filterExpr.reset();
    if (m_open && m_filtered)
        refilter();
}

void Dataset::setFiltered(bool on)
{
    // Setting the same state again does nothing, except after a filter that failed to parse: then
    // it is tried once more.
    if (on == m_filtered && !m_filterBroken)
        return;
    m_filtered = on;
    m_filterExpr.reset();
    if (m_open)
        refilter();
}

void Dataset::refilter()
{
    // Rows read under an earlier filter are only those it could match: read them again.
    if (m_partial) {
        close();
        open();
        return;
    }
    applyFilter();
}

// Rebuilds the list of visible rows from the rows in memory and puts the cursor on the first of
// them. If the filter does not parse, the list stays empty, the signals are still sent and the
// error is passed on.
void Dataset::applyFilter()
{
    m_visible.clear();
    m_cursor = -1;
    m_atEnd = m_atStart = false;
    m_filterBroken = false;
    const bool useFilter = m_filtered && !m_filterText.trimmed().isEmpty();
    if (useFilter && !m_filterExpr) {
        try {
            m_filterExpr = FilterExpr::parse(m_filterText, *this);
        } catch (const DataError &) {
            m_filterBroken = true;
            emit rowsReset();
            emit currentChanged(-1);
            throw;
        }
    }
    m_visible.reserve(m_rowCount);
    for (int r = 0; r < m_rowCount; ++r) {
        // Deleted and removed rows still occupy their place in the columns; leaving them out of
        // m_visible is what hides them.
        const RowState s = m_states[r];
        if (s == RowState::Deleted || s == RowState::Removed)
            continue;
        if (useFilter && !m_filterExpr->matches(*this, r))
            continue;
        m_visible.push_back(r);
    }
    m_cursor = m_visible.empty() ? -1 : 0;
    emit rowsReset();
    // Sent even when the position is 0 as before, because a different row may now stand there.
    emit currentChanged(m_cursor);
}

// ---- refreshing after this program's own writes ---------------------------------------

bool Dataset::patchable() const
{
    // A plain selection of one whole table, without an order or a condition of its own
    // (which an index could serve in its own order), comes in key order, so a row's place
    // follows from its key alone.
    static const QRegularExpression other(
        QStringLiteral("\\b(where|order|group|join|union|distinct|limit|having)\\b|,\\s*\\["),
        QRegularExpression::CaseInsensitiveOption);
    // Partial rows, or rows without a mark, cannot be compared with the state of the database, so
    // they are reread instead of patched.
    if (!m_open || m_batch || m_partial || !m_mark || tableName().isEmpty())
        return false;
    // The search starts at "from", so commas between bracketed columns, as in "select [a], [b]
    // from [T]", are not taken for a second table. If no "from" with a space on both sides is
    // found, the answer is no and the rows are reread.
    const int from = m_sql.indexOf(QStringLiteral(" from "), 0, Qt::CaseInsensitive);
    if (from < 0 || other.match(m_sql.mid(from)).hasMatch())
        return false;
    // One changed row is enough to refuse: patched rows go back to the connection's cache, which
    // must hold what the database holds and not unsaved edits.
    for (RowState state : m_states)
        if (state != RowState::Clean)
            return false;
    return true;
}

// m_visible still refers to the old row numbers afterwards, so applyFilter() must follow before
// the rows are shown.
void Dataset::eraseRow(int r)
{
    for (Column &c : writableCols())
        c.erase(size_t(r));
    m_states.erase(m_states.begin() + r);
    --m_rowCount;
}

// Runs `write`, which returns the key of the row it wrote, and brings the rows up to date. If they
// were current before and nobody else has written, that one row is read again and patched in; in
// all other cases the dataset is reopened. A closed dataset just writes.
void Dataset::writeAndRefresh(const QString &keyColumn, const std::function<qint64()> &write)
{
    if (!m_open) {
        write();
        return;
    }
    const int kc = columnIndex(keyColumn);
    // Has to be settled before the write, which can itself move the connection's mark.
    const bool current = kc >= 0 && cols()[size_t(kc)].kind == ColumnKind::Integer && patchable()
        && m_mark == m_connection.readMark();
    qint64 key = 0;
    try {
        key = write();
    } catch (const ConflictError &) {
        // Another clerk's change stopped the write: the clerk sees the rows as they now are.
        try {
            reopen();
        } catch (...) { }
        throw;
    } catch (...) {
        // After a failed write the rows are kept if they were current and the mark has not moved.
        // Otherwise part of the write may have reached the database, and they are read again.
        if (!current || !(m_connection.readMark() == *m_mark)) {
            try {
                reopen();
            } catch (...) { } // the write's error is the one reported
        }
        throw;
    }
    // The program's own write may change the mark as a whole, so only its `others` part is
    // compared. A difference there means changes that rereading a single row would miss.
    if (!current || m_connection.readMark().others != m_mark->others) {
        reopen();
        return;
    }
    // Read the one row again through the dataset's own statement and parameters.
    const QString keyName = QStringLiteral("__key");
    QHash<QString, QVariant> params = m_params;
    params.insert(keyName, QVariant(key));
    // Wrapping the dataset's own statement keeps the columns in the same order, so cells can be
    // stored by position. For key column ID this gives select * from (...) as __q where
    // [ID]=:__key; a closing bracket in the name is doubled.
    const QString sql = QStringLiteral("select * from (") + m_sql
        + QStringLiteral(") as __q where [")
        + QString(keyColumn).replace(QLatin1Char(']'), QStringLiteral("]]")) + QStringLiteral("]=:")
        + keyName;
    std::unique_ptr<engine::Query> st;
    bool found = false;
    try {
        st = m_connection.engine().prepare(sql);
        if (st->columnCount() != columnCount()) {
            reopen();
            return;
        }
        bindParams(*st, params);
        found = st->step();
    } catch (const DataError &) {
        st.reset();
        reopen();
        return;
    }
    // The cache's hold on these rows goes first (they are put back below), so that they
    // change in place instead of being copied.
    releaseShared();
    // Where the key sits among the rows, which are in key order.
    const PodArray<quint64> &keys = cols()[size_t(kc)].wide;
    // The cells are unsigned but the keys are signed, so both sides are compared as qint64;
    // otherwise negative keys would sort after the positive ones and the search would go astray.
    const auto at = std::lower_bound(
        keys.begin(), keys.end(), key, [](quint64 a, qint64 b) { return qint64(a) < b; });
    // The place of the key, or the place where it belongs. With keys 3, 5, 9: key 5 gives 1 and is
    // present, key 7 gives 2 and goes before 9, key 12 gives 3 and is appended.
    const int r = int(at - keys.begin());
    const bool present = at != keys.end() && qint64(*at) == key && !cellIsNull(r, kc);
    if (auto *file = dynamic_cast<engine::FileQuery *>(st.get()))
        patchRow(*file, r, present, found);
    else
        patchRow(static_cast<server::ServerQuery &>(*st), r, present, found);
    st.reset();
    // The patched rows take the connection's present mark and return to the cache, so that the
    // next write can be patched too and other datasets can share them.
    m_mark = m_connection.readMark();
    m_connection.keepRows(tableName(), { cacheQuery(), *m_mark, m_rows, m_rowCount });
    // This puts the cursor on the first visible row, so a caller that wants the written row to be
    // current has to place the cursor again.
    applyFilter();
}

// `present` says whether the key is among the cached rows, `found` whether the query returns it
// now. Present but not found erases the row, found but not present inserts it, both overwrite it,
// and neither changes nothing.
template <class Q> void Dataset::patchRow(const Q &q, int r, bool present, bool found)
{
    std::vector<Column> &columns = writableCols();
    if (!found) {
        if (present)
            eraseRow(r);
        return;
    }
    // The new row starts as nulls in every column, with a clean state; the loop below then fills
    // it just as it overwrites an existing row.
    if (!present) {
        for (Column &c : columns)
            c.insertNull(size_t(r));
        datasetrows::makeRoom(m_states, 1);
        m_states.insert(m_states.begin() + r, RowState::Clean);
        ++m_rowCount;
    }
    for (int i = 0; i < columnCount(); ++i) {
        Column &c = columns[size_t(i)];
        bool isNull = false;
        QVariant dynamic;
        const quint64 cell = fetchCell(c, q, i, false, isNull, dynamic);
        c.set(size_t(r), cell, isNull, std::move(dynamic));
    }
}

// Drops the cache entry only if it holds these very rows; an entry made by another query on the
// same table stays. If another dataset still shares the rows, writableCols() copies them all the
// same.
void Dataset::releaseShared()
{
    const Connection::CachedRows *cached = m_connection.cachedRows(tableName());
    if (cached && cached->rows == m_rows)
        m_connection.dropRows(tableName());
}
