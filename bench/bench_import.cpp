// Benchmark of importing a workbook of assets (read, check, store) beside a plain read of the
// same workbook inserted on the C API, and the import's peak memory.
#include "bench.h"

#include "assets/assetrecord.h"
#include "exchange/assetimport.h"
#include "store/connection.h"
#include "store/dataset.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>
#include <malloc.h>
#include <sqlcipher/sqlite3.h>
#include <vector>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

// One asset as the workbook holds it and as the baseline binds it.
struct Row
{
    QByteArray texts[assetrecord::FieldCount];
    double numbers[assetrecord::FieldCount] = {};
};

bool isNumber(int f)
{
    using namespace assetrecord;
    return f == ResidualRate || f == UsefulYears || f == Cost || f == NetValue || f == Quantity;
}
bool isDate(int f) { return f == assetrecord::MadeOn || f == assetrecord::BookedOn; }

std::vector<Row> makeRows(int count)
{
    const char *names[] = { "台式计算机", "激光打印机", "会议桌", "空调", "投影仪" };
    const char *categories[] = { "电子设备", "办公设备", "家具", "电器" };
    const char *departments[] = { "财务处", "技术部", "行政部" };
    std::vector<Row> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Row &r = rows[size_t(i)];
        using namespace assetrecord;
        r.texts[Code] = QByteArray("IMP-") + QByteArray::number(i);
        r.texts[Name] = names[i % 5];
        r.texts[Category] = categories[i % 4];
        r.texts[Model] = "M-" + QByteArray::number(i % 97);
        r.texts[Maker] = "华东设备厂";
        r.texts[MadeOn] = QDate(2020, 1, 1).addDays(i % 900).toString(Qt::ISODate).toUtf8();
        r.texts[StandardNumber] = "GB-" + QByteArray::number(i % 31);
        r.texts[BookedOn] = QDate(2021, 1, 1).addDays(i % 1200).toString(Qt::ISODate).toUtf8();
        r.numbers[ResidualRate] = 0.05;
        r.numbers[UsefulYears] = 5 + i % 6;
        r.numbers[Cost] = 1000 + (i % 5000) * 1.25;
        r.numbers[NetValue] = r.numbers[Cost] * 0.8;
        r.numbers[Quantity] = 1;
        r.texts[Department] = departments[i % 3];
        r.texts[UsageState] = "使用中";
        r.texts[Location] = "一号楼";
        r.texts[AcquisitionMethod] = "购入";
        r.texts[Custodian] = "王伟";
        r.texts[Remark] = "期初导入";
    }
    return rows;
}

// The rows as a workbook a spreadsheet program would hand over: texts in the shared-strings
// table, dates as date cells, amounts as number cells, the editor's captions in the header.
void writeWorkbook(const QString &file, const std::vector<Row> &rows)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int f = 0; f < assetrecord::FieldCount; ++f)
        worksheet_write_string(ws, 0, lxw_col_t(f),
            assetrecord::caption(assetrecord::Field(f)).toUtf8().constData(), nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto r = lxw_row_t(i + 1);
        for (int f = 0; f < assetrecord::FieldCount; ++f) {
            if (isNumber(f)) {
                worksheet_write_number(ws, r, lxw_col_t(f), rows[i].numbers[f], nullptr);
            } else if (isDate(f)) {
                const QDate d = QDate::fromString(QString::fromUtf8(rows[i].texts[f]), Qt::ISODate);
                lxw_datetime dt = { d.year(), d.month(), d.day(), 0, 0, 0 };
                worksheet_write_datetime(ws, r, lxw_col_t(f), &dt, date);
            } else {
                worksheet_write_string(ws, r, lxw_col_t(f), rows[i].texts[f].constData(), nullptr);
            }
        }
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
        qFatal("import_xlsx: cannot write the workbook");
    // The writer's cell tree is freed; hand its pages back so they do not count as the import's.
    malloc_trim(0);
}

void check(int rc, sqlite3 *db, int expected = SQLITE_OK)
{
    if (rc != expected)
        qFatal("import_xlsx baseline: %s", sqlite3_errmsg(db));
}

// Feeds a zip entry chunk by chunk to a streaming XML reader and calls `element` at each
// start element, `text` at each text.
template <class Start, class Text>
void streamEntry(zip_t *zip, const char *name, Start element, Text text)
{
    zip_file_t *entry = zip_fopen(zip, name, 0);
    if (!entry)
        qFatal("import_xlsx baseline: no %s", name);
    QXmlStreamReader xml;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
        if (n > 0)
            xml.addData(QByteArray::fromRawData(buffer, int(n)));
        for (;;) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::StartElement)
                element(xml);
            else if (t == QXmlStreamReader::Characters)
                text(xml);
            else if (t == QXmlStreamReader::Invalid)
                break;
        }
        if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError
            && xml.error() != QXmlStreamReader::NoError)
            qFatal("import_xlsx baseline: bad XML in %s", name);
        if (n <= 0)
            break;
    }
    zip_fclose(entry);
}

// The same work in one plain loop: the workbook read with libzip and a streaming XML read of
// its shared strings and sheet, each row's cells converted (numbers, date serials to dates)
// and inserted with one prepared insert in one transaction.
int rawImport(sqlite3 *db, const QString &file)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
    if (!zip)
        qFatal("import_xlsx baseline: cannot open the workbook");
    std::vector<QByteArray> strings;
    bool inText = false;
    streamEntry(
        zip, "xl/sharedStrings.xml",
        [&](QXmlStreamReader &x) {
            if (x.name() == QLatin1String("si"))
                strings.emplace_back();
            inText = x.name() == QLatin1String("t");
        },
        [&](QXmlStreamReader &x) {
            if (inText && !strings.empty())
                strings.back() += x.text().toUtf8();
        });

    sqlite3_stmt *insert = nullptr;
    const QByteArray sql = assetrecord::insertSql().toUtf8();
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr), db);
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    QByteArray texts[assetrecord::FieldCount];
    int line = 0;
    int stored = 0;
    int column = -1;
    bool shared = false;
    bool inValue = false;
    const auto flush = [&] {
        if (line < 2)
            return;
        for (int f = 0; f < assetrecord::FieldCount; ++f) {
            if (f == assetrecord::UsefulYears)
                sqlite3_bind_int64(insert, f + 1, texts[f].toLongLong());
            else if (isNumber(f))
                sqlite3_bind_double(insert, f + 1, texts[f].toDouble());
            else
                sqlite3_bind_text(
                    insert, f + 1, texts[f].constData(), int(texts[f].size()), SQLITE_STATIC);
        }
        check(sqlite3_step(insert), db, SQLITE_DONE);
        sqlite3_reset(insert);
        ++stored;
        for (QByteArray &t : texts)
            t.clear();
    };
    streamEntry(
        zip, "xl/worksheets/sheet1.xml",
        [&](QXmlStreamReader &x) {
            inValue = false;
            if (x.name() == QLatin1String("row")) {
                flush();
                ++line;
            } else if (x.name() == QLatin1String("c")) {
                const QXmlStreamAttributes a = x.attributes();
                const QStringView ref = a.value(QLatin1String("r"));
                column = 0;
                for (QChar ch : ref) {
                    if (!ch.isLetter())
                        break;
                    column = column * 26 + (ch.unicode() - 'A' + 1);
                }
                --column;
                shared = a.value(QLatin1String("t")) == QLatin1String("s");
            } else if (x.name() == QLatin1String("v")) {
                inValue = column >= 0 && column < assetrecord::FieldCount;
            }
        },
        [&](QXmlStreamReader &x) {
            if (!inValue)
                return;
            QByteArray &cell = texts[column];
            if (shared)
                cell = strings.at(size_t(x.text().toInt()));
            else if (isDate(column))
                cell = QDate::fromJulianDay(epoch + x.text().toLongLong())
                           .toString(Qt::ISODate)
                           .toUtf8();
            else
                cell = x.text().toUtf8();
        });
    flush();
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(insert);
    zip_close(zip);
    return stored;
}

void emptyRegister(sqlite3 *db)
{
    check(sqlite3_exec(db, "delete from [固定资产]", nullptr, nullptr, nullptr), db);
}

// Sets the peak resident set back to the current one, so that the next peak is the import's.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace

GDZC_BENCH(import_xlsx)
{
    // Both sides fill an empty register of a new database; emptying it again is the
    // engine's quick delete of a whole table and is paid by both sides alike.
    const QString folder = bench::demoFolder(0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("assets.xlsx"));
    std::vector<Row> rows = makeRows(assets);
    writeWorkbook(file, rows);

    Connection connection;
    bench::programConnection(connection, folder);
    sqlite3 *db = bench::rawOpen(folder);

    exchange::ImportOptions options;
    options.store = true;
    qint64 stored = 0;
    bench::reportPaired(
        "import_xlsx", assets,
        [&] {
            emptyRegister(db);
            const auto sum = exchange::importAssets(connection, file, options);
            if (sum.errorCount > 0)
                qFatal("import_xlsx: %s", qPrintable(exchange::problemText(sum.errors.first())));
            stored = sum.stored;
        },
        [&] {
            emptyRegister(db);
            if (rawImport(db, file) != assets)
                qFatal("import_xlsx: the baseline stored other rows");
        },
        assets >= 100000 ? 5 : 7);
    if (stored != assets)
        qFatal("import_xlsx: %lld rows stored of %d", stored, assets);

    // The fixture rows are dropped first, so the figure is what the import itself holds.
    rows = {};
    emptyRegister(db);
    malloc_trim(0);
    resetPeak();
    const double before = bench::residentMb();
    exchange::importAssets(connection, file, options);
    std::fprintf(stderr, "import_xlsx n=%d: resident before the import %.1f MB\n", assets, before);
    bench::reportMemory("import_xlsx", assets, bench::peakResidentMb());
    emptyRegister(db);
    sqlite3_close(db);
}
