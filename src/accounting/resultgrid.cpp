// The computed tables' grid: a model over the rows in memory and the data grids' menu.
#include "accounting/resultgrid.h"

#include "exchange/gridexport.h"
#include "exchange/workbookwriter.h"
#include "store/errors.h"
#include "widgets/dialogs.h"
#include "widgets/griddelegate.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>

namespace accounting {

namespace {

// The table as sheet rows for the workbook writer: amounts stay numbers.
class TableSheet : public exchange::SheetRows
{
public:
    // The table is held by reference and must outlive this object. The widths are read from the
    // view, so columns the user has resized are exported as shown.
    TableSheet(const Table &table, const QTableView &view)
        : m_table(table)
    {
        for (int c = 0; c < table.captions.size(); ++c)
            m_columns.append({ table.captions.at(c), table.kinds.value(c), view.columnWidth(c) });
    }
    const QList<exchange::SheetColumn> &columns() const override { return m_columns; }
    int rowCount() const override { return int(m_table.rows.size()); }
    QVariant value(int row, int column) const override
    {
        // The row must exist, while a column beyond the row's end gives an empty value.
        return m_table.rows.at(row).value(column);
    }

private:
    const Table &m_table;
    QList<exchange::SheetColumn> m_columns;
};

int columnWidth(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Text:
        return 140;
    case ColumnKind::Integer:
        return 70;
    // The remaining kinds share one width.
    default:
        return 110;
    }
}

} // namespace

void TableModel::setTable(Table table)
{
    // The table may change only between these two calls: the views then drop their indexes and
    // selection and read rows and columns anew.
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children, so below a valid index there are no rows.
    return parent.isValid() ? 0 : int(m_table.rows.size());
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.captions.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // The text is formatted only for display; the export reads the raw values from the table.
    if (role == Qt::DisplayRole)
        return cellText(m_table, index.row(), index.column());
    if (role == Qt::TextAlignmentRole && m_table.kinds.value(index.column()) != ColumnKind::Text)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // value() gives an empty caption for a section out of range.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_table.captions.value(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

ResultGrid::ResultGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new TableModel(this))
{
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // All rows have one fixed height taken from the grid's font, so long texts do not stretch
    // them.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();

    auto copy = new QAction(QStringLiteral("复制"), this);
    copy->setObjectName(QStringLiteral("copyAction"));
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while this grid itself has the focus. With a wider context, two
    // grids in one window would compete for the same keys.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &ResultGrid::copyRows);
    auto toExcel = new QAction(QStringLiteral("导出到Excel…"), this);
    toExcel->setObjectName(QStringLiteral("exportAction"));
    connect(toExcel, &QAction::triggered, this, &ResultGrid::exportToExcel);
    addActions({ copy, toExcel });
    // The menu is made from the widget's own actions, in the order they were added above.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void ResultGrid::setTable(Table table)
{
    m_model->setTable(std::move(table));
    // The argument has been moved from, so the columns are read from the model's table.
    const Table &t = m_model->table();
    // Widths can be set only once the reset has created the columns, and each new table discards
    // the user's own widths. The free function needs its namespace here because
    // QTableView::columnWidth would hide it.
    for (int c = 0; c < t.captions.size(); ++c)
        setColumnWidth(c, accounting::columnWidth(t.kinds.value(c)));
}

void ResultGrid::copyRows()
{
    // An empty table leaves the clipboard's contents alone.
    if (m_model->table().rows.isEmpty())
        return;
    // The whole table is copied, whatever row is selected.
    QGuiApplication::clipboard()->setText(tableText(m_model->table()));
}

void ResultGrid::exportToExcel()
{
    QWidget *owner = window();
    try {
        // The sheet is a temporary that refers to the model's table and lives only until this call
        // returns.
        exchange::exportRowsToExcel(owner, TableSheet(m_model->table(), *this), m_caption);
    } catch (const std::exception &e) {
        Dialogs::error(owner, QStringLiteral("提示信息"), exceptionText(e));
    }
}

} // namespace accounting
