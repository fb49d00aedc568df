// The grid of a computed table (summary, forecast): the data grids' look and their
// context menu ("复制", "导出到Excel…") over rows that live in memory, not in the database.
#pragma once

#include "accounting/accounting.h"

#include <QAbstractTableModel>
#include <QTableView>

namespace accounting {

class TableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setTable(Table table);
    const Table &table() const { return m_table; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    Table m_table;
};

class ResultGrid : public QTableView
{
    Q_OBJECT
public:
    explicit ResultGrid(QWidget *parent = nullptr);
    void setTable(Table table);
    const Table &table() const { return m_model->table(); }
    // The name of the exported sheet and of the proposed file.
    void setCaption(const QString &caption) { m_caption = caption; }
    QString caption() const { return m_caption; }

    // "复制": every row as tab-separated text, captions first.
    void copyRows();
    // "导出到Excel…"; errors are shown, not thrown.
    void exportToExcel();

private:
    TableModel *m_model;
    QString m_caption;
};

} // namespace accounting
