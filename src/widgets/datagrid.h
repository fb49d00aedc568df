// The read-only (or in-place editable) grid over one Dataset that every list window uses.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QMetaObject>
#include <QTableView>
#include <functional>

class Dataset;
class GridDelegate;

// Serves the dataset's visible rows on demand; never a widget per cell.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DatasetModel(QObject *parent = nullptr);
    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }
    void setEditable(bool on) { m_editable = on; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    void datasetCurrentChanged(int row);
    Dataset *m_dataset = nullptr;
    bool m_editable = false;
    int m_markedRow = -1; // row that shows the indicator marker
    QList<QMetaObject::Connection> m_connections;
};

// Whole-row selection, centred titles, a row indicator, fixed row height, cells painted
// by the grid-drawing rule. The current row follows the dataset's cursor and the other
// way round. After every reopening of the dataset the window calls setColumnWidths.
class DataGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    void setDataset(Dataset *dataset);
    Dataset *dataset() const;
    DatasetModel *datasetModel() const { return m_model; }
    // Editable in place (lookup lists editor); read-only otherwise.
    void setEditable(bool on);
    // Widths by position; a width of 0 hides the column. Remembered and applied again
    // whenever the dataset's rows are replaced.
    void setColumnWidths(const QList<int> &widths);
    // Writes a value still open in a cell editor into the dataset (before a save).
    void postEdit();
    // Whether a cell editor is open.
    bool editing() const { return state() == EditingState; }
    // What every grid made after the call adds to its context menu (copying and exporting
    // its rows, given by the features above the grid). Replaces the earlier adder.
    static void setStandardActions(std::function<void(DataGrid &)> adder);

signals:
    // A mouse click on a data cell (not keyboard moves); row is the visible row.
    void cellClicked(int row, int column);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    static std::function<void(DataGrid &)> &standardActions();
    void syncFromDataset();
    void applyWidths();
    void modelWasReset();
    DatasetModel *m_model;
    GridDelegate *m_delegate;
    QList<int> m_widths;
    bool m_syncing = false;
};
