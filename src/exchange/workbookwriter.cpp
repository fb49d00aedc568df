// The workbook writer: cells by kind, the header row, widths, and the temporary-file rename.
#include "exchange/workbookwriter.h"

#include "cli/commandline.h"
#include "store/errors.h"

#include <xlsxwriter.h>

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <cmath>
#include <sys/stat.h>

namespace exchange {

// Turns a table of values into an .xlsx file through libxlsxwriter. writeWorkbook turns away a
// table too long for one sheet, then has cli::writeFileAtomically supply a temporary name, under
// which writeSheet sets up columns and header and pulls the cells through SheetRows. DatasetRows
// is one such table: addColumn files a column's description and its dataset index at the same
// position of two lists, and value relies on that pairing. Library error codes become DataError,
// mostly in check, while a cancel unwinds as Cancelled and ends as an ordinary result.
void DatasetRows::addColumn(int column, const QString &caption, int widthPixels)
{
    m_columns.append({ caption, m_dataset.columnKind(column), widthPixels });
    m_sources.push_back(column);
}

int DatasetRows::rowCount() const { return m_dataset.recordCount() + int(m_extraRows.size()); }

// Rows past the dataset's own come from m_extraRows: with 10 records, row 12 is extra row 2. An
// extra row shorter than the column list yields an invalid QVariant for the rest, which writeSheet
// leaves as an empty cell.
QVariant DatasetRows::value(int row, int column) const
{
    const int own = m_dataset.recordCount();
    if (row < own)
        return m_dataset.valueAt(row, m_sources[size_t(column)]);
    return m_extraRows[size_t(row - own)].value(column);
}

QString sheetNameFor(const QString &caption)
{
    QString name = caption;
    // Each forbidden character is replaced one for one, so the length is unchanged here.
    for (QChar &c : name) {
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    }
    // Excel refuses a name that starts or ends with an apostrophe.
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    // The limit counts UTF-16 units. If the 31st unit is the first half of a surrogate pair, the
    // cut is made at 30, as half a character could not be encoded.
    if (name.size() > 31)
        name.truncate(name.at(30).isHighSurrogate() ? 30 : 31);
    // Trimming only serves the test for a blank name; a name with other characters keeps its outer
    // spaces.
    return name.trimmed().isEmpty() ? QStringLiteral("Sheet1") : name;
}

namespace {

// Days since Excel's epoch as its date serial; Excel counts a 29 February 1900 that never
// was, so dates before 1 March 1900 are one lower. No serial before 1900 or after 9999.
bool excelSerial(const QDate &d, double *serial)
{
    // On false `*serial` is left untouched, so the caller must look at the result first.
    if (!d.isValid() || d.year() < 1900 || d.year() > 9999)
        return false;
    // Counted from here, 1 March 1900 is 61 and needs no correction. 28 February 1900 comes out as
    // 60 and is lowered to 59, and 1 January 1900 goes from 2 to 1.
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    static const qint64 march1900 = QDate(1900, 3, 1).toJulianDay();
    const qint64 jd = d.toJulianDay();
    *serial = double(jd - epoch - (jd < march1900 ? 1 : 0));
    return true;
}

// Excel reads "_xHHHH_" in a cell's text as the character HHHH; a text that holds such a
// sequence itself gets its underscore escaped, so it reads back as typed.
QByteArray cellText(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text.toUtf8();
    static const QRegularExpression escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    QString escaped = text;
    // "_x0041_" becomes "_x005F_x0041_": Excel decodes the first part to an underscore and leaves
    // "x0041_" as text.
    escaped.replace(escape, QStringLiteral("_x005F_\\1"));
    return escaped.toUtf8();
}

// Owns the library's workbook, so that an exception or a cancel during writing frees it without
// assembling a file.
class Workbook
{
public:
    Workbook(const QByteArray &path, bool constantMemory)
    {
        lxw_workbook_options options = {};
        options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
        m_book = workbook_new_opt(path.constData(), &options);
        if (!m_book)
            throw DataError(QStringLiteral("无法创建Excel工作簿（内存不足）。"));
    }
    ~Workbook()
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    lxw_workbook *get() const { return m_book; }
    // Assembles the file; the workbook is gone afterwards whatever the outcome.
    lxw_error close()
    {
        lxw_workbook *book = m_book;
        // workbook_close frees the workbook even when it fails, so the pointer is dropped first;
        // otherwise the destructor would free it a second time.
        m_book = nullptr;
        return workbook_close(book);
    }

private:
    lxw_workbook *m_book = nullptr;
};

// The library's error in Chinese, its own text after it.
QString libraryText(lxw_error error)
{
    const char *why = nullptr;
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        why = "内存不足";
        break;
    case LXW_ERROR_CREATING_XLSX_FILE:
        why = "无法创建文件（文件夹可能不可写入，或文件正被其他程序打开）";
        break;
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        why = "无法写入或读取临时文件（临时文件夹可能已满或不可写入）";
        break;
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        why = "写入压缩包时出错（磁盘可能已满）";
        break;
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
        why = "生成压缩包时出错";
        break;
    default:
        why = "生成工作簿时出错";
        break;
    }
    // The two-argument form of arg fills both places in one pass, so a percent sign in the
    // library's text is not taken for a place marker.
    return QStringLiteral("%1（%2）")
        .arg(QString::fromUtf8(why), QString::fromUtf8(lxw_strerror(error)));
}

// `row` is the sheet line counted from 1, `column` counts from 0. Both appear only in the message
// for an overlong text, so calls that concern no single cell can pass zeros.
void check(lxw_error error, int row, int column)
{
    if (error == LXW_NO_ERROR)
        return;
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        throw DataError(
            QStringLiteral("第%1行第%2列的文字超过Excel单元格的长度上限（32767个字符），无法导出。")
                .arg(row)
                .arg(column + 1));
    if (error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
        throw DataError(QStringLiteral("列表的行数超过Excel工作表的上限（1048576行），无法导出。"));
    throw DataError(QStringLiteral("写入Excel工作表失败。\n") + libraryText(error));
}

// Thrown because the callback given to writeFileAtomically returns nothing; leaving it by an
// exception keeps the unfinished file from being taken as complete.
struct Cancelled
{
};

// Writes the workbook to `path`; false when the progress callback cancelled.
bool writeSheet(const SheetRows &rows, const QString &sheetName, const QString &path,
    const WriteOptions &options)
{
    const QList<SheetColumn> &columns = rows.columns();
    // Read once and used for the filter range, the loop and the final progress call, so the table
    // must not change while it is written, not even from the progress callback.
    const int rowCount = rows.rowCount();
    const int columnCount = int(columns.size());

    Workbook book(QFile::encodeName(path), rowCount > options.constantMemoryAbove);
    lxw_worksheet *sheet
        = workbook_add_worksheet(book.get(), sheetNameFor(sheetName).toUtf8().constData());
    if (!sheet)
        throw DataError(QStringLiteral("无法创建Excel工作表“%1”。").arg(sheetName));

    lxw_format *bold = workbook_add_format(book.get());
    format_set_bold(bold);
    lxw_format *amount = workbook_add_format(book.get());
    format_set_num_format(amount, "#,##0.00");
    lxw_format *date = workbook_add_format(book.get());
    format_set_num_format(date, "yyyy-mm-dd");

    // Amounts with two decimals; whole numbers and rates (净残值率 0.035) as they are.
    std::vector<bool> isRate(static_cast<size_t>(columnCount));
    // Under the amount format a rate of 0.035 would show as 0.04.
    for (int c = 0; c < columnCount; ++c)
        isRate[size_t(c)] = columns[c].caption.endsWith(u'率');
    for (int c = 0; c < columnCount; ++c)
        check(worksheet_set_column_pixels(
                  sheet, lxw_col_t(c), lxw_col_t(c), uint32_t(columns[c].widthPixels), nullptr),
            0, c);
    for (int c = 0; c < columnCount; ++c)
        check(worksheet_write_string(
                  sheet, 0, lxw_col_t(c), cellText(columns[c].caption).constData(), bold),
            1, c);
    worksheet_freeze_panes(sheet, 1, 0);
    // Data starts at sheet row 1 below the header, so `rowCount` is also the index of the last
    // data row. Without columns the last column index would be -1, hence the guard.
    if (columnCount > 0)
        check(worksheet_autofilter(sheet, 0, 0, lxw_row_t(rowCount), lxw_col_t(columnCount - 1)), 1,
            0);

    // Rows go strictly from top to bottom: in constant-memory mode the library flushes a row once
    // the next one begins and cannot return to it.
    for (int r = 0; r < rowCount; ++r) {
        if (options.progress && r % 512 == 0 && !options.progress(r))
            return false;
        const lxw_row_t line = lxw_row_t(r + 1);
        for (int c = 0; c < columnCount; ++c) {
            const QVariant v = rows.value(r, c);
            if (!v.isValid() || v.isNull())
                continue;
            const lxw_col_t col = lxw_col_t(c);
            lxw_error e = LXW_NO_ERROR;
            switch (v.typeId()) {
            case QMetaType::Double:
            case QMetaType::Float: {
                const double x = v.toDouble();
                // A cell cannot hold NaN or infinity as a number, so such a value leaves it empty.
                if (!std::isfinite(x))
                    continue;
                // A floating value gets two decimals unless its column is Integer or a rate,
                // whereas the whole-number types below get them only in a Real column: 12 shows as
                // 12.00 there and as 12 elsewhere.
                const bool plain = columns[c].kind == ColumnKind::Integer || isRate[size_t(c)];
                e = worksheet_write_number(sheet, line, col, x, plain ? nullptr : amount);
                break;
            }
            case QMetaType::LongLong:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::ULongLong: {
                const bool amounts = columns[c].kind == ColumnKind::Real && !isRate[size_t(c)];
                e = worksheet_write_number(
                    sheet, line, col, v.toDouble(), amounts ? amount : nullptr);
                break;
            }
            case QMetaType::Bool:
                e = worksheet_write_boolean(sheet, line, col, v.toBool() ? 1 : 0, nullptr);
                break;
            case QMetaType::QDate: {
                double serial = 0;
                // A date without a serial, such as 1899-12-31, is written as ISO text instead of
                // being lost.
                if (excelSerial(v.toDate(), &serial))
                    e = worksheet_write_number(sheet, line, col, serial, date);
                else
                    e = worksheet_write_string(sheet, line, col,
                        v.toDate().toString(Qt::ISODate).toUtf8().constData(), nullptr);
                break;
            }
            default:
                // Written as a string, never as a formula: "=..." and "000123" stay as typed.
                e = worksheet_write_string(
                    sheet, line, col, cellText(v.toString()).constData(), nullptr);
                break;
            }
            check(e, r + 2, c);
        }
    }
    // Reports the full count, which the loop never does: 1000 rows give 0, 512 and then 1000. It
    // is also the last chance to cancel before the file is assembled.
    if (options.progress && !options.progress(rowCount))
        return false;

    // Closed explicitly because the file is only assembled here and its errors have to be
    // reported; the destructor merely frees.
    const lxw_error closed = book.close();
    if (closed != LXW_NO_ERROR)
        throw DataError(QStringLiteral("写入Excel文件失败，可能是磁盘空间不足或文件夹不可写入。\n")
            + libraryText(closed));
    return true;
}

} // namespace

WriteResult writeWorkbook(const SheetRows &rows, const QString &sheetName, const QString &file,
    const WriteOptions &options)
{
    // The header takes one line, so 1048575 rows are the most that fit. Testing this first spares
    // the work of a write bound to fail.
    if (rows.rowCount() + 1 > int(LXW_ROW_MAX))
        check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, 0, 0);
    // The workbook is assembled under a temporary name that replaces `file` only when complete.
    try {
        cli::writeFileAtomically(file, [&](const QString &temporary) {
            if (!writeSheet(rows, sheetName, temporary, options))
                throw Cancelled {};
            // The temporary name was private to its owner; the saved file gets the usual
            // permissions.
            const mode_t mask = umask(0);
            // The mask can only be read by setting another one, so it is put back at once. With a
            // mask of 022 the file gets 0644.
            umask(mask);
            chmod(QFile::encodeName(temporary).constData(), 0666 & ~mask);
        });
    } catch (const Cancelled &) {
        return { 0, true };
    }
    return { rows.rowCount(), false };
}

} // namespace exchange
