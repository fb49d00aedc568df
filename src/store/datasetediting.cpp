// Editing a dataset's cached rows and writing them back: cell edits, appended and deleted
// rows kept until updateBatch writes them to the table by its key (naming the stored values
// of what changed, so that another clerk's change is never silently undone), and deleting
// the current row at once.
#include "store/dataset.h"

#include "store/connection.h"
#include "store/convert.h"
#include "store/datasetrows.h"
#include "store/engineerror.h"
#include "store/errors.h"
#include "store/fileengine.h"
#include "store/filter.h"
#include "store/money.h"
#include "store/rowguard.h"
#include "store/serverengine.h"
#include "store/statement.h"

#include <QRegularExpression>
#include <cstring>
#include <limits>
#include <new>

using datasetrows::makeRoom;

// ---- editing ------------------------------------------------------------------------

QVariantList Dataset::rowValues(int r) const
{
    QVariantList row;
    row.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        row.append(cell(r, c));
    return row;
}

// Only the Modified state leads to m_originalRows, because an edit overwrites the cached cells and
// the snapshot is then the one place that still has what was read. Call this before changing a
// row's state.
QVariantList Dataset::storedValues(int r) const
{
    return m_states[r] == RowState::Modified ? m_originalRows.value(r) : rowValues(r);
}

// The key columns come first, then the requested columns not already named, so a key column is
// never tested twice. With key column 0 and columns {0, 2}, the result tests column 0 once and
// then column 2. `values` is added to, not replaced, so a caller may have put the values of
// earlier marks in it.
QString Dataset::rowCondition(
    const QVariantList &stored, const std::vector<int> &columns, QVariantList &values) const
{
    QStringList where;
    std::vector<bool> named(size_t(columnCount()), false);
    for (const QString &k : m_keyColumns) {
        const int c = columnIndex(k);
        rowguard::criterion(where, values, k, c < 0 ? QVariant() : stored.value(c));
        if (c >= 0)
            named[size_t(c)] = true;
    }
    const auto add = [&](int c) {
        if (!named[size_t(c)])
            rowguard::criterion(where, values, columnName(c), stored.value(c));
    };
    // An empty list stands for every column; the loop after this one then has nothing to add.
    if (columns.empty())
        for (int c = 0; c < columnCount(); ++c)
            add(c);
    for (int c : columns)
        add(c);
    return where.join(QStringLiteral(" and "));
}

// Searches the physical rows from the start, so rows hidden by the filter or marked deleted are
// found too. The comparison uses the values as read: a row whose key was edited but not yet
// written still answers to its old key. Appended rows are passed over because the table does not
// have them yet.
QHash<QString, QVariant> Dataset::storedRow(const QString &keyColumn, const QVariant &key) const
{
    QHash<QString, QVariant> row;
    const int kc = columnIndex(keyColumn);
    if (!m_open || kc < 0)
        return row;
    for (int r = 0; r < m_rowCount; ++r) {
        if (m_states[r] == RowState::Inserted || m_states[r] == RowState::Removed)
            continue;
        const QVariantList stored = storedValues(r);
        if (!rowguard::same(stored.value(kc), key))
            continue;
        for (int c = 0; c < columnCount(); ++c)
            row.insert(columnName(c), stored.value(c));
        break;
    }
    return row;
}

// Takes the snapshot of the whole row, not just its key, at the first edit only. A second edit
// finds the state Modified and leaves the snapshot alone, so it keeps holding the values read. An
// appended row gets none, since no stored row has to be matched for it.
void Dataset::rememberKey(int r)
{
    if (m_states[r] == RowState::Clean) {
        if (m_keyColumns.isEmpty())
            m_keyColumns = m_connection.primaryKey(tableName());
        m_originalRows.insert(r, rowValues(r));
        m_states[r] = RowState::Modified;
    }
}

void Dataset::setValueAt(int row, int column, const QVariant &value)
{
    checkOpen();
    const int r = physical(row);
    if (r < 0 || column < 0 || column >= columnCount())
        throw DataError(QStringLiteral("数据集中没有当前记录"));
    if (!m_batch)
        throw DataError(QStringLiteral("数据集不可编辑"));
    // Must come before storeCell, or the snapshot would already contain the new value and
    // updateBatch would see no difference to write.
    rememberKey(r);
    storeCell(r, column, value);
    emit rowChanged(row);
}

void Dataset::setValue(const QString &column, const QVariant &value)
{
    const int c = columnIndex(column);
    if (c < 0)
        throw DataError(QStringLiteral("找不到字段“%1”").arg(column));
    setValueAt(m_cursor, c, value);
}

void Dataset::append()
{
    checkOpen();
    if (!m_batch)
        throw DataError(QStringLiteral("数据集不可编辑"));
    // Every column gets one null cell at its end, which keeps the columns equally long and makes
    // the old m_rowCount the index of the new row: with 5 rows, the new one is 5.
    for (Column &c : writableCols())
        c.insertNull(c.rows());
    makeRoom(m_states, 1);
    m_states.push_back(RowState::Inserted);
    const int r = m_rowCount++;
    makeRoom(m_visible, 1);
    // The row is shown without asking the filter, so that a still empty row can be filled in.
    m_visible.push_back(r);
    emit rowsReset();
    m_atEnd = m_atStart = false;
    m_cursor = -1;
    setCursor(int(m_visible.size()) - 1);
}

void Dataset::deleteRow()
{
    checkOpen();
    if (!m_batch)
        throw DataError(QStringLiteral("数据集不可编辑"));
    const int r = physical(m_cursor);
    if (r < 0)
        return;
    // The table never had an appended row, so it is dropped here and updateBatch writes nothing
    // for it.
    if (m_states[r] == RowState::Inserted) {
        m_states[r] = RowState::Removed;
    } else {
        if (m_keyColumns.isEmpty())
            m_keyColumns = m_connection.primaryKey(tableName());
        // The values are taken while the state is still Modified, so the delete will look for the
        // row as read and not as edited.
        m_deletedRows.push_back(storedValues(r));
        m_states[r] = RowState::Deleted;
    }
    const int at = m_cursor;
    m_visible.erase(m_visible.begin() + at);
    emit rowsReset();
    m_cursor = -1;
    // The same number now means the row that followed. Deleting row 4 of rows 0 to 4 gives 3, and
    // deleting the only row gives -1.
    setCursor(std::min(at, int(m_visible.size()) - 1));
}

bool Dataset::hasPendingChanges() const
{
    if (!m_deletedRows.empty())
        return true;
    for (RowState s : m_states)
        if (s == RowState::Modified || s == RowState::Inserted)
            return true;
    return false;
}

namespace {
QString bracket(const QString &name) { return QLatin1Char('[') + name + QLatin1Char(']'); }

// Runs one statement with positional values; gives the rows it changed and the key of the row
// it inserted.
std::pair<qint64, qint64> runOne(engine::Engine &db, const QString &sql, const QVariantList &values)
{
    const auto st = db.prepare(sql);
    // Binding is by position, so a caller has to collect the values in the order of the marks in
    // the SQL text.
    for (int i = 0; i < values.size(); ++i)
        engine::bind(*st, i, values[i]);
    st->step();
    return { st->rowsChanged(), st->insertedKey() };
}
} // namespace

void Dataset::updateBatch()
{
    checkOpen();
    if (!hasPendingChanges())
        return;
    const QString table = tableName();
    if (table.isEmpty())
        throw DataError(QStringLiteral("无法确定要更新的表"));
    if (m_keyColumns.isEmpty())
        m_keyColumns = m_connection.primaryKey(table);
    if (m_keyColumns.isEmpty())
        throw DataError(QStringLiteral("表“%1”没有主键，无法更新").arg(table));

    // Asked before transaction() can start one. Inside a caller's transaction a conflict is only
    // passed on, and the rows are not read again here.
    const bool ownTransaction = !m_connection.inTransaction();
    std::vector<std::pair<int, qint64>> newKeys;
    const auto mustMatch = [](qint64 changed) {
        if (changed == 0)
            throw ConflictError();
    };
    // One transaction, which a server may have to run again from its start (see
    // Connection::transaction): nothing of the rows changes until it has committed.
    const auto write = [&] {
        // A second run would otherwise add to the keys of the attempt that was undone.
        newKeys.clear();
        engine::Engine &db = m_connection.engine();
        // Deletes go before inserts, so a key they free can be used again by a row appended in the
        // same batch.
        for (const QVariantList &stored : m_deletedRows) {
            QVariantList values;
            const QString where = rowCondition(stored, {}, values);
            mustMatch(runOne(db,
                QStringLiteral("delete from ") + bracket(table) + QStringLiteral(" where ") + where,
                values)
                          .first);
        }
        for (int r = 0; r < m_rowCount; ++r) {
            if (m_states[r] == RowState::Modified) {
                const QVariantList stored = m_originalRows.value(r);
                QStringList sets;
                QVariantList values;
                std::vector<int> changed;
                // Only cells that differ from the snapshot are written. A value changed and then
                // put back counts as unchanged, and a row without differences needs no statement.
                for (int c = 0; c < columnCount(); ++c) {
                    const QVariant now = cell(r, c);
                    if (rowguard::same(now, stored.value(c)))
                        continue;
                    sets.append(bracket(cols()[c].name) + QStringLiteral("=?"));
                    values.append(now);
                    changed.push_back(c);
                }
                if (changed.empty())
                    continue;
                // The new values are already in the list and the condition's values follow them,
                // as in the statement. Changing 5 to 7 in the row with key 12 sets 7 where the key
                // is 12 and the column still holds 5.
                const QString where = rowCondition(stored, changed, values);
                mustMatch(runOne(db,
                    QStringLiteral("update ") + bracket(table) + QStringLiteral(" set ")
                        + sets.join(QLatin1Char(',')) + QStringLiteral(" where ") + where,
                    values)
                              .first);
            } else if (m_states[r] == RowState::Inserted) {
                QStringList names, marks;
                QVariantList values;
                for (int c = 0; c < columnCount(); ++c) {
                    const QVariant v = cell(r, c);
                    // An empty key column is left to the database to number.
                    if (!v.isValid() && m_keyColumns.contains(cols()[c].name))
                        continue;
                    // A null outside the key is named and bound as well, so the table's default
                    // for that column does not apply.
                    names.append(bracket(cols()[c].name));
                    marks.append(QStringLiteral("?"));
                    values.append(v);
                }
                // No names are left when every selected column is an empty key column; an empty
                // column list would not be valid SQL.
                const QString sql = names.isEmpty()
                    ? QStringLiteral("insert into ") + bracket(table)
                        + QStringLiteral(" default values")
                    : QStringLiteral("insert into ") + bracket(table) + QLatin1Char('(')
                        + names.join(QLatin1Char(',')) + QStringLiteral(") values (")
                        + marks.join(QLatin1Char(',')) + QLatin1Char(')');
                newKeys.emplace_back(r, runOne(db, sql, values).second);
            }
        }
    };
    try {
        // Any other error passes through with states, snapshots and deleted rows untouched, so the
        // batch can be tried again.
        m_connection.transaction(write);
    } catch (const ConflictError &) {
        // The clerk sees the rows as they now are; the edits are gone with the batch.
        if (ownTransaction)
            reopen();
        throw;
    }
    // Written: the cached rows are now the table's rows.
    if (m_keyColumns.size() == 1) {
        const int kc = columnIndex(m_keyColumns.first());
        // A key that was filled in before the insert is kept; only a cell still null takes the
        // number the database gave.
        if (kc >= 0 && cols()[kc].kind == ColumnKind::Integer)
            for (const auto &[r, id] : newKeys)
                if (cols()[kc].nulls[r])
                    storeCell(r, kc, QVariant(qlonglong(id)));
    }
    // Deleted rows stay in the columns as Removed, so the physical indexes in m_visible remain
    // right. Clean rows get a new snapshot at their next edit.
    for (RowState &s : m_states)
        if (s == RowState::Modified || s == RowState::Inserted)
            s = RowState::Clean;
        else if (s == RowState::Deleted)
            s = RowState::Removed;
    m_originalRows.clear();
    m_deletedRows.clear();
    // The rows were not read under the present mark. Without one, deleteCurrent does not treat
    // them as current.
    m_mark.reset();
}

void Dataset::deleteCurrent()
{
    checkOpen();
    const int r = physical(m_cursor);
    if (r < 0)
        throw DataError(QStringLiteral("数据集中没有可删除的记录"));
    const QString table = tableName();
    if (m_keyColumns.isEmpty())
        m_keyColumns = m_connection.primaryKey(table);
    if (table.isEmpty() || m_keyColumns.isEmpty())
        throw DataError(QStringLiteral("无法确定要删除的记录"));
    QVariantList values;
    const QString where = rowCondition(storedValues(r), {}, values);
    // Compared before the delete, which is itself a change to the database. Afterwards only the
    // `others` part is compared, to notice commits made elsewhere in between.
    const bool current = patchable() && m_mark == m_connection.readMark();
    if (runOne(m_connection.engine(),
            QStringLiteral("delete from ") + bracket(table) + QStringLiteral(" where ") + where,
            values)
            .first
        == 0) {
        // Changed or deleted by another clerk since it was read: show the rows as they are.
        reopen();
        throw ConflictError();
    }
    if (current && m_connection.readMark().others == m_mark->others) {
        // The rows were the file's before the delete: without this row they still are.
        releaseShared();
        eraseRow(r);
        m_mark = m_connection.readMark();
        // The shortened rows are offered to other datasets under the mark taken after the delete.
        m_connection.keepRows(table, { cacheQuery(), *m_mark, m_rows, m_rowCount });
        const int at = m_cursor;
        m_visible.erase(m_visible.begin() + at);
        // Erasing a physical row moves those behind it down by one. With r = 3, visible rows {0,
        // 3, 5} become {0, 5} and then {0, 4}.
        for (int &v : m_visible)
            if (v > r)
                --v;
        emit rowsReset();
        m_cursor = -1;
        m_atEnd = m_atStart = false;
        setCursor(std::min(at, int(m_visible.size()) - 1));
        return;
    }
    // The rows may differ from the file in other ways too, so the mark is dropped. The row is only
    // flagged and keeps its place, which is why m_visible needs no renumbering here.
    m_mark.reset();
    m_states[r] = RowState::Removed;
    m_originalRows.remove(r);
    const int at = m_cursor;
    m_visible.erase(m_visible.begin() + at);
    emit rowsReset();
    m_cursor = -1;
    m_atEnd = m_atStart = false;
    setCursor(std::min(at, int(m_visible.size()) - 1));
}
