// Asset labels with a QR code of the asset's 代码, laid out on label sheets for the report engine.
#pragma once

#include "reports/reportengine.h"

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class Connection;
class DataGrid;
class Dataset;
class QWidget;

namespace labels {

// The two label stocks: the common A4 self-adhesive sheet of 3 × 8 labels of 70 × 37 mm, and
// one 60 × 40 mm label per page for label printers.
enum class Stock { A4Sheet, Single60x40 };

struct StockLayout
{
    QString name; // as offered to the clerk
    QSizeF paper; // mm
    QMarginsF margins; // of the sheet, left and top used to place the first label
    int columns;
    int rows;
    QSizeF label; // mm
    int perPage() const { return columns * rows; }
};
const StockLayout &stockLayout(Stock stock);

// The side of the QR code on every label, in mm (scans from a phone at arm's length).
constexpr double qrSideMm = 22;
// The white a scanner needs on every side of a code: four modules of the coarsest code (21
// modules, a code of up to 14 bytes), more modules for any longer one. No text, outline or
// label edge comes nearer; `labelEdgeMm` more stays free at the label's edge for the outline
// and the cut.
constexpr double quietZoneMm = 4 * qrSideMm / 21;
constexpr double labelEdgeMm = 0.5;

// What one label prints.
struct Label
{
    QString organisation;
    QString code;
    QString name;
    QString department;
    QString bookedOn; // 入帐日期, yyyy-mm-dd
};

// A QR code: size × size modules row by row, one byte each, dark where not 0.
struct QrCode
{
    int size = 0;
    QByteArray modules;
};
// The QR code of `text` (its UTF-8 bytes) at error-correction level M; an empty text gives an
// empty code. Throws DataError when the text is too long for a QR code.
QrCode encodeQr(const QString &text);

// The rectangle of the label at `index` (0-based, row by row) of its page, in mm from the
// paper's top left corner.
QRectF labelRect(const StockLayout &layout, int index);

// The report engine's layout of a label stock (paper and fonts; no bands).
const reports::ReportLayout &reportLayout(Stock stock);
// The labels laid out page by page: texts, an outline of each label and its QR code.
reports::ReportDocument labelDocument(Stock stock, const QList<Label> &labels);

// The organisation's name, from [用户信息].
QString organisationName(Connection &db);
// Labels of the given visible rows of a list of assets (columns 代码, 名称, 使用部门, 入帐日期).
QList<Label> labelsFromRows(
    const Dataset &list, const QList<int> &rows, const QString &organisation);

// "打印标签" of a register grid: asks which stock and whether the selected rows or every listed
// row, then shows the labels in the print preview.
void printGridLabels(DataGrid &grid, Connection &db, QWidget *owner);

} // namespace labels
