// Asset labels from the command line: every asset still in the books, or one department's.
#pragma once

#include "cli/commandline.h"

#include <QString>
#include <QTextStream>

class Connection;

namespace labels {

enum class Stock;

// The labels of every asset the query window lists with no criterion ticked (净值 not 0), or
// of those of one 使用部门 when `department` is not empty, in register order, written into the
// PDF file `path` with the preview's layout and painter; the label and page counts go to `out`.
// No file is left when it fails, nor when no asset matches. Throws DataError.
void printLabelsToPdf(
    Connection &db, Stock stock, const QString &department, const QString &path, QTextStream &out);

} // namespace labels

namespace cli {
// gdzc --labels --out FILE.pdf --operator NAME [--filter-dept 部门] [--stock a4|60x40].
Command labelsCommand();
} // namespace cli
