// What every data grid offers in its context menu: copying rows and exporting to Excel.
#pragma once

#include "exchange/workbookwriter.h"

#include <QString>

class DataGrid;
class QWidget;

namespace exchange {

// The grid's rows as it shows them: its dataset's visible rows over the columns not hidden,
// in their on-screen order, with their captions and widths.
DatasetRows gridRows(const DataGrid &grid);

// The selected rows (or the current row when none is selected) as tab-separated text, the
// column captions as its first line; empty when the grid has no rows.
QString gridRowsText(const DataGrid &grid);
// "复制": gridRowsText to the clipboard.
void copyGridRows(const DataGrid &grid);
// Adds "复制" (also Ctrl+C) and "导出到Excel…" to the grid's context menu.
void addGridActions(DataGrid &grid);

// The caption the grid's window shows, which names the sheet and the proposed file.
QString gridCaption(const DataGrid &grid);

// "导出到Excel…": asks for the file (proposing "<caption>-<yyyyMMdd>.xlsx" in the folder
// last used), writes it with a progress dialog for long lists, and ends with a message
// naming the file. Errors are shown, not thrown.
void exportGridToExcel(DataGrid &grid);

// The save dialog of an export: proposes "<caption>-<yyyyMMdd><suffix>" in the folder last
// used and remembers the folder chosen; adds `suffix` when the name lacks it. Empty when
// cancelled.
QString askExportFile(QWidget *parent, const QString &caption, const QString &title,
    const QString &suffix, const QString &filter);
// Asks for the file and writes `rows` as sheet `caption`, with a progress dialog and a cancel
// button for long lists; ends with a message naming the file. Throws DataError.
void exportRowsToExcel(QWidget *window, const SheetRows &rows, const QString &caption);

// A file name for `caption`: the characters a file name cannot hold become "_".
QString fileNameFor(const QString &caption);

// Settings key of the folder last exported to.
inline const char *const exportFolderKey = "ExportFolder";

} // namespace exchange
