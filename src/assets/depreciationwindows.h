// What the depreciation-method windows share: their read-only tables, the method choice, and
// the entries they add to the register grids' context menus.
#pragma once

#include <QList>
#include <QStringList>
#include <functional>

class DataGrid;
class QComboBox;
class QTableWidget;
class QWidget;

namespace depreciation {

// A read-only table of rows of texts under the captions, whole-row selection.
void fillTable(QTableWidget *table, const QStringList &captions, const QList<QStringList> &rows);
// A combo box listing the four methods.
QComboBox *methodBox(QWidget *parent, const char *name);

// Adds "折旧方法" and "减值准备" to a register grid's context menu: each opens `open(key)` for
// the grid's current asset when `allowed(window)` admits the operator.
void addAssetAction(DataGrid *grid, const QString &caption, const char *name,
    const std::function<bool(QWidget *)> &allowed, const std::function<void(qint64)> &open);

} // namespace depreciation
