// Benchmark of the Excel export of the register beside libxlsxwriter fed straight from a C-API
// select, and the export's peak memory above the open list.
#include "bench.h"

#include "exchange/workbookwriter.h"
#include "store/connection.h"
#include "store/dataset.h"

#include <sqlcipher/sqlite3.h>
#include <xlsxwriter.h>

#include <QDate>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

const char *const registerSql = "select * from [固定资产]  where [净值]<>0";
const int constantMemoryAbove = exchange::WriteOptions().constantMemoryAbove;

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK)
        qFatal("export_xlsx baseline: %s", sqlite3_errmsg(db));
}

// The rows of the raw select, read once into memory as the list the export writes from:
// per cell its engine type and number, texts in one arena.
struct RawRows
{
    struct Cell
    {
        int type;
        double number;
        size_t offset;
    };
    std::vector<Cell> cells; // row by row, the kept columns only
    std::string arena; // NUL-terminated texts
    int rows = 0;
};

// The same sheet written in one loop over the raw rows, read once: header, widths, frozen row,
// autofilter, amounts and dates formatted, texts as strings.
int rawExport(sqlite3 *db, const QByteArray &file)
{
    sqlite3_stmt *select = nullptr;
    check(sqlite3_prepare_v2(db, registerSql, -1, &select, nullptr), db);
    const int columns = sqlite3_column_count(select);
    std::vector<int> kept;
    std::vector<bool> isDate;
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c) {
        if (std::strcmp(sqlite3_column_name(select, c), "编号") != 0) {
            kept.push_back(c);
            names.push_back(sqlite3_column_name(select, c));
        }
        const char *type = sqlite3_column_decltype(select, c);
        isDate.push_back(type && std::strcmp(type, "DATE") == 0);
    }
    RawRows raw;
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int source : kept) {
            RawRows::Cell cell { sqlite3_column_type(select, source), 0, 0 };
            if (cell.type == SQLITE_INTEGER || cell.type == SQLITE_FLOAT) {
                cell.number = sqlite3_column_double(select, source);
            } else if (cell.type != SQLITE_NULL) {
                cell.offset = raw.arena.size();
                raw.arena.append(
                    reinterpret_cast<const char *>(sqlite3_column_text(select, source)),
                    size_t(sqlite3_column_bytes(select, source)));
                raw.arena.push_back('\0');
            }
            raw.cells.push_back(cell);
        }
        ++raw.rows;
    }
    sqlite3_finalize(select);

    lxw_workbook_options options = {};
    options.constant_memory = raw.rows > constantMemoryAbove ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(file.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "固定资产查询");
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format *amount = workbook_add_format(book);
    format_set_num_format(amount, "#,##0.00");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    const int shown = int(kept.size());
    for (int c = 0; c < shown; ++c) {
        worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c), 100, nullptr);
        worksheet_write_string(sheet, 0, lxw_col_t(c), names[size_t(c)].c_str(), bold);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, lxw_row_t(raw.rows), lxw_col_t(shown - 1));
    const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    const RawRows::Cell *cell = raw.cells.data();
    for (int r = 0; r < raw.rows; ++r) {
        const lxw_row_t line = lxw_row_t(r + 1);
        for (int c = 0; c < shown; ++c, ++cell) {
            const lxw_col_t col = lxw_col_t(c);
            switch (cell->type) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
                worksheet_write_number(sheet, line, col, cell->number, nullptr);
                break;
            case SQLITE_FLOAT:
                worksheet_write_number(sheet, line, col, cell->number, amount);
                break;
            default: {
                const char *text = raw.arena.data() + cell->offset;
                if (isDate[size_t(kept[size_t(c)])]) {
                    const QDate d = QDate::fromString(QLatin1String(text), Qt::ISODate);
                    worksheet_write_number(sheet, line, col, double(d.toJulianDay() - epoch), date);
                } else {
                    worksheet_write_string(sheet, line, col, text, nullptr);
                }
                break;
            }
            }
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("export_xlsx baseline: the workbook was not written");
    return raw.rows;
}

exchange::DatasetRows registerRows(const Dataset &list)
{
    exchange::DatasetRows rows(list);
    for (int c = 0; c < list.columnCount(); ++c) {
        if (list.columnName(c) != QStringLiteral("编号"))
            rows.addColumn(c, list.columnName(c), 100);
    }
    return rows;
}

} // namespace

GDZC_BENCH(export_xlsx)
{
    const QString folder = bench::demoFolder(assets);
    const int rounds = assets >= 100000 ? 5 : 9;

    Connection connection;
    bench::programConnection(connection, folder);
    Dataset list(connection, QString::fromUtf8(registerSql));
    list.open();

    const QString ourFile = folder + QStringLiteral("ours.xlsx");
    // Memory the export needs beyond the list it writes, which is already open; taken first,
    // before the timing rounds leave freed memory in the resident set.
    {
        const exchange::DatasetRows rows = registerRows(list);
        malloc_trim(0); // what earlier benchmarks freed goes back first
        const double before = bench::residentMb();
        const double peak = bench::peakDuring(
            [&] { exchange::writeWorkbook(rows, QStringLiteral("固定资产查询"), ourFile); });
        bench::reportMemory("export_xlsx_above_list", assets, peak - before);
    }
    list.close();

    sqlite3 *db = bench::rawOpen(folder);

    const QByteArray baseFile = QFile::encodeName(folder + QStringLiteral("base.xlsx"));
    int ourRows = 0;
    int rawRows = 0;
    // Both read the rows once inside the timed part (ours without the rows a last read left
    // shared on the connection), from equal page caches, then write the sheet.
    bench::reportPaired(
        "export_xlsx", assets,
        [&] {
            connection.dropRows(QStringLiteral("固定资产"));
            list.open();
            ourRows = exchange::writeWorkbook(
                registerRows(list), QStringLiteral("固定资产查询"), ourFile)
                          .rows;
            list.close();
        },
        [&] { rawRows = rawExport(db, baseFile); }, rounds);
    sqlite3_close(db);
    if (ourRows != rawRows || ourRows == 0)
        qFatal("export_xlsx: %d rows against %d in the baseline", ourRows, rawRows);

    QFile::remove(ourFile);
    QFile::remove(QFile::decodeName(baseFile));
}
