// The lists the command line exports to Excel, and the export itself without windows.
#pragma once

#include "cli/commandline.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

class Connection;

namespace exchange {

// The list names that `--export` takes: 固定资产, 固定资产折旧, 固定资产借出, 固定资产维修.
QStringList exportListNames();
// The permission-gate function that admits an operator to `list`; throws DataError for a
// name that is not one of exportListNames().
QString exportListFunction(const QString &list);
// Writes `list` to the workbook `file` and prints the number of rows written on `out`.
// The register is the asset query's list with no criterion ticked; the others are their
// whole tables. Throws DataError.
int exportList(Connection &db, const QString &list, const QString &file, QTextStream &out);

} // namespace exchange

namespace cli {
// gdzc --export LIST --out FILE.xlsx --operator NAME: the list written as a workbook; prints
// the number of rows written.
Command exportCommand();
} // namespace cli
