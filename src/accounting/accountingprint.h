// The printed forms of the summary, the forecast (with its chart) and their preview.
#pragma once

#include "accounting/accounting.h"
#include "reports/reportengine.h"

#include <QImage>
#include <memory>

class QWidget;

namespace accounting {

// The summary list: A4 portrait, one row per group, the totals row in the summary band.
reports::ReportDocument summaryDocument(const Table &table, const QString &title);
// The forecast: A4 landscape, twelve months per table (the 合计 column with the last), then
// the chart on a page of its own when one is given.
reports::ReportDocument forecastDocument(
    const Table &table, const QString &title, const QImage &chart);

// The page footer item: the page number centred at the bottom of the page.
reports::Item pageNumberItem(const reports::ReportLayout &layout, int pageNumber);
// Approximate printed width in mm of a body text (for centring headings).
double textWidthMm(const QString &text);

// Shows a document in a new preview window above `owner` and returns when it closes.
void showPreview(reports::ReportDocument document, QWidget *owner);

} // namespace accounting
