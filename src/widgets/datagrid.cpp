// The grid over one Dataset: its table model and the view that every list window shows.
#include "widgets/datagrid.h"

#include "store/convert.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/money.h"
#include "widgets/griddelegate.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace {
// The row indicator shows this on the current row.
const QString currentRowMarker = QStringLiteral("▶");

// A value typed into a cell, in the kind its column stores.
QVariant typedValue(const QVariant &value, ColumnKind kind)
{
    // Only text needs converting; a value that already has another type passes through as it is.
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString();
    switch (kind) {
    case ColumnKind::Text:
    case ColumnKind::Dynamic:
        return text;
    case ColumnKind::Integer:
        // A blank cell becomes a null value, not 0, so clearing a number removes it. The same
        // holds for the other kinds below, except text, which stays an empty string.
        return text.trimmed().isEmpty() ? QVariant() : QVariant(convert::toInteger(text));
    case ColumnKind::Real:
        return text.trimmed().isEmpty() ? QVariant() : QVariant(convert::toDouble(text));
    case ColumnKind::Date: {
        const QDate d = convert::toDate(text);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case ColumnKind::Boolean: {
        const QString t = text.trimmed().toLower();
        if (t.isEmpty())
            return {};
        if (t == QLatin1String("1") || t == QLatin1String("true") || t == QStringLiteral("是"))
            return true;
        if (t == QLatin1String("0") || t == QLatin1String("false") || t == QStringLiteral("否"))
            return false;
        // Thrown while setData is still preparing its arguments, so the dataset keeps the old
        // value.
        throw ConversionError(QStringLiteral("“%1”不是有效的是否值").arg(text));
    }
    }
    return text;
}
} // namespace

DatasetModel::DatasetModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void DatasetModel::setDataset(Dataset *dataset)
{
    // The destroyed handler below clears m_dataset, so a new dataset that happens to get a dead
    // one's address is not mistaken for it here.
    if (dataset == m_dataset)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();

    // The dataset pointer decides the row and column counts, so it may change only between the
    // begin and end of a reset; otherwise views would keep indexes into the old rows.
    beginResetModel();
    m_dataset = dataset;
    // Read here because currentChanged reports only later moves of the cursor.
    m_markedRow = dataset ? dataset->recNo() : -1;
    endResetModel();
    if (!dataset)
        return;

    // The modelReset raised here also reaches DataGrid::modelWasReset, which puts the widths and
    // the current row back.
    m_connections << connect(dataset, &Dataset::rowsReset, this, [this] {
        beginResetModel();
        m_markedRow = m_dataset->recNo();
        endResetModel();
    });
    // A row outside the present range is ignored, since index() would give an invalid index for
    // it.
    m_connections << connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    m_connections << connect(
        dataset, &Dataset::currentChanged, this, &DatasetModel::datasetCurrentChanged);
    // When this signal arrives only the QObject part of the dataset is left, so none of its own
    // methods may be called. The pointer is cleared before the reset ends, and the views then find
    // an empty table.
    m_connections << connect(dataset, &QObject::destroyed, this, [this] {
        for (const auto &c : std::as_const(m_connections))
            disconnect(c);
        m_connections.clear();
        beginResetModel();
        m_dataset = nullptr;
        m_markedRow = -1;
        endResetModel();
    });
}

void DatasetModel::datasetCurrentChanged(int row)
{
    const int old = m_markedRow;
    // Stored before the signals go out, because headerData compares each section with it. Moving
    // from row 4 to row 9 repaints header 4, now without the marker, and header 9, now with it; a
    // row of -1 repaints nothing.
    m_markedRow = row;
    const int rows = rowCount();
    if (old >= 0 && old < rows)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rows && row != old)
        emit headerDataChanged(Qt::Vertical, row, row);
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat, so a valid parent has no children. A missing or closed dataset counts as
    // empty, which keeps views from asking it for cells.
    if (parent.isValid() || !m_dataset || !m_dataset->isOpen())
        return 0;
    return m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataset || !m_dataset->isOpen())
        return 0;
    return m_dataset->columnCount();
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataset)
        return {};
    // Only the display is rounded: the edit role falls through to textAt below, so an editor opens
    // on the dataset's own text and not on the formatted amount.
    if (role == Qt::DisplayRole && m_dataset->columnKind(index.column()) == ColumnKind::Real) {
        // Amounts, rates and quantities are shown with two decimals.
        const QVariant v = m_dataset->valueAt(index.row(), index.column());
        // A null amount shows as a blank cell, to be told apart from a real 0.00.
        return v.isValid() ? formatCents(v.toDouble()) : QString();
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_dataset->textAt(index.row(), index.column());
    return {};
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && m_dataset && section >= 0
            && section < m_dataset->columnCount())
            return m_dataset->columnName(section);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    if (role == Qt::DisplayRole)
        return section == m_markedRow ? currentRowMarker : QString();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_editable || !m_dataset || !index.isValid() || role != Qt::EditRole)
        return false;
    // An unchanged text is not an edit: leaving a cell must not mark the row modified.
    if (value.typeId() == QMetaType::QString
        && value.toString() == m_dataset->textAt(index.row(), index.column()))
        return false;
    // The conversion runs before setValueAt is entered. If it throws, neither the write nor the
    // dataChanged signal happens, and the exception goes on to the caller.
    m_dataset->setValueAt(
        index.row(), index.column(), typedValue(value, m_dataset->columnKind(index.column())));
    emit dataChanged(index, index);
    return true;
}

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new DatasetModel(this))
    , m_delegate(new GridDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected, for copying; the current row still follows the cursor.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Matches the model's initial m_editable of false; setEditable switches both together.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    // The delegate draws the orange cell lines; the view's own lines would hide them.
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);

    QHeaderView *titles = horizontalHeader();
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);

    // Fixed sizes only: sizing rows to their contents costs seconds on a large register.
    QHeaderView *indicator = verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(fontMetrics().height() + 6);
    indicator->setHighlightSections(false);
    indicator->setFixedWidth(16);

    // Connected after setModel, so the view and its headers have already handled the reset, which
    // drops the current cell, when the widths and the cursor are put back.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::modelWasReset);

    // Every list hands its rows on through the actions the features above give every grid.
    if (const auto &adder = standardActions())
        adder(*this);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

std::function<void(DataGrid &)> &DataGrid::standardActions()
{
    // Kept inside the function so that it exists at the first call, whatever the order in which
    // static objects of other files are made.
    static std::function<void(DataGrid &)> adder;
    return adder;
}

void DataGrid::setStandardActions(std::function<void(DataGrid &)> adder)
{
    standardActions() = std::move(adder);
}

void DataGrid::setDataset(Dataset *dataset)
{
    // Removes only the grid's own connections; the model drops its own in setDataset.
    if (Dataset *old = m_model->dataset())
        disconnect(old, nullptr, this, nullptr);
    // The model must connect first: Qt calls slots in the order of connection, so the marker row
    // is already updated when the grid follows the cursor.
    m_model->setDataset(dataset);
    if (dataset) {
        connect(dataset, &Dataset::currentChanged, this, [this] {
            // While the grid itself is moving the dataset's cursor, the signal is only an echo and
            // must not start another round.
            if (!m_syncing)
                syncFromDataset();
        });
    }
    // Setting the same dataset again raises no model reset, so the widths and the current row are
    // brought up to date here in any case.
    modelWasReset();
}

Dataset *DataGrid::dataset() const { return m_model->dataset(); }

void DataGrid::setEditable(bool on)
{
    m_model->setEditable(on);
    // The model's flag permits editing, the triggers start it; one without the other would leave
    // cells that cannot be opened.
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(on);
}

void DataGrid::setColumnWidths(const QList<int> &widths)
{
    m_widths = widths;
    applyWidths();
}

void DataGrid::postEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget *editor = m_delegate->openEditor()) {
        // Goes through the delegate to DatasetModel::setData. If the text cannot be converted, the
        // exception leaves before closeEditor, so the editor is not closed here.
        commitData(editor);
        // NoHint closes the editor without moving on to another cell.
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DataGrid::modelWasReset()
{
    // Widths come first, because syncFromDataset looks for a visible column and must know which
    // are hidden.
    applyWidths();
    syncFromDataset();
}

void DataGrid::applyWidths()
{
    const int columns = m_model->columnCount();
    // The shorter of the two lists decides. Widths of 80, 0, 120 on five columns set the first and
    // third, hide the second and leave the last two as they are.
    for (int i = 0; i < columns && i < m_widths.size(); ++i) {
        const int w = m_widths.at(i);
        if (w <= 0) {
            setColumnHidden(i, true);
        } else {
            // An earlier list of widths may have hidden this column.
            setColumnHidden(i, false);
            setColumnWidth(i, w);
        }
    }
    // The current cell must not sit in a hidden column, or the arrow keys cannot move on.
    const QModelIndex current = currentIndex();
    if (current.isValid() && isColumnHidden(current.column()))
        syncFromDataset();
}

void DataGrid::syncFromDataset()
{
    // setCurrentIndex below calls currentChanged, which without the guard would write the row back
    // to the dataset. The rollback restores the former value on every way out, so nested calls
    // keep the outer guard.
    QScopedValueRollback<bool> guard(m_syncing, true);
    Dataset *ds = m_model->dataset();
    const int row = ds && ds->isOpen() ? ds->recNo() : -1;
    if (row < 0 || row >= m_model->rowCount()) {
        // Drops the current cell as well as the selection, so no row looks current when the
        // dataset has none.
        selectionModel()->clear();
        viewport()->update();
        return;
    }
    // The column the user was in is kept when the row changes, so moving through records does not
    // jump sideways.
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0 || isColumnHidden(column)) {
        column = 0;
        // Takes the first visible column: with widths 0, 0, 90 it stops at column 2. The bound
        // ends the search at the last column even if all are hidden.
        while (column < m_model->columnCount() - 1 && isColumnHidden(column))
            ++column;
    }
    const QModelIndex target = m_model->index(row, column);
    // Replaces a selection of several rows by the one current row.
    selectionModel()->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
    viewport()->update();
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    // Emitted after the press moved the current row, so the dataset's cursor is on the
    // clicked row when a window reacts.
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click on the empty area beside or below the cells gives an invalid index and no signal.
    if (index.isValid())
        emit cellClicked(index.row(), index.column());
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The whole old and new rows change colour, not only the two cells.
    viewport()->update();
    if (m_syncing || !current.isValid())
        return;
    Dataset *ds = m_model->dataset();
    // A move within the same row leaves the dataset's cursor alone.
    if (ds && ds->isOpen() && current.row() != ds->recNo()) {
        // setRecNo may emit currentChanged at once; the guard keeps the grid from syncing back to
        // a row it has just moved to, which would also collapse a selection being extended.
        QScopedValueRollback<bool> guard(m_syncing, true);
        ds->setRecNo(current.row());
    }
}
