// The banded layout engine: a report's rows taken from a list, laid out into pages of
// positioned boxes and texts in millimetres.
#pragma once

#include "reports/reportlayout.h"

#include <QImage>
#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <vector>

class Dataset;

namespace reports {

// The printed texts of a list's rows and the report's totals, copied at the moment the
// report is asked for, so that the pages stay as they were when the list changes later.
class ReportRows
{
public:
    ReportRows() = default;
    // Every row of the dataset as it stands (filter included, in its order), the fields of
    // the layout's detail band and the totals summed over all rows. A closed dataset counts
    // as empty.
    static ReportRows fromDataset(const ReportLayout &layout, const Dataset *dataset);
    // Rows given as their printed texts, one text per detail field, for reports over
    // figures computed in memory; no totals are summed (the layout prints its own).
    static ReportRows fromTexts(const ReportLayout &layout, const QList<QStringList> &rows);

    int rowCount() const { return m_rows; }
    int fieldCount() const { return int(m_fields.size()); }
    // The value's display text, as the list shows it: text as stored, numbers in their
    // shortest form, dates as yyyy-mm-dd, nothing for NULL. Made when a page is drawn.
    QString text(int row, int field) const;
    // The value in its own kind (QString, double, qlonglong, QDate; invalid for NULL), for
    // writing the rows to a workbook.
    QVariant value(int row, int field) const;
    const std::vector<double> &totals() const { return m_totals; }
    // The total as printed: the shortest general form of the number.
    QString totalText(int total) const;

private:
    // One field's values, kept in their own kind so that numbers and dates are only turned
    // into text for the pages that are drawn.
    struct Field
    {
        enum Kind { Missing, Text, Number, Integer, Date } kind = Missing;
        QString arena; // Text: the values one after the other
        std::vector<quint32> ends; // Text: end of each row's value in the arena
        std::vector<double> numbers;
        std::vector<qint64> integers; // Integer, and Date as a julian day
        std::vector<bool> nulls;
    };

    int m_rows = 0;
    std::vector<Field> m_fields;
    std::vector<double> m_totals;
};

enum class Band { Title, ColumnHeader, Detail, Summary, PageFooter };

// A band printed on a page: its kind, its top edge from the paper's top, and the list row it
// prints (detail bands only).
struct PlacedBand
{
    Band band;
    double top;
    int row = -1;
};

struct Page
{
    std::vector<PlacedBand> bands;
};

// Laying out: the title band on the first page only, the column headings at the top of every
// page, one detail band per row, a page break before a band that no longer fits above the page
// footer, the summary after the last row, the page footer at the bottom of every page.
std::vector<Page> paginate(const ReportLayout &layout, int rowCount);

enum class ItemFont { Title, Body };

// A positioned item of a page, in mm from the paper's top left corner. A box is `rect`; a text
// starts at rect's top left, or is centred across rect's width when `centred`; a picture fills
// `rect` (a chart drawn into a report); a matrix (a QR code) fills `rect` with `size` × `size`
// square modules, row by row in `modules`, one byte each, dark where not 0.
struct Item
{
    enum Kind { Box, Text, Picture, Matrix };
    Kind kind;
    QRectF rect;
    QString text;
    ItemFont font = ItemFont::Body;
    bool centred = false;
    QImage picture = {};
    int size = 0;
    QByteArray modules {};
};

// The items of one page (pageNumber counts from 1), made when the page is drawn.
std::vector<Item> pageItems(
    const ReportLayout &layout, const ReportRows &rows, const Page &page, int pageNumber);

// A laid-out report: its layout, its rows and its pages.
class ReportDocument
{
public:
    ReportDocument() = default;
    ReportDocument(const ReportLayout &layout, ReportRows rows);
    // A document whose pages were laid out elsewhere, item by item (charts, labels); the layout
    // gives its paper, name and fonts.
    ReportDocument(const ReportLayout &layout, std::vector<std::vector<Item>> pages);

    const ReportLayout &layout() const { return m_layout; }
    const ReportRows &rows() const { return m_rows; }
    int pageCount() const { return int(m_pages.size()); }
    const Page &page(int index) const { return m_pages.at(size_t(index)); } // 0-based
    std::vector<Item> items(int index) const; // 0-based

private:
    ReportLayout m_layout;
    ReportRows m_rows;
    std::vector<Page> m_pages;
    std::vector<std::vector<Item>> m_items; // pages given whole; empty for banded reports
};

} // namespace reports
