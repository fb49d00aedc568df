// Import of assets from a workbook or CSV file: columns by the header row, each row through
// the asset-add window's checks and conversions, and storing all rows or none.
#pragma once

#include "exchange/importreader.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class Connection;

namespace exchange {

// A problem of one cell: its row in the file, the column's caption and the message.
struct ImportProblem
{
    qint64 line = 0;
    QString column;
    QString message;
};

// A lookup list the import may extend, with its values not in it yet (in file order).
struct NewLookupValues
{
    QString caption; // "类别", "使用部门", "存放地点", "增加方式"
    QStringList values;
};

struct ImportSummary
{
    qint64 rows = 0; // asset rows in the file (the header and empty rows not counted)
    qint64 stored = 0; // assets added to the register
    QStringList ignoredColumns; // header captions not imported: unknown ones, and 编号
    QList<ImportProblem> errors; // the first maxListed errors
    qint64 errorCount = 0;
    QList<ImportProblem> warnings; // 代码 already stored or repeated in the file
    qint64 warningCount = 0;
    qint64 withoutQuantity = 0; // asset rows whose 数量 is empty or 0: never depreciated
    // The first rows as they will be stored: the nineteen values in field order.
    QList<QVariantList> preview;
    QList<NewLookupValues> newLookups; // lists in the order above; only those with values
    QList<QPair<QString, QString>> newCustodians; // (保管员, 使用部门)
    bool lookupsAdded = false;
    bool cancelled = false;

    static constexpr int maxListed = 1000;
};

struct ImportOptions
{
    // False checks the file and stores nothing (the preview, a dry run).
    bool store = false;
    // Adds the new lookup values and custodians, in the same transaction as the assets.
    bool addLookups = false;
    int previewRows = 20;
    ReadLimits limits;
    // Called every few hundred rows with the number of rows read; false cancels (nothing is
    // stored then).
    std::function<bool(qint64 rowsRead)> progress;
    // Called with the summary when every row is written and nothing is committed yet; false
    // cancels.
    std::function<bool(const ImportSummary &summary)> beforeCommit;
};

// Longest text a field takes from a file: a column of the register holds at most this.
constexpr int maxFieldLength = 255;

// Reads `path` and checks every row; with `store`, adds every row in one transaction that
// is kept only when no row has an error. Throws DataError for a file that cannot be read,
// holds no rows or lacks a required column (nothing is stored then).
ImportSummary importAssets(Connection &db, const QString &path, const ImportOptions &options);

// The summary as lines of text, the same in the preview and on the command line: rows,
// ignored columns, new lookup values, warnings and errors ("第 12 行，原值：…").
QStringList summaryLines(const ImportSummary &summary);
QString problemText(const ImportProblem &problem);
// The warning about rows without 数量, said before they are stored.
QString quantityWarning(const ImportSummary &summary);

// The texts of one file row's cells for the nineteen fields, converted to what the asset
// editor would hold (dates as yyyy-mm-dd, numbers without thousands separators, 净值 from
// 原值 when not given). Cell problems that the editor cannot have (formula without a cached
// value, too long a text) are appended to `problems` for that field's caption.
struct RowConversion
{
    QList<QPair<QString, QVariant>> values; // empty when the row has an error
    QList<ImportProblem> problems;
};
// `cells` holds one cell per field, in field order (Empty when the file has no such column).
RowConversion convertRow(const QList<ImportCell> &cells, qint64 line);

// A date cell or text as yyyy-mm-dd (spreadsheet day numbers, 2026/5/1, 2026年5月1日); a text
// that is no such date is returned as it stands.
QString dateText(const ImportCell &cell);
// A number with thousands separators ("1,234.50") without them; others unchanged.
QString numberText(const ImportCell &cell);

} // namespace exchange
