// Month-end reports from the command line, for clerks who archive them as PDF files.
#pragma once

#include "cli/commandline.h"

#include <QString>
#include <QTextStream>

class Connection;

namespace reports {

// The names of the reports the command line prints.
QStringList commandReportNames();

// Prints the report `name` over its list as it stands in the database (the asset list as the
// query window lists it with no criterion ticked, the depreciation results of the latest run)
// into the PDF file `path`, with the preview's layout and painter, and writes the page count
// and the totals to `out`. No file is left when it fails. Throws DataError.
void printReportToPdf(Connection &db, const QString &name, const QString &path, QTextStream &out);

} // namespace reports

namespace cli {
// gdzc --report NAME --out FILE.pdf --operator NAME.
Command reportCommand();
} // namespace cli
