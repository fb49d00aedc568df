// The refresh of an open list after another clerk's commit, keeping its place.
#include "widgets/listwatcher.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "widgets/datagrid.h"

#include <QItemSelectionModel>
#include <QScrollBar>

// The grid is the parent, so the watcher and its connection end with the grid.
ListWatcher::ListWatcher(DataGrid *grid, Dataset *rows, const QString &keyColumn)
    : QObject(grid)
    , m_grid(grid)
    , m_rows(rows)
    , m_key(keyColumn)
{
    connect(&rows->connection(), &Connection::othersCommitted, this, &ListWatcher::othersCommitted);
}

void ListWatcher::othersCommitted(const QStringList &tables)
{
    if (tables.contains(m_rows->tableName()))
        refresh();
}

void ListWatcher::refresh()
{
    // Reopening would pull the rows from under an unposted change or an open editor, so the list
    // is left as it is.
    if (!m_rows->isOpen() || m_rows->hasPendingChanges() || m_grid->editing())
        return;
    const int key = m_rows->columnIndex(m_key);
    if (key < 0)
        return;
    // Keys are remembered, not row numbers: after an insertion above it, the record at row 4 is
    // found again at row 5.
    const QVariant current
        = m_rows->recNo() >= 0 ? m_rows->valueAt(m_rows->recNo(), key) : QVariant();
    QVariantList selected;
    for (const QModelIndex &index : m_grid->selectionModel()->selectedRows())
        selected.append(m_rows->valueAt(index.row(), key));
    const int scrolled = m_grid->verticalScrollBar()->value();
    const int column = m_grid->currentIndex().column();

    // Everything to be restored must be read before this, while the old rows are still there.
    m_rows->reopen();

    int currentRow = -1;
    QList<int> selectedRows;
    // Runs to the end without stopping, since several rows may be selected.
    for (int r = 0; r < m_rows->recordCount(); ++r) {
        const QVariant k = m_rows->valueAt(r, key);
        if (current.isValid() && k == current)
            currentRow = r;
        if (selected.contains(k))
            selectedRows.append(r);
    }
    // If the current record is gone, the cursor stays where reopening left it.
    if (currentRow >= 0)
        m_rows->setRecNo(currentRow);
    if (!selectedRows.isEmpty()) {
        QItemSelection selection;
        for (int r : selectedRows)
            selection.select(m_grid->model()->index(r, 0),
                m_grid->model()->index(r, m_grid->model()->columnCount() - 1));
        m_grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        // NoUpdate moves the current cell without disturbing the selection just restored.
        if (currentRow >= 0 && column >= 0)
            m_grid->selectionModel()->setCurrentIndex(
                m_grid->model()->index(currentRow, column), QItemSelectionModel::NoUpdate);
    }
    // Comes last because changing the current cell can scroll the grid. The scroll bar limits the
    // value if the list is now shorter.
    m_grid->verticalScrollBar()->setValue(scrolled);
    if (m_after)
        m_after();
}
