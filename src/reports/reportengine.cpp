// The layout engine: copying a list's rows, page breaks, and the items of each page.
#include "reports/reportengine.h"

#include "store/dataset.h"
#include "store/money.h"

#include <QDate>

#include <cmath>

namespace reports {

namespace {

// A band fits when its bottom edge is not below the page footer's top; the slack absorbs
// the rounding of sums of band heights.
constexpr double fitSlack = 1e-6;

// Neumaier's compensated sum: the totals of long lists stay exact to the cent.
struct Sum
{
    double sum = 0;
    // The part that rounding cut off the additions so far; value() adds it back at the end.
    double carry = 0;
    // Adding 1e16, 1 and -1e16 shows the gain. The 1 is lost from sum but kept in carry, so
    // value() gives 1 where a plain sum gives 0.
    void add(double x)
    {
        const double t = sum + x;
        // Rounding loses the low digits of the smaller operand, so the lost part is recovered by
        // starting from the larger one.
        if (std::fabs(sum) >= std::fabs(x))
            carry += (sum - t) + x;
        else
            carry += (x - t) + sum;
        sum = t;
    }
    double value() const { return sum + carry; }
};

} // namespace

// Copies the list column by column into typed arrays, so the result does not depend on the dataset
// afterwards. Fields follow the order of detailFields(), and pageItems asks for them by column
// number, so both orders must agree. A null or closed dataset gives no rows and totals of 0.
ReportRows ReportRows::fromDataset(const ReportLayout &layout, const Dataset *dataset)
{
    ReportRows r;
    const QStringList fields = layout.detailFields();
    r.m_fields.resize(size_t(fields.size()));
    r.m_totals.assign(size_t(layout.totals.size()), 0.0);
    if (!dataset || !dataset->isOpen())
        return r;
    r.m_rows = dataset->recordCount();
    const size_t rows = size_t(r.m_rows);

    for (int f = 0; f < fields.size(); ++f) {
        Field &field = r.m_fields[size_t(f)];
        const int c = dataset->columnIndex(fields.at(f));
        if (c < 0)
            continue; // a field the list lacks prints empty
        switch (dataset->columnKind(c)) {
        case ColumnKind::Real:
            field.kind = Field::Number;
            field.numbers.resize(rows);
            break;
        case ColumnKind::Integer:
        case ColumnKind::Date:
            field.kind = dataset->columnKind(c) == ColumnKind::Date ? Field::Date : Field::Integer;
            field.integers.resize(rows);
            break;
        default:
            field.kind = Field::Text;
            field.ends.reserve(rows);
            break;
        }
        // Text fields get no null flags; their rows are described by the ends alone.
        if (field.kind != Field::Text)
            field.nulls.resize(rows);
        for (int row = 0; row < r.m_rows; ++row) {
            if (field.kind == Field::Text) {
                // All texts of a field share one string, and each row notes where its text ends.
                // The rows "ab", "" and "c" give "abc" with the ends 2, 2 and 3.
                field.arena.append(dataset->textAt(row, c));
                field.ends.push_back(quint32(field.arena.size()));
                continue;
            }
            const QVariant v = dataset->valueAt(row, c);
            if (!v.isValid())
                field.nulls[size_t(row)] = true;
            else if (field.kind == Field::Number)
                field.numbers[size_t(row)] = v.toDouble();
            else if (field.kind == Field::Date)
                field.integers[size_t(row)] = v.toDate().toJulianDay();
            else
                field.integers[size_t(row)] = v.toLongLong();
        }
    }

    for (int t = 0; t < layout.totals.size(); ++t) {
        // An empty value adds nothing.
        const Total &total = layout.totals.at(t);
        // Looked up in the list and not among the copied fields, so a total may use a column that
        // is not printed.
        const int field = dataset->columnIndex(total.field);
        // With a weight each row adds value times weight: 2.50 with weight 3 adds 7.50. Without
        // one each value counts once.
        const int weight = total.weight.isEmpty() ? -1 : dataset->columnIndex(total.weight);
        Sum sum;
        if (field >= 0) {
            for (int row = 0; row < r.m_rows; ++row) {
                double v = dataset->valueAt(row, field).toDouble();
                if (weight >= 0)
                    v *= dataset->valueAt(row, weight).toDouble();
                sum.add(v);
            }
        }
        r.m_totals[size_t(t)] = sum.value();
    }
    return r;
}

// Builds rows from ready texts, one field per layout column. All totals stay 0, because nothing is
// summed here.
ReportRows ReportRows::fromTexts(const ReportLayout &layout, const QList<QStringList> &rows)
{
    ReportRows r;
    r.m_fields.resize(size_t(layout.columns.size()));
    r.m_totals.assign(size_t(layout.totals.size()), 0.0);
    r.m_rows = int(rows.size());
    for (size_t f = 0; f < r.m_fields.size(); ++f) {
        Field &field = r.m_fields[f];
        field.kind = Field::Text;
        field.ends.reserve(size_t(rows.size()));
        for (const QStringList &row : rows) {
            if (int(f) < row.size())
                field.arena.append(row.at(int(f)));
            // An end is noted even when the row is too short to have this cell; otherwise the
            // texts of later rows would shift up.
            field.ends.push_back(quint32(field.arena.size()));
        }
    }
    return r;
}

// A row or field out of range gives an empty text, as does a null value.
QString ReportRows::text(int row, int field) const
{
    if (row < 0 || row >= m_rows || field < 0 || field >= fieldCount())
        return {};
    const Field &f = m_fields[size_t(field)];
    const size_t i = size_t(row);
    if (f.kind == Field::Text) {
        // A text starts where the previous row's ended. With the ends 2, 2 and 3, row 1 is empty
        // and row 2 is the single character at position 2.
        const quint32 begin = i == 0 ? 0 : f.ends[i - 1];
        return f.arena.mid(begin, f.ends[i] - begin);
    }
    // Missing is tested first, because a field the list lacks has no null flags to index.
    if (f.kind == Field::Missing || f.nulls[i])
        return {};
    switch (f.kind) {
    case Field::Number:
        return plainNumber(f.numbers[i]);
    case Field::Date:
        return QDate::fromJulianDay(f.integers[i]).toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return QString::number(f.integers[i]);
    }
}

// The typed counterpart of text(): numbers, dates and integers keep their type, while a null value
// gives an invalid QVariant.
QVariant ReportRows::value(int row, int field) const
{
    if (row < 0 || row >= m_rows || field < 0 || field >= fieldCount())
        return {};
    const Field &f = m_fields[size_t(field)];
    const size_t i = size_t(row);
    if (f.kind == Field::Text)
        return text(row, field);
    if (f.kind == Field::Missing || f.nulls[i])
        return {};
    switch (f.kind) {
    case Field::Number:
        return f.numbers[i];
    case Field::Date:
        return QDate::fromJulianDay(f.integers[i]);
    default:
        return qlonglong(f.integers[i]);
    }
}

// A negative index becomes a huge size_t in the comparison and so gives 0 like any other index out
// of range.
QString ReportRows::totalText(int total) const
{
    // -0 prints as 0; rows copied from no list have no sums yet.
    const double v = size_t(total) < m_totals.size() ? m_totals[size_t(total)] + 0.0 : 0.0;
    return plainNumber(v);
}

// Fills pages from the top margin down to the footer. With top 10, title 15, headings 8, rows of 6
// and the footer at 277, page one holds 40 rows, since (277 - 33) / 6 is 40.7, and later pages
// without the title hold 43. With no rows there is still one page with title and headings.
std::vector<Page> paginate(const ReportLayout &layout, int rowCount)
{
    const double top = layout.margins.top();
    const double footerTop
        = layout.paperSize().height() - layout.margins.bottom() - layout.footerHeight;
    std::vector<Page> pages;
    double y = 0;
    // Records the band at the current height and moves down; it does not check for room, which is
    // the task of placeFitting.
    auto place = [&](Band band, double height, int row = -1) {
        pages.back().bands.push_back({ band, y, row });
        y += height;
    };
    // Finishes the previous page with its footer before starting another. The last page has no
    // successor, so its footer is added after the loop.
    auto newPage = [&] {
        if (!pages.empty())
            pages.back().bands.push_back({ Band::PageFooter, footerTop });
        pages.emplace_back();
        y = top;
    };
    // A band that no longer fits above the footer goes under the headings of a new page.
    auto placeFitting = [&](Band band, double height, int row = -1) {
        // Tested once per band, so a band taller than a whole page is still placed on the new page
        // instead of starting pages forever.
        if (y + height > footerTop + fitSlack) {
            newPage();
            place(Band::ColumnHeader, layout.headerHeight);
        }
        place(band, height, row);
    };

    newPage();
    place(Band::Title, layout.titleHeight);
    place(Band::ColumnHeader, layout.headerHeight);
    for (int row = 0; row < rowCount; ++row)
        placeFitting(Band::Detail, layout.detailHeight, row);
    if (layout.hasSummary())
        placeFitting(Band::Summary, layout.summaryHeight);
    pages.back().bands.push_back({ Band::PageFooter, footerTop });
    return pages;
}

// Turns the bands of one page into boxes and texts measured from the paper's corner; column
// positions count from the left margin, which box and text add. Text rectangles have height 0, so
// they carry only a starting point and a width.
std::vector<Item> pageItems(
    const ReportLayout &layout, const ReportRows &rows, const Page &page, int pageNumber)
{
    const double left = layout.margins.left();
    const double width = layout.printingWidth();
    const double textTop = layout.cellTextTop;
    std::vector<Item> items;
    // Room for a box and a text per column in each band, with a few to spare; it only saves
    // reallocations.
    items.reserve(page.bands.size() * size_t(layout.columns.size()) * 2 + 4);
    auto box = [&](double x, double y, double w, double h) {
        items.push_back({ Item::Box, QRectF(left + x, y, w, h), QString() });
    };
    auto text = [&](double x, double y, double w, const QString &t) {
        items.push_back({ Item::Text, QRectF(left + x, y + textTop, w, 0), t });
    };

    for (const PlacedBand &b : page.bands) {
        switch (b.band) {
        case Band::Title:
            items.push_back({ Item::Text, QRectF(left, b.top + layout.titleTextTop, width, 0),
                layout.name, ItemFont::Title, true });
            break;
        case Band::ColumnHeader:
            for (const Column &c : layout.columns) {
                box(c.left, b.top, c.width, layout.headerHeight);
                text(c.left + c.headingAt, b.top, c.width - c.headingAt, c.heading);
            }
            break;
        case Band::Detail:
            for (int f = 0; f < layout.columns.size(); ++f) {
                const Column &c = layout.columns.at(f);
                box(c.left, b.top, c.width, layout.detailHeight);
                const QString value = rows.text(b.row, f);
                // An empty value still gets its box, so the grid lines stay unbroken.
                if (!value.isEmpty())
                    text(c.left + c.fieldAt, b.top, c.width - c.fieldAt, value);
            }
            break;
        case Band::Summary:
            for (const SummaryCell &cell : layout.summary) {
                box(cell.left, b.top, cell.width, layout.summaryHeight);
                // A text with a total number of 0 or more prints that total; a negative number
                // prints the label.
                for (const SummaryText &t : cell.texts) {
                    text(cell.left + t.at, b.top, cell.width - t.at,
                        t.total >= 0 ? rows.totalText(t.total) : t.label);
                }
            }
            break;
        case Band::PageFooter:
            items.push_back({ Item::Text, QRectF(left, b.top + layout.footerTextTop, width, 0),
                QString::number(pageNumber), ItemFont::Body, true });
            break;
        }
    }
    return items;
}

// The pages are computed from m_layout and m_rows, so both must stay declared before m_pages; the
// rows parameter has already been moved from.
ReportDocument::ReportDocument(const ReportLayout &layout, ReportRows rows)
    : m_layout(layout)
    , m_rows(std::move(rows))
    , m_pages(paginate(m_layout, m_rows.rowCount()))
{ }

// Takes pages whose items are already made. One Page without bands is created for each, so that
// the number of pages still agrees.
ReportDocument::ReportDocument(const ReportLayout &layout, std::vector<std::vector<Item>> pages)
    : m_layout(layout)
    , m_pages(pages.size())
    , m_items(std::move(pages))
{ }

// Laid-out pages are built anew at each call and not kept, so a long report holds only its bands
// in memory. The index counts from 0, while the printed page number is one higher.
std::vector<Item> ReportDocument::items(int index) const
{
    if (!m_items.empty())
        return m_items.at(size_t(index));
    return pageItems(m_layout, m_rows, page(index), index + 1);
}

} // namespace reports
