// Writes rows of values as one sheet of a new Excel workbook (libxlsxwriter).
#pragma once

#include "store/dataset.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace exchange {

// One column of a written sheet: its caption, the kind that decides how its cells are
// written (Real as amounts "#,##0.00" unless its caption names a rate (…率), which is written
// as stored; Integer as plain numbers, Date as spreadsheet dates, Text always as text), and its
// width in pixels.
struct SheetColumn
{
    QString caption;
    ColumnKind kind = ColumnKind::Text;
    int widthPixels = 100;
};

// What a sheet is written from: a table of values by row and column. A null value leaves
// its cell empty.
class SheetRows
{
public:
    virtual ~SheetRows() = default;
    virtual const QList<SheetColumn> &columns() const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int column) const = 0;
};

// A dataset's visible rows as they stand (its filter and order), over chosen columns, and
// optionally rows of its own after them (a report's totals).
class DatasetRows : public SheetRows
{
public:
    explicit DatasetRows(const Dataset &dataset)
        : m_dataset(dataset)
    { }
    // Adds dataset column `column` under `caption`, `widthPixels` wide.
    void addColumn(int column, const QString &caption, int widthPixels);
    // A row after the dataset's rows, one value per added column.
    void appendRow(const QVariantList &values) { m_extraRows.push_back(values); }

    const QList<SheetColumn> &columns() const override { return m_columns; }
    int rowCount() const override;
    QVariant value(int row, int column) const override;

private:
    const Dataset &m_dataset;
    QList<SheetColumn> m_columns;
    std::vector<int> m_sources;
    std::vector<QVariantList> m_extraRows;
};

struct WriteOptions
{
    // Sheets with more rows than this are written in the library's constant-memory mode.
    int constantMemoryAbove = 5000;
    // Called every few hundred rows with the number written so far; false cancels.
    std::function<bool(int rowsWritten)> progress;
};

// Rows written; cancelled when the progress callback said so (then no file is left).
struct WriteResult
{
    int rows = 0;
    bool cancelled = false;
};

// Writes `rows` as the one sheet `sheetName` of a new workbook at `file`: the captions as a
// bold, frozen first row with an autofilter, then one line per row. The workbook is written
// under a temporary name in the target folder and renamed over `file` only when complete, so
// a failure or a cancel never leaves a partial file. Throws DataError.
WriteResult writeWorkbook(const SheetRows &rows, const QString &sheetName, const QString &file,
    const WriteOptions &options = {});

// A sheet name Excel accepts: at most 31 characters, none of []:*?/\ .
QString sheetNameFor(const QString &caption);

} // namespace exchange
