// Layouts of our own for the computed tables, in the style of the five reports: boxed cells,
// headings centred in them, values near their left edges, the totals closing the table.
#include "accounting/accountingprint.h"

#include "reports/previewform.h"
#include "widgets/dialogs.h"

namespace accounting {

namespace {

constexpr int monthsPerTable = 12;

// A layout whose columns stand side by side with the given widths; the table's last row (its
// totals) prints in the summary band, each total in the box of its column.
reports::ReportLayout tableLayout(const QString &title, bool landscape, const Table &table,
    const QList<int> &columns, const QList<double> &widths)
{
    reports::ReportLayout l;
    l.name = title;
    l.landscape = landscape;
    l.margins = landscape ? QMarginsF(11, 11, 9, 10) : QMarginsF(14, 10, 14, 10);
    double left = 0;
    const int totalsRow = int(table.rows.size()) - 1;
    for (int i = 0; i < columns.size(); ++i) {
        const int c = columns.at(i);
        const double w = widths.at(i);
        const QString heading = table.captions.at(c);
        reports::Column col;
        col.left = left;
        col.width = w;
        col.heading = heading;
        col.headingAt = std::max(1.0, (w - textWidthMm(heading)) / 2);
        col.field = heading;
        col.fieldAt = 2.1;
        l.columns.append(col);
        const QString total = totalsRow >= 0 ? cellText(table, totalsRow, c) : QString();
        l.summary.append({ left, w, { { i == 0 ? 6.3 : 2.1, total, -1 } } });
        left += w;
    }
    return l;
}

// The table's rows but the last, over the chosen columns, as printed texts.
reports::ReportRows tableRows(
    const reports::ReportLayout &layout, const Table &table, const QList<int> &columns)
{
    QList<QStringList> rows;
    for (int r = 0; r + 1 < table.rows.size(); ++r) {
        QStringList texts;
        for (int c : columns)
            texts << cellText(table, r, c);
        rows << texts;
    }
    return reports::ReportRows::fromTexts(layout, rows);
}

void appendPages(std::vector<std::vector<reports::Item>> &pages,
    const reports::ReportLayout &layout, const reports::ReportRows &rows)
{
    for (const reports::Page &page : reports::paginate(layout, rows.rowCount()))
        pages.push_back(reports::pageItems(layout, rows, page, int(pages.size()) + 1));
}

} // namespace

double textWidthMm(const QString &text)
{
    // 9 points: an em of 3.175 mm for Chinese, about half of it for Latin letters and digits.
    double w = 0;
    for (QChar ch : text)
        w += ch.unicode() < 128 ? 1.7 : 3.2;
    return w;
}

reports::Item pageNumberItem(const reports::ReportLayout &l, int pageNumber)
{
    const double top
        = l.paperSize().height() - l.margins.bottom() - l.footerHeight + l.footerTextTop;
    return { reports::Item::Text, QRectF(l.margins.left(), top, l.printingWidth(), 0),
        QString::number(pageNumber), reports::ItemFont::Body, true };
}

reports::ReportDocument summaryDocument(const Table &table, const QString &title)
{
    const QList<int> columns { 0, 1, 2, 3, 4, 5 };
    const QList<double> widths { 42, 20, 30, 30, 30, 30 };
    const reports::ReportLayout l = tableLayout(title, false, table, columns, widths);
    return reports::ReportDocument(l, tableRows(l, table, columns));
}

reports::ReportDocument forecastDocument(
    const Table &table, const QString &title, const QImage &chart)
{
    const int months = int(table.captions.size()) - 2;
    std::vector<std::vector<reports::Item>> pages;
    reports::ReportLayout last;
    for (int first = 0; first < std::max(months, 1); first += monthsPerTable) {
        QList<int> columns { 0 };
        QList<double> widths { 37 };
        const int end = std::min(first + monthsPerTable, months);
        for (int m = first; m < end; ++m) {
            columns << 1 + m;
            widths << 18;
        }
        if (end == months) {
            columns << months + 1;
            widths << 24;
        }
        last = tableLayout(title, true, table, columns, widths);
        appendPages(pages, last, tableRows(last, table, columns));
    }
    if (!chart.isNull()) {
        // The chart fills the printing area below the title, keeping its proportions.
        const double top = last.margins.top() + last.titleHeight;
        const double height
            = last.paperSize().height() - last.margins.bottom() - last.footerHeight - top;
        QSizeF size(last.printingWidth(), last.printingWidth() * chart.height() / chart.width());
        if (size.height() > height)
            size = QSizeF(height * chart.width() / chart.height(), height);
        std::vector<reports::Item> page;
        page.push_back({ reports::Item::Text,
            QRectF(last.margins.left(), last.margins.top() + last.titleTextTop,
                last.printingWidth(), 0),
            title, reports::ItemFont::Title, true });
        reports::Item picture { reports::Item::Picture,
            QRectF(last.margins.left() + (last.printingWidth() - size.width()) / 2, top,
                size.width(), size.height()),
            QString() };
        picture.picture = chart;
        page.push_back(picture);
        page.push_back(pageNumberItem(last, int(pages.size()) + 1));
        pages.push_back(std::move(page));
    }
    return reports::ReportDocument(last, std::move(pages));
}

void showPreview(reports::ReportDocument document, QWidget *owner)
{
    auto preview = new TMivoPreview(
        std::make_shared<const reports::ReportDocument>(std::move(document)), {}, owner);
    Dialogs::showAndWait(preview);
}

} // namespace accounting
