// Reading rows of a table file for the import: the first sheet of an .xlsx workbook or a
// .csv file, one row at a time, through one interface.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <memory>

namespace exchange {

// One cell as the file holds it. `text` is what the cell shows for Text and Boolean, the
// decimal form for Number, yyyy-mm-dd for Date, and the Chinese reason for Error.
struct ImportCell
{
    enum Kind { Empty, Text, Number, Boolean, Date, Error };
    Kind kind = Empty;
    QString text;
    QDate date; // Date
};

struct ImportRow
{
    qint64 line = 0; // row number in the file (1 = the first row)
    QList<ImportCell> cells; // by column, from the first; trailing empty cells may be missing
};

// Limits that keep a hostile or broken file from exhausting memory.
struct ReadLimits
{
    // What a workbook entry may unpack to. Beyond the bytes its header declares, reading
    // stops (a lying header). A sheet's XML packs at most some 20 to 1; past
    // `ratioCheckedAbove` bytes, more than `maxRatio` unpacked bytes per packed byte is a
    // decompression bomb. The largest sheet a spreadsheet saves (1,048,576 rows of a
    // register) unpacks to about 1.2 GB; `maxEntryBytes` is far beyond that.
    qint64 maxEntryBytes = qint64(16) << 30;
    qint64 ratioCheckedAbove = qint64(64) << 20;
    qint64 maxRatio = 100;
    // Bytes of a CSV file.
    qint64 maxCsvBytes = qint64(512) << 20;
};

class TableReader
{
public:
    virtual ~TableReader() = default;
    // The next row that holds at least one cell; false at the end. Throws DataError.
    virtual bool next(ImportRow &row) = 0;
};

// A spreadsheet serial day number as a date (1900 or 1904 date system; the time of day is
// dropped); null when it is no day (below 1, the 1900 system's 29 February 1900 that never
// was, or beyond 9999-12-31).
QDate spreadsheetDate(double serial, bool system1904 = false);

// A valid date of the years 1 to 9999 as yyyy-mm-dd, written without a format string (the
// same text as QDate::toString(Qt::ISODate), made for every date cell of a large file).
QString isoDateText(QDate date);

// Opens `path` by its content: a zip is read as a workbook, anything else as CSV in UTF-8
// (with or without a byte-order mark) or, when it is not valid UTF-8, GB18030.
// Throws DataError with a Chinese reason.
std::unique_ptr<TableReader> openTable(const QString &path, const ReadLimits &limits = {});

} // namespace exchange
