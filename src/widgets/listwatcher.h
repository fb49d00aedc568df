// Keeps an open list up to date with other clerks' commits, as the connection hears of them.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class DataGrid;
class Dataset;

// When another clerk commits to the list's table, the open list is read again with its filter,
// and its current row, selected rows and scroll place are found again by their key. A list with
// edits not yet saved, or a cell being edited, is left alone.
class ListWatcher : public QObject
{
    Q_OBJECT
public:
    ListWatcher(DataGrid *grid, Dataset *rows, const QString &keyColumn = QStringLiteral("编号"));
    // Called after each refresh (a window that shows more than the list updates it here).
    void setAfterRefresh(std::function<void()> after) { m_after = std::move(after); }
    // Reads the list again now, keeping its place.
    void refresh();

private:
    void othersCommitted(const QStringList &tables);

    DataGrid *m_grid;
    Dataset *m_rows;
    QString m_key;
    std::function<void()> m_after;
};
