// The banded page layouts of the printed reports, as data: paper, margins, bands, cells, texts.
#pragma once

#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace reports {

// One column of the table: its cell box in the header and detail bands, the heading and the
// field printed in it. Lengths in mm; offsets of texts from the cell's left edge.
struct Column
{
    double left = 0;
    double width = 0;
    QString heading;
    double headingAt = 0;
    QString field;
    double fieldAt = 0;
};

// A printed total: the sum over every printed row of `field`, weighted by `weight` when that
// names a second field (sum([原值]*[数量])).
struct Total
{
    QString field;
    QString weight;
    QString label; // how the total is named in text output ("资产原值合计：")
};

// A text of the summary band: a fixed label, or the value of totals[total] when total >= 0.
struct SummaryText
{
    double at = 0; // from the left edge of its cell
    QString label;
    int total = -1;
};

// A cell box of the summary band and the texts inside it.
struct SummaryCell
{
    double left = 0;
    double width = 0;
    QList<SummaryText> texts;
};

// A report is this data and nothing else; the layout engine turns it and a list's rows into
// pages. Band heights and text offsets are the same for every report.
struct ReportLayout
{
    QString name; // the printed title, also the report's name
    bool landscape = false;
    QSizeF paper { 210, 297 }; // A4 in portrait; swapped for landscape by paperSize()
    QMarginsF margins; // left, top, right, bottom in mm

    double titleHeight = 13.2;
    double titleTextTop = 2.1;
    double headerHeight = 6.6;
    double detailHeight = 6.6;
    double summaryHeight = 6.6;
    double footerHeight = 7.9;
    double footerTextTop = 2.6;
    double cellTextTop = 2.1;
    double titlePoints = 22;
    double bodyPoints = 9;

    QList<Column> columns;
    QList<Total> totals;
    QList<SummaryCell> summary; // empty: the report has no summary band

    QSizeF paperSize() const { return landscape ? paper.transposed() : paper; }
    double printingWidth() const { return paperSize().width() - margins.left() - margins.right(); }
    bool hasSummary() const { return !summary.isEmpty(); }
    // The fields the detail band prints, in column order.
    QStringList detailFields() const;
};

// The five reports, by their printed titles.
inline constexpr const char *lendingSlip = "固定资产借出登记单";
inline constexpr const char *returnSlip = "固定资产归还登记单";
inline constexpr const char *repairSlip = "固定资产维修登记单";
inline constexpr const char *assetList = "固定资产报表";
inline constexpr const char *depreciationList = "固定资产折旧表";

// The layout of a report by name; throws DataError for a name that is none of the five.
const ReportLayout &layout(const QString &name);
// The five names in the order above.
QStringList reportNames();

} // namespace reports
