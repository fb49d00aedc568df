// The one painter of report pages: on the preview's page view, on a printer and into a PDF.
#pragma once

#include "reports/reportengine.h"

#include <QFont>
#include <QPointF>
#include <QString>

class QIODevice;
class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace reports {

// "华文中宋" for titles and "宋体" elsewhere; where those are not installed, the serif CJK family
// (bold for titles) stands in. The size is in points on the painter's device.
QFont reportFont(ItemFont font, double points);

// Paints one page (0-based) with the paper's top left corner at `origin` in device pixels, at
// `zoom` times its real size on the painter's device. Only the page's own items are made.
void paintPage(QPainter &painter, const ReportDocument &document, int index, QPointF origin = {},
    double zoom = 1.0);

// Sets the device's paper and orientation to the report's, with no margins: the report's own
// margins are part of its pages.
void preparePaper(QPagedPaintDevice &device, const ReportLayout &layout);

// Paints pages first..last (1-based, clamped to the document) one per sheet onto a device
// already prepared and begun by `painter`.
void paintPages(QPainter &painter, QPagedPaintDevice &device, const ReportDocument &document,
    int first, int last);

// True when the printer has neither a printer nor a file to print to.
bool hasNoDestination(const QPrinter &printer);

// Prints with the printer's set-up: its page range (all pages when none) and its copies.
// Returns false when the printer could not be started.
bool printDocument(QPrinter &printer, const ReportDocument &document);

// Writes every page as a PDF into an open device, without any dialog; throws DataError.
void writePdf(const ReportDocument &document, QIODevice &device);
// The same into a file, which appears under its name only when complete (written under a
// temporary name, then renamed); throws DataError on failure.
void writePdf(const ReportDocument &document, const QString &path);

} // namespace reports
