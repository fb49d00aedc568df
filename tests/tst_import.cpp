// Tests of the import of assets: the file reader, the row checks, storing all or nothing,
// the import window with its menu item, and the command-line run.
#include "fixture.h"

#include "assets/assetrecord.h"
#include "app/commands.h"
#include "exchange/assetimport.h"
#include "exchange/exportcommand.h"
#include "exchange/importform.h"
#include "exchange/importreader.h"
#include "exchange/sheetreader.h"
#include "mainwindow/mainform.h"
#include "store/errors.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTest>
#include <xlsxwriter.h>
#include <zip.h>

using namespace exchange;

namespace {

// The UTF-8 byte order mark, put in front of most CSV fixtures. The reader is also given UTF-8
// without it and GB18030 text, so a fixture that leaves it out tests how the encoding is
// recognised.
const QByteArray bom = "\xEF\xBB\xBF";
// The seven columns an import cannot do without, plus the optional 代码 in front; headerRow imports
// a file that has no 代码. There is no line end, so tests can append further captions such as ",数量"
// before the newline, and the data rows below must keep this order.
const QByteArray header = "代码,名称,类别,生产厂家,入帐日期,预计使用年限,原值,使用情况";

// Replaces the file at the path; the QFile closes when it leaves scope, so the bytes are on disk
// when this returns. A failed QVERIFY in a helper normally returns from the helper alone, so the
// calling test goes on with the failure already recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A zip of the given entries (name, content), for workbooks no spreadsheet program writes.
void writeZip(const QString &path, const QList<QPair<const char *, QByteArray>> &entries)
{
    int err = 0;
    // ZIP_TRUNCATE drops what an older archive under the same name held, so entries of an earlier
    // fixture cannot mix with the new ones.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    QVERIFY(z);
    for (const auto &[name, content] : entries) {
        // The last argument 0 leaves the buffer's ownership with the caller: libzip keeps just the
        // pointer and does not free it. The loop therefore binds the list's own elements by
        // reference; a copy made per turn would be gone by the time zip_close reads the data.
        zip_source_t *src
            = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
        QVERIFY(zip_file_add(z, name, src, ZIP_FL_OVERWRITE) >= 0);
    }
    QCOMPARE(zip_close(z), 0); // the buffers are read here, while `entries` still holds them
}

// The smallest workbook around one sheet's XML.
void writeSheetXml(const QString &path, const QByteArray &sheetData, const QByteArray &shared = {},
    const QByteArray &workbookPr = {})
{
    const QByteArray ns
        = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The sheet is found through the relationship id rId1, which must be the same in workbook.xml
    // and its rels. The styles offer two cell formats: index 0 is General and index 1 is the
    // built-in date format 14, so a fixture cell marked s="1" reads as a date and one without a
    // style as a plain number.
    QList<QPair<const char *, QByteArray>> entries {
        { "xl/workbook.xml",
            "<workbook " + ns + ">" + workbookPr
                + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>" },
        { "xl/_rels/workbook.xml.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" "
            "Type=\"x\"/></Relationships>" },
        { "xl/styles.xml",
            "<styleSheet " + ns
                + "><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                  "</cellXfs></styleSheet>" },
        { "xl/worksheets/sheet1.xml",
            "<worksheet " + ns + "><sheetData>" + sheetData + "</sheetData></worksheet>" },
    };
    // The shared-strings entry is left out when no strings are given. Cells of type "s" hold a
    // zero-based index into its si elements, so a fixture that uses them must pass the table as
    // well.
    if (!shared.isEmpty())
        entries.append({ "xl/sharedStrings.xml", "<sst " + ns + ">" + shared + "</sst>" });
    writeZip(path, entries);
}

// A workbook as a spreadsheet program writes it (libxlsxwriter); constant memory mode
// writes inline strings instead of the shared-strings table.
void writeXlsx(const QString &path, bool constantMemory)
{
    lxw_workbook_options opts {};
    // In constant memory mode libxlsxwriter flushes a row as soon as a later one is started, so
    // the cells below have to be written row by row from the top.
    opts.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &opts);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *chineseDate = workbook_add_format(wb);
    format_set_num_format(chineseDate, "yyyy\"年\"m\"月\"d\"日\"");
    lxw_format *amount = workbook_add_format(wb);
    format_set_num_format(amount, "#,##0.00");
    worksheet_write_string(ws, 0, 0, "名称", nullptr);
    worksheet_write_number(ws, 0, 1, 12.5, nullptr);
    worksheet_write_boolean(ws, 0, 2, 1, nullptr);
    // One date is written under two number formats, one plain and one with quoted Chinese words.
    // Both cells store the same serial number, so reading two equal dates shows that each format
    // was recognised.
    lxw_datetime d = { 2024, 3, 5, 0, 0, 0 };
    worksheet_write_datetime(ws, 0, 3, &d, date);
    // The formula is stored with 2 as its calculated result, which is what the reader reports
    // (N2). Without a cached result the cell would be read as an error.
    worksheet_write_formula_num(ws, 0, 4, "=1+1", nullptr, 2);
    worksheet_write_number(ws, 0, 5, 1234.5, amount);
    worksheet_write_datetime(ws, 0, 6, &d, chineseDate);
    // Row index 1 is skipped and column 0 stays empty. The expected reading is thus "3:| 带空格 "
    // with a T before the text: the line number jumps from 1 to 3, the missing first cell still
    // takes its place, and the blanks are kept.
    worksheet_write_string(ws, 2, 1, " 带空格 ", nullptr);
    // workbook_close writes the file and frees the workbook with its sheets and formats, so none
    // of the pointers above may be used after it.
    QCOMPARE(int(workbook_close(wb)), int(LXW_NO_ERROR));
}

// The nineteen captions of the register, in the add window's order.
QByteArray registerHeader()
{
    QStringList captions;
    // The captions come from the program's own field list, so the fixture follows a change there.
    // They are joined without quoting, which calcSavedWorkbook undoes by splitting at commas; a
    // caption containing a comma would break that.
    for (int f = 0; f < assetrecord::FieldCount; ++f)
        captions << assetrecord::caption(assetrecord::Field(f));
    return captions.join(u',').toUtf8();
}

// A register as LibreOffice Calc and WPS save it: custom number formats from id 164 (one of
// them "General", which the cells of plain numbers use), the cell styles in cellXfs, dates as
// date-formatted numbers, codes as shared text with leading zeros, every cell numbered.
// `rows` are CSV-like lines of the nineteen fields; "#x" is a number cell, "@x" a date serial.
void writeCalcWorkbook(const QString &path, const QList<QStringList> &rows)
{
    QStringList shared;
    QByteArray sheet;
    // Gives a one-letter column name, so it holds for indexes 0 to 25. The nineteen fields need A
    // to S, since index 18 is 'A' + 18 = 'S', which is also the end of the dimension written
    // below.
    auto column = [](int c) { return QByteArray(1, char('A' + c)); };
    for (int r = 0; r < rows.size(); ++r) {
        const QByteArray line = QByteArray::number(r + 1);
        sheet += "<row r=\"" + line
            + "\" customFormat=\"false\" ht=\"12.8\" hidden=\"false\" customHeight=\"false\" "
              "outlineLevel=\"0\" collapsed=\"false\">";
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString v = rows[r][c];
            // An empty field writes no cell at all, as spreadsheets do. The cells after it keep
            // their own column letters, so the reader has to place them by reference and not by
            // counting.
            if (v.isEmpty())
                continue;
            const QByteArray ref = column(c) + line;
            // The prefix picks the cell style along with the type: "#" uses style 0 (General as
            // custom id 164), "@" uses style 2 (the date format 165) and other text uses style 1.
            // The two number kinds differ in nothing but the style.
            if (v.startsWith(u'#'))
                sheet
                    += "<c r=\"" + ref + "\" s=\"0\" t=\"n\"><v>" + v.mid(1).toUtf8() + "</v></c>";
            else if (v.startsWith(u'@'))
                sheet
                    += "<c r=\"" + ref + "\" s=\"2\" t=\"n\"><v>" + v.mid(1).toUtf8() + "</v></c>";
            else {
                // A text used before takes the index of its first appearance. In calcSavedWorkbook
                // the remark 备注 in the last row points at the entry made for the caption of the
                // same name.
                qsizetype i = shared.indexOf(v);
                if (i < 0) {
                    i = shared.size();
                    shared << v;
                }
                sheet += "<c r=\"" + ref + "\" s=\"1\" t=\"s\"><v>" + QByteArray::number(i)
                    + "</v></c>";
            }
        }
        sheet += "</row>";
    }
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    QByteArray sst = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst " + ns
        + " count=\"" + QByteArray::number(shared.size()) + "\">";
    // Escaping keeps &, < and > in a text from breaking the XML, and xml:space="preserve" marks
    // leading and trailing blanks as part of the value.
    for (const QString &text : shared)
        sst += "<si><t xml:space=\"preserve\">" + text.toHtmlEscaped().toUtf8() + "</t></si>";
    sst += "</sst>";
    // The sheet hangs on rId2 while rId1 is the styles part, so a reader that simply took the
    // first relationship would open the wrong part. A cell's style number counts within cellXfs;
    // the xf inside cellStyleXfs, which stands earlier in the file, must not be counted.
    writeZip(path,
        { { "[Content_Types].xml", "<Types/>" },
            { "xl/workbook.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook " + ns
                    + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships\"><workbookPr backupFile=\"false\" showObjects=\"all\" "
                      "date1904=\"false\"/><sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
                      "state=\"visible\" r:id=\"rId2\"/></sheets></workbook>" },
            { "xl/_rels/workbook.xml.rels",
                "<Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"styles\" Target=\"styles.xml\"/>"
                "<Relationship Id=\"rId2\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                "</Relationships>" },
            { "xl/styles.xml",
                "<styleSheet " + ns
                    + "><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"General\"/>"
                      "<numFmt numFmtId=\"165\" formatCode=\"yyyy\\-mm\\-dd\"/></numFmts>"
                      "<cellStyleXfs count=\"1\"><xf numFmtId=\"164\"/></cellStyleXfs>"
                      "<cellXfs count=\"3\"><xf numFmtId=\"164\" xfId=\"0\"/>"
                      "<xf numFmtId=\"164\" fontId=\"1\" xfId=\"0\"/>"
                      "<xf numFmtId=\"165\" xfId=\"0\"/></cellXfs></styleSheet>" },
            { "xl/sharedStrings.xml", sst },
            { "xl/worksheets/sheet1.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet " + ns
                    + "><dimension ref=\"A1:S" + QByteArray::number(rows.size()) + "\"/><sheetData>"
                    + sheet + "</sheetData></worksheet>" } });
}

// Turns a cell into a letter for its kind plus its text, so that the number 7 (N7) and the text 7
// (T7) compare as different. An empty cell gives an empty string and shows up as nothing between
// two bars.
QString render(const ImportCell &c)
{
    switch (c.kind) {
    case ImportCell::Empty:
        return {};
    case ImportCell::Text:
        return QStringLiteral("T") + c.text;
    case ImportCell::Number:
        return QStringLiteral("N") + c.text;
    case ImportCell::Boolean:
        return QStringLiteral("B") + c.text;
    case ImportCell::Date:
        return QStringLiteral("D") + c.text;
    case ImportCell::Error:
        return QStringLiteral("E") + c.text;
    }
    return {};
}

// Every row as "line:cell|cell", or "error:<text>".
QStringList readAll(const QString &path, const ReadLimits &limits = {})
{
    // A DataError, whether from opening the file or from a later row, becomes the last entry of
    // the list. Rows read before it stay, so a test can check both what came through and where
    // reading stopped.
    QStringList out;
    try {
        auto reader = openTable(path, limits);
        ImportRow row;
        while (reader->next(row)) {
            QStringList cells;
            for (const ImportCell &c : row.cells)
                cells << render(c);
            out << QStringLiteral("%1:%2").arg(row.line).arg(cells.join(QLatin1Char('|')));
        }
    } catch (const DataError &e) {
        out << QStringLiteral("error:") + e.text();
    }
    return out;
}

// encode returns a lazy object that refers to the encoder; it is converted to QByteArray in the
// return statement, while enc still exists. GB18030 is looked up by name, so the Qt in use has to
// provide that codec.
QByteArray gb18030(const QString &text)
{
    QStringEncoder enc("GB18030");
    return enc.encode(text);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot named like another with _data
// added supplies the rows for it. Tests that need a database make their own TestFolder, so stored
// assets do not carry over, while the written files share one temporary directory for the life of
// the object.
class ImportTest : public QObject
{
    Q_OBJECT

private slots:
    void reader_data();
    void reader();
    void dateFormats_data();
    void dateFormats();
    void calcSavedWorkbook();
    void largestSheet();
    void largeSheet_data();
    void largeSheet();
    void rowChecks_data();
    void rowChecks();
    void headerRow();
    void refusedFiles_data();
    void refusedFiles();
    void allOrNothing();
    void lookupsAndDuplicates();
    void window();
    void menuItemIsGated();
    void commandLine_data();
    void commandLine();
    void rowsWithoutQuantityAreWarnedAbout();
    void exportThenImport();
    void exportedRatesShowWhole();

private:
    // Builds a name inside the shared directory and creates nothing; commandLine relies on that
    // for its missing file.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Deleted with the test object. Since the tests share it, a fixture name used by two of them
    // must not be relied on to still hold the first one's content.
    QTemporaryDir m_dir;
};

void ImportTest::reader_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("rows");
    // Both ways of storing strings must read the same, so the two workbooks share this
    // expectation. Row 2 of the sheet is empty and is left out, yet row 3 keeps its number.
    const QStringList written { QStringLiteral(
                                    "1:T名称|N12.5|BTRUE|D2024-03-05|N2|N1234.5|D2024-03-05"),
        QStringLiteral("3:|T 带空格 ") };
    QTest::newRow("xlsx shared strings") << "shared.xlsx" << written;
    QTest::newRow("xlsx inline strings") << "inline.xlsx" << written;
    // The two error texts stand for formulas saved without a value: one has no v element, the
    // other an empty one. The phonetic run zhong is not part of the first cell's text, and the
    // cells have no positions, so their order alone decides the columns.
    QTest::newRow("xlsx by hand")
        << "hand.xlsx"
        << QStringList { QStringLiteral(
               "2:T中文|N7|D2024-03-05|E公式没有计算结果（请在Excel中重新计算并保存）|"
               "E公式没有计算结果（请在Excel中重新计算并保存）|N3|E单元格是错误值 #DIV/0!|Tab") };
    // With the 1904 date system serial 0 is 1 January 1904, so serial 1 is the 2nd. The default
    // system would give a date in 1900.
    QTest::newRow("xlsx 1904 dates")
        << "d1904.xlsx" << QStringList { QStringLiteral("1:D1904-01-02") };
    // The number counts records, not text lines: the quoted line break makes record 2 span two
    // lines, the blank line is record 3 and is skipped, and ",x" on the fifth line is numbered 4.
    // That matches the row a spreadsheet would show.
    QTest::newRow("csv utf-8 with bom")
        << "bom.csv"
        << QStringList { QStringLiteral("1:T名称|T备注"),
               QStringLiteral("2:Ta,b|Tsay \"hi\"\r\nnext"), QStringLiteral("4:|Tx") };
    QTest::newRow("csv utf-8 without bom")
        << "plain.csv" << QStringList { QStringLiteral("1:T名称|T类别") };
    // The curly quotes are ordinary characters and stay in the text; the straight quote is what
    // delimits a CSV field.
    QTest::newRow("csv gb18030") << "gb.csv"
                                 << QStringList { QStringLiteral("1:T名称|T类别"),
                                        QStringLiteral("2:T电脑|T“设备”") };
    // The first row is still delivered before the error, because the missing quote is found when
    // the second record is read.
    QTest::newRow("csv unterminated quote")
        << "quote.csv"
        << QStringList { QStringLiteral("1:Ta"),
               QStringLiteral("error:CSV文件第 2 行的引号没有结束") };
}

void ImportTest::reader()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, rows);
    const QString file = path(fixture);
    // The fixtures are built here by name, so a new row in reader_data needs a branch of its own;
    // otherwise no file is written for it.
    if (fixture == u"shared.xlsx" || fixture == u"inline.xlsx") {
        writeXlsx(file, fixture == u"inline.xlsx");
    } else if (fixture == u"hand.xlsx") {
        // Rich text with a phonetic run, cells without positions, formulas with and without
        // cached values, an error value and an inline string split into runs.
        writeSheetXml(file,
            "<row r=\"2\"><c t=\"s\"><v>0</v></c><c><v>7</v></c><c s=\"1\"><v>45356</v></c>"
            "<c t=\"str\"><f>A1&amp;\"\"</f></c><c><f>1+1</f><v></v></c><c><f>1+2</f><v>3</v></c>"
            "<c t=\"e\"><v>#DIV/0!</v></c><c "
            "t=\"inlineStr\"><is><r><t>a</t></r><r><t>b</t></r></is></c>"
            "</row>",
            "<si><r><t>中</t></r><r><t>文</t></r><rPh><t>zhong</t></rPh></si>");
    } else if (fixture == u"d1904.xlsx") {
        writeSheetXml(file, "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>", {},
            "<workbookPr date1904=\"1\"/>");
    } else if (fixture == u"bom.csv") {
        writeFile(file, bom + "名称,备注\r\n\"a,b\",\"say \"\"hi\"\"\r\nnext\"\r\n\r\n,x\n");
    } else if (fixture == u"plain.csv") {
        // No line end follows, so the last record has to be delivered at the end of the file.
        writeFile(file, "名称,类别");
    } else if (fixture == u"gb.csv") {
        writeFile(file, gb18030(QStringLiteral("名称,类别\n电脑,“设备”\n")));
    } else if (fixture == u"quote.csv") {
        writeFile(file, "a\n\"b,c\n");
    }
    QCOMPARE(readAll(file), rows);
}

void ImportTest::dateFormats_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("isDate");
    // Custom formats start at id 164 and are judged by their code. The traps in the rows up to
    // "padding" are letters that look like date parts: the e of General and of an exponent, the d
    // in [Red], and escaped or quoted letters that are mere decoration.
    QTest::newRow("General as a custom format") << 164 << "General" << false;
    QTest::newRow("General in lower case") << 164 << "general" << false;
    QTest::newRow("scientific") << 165 << "0.00E+00" << false;
    QTest::newRow("scientific, small e") << 165 << "##0.0e-0" << false;
    QTest::newRow("amount in yuan") << 166 << "#,##0.00\"元\"" << false;
    QTest::newRow("text") << 49 << "@" << false;
    QTest::newRow("colour and sign sections") << 167 << "#,##0;[Red]-#,##0" << false;
    QTest::newRow("currency with locale") << 168 << "[$¥-804]#,##0.00" << false;
    QTest::newRow("Chinese numerals of General") << 169 << "[DBNum1][$-804]General" << false;
    QTest::newRow("escaped letters") << 170 << "0\\d\\a\\y" << false;
    QTest::newRow("quoted date words") << 171 << "0\" days, ymd\"" << false;
    QTest::newRow("padding") << 172 << "_-* #,##0.00_-;_-* \"-\"_-" << false;
    // Built-in formats come without a code, so the id alone decides: 4 is a number, 14 a date and
    // 21 a time.
    QTest::newRow("built-in number") << 4 << "" << false;
    QTest::newRow("built-in date") << 14 << "" << true;
    QTest::newRow("built-in time") << 21 << "" << true;
    QTest::newRow("Calc's escaped date") << 165 << "yyyy\\-mm\\-dd" << true;
    QTest::newRow("upper case date") << 166 << "YYYY-MM-DD" << true;
    QTest::newRow("Chinese date") << 167 << "[$-804]yyyy\"年\"m\"月\"d\"日\"" << true;
    // Square brackets may hold a colour, a locale or, as here, an elapsed time. They can therefore
    // not be skipped blindly: [h] and [mm] make a date format, [Red] and [$-804] do not.
    QTest::newRow("elapsed hours") << 168 << "[h]:mm:ss" << true;
    QTest::newRow("elapsed minutes alone") << 169 << "[mm]" << true;
    QTest::newRow("time with AM/PM") << 170 << "h:mm AM/PM" << true;
    // Here e is an era year, while in 0.00E+00 it is the exponent; the reader has to tell them
    // apart by what surrounds the letter.
    QTest::newRow("era year") << 171 << "ge.m.d" << true;
    QTest::newRow("date after a colour") << 172 << "[Blue]d-mmm" << true;
}

void ImportTest::dateFormats()
{
    QFETCH(int, id);
    QFETCH(QString, code);
    QFETCH(bool, isDate);
    QCOMPARE(isDateFormat(id, code), isDate);
}

// A register saved by LibreOffice Calc: every plain number is a number, dates are dates, and
// codes keep their leading zeros; the rows import as typed.
void ImportTest::calcSavedWorkbook()
{
    TestFolder t;
    const QString file = path(QStringLiteral("calc-saved.xlsx"));
    QList<QStringList> rows { QString::fromUtf8(registerHeader()).split(u',') };
    // Serial 44986 is 2023-03-01 and 45031, which is 45 days later, is 2023-04-15. The codes carry
    // no prefix and are therefore saved as text; as numbers they would lose their leading zeros.
    rows << QStringList { "000123", "激光打印机", "电子设备", "P-200", "某办公设备厂", "@44986",
        "GB-11", "@45031", "#0.05", "#5", "#2680.5", "#2680.5", "#1", "办公室", "使用中", "一号楼",
        "购入", "王伟", "" };
    rows << QStringList { "000124", "会议桌", "家具", "", "木器厂", "", "", "@44593", "#0.04",
        "#10", "#5200", "#5000", "#2", "财务处", "未使用", "", "", "", "备注" };
    writeCalcWorkbook(file, rows);
    // Index 1 is the first asset, after the header. Its last field, the remark, is empty and has
    // no cell, so the line ends with the eighteenth field instead of a trailing bar.
    QCOMPARE(readAll(file).at(1),
        QStringLiteral(
            "2:T000123|T激光打印机|T电子设备|TP-200|T某办公设备厂|D2023-03-01|TGB-11|"
            "D2023-04-15|N0.05|N5|N2680.5|N2680.5|N1|T办公室|T使用中|T一号楼|T购入|T王伟"));
    ImportOptions opts;
    opts.store = true;
    const ImportSummary s = importAssets(t.connection(), file, opts);
    QVERIFY2(s.errorCount == 0, qPrintable(summaryLines(s).join(u'\n')));
    QCOMPARE(s.stored, qint64(2));
    // The second asset shows what a missing cell becomes: no 出厂日期 is stored as null. It also keeps
    // its own 净值 of 5000 beside a cost of 5200, so a given net value is not replaced by the cost.
    QCOMPARE(
        t.rows(QStringLiteral(
            "select [代码],[出厂日期],[入帐日期],[净残值率],[预计使用年限],[原值],[净值],[数量] "
            "from [固定资产] order by [编号]")),
        QStringList({ QStringLiteral("000123|2023-03-01|2023-04-15|0.05|5|2680.5|2680.5|1"),
            QStringLiteral("000124|<null>|2022-02-01|0.04|10|5200|5000|2") }));
}

// The most rows a spreadsheet program saves on one sheet are read, numbered, to the last.
void ImportTest::largestSheet()
{
    constexpr qint64 rows = 1048576;
    QByteArray data;
    data.reserve(rows * 44);
    for (qint64 r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        data += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c></row>";
    }
    const QString file = path(QStringLiteral("largest.xlsx"));
    writeSheetXml(file, data);
    // Releases the many megabytes of XML, which are on disk by now, before the reader starts.
    data.clear();
    auto reader = openTable(file);
    ImportRow row;
    qint64 count = 0;
    qint64 last = 0;
    while (reader->next(row)) {
        ++count;
        last = row.line;
    }
    // Count and last number are checked together: the count shows that no row was lost or doubled,
    // the number that the numbering ran to the end. The cell below is read from row after the
    // loop, so next must leave the last row untouched when it returns false.
    QCOMPARE(count, rows);
    QCOMPARE(last, rows);
    QCOMPARE(row.cells.value(0).text, QString::number(rows));
}

// Sheets of several megabytes, read in pieces on several threads: the rows come in file
// order with their numbers, whatever the pieces' borders cut.
void ImportTest::largeSheet_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("numbered rows") << "numbered";
    QTest::newRow("rows without numbers, some empty") << "unnumbered";
    QTest::newRow("a comment and CDATA holding </row> late in the sheet") << "comment";
    QTest::newRow("broken XML in a late piece") << "broken";
}

void ImportTest::largeSheet()
{
    QFETCH(QString, form);
    constexpr int rows = 40000;
    QByteArray data;
    QStringList expected;
    qint64 line = 0;
    for (int i = 1; i <= rows; ++i) {
        ++line;
        const QByteArray n = QByteArray::number(i);
        if (form == u"unnumbered" && i % 7 == 0) {
            data += "<row></row>"; // counted, holds nothing
            ++line;
        }
        const QByteArray number
            = form == u"unnumbered" ? QByteArray() : " r=\"" + QByteArray::number(line) + "\"";
        QByteArray text = "资产 " + n;
        // A reader that cuts the sheet at every "</row>" would cut here too, in a comment and
        // inside a CDATA text, although neither ends a row. The expected list has "</row>" as the
        // cell's text for this asset.
        if (form == u"comment" && i == 30000) {
            data += "<!-- </row> -->";
            text = "<![CDATA[</row>]]>";
        }
        if (form == u"broken" && i == 30000)
            data += "<row" + number + "><c t=\"inlineStr\"><is><t>x</is></c></row>\n";
        else
            data += "<row" + number + "><c t=\"inlineStr\"><is><t>" + text + "</t></is></c><c><v>"
                + n + "</v></c></row>\n";
        expected << QStringLiteral("%1:T%2|N%3")
                        .arg(line)
                        .arg(form == u"comment" && i == 30000 ? QStringLiteral("</row>")
                                                              : QStringLiteral("资产 %1").arg(i))
                        .arg(i);
    }
    const QString file = path(QStringLiteral("large-%1.xlsx").arg(form));
    writeSheetXml(file, data);
    const QStringList read = readAll(file);
    if (form == u"broken") {
        QVERIFY(!read.isEmpty());
        // The line of the sheet's XML, counted over the pieces before it.
        QVERIFY2(read.last().startsWith(QStringLiteral(
                     "error:文件不是有效的Excel工作簿（.xlsx）：工作表 第 30000 行：")),
            qPrintable(read.last()));
        return;
    }
    QCOMPARE(read.size(), expected.size());
    QCOMPARE(read, expected);
}

void ImportTest::rowChecks_data()
{
    // A row is the base row with some fields replaced ("字段=值", a value "#n" is a number
    // cell, "!x" an error cell); the result is stored values ("字段=值") or "字段:message".
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("expected");
    // Shows the defaults for fields left empty: 净值 takes the cost, 数量 and 净残值率 become 0, a missing
    // date becomes NULL, and a missing text such as 使用部门 is an empty string and not NULL.
    QTest::newRow("base row, 净值 from 原值")
        << QStringList {}
        << QStringList { "名称=电脑", "原值=1000", "净值=1000", "数量=0", "净残值率=0",
               "出厂日期=NULL", "入帐日期=2024-01-05", "预计使用年限=5", "使用部门=" };
    QTest::newRow("blanks trimmed") << QStringList { "名称=  电脑 ", "类别= 电子设备 " }
                                    << QStringList { "名称=电脑", "类别=电子设备" };
    QTest::newRow("thousands separators")
        << QStringList { "原值=1,234.50" } << QStringList { "原值=1234.5", "净值=1234.5" };
    // Eighths are exact in binary, so these are true ties: 2.125 goes down to 2.12 because 2 is
    // even, 2.375 goes up to 2.38 because 8 is even. A value such as 2.135 has no exact binary
    // form and would not test the rule.
    QTest::newRow("rounding to cents, half to even") << QStringList { "原值=2.125", "净值=2.125",
        "数量=2.375" } << QStringList { "原值=2.12", "净值=2.12", "数量=2.38" };
    QTest::newRow("opening balance written off")
        << QStringList { "净值=400" } << QStringList { "原值=1000", "净值=400" };
    QTest::newRow("date with slashes")
        << QStringList { "入帐日期=2024/3/5" } << QStringList { "入帐日期=2024-03-05" };
    QTest::newRow("date in Chinese")
        << QStringList { "出厂日期=2023年12月1日" } << QStringList { "出厂日期=2023-12-01" };
    // A plain number in a date column is taken as a date serial; 45356 is 2024-03-05, the value
    // that the reader tests use too.
    QTest::newRow("serial date") << QStringList { "入帐日期=#45356" }
                                 << QStringList { "入帐日期=2024-03-05" };
    QTest::newRow("number cell as code")
        << QStringList { "代码=#12345" } << QStringList { "代码=12345" };
    QTest::newRow("lone minus normalised") << QStringList { "数量=-" } << QStringList { "数量=0" };
    QTest::newRow("name empty") << QStringList { "名称=  " }
                                << QStringList { "名称:固定资产名称不能为空！" };
    // Both 生产厂家 and 类别 are empty, but one problem is reported: the check that comes first in the
    // window's order, not in the order of the changes.
    QTest::newRow("checks in the add window's order")
        << QStringList { "生产厂家=", "类别=" } << QStringList { "类别:固定资产类别不能为空！" };
    QTest::newRow("useful years zero") << QStringList { "预计使用年限=0" }
                                       << QStringList { "预计使用年限:预计使用年限不能为零！" };
    QTest::newRow("useful years not whole")
        << QStringList { "预计使用年限=5.5" } << QStringList { "预计使用年限:“5.5”不是有效的整数" };
    QTest::newRow("cost missing") << QStringList { "原值=" }
                                  << QStringList { "原值:固定资产原值不能为空！" };
    QTest::newRow("cost not a number")
        << QStringList { "原值=abc" } << QStringList { "原值:“abc”不是有效的数值" };
    QTest::newRow("30 February") << QStringList { "入帐日期=2024-02-30" }
                                 << QStringList { "入帐日期:“2024-02-30”不是有效的日期" };
    QTest::newRow("net above cost")
        << QStringList { "净值=1000.01" }
        << QStringList { "净值:净值（1000.01）不能大于原值（1000.00）" };
    QTest::newRow("net below zero")
        << QStringList { "净值=-1" } << QStringList { "净值:净值不能小于零" };
    // The missing 净值 would be filled with -1 from the cost and fail as well; the message must name
    // the column the user can correct.
    QTest::newRow("cost below zero, no net given: said of the column typed")
        << QStringList { "原值=-1" } << QStringList { "原值:原值不能小于零" };
    QTest::newRow("disposed state")
        << QStringList { "使用情况=报废" }
        << QStringList { "使用情况:新增资产的使用情况只能是：使用中、未使用、不需要、经营性租出" };
    // The text of an error cell is passed on as the message, so the user reads the reader's reason
    // and not a complaint about a bad number.
    QTest::newRow("formula without value")
        << QStringList { "原值=!公式没有计算结果" } << QStringList { "原值:公式没有计算结果" };
    QTest::newRow("remark of 10,000 characters")
        << QStringList { QStringLiteral("备注=") + QString(10000, u'长') }
        << QStringList { "备注:内容过长（10000个字符），最多255个字符" };
}

void ImportTest::rowChecks()
{
    QFETCH(QStringList, changes);
    QFETCH(QStringList, expected);
    QMap<QString, QString> fields {
        { QStringLiteral("名称"), QStringLiteral("电脑") },
        { QStringLiteral("类别"), QStringLiteral("电子设备") },
        { QStringLiteral("生产厂家"), QStringLiteral("联想") },
        { QStringLiteral("入帐日期"), QStringLiteral("2024-01-05") },
        { QStringLiteral("预计使用年限"), QStringLiteral("5") },
        { QStringLiteral("原值"), QStringLiteral("1000") },
        { QStringLiteral("使用情况"), QStringLiteral("使用中") },
    };
    // Splits at the first "=" so that a value may hold further ones. A name that matches no
    // caption is stored in the map but never looked up below, so a mistyped change leaves the base
    // row as it was.
    for (const QString &c : changes)
        fields[c.section(u'=', 0, 0)] = c.section(u'=', 1);
    QList<ImportCell> cells(assetrecord::FieldCount);
    for (int f = 0; f < assetrecord::FieldCount; ++f) {
        const QString v = fields.value(assetrecord::caption(assetrecord::Field(f)));
        ImportCell &cell = cells[f];
        if (v.startsWith(u'#')) {
            cell.kind = ImportCell::Number;
            cell.text = v.mid(1);
        } else if (v.startsWith(u'!')) {
            cell.kind = ImportCell::Error;
            cell.text = v.mid(1);
        } else if (!v.isEmpty()) {
            cell.kind = ImportCell::Text;
            cell.text = v;
        }
    }
    // The 7 is an arbitrary row number; convertRow has to hand it on in each problem, which the
    // loop checks.
    const RowConversion r = convertRow(cells, 7);
    QStringList got;
    for (const ImportProblem &p : r.problems) {
        QCOMPARE(p.line, qint64(7));
        got << p.column + u':' + p.message;
    }
    // The second half of the condition catches the row that was expected to fail but passed: got
    // is then empty and the comparison fails. The ASCII colon marks an expected problem, so an
    // expected value must not contain one. A refused row must also give no values.
    if (!got.isEmpty() || expected.first().contains(u':')) {
        QCOMPARE(got, expected);
        QVERIFY(r.values.isEmpty());
        return;
    }
    // Compares the listed fields alone, so a case names just what it is about. The values are
    // taken to stand in field order, and each expected name has to be a caption, because the
    // search loop ends at a match.
    for (const QString &e : expected) {
        const auto f = e.section(u'=', 0, 0);
        int index = 0;
        while (assetrecord::caption(assetrecord::Field(index)) != f)
            ++index;
        const QVariant v = r.values.at(index).second;
        // An invalid QVariant is how a database null is carried, shown as NULL to set it apart
        // from an empty text. Dates get a fixed format; other values use toString, which is why
        // 1,234.50 is expected as 1234.5.
        const QString shown = !v.isValid()   ? QStringLiteral("NULL")
            : v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                             : v.toString();
        QCOMPARE(f + u'=' + shown, e);
    }
}

void ImportTest::headerRow()
{
    // Captions in any order with blanks around them, the register's 保管员, an unknown
    // column and the exported 编号; rows stored exactly as the add window stores them.
    TestFolder t;
    const QString file = path(QStringLiteral("header.csv"));
    // The second data row has text in the unknown column 颜色 and nowhere else. As that column is
    // ignored the row counts as empty, which is why one row is expected and no error about a
    // missing name.
    writeFile(file,
        bom
            + " 使用情况 ,编号,原值,颜色,预计使用年限,入帐日期,生产厂家,类别,名称,保管员\n"
              "使用中,99,\"1,000\",红,5,2024-01-05,联想,电子设备,电脑,王伟\n"
              ",,,只有备注的一行,,,,,,\n");
    ImportOptions opts;
    opts.store = true;
    const ImportSummary s = importAssets(t.connection(), file, opts);
    QCOMPARE(s.ignoredColumns,
        QStringList({ QStringLiteral("编号（由系统重新编号）"), QStringLiteral("颜色") }));
    QCOMPARE(s.rows, qint64(1));
    QCOMPARE(s.stored, qint64(1));
    QCOMPARE(t.rows(QStringLiteral("select [代码],[名称],[类别],[生产厂家],[出厂日期],[入帐日期],"
                                   "[预计使用年限],[原值],[净值],[数量],[使用情况],[保管员],[备注] "
                                   "from [固定资产]")),
        QStringList {
            QStringLiteral("|电脑|电子设备|联想|<null>|2024-01-05|5|1000|1000|0|使用中|王伟|") });
}

void ImportTest::refusedFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a workbook")
        << "a.xlsx" << QByteArray("PK\x03\x04 not really") << "文件不是有效的Excel工作簿";
    QTest::newRow("xlsx that is text")
        << "b.xlsx" << QByteArray("名称\n") << "文件内容不是zip压缩包";
    // The size is given because the bytes contain zeros; built from the plain literal, the array
    // would end at the first of them. The same holds for the binary file below.
    QTest::newRow("old xls") << "c.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10)
                             << "不支持旧的Excel 97-2003格式";
    QTest::newRow("binary, not csv")
        << "d.csv" << QByteArray("\x01\x02\0\x03", 4) << "也不是CSV文本文件";
    QTest::newRow("empty") << "e.csv" << QByteArray() << "文件中没有任何数据";
    QTest::newRow("header only") << "f.csv" << header + "\n\n"
                                 << "文件只有标题行，没有资产数据";
    QTest::newRow("required column missing")
        << "g.csv"
        << QByteArray("名称,生产厂家,入帐日期,预计使用年限,原值\n电脑,联想,2024-01-05,5,1\n")
        << "第 1 行的标题中缺少必需的列：类别、使用情况";
    QTest::newRow("column twice") << "h.csv" << header + ",名称\n"
                                  << "标题行中“名称”列出现了两次";
    // The rows from here on have no content in the table; refusedFiles builds these workbooks by
    // name. The first three exercise separate guards against unpacking too much: a limit on an
    // entry's size, the ratio to its packed size, and the size recorded in the archive.
    QTest::newRow("decompression bomb")
        << "bomb.xlsx" << QByteArray() << "解压后超过 1 MB，已停止读取";
    QTest::newRow("decompression bomb at the usual limits")
        << "ratio-bomb.xlsx" << QByteArray() << "解压后是压缩大小的 100 倍以上";
    QTest::newRow("header declaring less than the entry holds")
        << "lying.xlsx" << QByteArray() << "解压后比压缩包记录的大小（1000 字节）还多";
    QTest::newRow("truncated workbook")
        << "truncated.xlsx" << QByteArray()
        << "文件不是有效的Excel工作簿（."
           "xlsx）：找不到压缩包的目录，文件不完整（可能只复制或下载了一部分）"
           "或不是压缩包（Not a zip archive）";
}

void ImportTest::refusedFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    TestFolder t;
    const QString file = path(name);
    ImportOptions opts;
    opts.store = true;
    if (name == u"bomb.xlsx") {
        // 8 MB of one repeated row packs into a few kilobytes.
        QByteArray rows;
        while (rows.size() < 8 * 1024 * 1024)
            rows += "<row><c t=\"inlineStr\"><is><t>名称</t></is></c></row>";
        writeSheetXml(file, rows);
        // The limit is lowered to 1 MB so that 8 MB are enough to pass it. The ratio case below
        // leaves the limits at their defaults.
        opts.limits.maxEntryBytes = 1024 * 1024;
    } else if (name == u"ratio-bomb.xlsx") {
        // 100 MB that pack into a few hundred kilobytes: no spreadsheet packs like that.
        const QByteArray row = "<row><c t=\"inlineStr\"><is><t>名称</t></is></c></row>";
        writeSheetXml(file, row.repeated(100 * 1024 * 1024 / row.size()));
    } else if (name == u"lying.xlsx") {
        // The sheet's local and central headers say 1000 bytes; it unpacks to 2 MB.
        const QByteArray row = "<row><c t=\"inlineStr\"><is><t>名称</t></is></c></row>";
        writeSheetXml(file, row.repeated(2 * 1024 * 1024 / row.size()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const QByteArray entry = "xl/worksheets/sheet1.xml";
        int patched = 0;
        // The entry's name stands in the archive twice, after a local header of 30 bytes and after
        // a central directory record of 46 bytes. Stepping back by these lengths and testing the
        // signature tells which it is; the unpacked size lies at offset 22 of the first and 24 of
        // the second.
        for (qsizetype at = bytes.indexOf(entry); at >= 0; at = bytes.indexOf(entry, at + 1)) {
            const qsizetype local = at - 30;
            const qsizetype central = at - 46;
            qsizetype sizeAt = -1;
            if (local >= 0 && bytes.mid(local, 4) == "PK\x03\x04")
                sizeAt = local + 22;
            else if (central >= 0 && bytes.mid(central, 4) == "PK\x01\x02")
                sizeAt = central + 24;
            if (sizeAt < 0)
                continue;
            // The size is a little-endian 32-bit number: 1000 is 0x03E8, so the bytes are E8 03 00
            // 00. Replacing four bytes by four keeps all offsets in the archive valid.
            const char size[4] = { char(1000 & 0xff), char(1000 >> 8), 0, 0 };
            bytes.replace(sizeAt, 4, size, 4);
            ++patched;
        }
        // Both records must have been changed; with one alone the archive would contradict itself
        // and could be refused for another reason than the one tested.
        QCOMPARE(patched, 2);
        f.seek(0);
        f.write(bytes);
    } else if (name == u"truncated.xlsx") {
        writeXlsx(file, false);
        QFile f(file);
        // A zip's directory is at its end, so keeping the first half loses it while the file still
        // begins like a proper archive.
        QVERIFY(f.resize(f.size() / 2));
    } else {
        writeFile(file, content);
    }
    try {
        // Storing is switched on for all these files, so the count of 0 at the end shows that a
        // refusal leaves the table untouched and not merely that nothing was asked for.
        importAssets(t.connection(), file, opts);
        QFAIL("the file was accepted");
    } catch (const DataError &e) {
        QVERIFY2(e.text().contains(message), qPrintable(e.text()));
    }
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt(), 0);
}

void ImportTest::allOrNothing()
{
    TestFolder t;
    QByteArray good = bom + header + "\n";
    for (int i = 1; i <= 1000; ++i)
        good += QStringLiteral("A%1,资产%1,电子设备,联想,2024-01-05,5,%1.5,使用中\n")
                    .arg(i)
                    .toUtf8();
    QByteArray bad = good;
    // The text searched for must match what the loop above generates, character for character. If
    // the row format changes, nothing is replaced and bad.csv becomes a copy of the good file.
    bad.replace("A500,资产500,电子设备,联想,2024-01-05,5,500.5",
        "A500,资产500,电子设备,联想,2024-01-05,5,abc");
    writeFile(path(QStringLiteral("good.csv")), good);
    writeFile(path(QStringLiteral("bad.csv")), bad);

    ImportOptions opts;
    opts.store = true;
    const ImportSummary refused
        = importAssets(t.connection(), path(QStringLiteral("bad.csv")), opts);
    QCOMPARE(refused.rows, qint64(1000));
    QCOMPARE(refused.errorCount, qint64(1));
    QCOMPARE(problemText(refused.errors.first()),
        QStringLiteral("第 501 行，原值：“abc”不是有效的数值"));
    QCOMPARE(refused.stored, qint64(0));
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt(), 0);
    // No transaction may stay open after a refusal, or the imports that follow on this connection
    // would start inside it.
    QVERIFY(!t.connection().inTransaction());

    // A cancel part-way stores nothing either.
    opts.progress = [](qint64 rows) { return rows < 512; };
    QVERIFY(importAssets(t.connection(), path(QStringLiteral("good.csv")), opts).cancelled);
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt(), 0);

    // Takes the cancelling callback away; opts is used again, and the next import would be
    // cancelled too.
    opts.progress = {};
    const ImportSummary done = importAssets(t.connection(), path(QStringLiteral("good.csv")), opts);
    QCOMPARE(done.stored, qint64(1000));
    // The costs are 1.5, 2.5 and so on to 1000.5: the whole numbers add up to 500500 and the
    // thousand halves to 500. Halves are exact in binary, so the doubles can be compared directly.
    QCOMPARE(
        t.scalar(QStringLiteral("select sum([原值]) from [固定资产]")).toDouble(), 500500.0 + 500);
    QCOMPARE(t.scalar(QStringLiteral("select [净值] from [固定资产] where [代码]='A7'")).toDouble(),
        7.5);
}

void ImportTest::lookupsAndDuplicates()
{
    TestFolder t;
    // Makes one category, one keeper and one code known beforehand, so the preview has to tell
    // known values from new ones.
    t.exec(QStringLiteral("insert into [固定资产类别] ([固定资产类别]) values ('电子设备')"));
    t.exec(QStringLiteral("insert into [保管人员] ([保管员],[使用部门]) values ('王伟','财务处')"));
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("OLD") } });
    const QString file = path(QStringLiteral("lookups.csv"));
    writeFile(file,
        bom + header
            + ",使用部门,存放地点,增加方式,保管人员\n"
              "OLD,a,电子设备,联想,2024-01-05,5,1,使用中,财务处,仓库,购入,王伟\n"
              "N1,b,家具,木器厂,2024-01-05,5,1,使用中,财务处,仓库,购入,李娜\n"
              "N1,c,家具,木器厂,2024-01-05,5,1,使用中,技术部,,,王伟\n");
    ImportOptions opts;
    // store is left at its default here, so this run just reports; the count of 1 below is the
    // asset added above.
    const ImportSummary preview = importAssets(t.connection(), file, opts);
    // The first summary line is skipped. A keeper is known by name and department together: 王伟 of
    // 财务处 is in the table and not listed, 王伟 of 技术部 is new. 财务处 is new as a department, because
    // the keeper's entry does not put it in the department table.
    QCOMPARE(summaryLines(preview).mid(1),
        QStringList({ QStringLiteral("新出现的类别：家具"),
            QStringLiteral("新出现的使用部门：财务处、技术部"),
            QStringLiteral("新出现的存放地点：仓库"), QStringLiteral("新出现的增加方式：购入"),
            QStringLiteral("新出现的保管人员：李娜（财务处）、王伟（技术部）"),
            QStringLiteral("有 3 条资产没有数量，将按数量 0 保存，这些资产不会计提折旧"),
            QStringLiteral("提醒 2 条（代码重复，仍会导入）："),
            QStringLiteral("  第 2 行，代码：代码“OLD”已在资产档案中"),
            QStringLiteral("  第 4 行，代码：代码“N1”与第 3 行重复") }));
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt(), 1);

    opts.store = true;
    // With addLookups the new names go into their tables along with the assets. 电子设备 was there
    // before and must not appear twice. Repeated codes are no more than a reminder, so both N1
    // assets are stored.
    opts.addLookups = true;
    QCOMPARE(importAssets(t.connection(), file, opts).stored, qint64(3));
    QCOMPARE(t.rows(QStringLiteral("select [固定资产类别] from [固定资产类别] order by 1")),
        QStringList({ QStringLiteral("家具"), QStringLiteral("电子设备") }));
    QCOMPARE(t.rows(QStringLiteral("select [使用部门] from [使用部门]")),
        QStringList({ QStringLiteral("财务处"), QStringLiteral("技术部") }));
    QCOMPARE(t.rows(QStringLiteral("select [保管员],[使用部门] from [保管人员]")),
        QStringList({ QStringLiteral("王伟|财务处"), QStringLiteral("李娜|财务处"),
            QStringLiteral("王伟|技术部") }));
    QCOMPARE(
        t.scalar(QStringLiteral("select count(*) from [固定资产] where [代码]='N1'")).toInt(), 2);
}

void ImportTest::window()
{
    TestFolder t;
    TzcdrForm form(t.connection());
    const QString bad = path(QStringLiteral("window-bad.csv"));
    writeFile(bad,
        bom + header
            + ",颜色\nA1,电脑,电子设备,联想,2024-01-05,5,100,使用中,红\n"
              "A2,,电子设备,联想,2024-01-05,5,100,使用中,蓝\n");
    // Cancelling the file choice opens nothing; a file with an error cannot be imported.
    t.host().fileAnswers = QStringList { QString() };
    form.open();
    QVERIFY(t.host().modalShown.isEmpty());
    t.host().fileAnswers = QStringList { bad };
    form.open();
    QCOMPARE(t.host().modalShown, QList<QWidget *> { &form });
    QVERIFY(!form.BitBtn1->isEnabled());
    QCOMPARE(form.DBGrid1->rowCount(), 1);
    QCOMPARE(form.DBGrid1->item(0, 1)->text(), QStringLiteral("电脑"));
    QCOMPARE(form.DBGrid1->item(0, 10)->text(), QStringLiteral("100.00"));
    QCOMPARE(form.DBGrid2->rowCount(), 1);
    QCOMPARE(form.DBGrid2->item(0, 1)->text(), QStringLiteral("3"));
    QCOMPARE(form.DBGrid2->item(0, 2)->text(), QStringLiteral("名称"));
    QCOMPARE(form.DBGrid2->item(0, 3)->text(), QStringLiteral("固定资产名称不能为空！"));
    QVERIFY(form.Memo1->toPlainText().contains(QStringLiteral("不导入的列：颜色")));
    form.close();

    // A file that cannot be read is refused before the window shows.
    const QString empty = path(QStringLiteral("window-empty.csv"));
    writeFile(empty, {});
    // Forgets the window shown for the previous file; otherwise the check that nothing was shown
    // would see it.
    t.host().clear();
    t.host().fileAnswers = QStringList { empty };
    form.open();
    QVERIFY(t.host().modalShown.isEmpty());
    QCOMPARE(t.host().lastText(), QStringLiteral("文件中没有任何数据"));

    const QString good = path(QStringLiteral("window-good.csv"));
    writeFile(good,
        bom + header
            + "\nA1,电脑,电子设备,联想,2024-01-05,5,100,使用中\n"
              "A2,桌子,家具,木器厂,2024-01-05,5,100,使用中\n");
    t.host().clear();
    t.host().fileAnswers = QStringList { good };
    form.open();
    QVERIFY(form.BitBtn1->isEnabled());
    QVERIFY(form.CheckBox1->isEnabled());
    // Ticking the box makes the import add new names to the lookup tables, which is why two
    // categories, 电子设备 and 家具, are expected at the end.
    form.CheckBox1->setChecked(true);
    form.BitBtn1->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("已导入资产 2 条。"));
    QVERIFY(!form.isVisible());
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt(), 2);
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产类别]")).toInt(), 2);
}

void ImportTest::menuItemIsGated()
{
    TestFolder t;
    t.exec(QStringLiteral("insert into [工作人员] values ('录入员','1'), ('查询员','1')"));
    // The two clerks differ in the last value alone: '1' grants and '0' refuses. Both rows are for
    // 资产增加, the function the import item is checked against; it has none of its own.
    t.exec(
        QStringLiteral("insert into [工作人员操作权限] values ('录入员','资产管理','资产增加','1'),"
                       "('查询员','资产管理','资产增加','0')"));
    for (const char *who : { "录入员", "查询员" }) {
        TmainForm main(t.connection(), [who] { return QString::fromUtf8(who); });
        int opened = 0;
        // Replaces the opening of the import window by a counter, so the test sees whether the
        // gate let the click through without a real window appearing.
        main.setOpener(QStringLiteral("从Excel导入资产"), [&opened] { ++opened; });
        auto *item = main.findChild<QAction *>(QStringLiteral("N28"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("从Excel导入资产…"));
        t.host().clear();
        item->trigger();
        const bool admitted = QString::fromUtf8(who) == u"录入员";
        QCOMPARE(opened, admitted ? 1 : 0);
        QCOMPARE(t.host().lastText(),
            admitted ? QString() : QStringLiteral("对不起，你无权进行资产增加管理！"));
    }
}

void ImportTest::commandLine_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("outText");
    QTest::addColumn<QString>("errText");
    QTest::newRow("import") << "cli-good.csv" << QStringList {} << "2963" << 0 << 2
                            << "已导入资产 2 条。"
                            << "";
    // The exit codes tell a script what happened: 0 for success, which includes a dry run, 1 when
    // the file is missing or has errors, 2 when the login is refused.
    QTest::newRow("dry run") << "cli-good.csv" << QStringList { "--dry-run" } << "2963" << 0 << 0
                             << "资产行数：2"
                             << "";
    // The faulty row is listed on the output stream and the closing verdict goes to the error
    // stream. The good first row is not stored either.
    QTest::newRow("error stores nothing") << "cli-bad.csv" << QStringList {} << "2963" << 1 << 0
                                          << "  第 3 行，原值：“abc”不是有效的数值"
                                          << "文件中有 1 条错误，没有导入任何资产。";
    QTest::newRow("no such file") << "missing.csv" << QStringList {} << "2963" << 1 << 0 << ""
                                  << "找不到文件“";
    QTest::newRow("wrong password") << "cli-good.csv" << QStringList {} << "x" << 2 << 0 << ""
                                    << "您输入的密码不对，不能登陆！";
}

void ImportTest::commandLine()
{
    QFETCH(QString, file);
    QFETCH(QStringList, extra);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(int, stored);
    QFETCH(QString, outText);
    QFETCH(QString, errText);
    TestFolder t;
    writeFile(path(QStringLiteral("cli-good.csv")),
        bom + header
            + "\nA1,电脑,电子设备,联想,2024-01-05,5,100,使用中\nA2,桌子,家具,木器厂,2024/1/"
              "5,5,\"1,000\",使用中\n");
    writeFile(path(QStringLiteral("cli-bad.csv")),
        bom + header
            + "\nA1,电脑,电子设备,联想,2024-01-05,5,100,使用中\nA2,桌子,家具,木器厂,2024/1/"
              "5,5,abc,使用中\n");
    const QStringList args = QStringList { QStringLiteral("gdzc"), QStringLiteral("--import"),
        path(file), QStringLiteral("--operator"), QStringLiteral("超级用户") }
        + extra;
    // The password is read as a line from the input stream and is not among the arguments. Streams
    // over strings stand in for the console, so both outputs can be checked afterwards.
    QString in = password + u'\n', out, err;
    QTextStream inStream(&in), outStream(&out), errStream(&err);
    QCOMPARE(cli::runCommand(args, inStream, outStream, errStream), exitCode);
    QVERIFY2(out.contains(outText), qPrintable(out));
    QVERIFY2(err.contains(errText), qPrintable(err));
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt(), stored);
}

// Rows without 数量 are stored as 0 and never depreciated: the window asks before storing them,
// the command line says so on the error stream and stores them.
void ImportTest::rowsWithoutQuantityAreWarnedAbout()
{
    TestFolder t;
    const QString file = path(QStringLiteral("no-quantity.csv"));
    writeFile(file,
        bom + header
            + ",数量\nA1,电脑,电子设备,联想,2024-01-05,5,100,使用中,1\n"
              "A2,桌子,家具,木器厂,2024-01-05,5,100,使用中,\n"
              "A3,椅子,家具,木器厂,2024-01-05,5,100,使用中,0\n");
    // The three assets have 数量 1, empty and 0. The warning counts two, since a typed 0 has the
    // same effect as a missing value.
    const QString warning
        = QStringLiteral("有 2 条资产没有数量，将按数量 0 保存，这些资产不会计提折旧");

    TzcdrForm form(t.connection());
    t.host().fileAnswers = QStringList { file };
    form.open();
    QVERIFY(form.BitBtn1->isEnabled());
    t.host().clear();
    // The first answer is no: nothing is stored and the window stays usable, so the second click
    // can import without opening the file again.
    t.host().confirmAnswers = { false };
    form.BitBtn1->click();
    QCOMPARE(t.host().lastText(), warning + QStringLiteral("。\n是否仍要导入？"));
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt(), 0);
    t.host().confirmAnswers = { true };
    form.BitBtn1->click();
    QCOMPARE(t.host().lastText(), QStringLiteral("已导入资产 3 条。"));
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt(), 3);

    // Empties the table so that the count after the command-line run is that run's own, and so
    // that its codes do not meet those just stored.
    t.exec(QStringLiteral("delete from [固定资产]"));
    QString in = QStringLiteral("2963\n"), out, err;
    QTextStream inStream(&in), outStream(&out), errStream(&err);
    QCOMPARE(cli::runCommand({ QStringLiteral("gdzc"), QStringLiteral("--import"), file,
                                 QStringLiteral("--operator"), QStringLiteral("超级用户") },
                 inStream, outStream, errStream),
        0);
    // Compared whole and not with contains, so anything else written to the error stream fails the
    // test too.
    QCOMPARE(err, QStringLiteral("警告：") + warning + u'\n');
    QVERIFY2(out.contains(QStringLiteral("已导入资产 3 条。")), qPrintable(out));
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt(), 3);
}

namespace {
// One entry of a zip file.
QByteArray zipEntry(const QString &file, const char *name)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray data;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        if (zip_file_t *f = zip_fopen(z, name, 0)) {
            data.resize(qsizetype(st.size));
            // zip_fread returns the number of bytes read or -1; the result is cut to what really
            // arrived, and a failure becomes an empty array.
            data.resize(qsizetype(qMax<zip_int64_t>(0, zip_fread(f, data.data(), st.size))));
            zip_fclose(f);
        }
    }
    // Closes the archive and frees it without writing anything, which is all that is needed after
    // reading.
    zip_discard(z);
    return data;
}
} // namespace

// An exported rate keeps its digits on screen: 0.035 is not shown as 0.04.
void ImportTest::exportedRatesShowWhole()
{
    TestFolder t;
    t.addAsset({ { QStringLiteral("净残值率"), 0.035 }, { QStringLiteral("原值"), 1000.5 } });
    const QString workbook = path(QStringLiteral("rates.xlsx"));
    QString outText;
    QTextStream out(&outText);
    QCOMPARE(exchange::exportList(t.connection(), QStringLiteral("固定资产"), workbook, out), 1);
    const QString sheet = QString::fromUtf8(zipEntry(workbook, "xl/worksheets/sheet1.xml"));
    const QString styles = QString::fromUtf8(zipEntry(workbook, "xl/styles.xml"));
    // The number format of the cell in row 2 that holds a value.
    auto formatOf = [&](const QString &value) {
        const auto cell = QRegularExpression(
            QStringLiteral("<c r=\"[A-Z]+2\" s=\"(\\d+)\"[^>]*><v>%1</v>").arg(value))
                              .match(sheet);
        // No match means that the cell has no style, or that the value is not in row 2 at all. The
        // check that the sheet contains 0.035 must therefore come first, or a missing value would
        // pass as General.
        if (!cell.hasMatch())
            return QStringLiteral("General");
        const int style = cell.captured(1).toInt();
        const QString xfs = styles.section(QStringLiteral("<cellXfs"), 1)
                                .section(QStringLiteral("</cellXfs>"), 0, 0);
        // The first piece of the split is the text before the first xf, so style n is piece n + 1.
        // The cut to cellXfs above is needed because cellStyleXfs has xf elements as well.
        const QString xf = xfs.split(QStringLiteral("<xf ")).value(style + 1);
        const QString id
            = QRegularExpression(QStringLiteral("numFmtId=\"(\\d+)\"")).match(xf).captured(1);
        const auto code
            = QRegularExpression(QStringLiteral("numFmtId=\"%1\" formatCode=\"([^\"]*)\"").arg(id))
                  .match(styles);
        // A custom format is looked up by its code; a built-in one has no entry, so its id is
        // returned. Id 0 is General, which is why the check below accepts either "General" or "0".
        return code.hasMatch() ? code.captured(1) : id;
    };
    QVERIFY2(sheet.contains(QStringLiteral("<v>0.035</v>")), qPrintable(sheet.left(2000)));
    const QString rate = formatOf(QStringLiteral("0.035"));
    QVERIFY2(rate == u"General" || rate == u"0", qPrintable(rate));
    // The counterpart: amounts do keep their two-decimal format, so the rate's plain format is a
    // choice made per column.
    QCOMPARE(formatOf(QStringLiteral("1000.5")), QStringLiteral("#,##0.00"));
}

// A register exported by this program imports into a new database as the same rows.
void ImportTest::exportThenImport()
{
    // Leaves out 编号, which the import assigns anew, and uses it for the order alone, so that the
    // two registers can be compared row by row.
    const QString all = QStringLiteral(
        "select [代码],[名称],[类别],[型号],[生产厂家],[出厂日期],[国标编号],[入帐日期],[净残值率],"
        "[预计使用年限],[原值],[净值],[数量],[使用部门],[使用情况],[存放地点],[增加方式],[保管员],"
        "[备注] from [固定资产] order by [编号]");
    const QString csv = path(QStringLiteral("register.csv"));
    // One row fills every field, with a leap day, leading zeros and a remark holding a comma and
    // quotes; the other leaves most fields empty. Together they show that full and missing values
    // both survive the round trip.
    writeFile(csv,
        bom
            + "代码,名称,类别,型号,生产厂家,出厂日期,国标编号,入帐日期,净残值率,预计使用年限,"
              "原值,净值,数量,使用部门,使用情况,存放地点,增加方式,保管人员,备注\n"
              "001,台式计算机,电子设备,T-1,联想,2023-05-06,GB-1,2024-02-29,0.05,5,6800.5,5200,1,"
              "财务处,使用中,一号楼,购入,王伟,\"含,逗号和\"\"引号\"\"\"\n"
              ",会议桌,家具,,木器厂,,,2024-01-05,,10,1500,1500,,,未使用,,,,\n");
    const QString workbook = path(QStringLiteral("register.xlsx"));
    QStringList before;
    {
        // The block closes the first database before the second is opened; the rows read from it
        // and the workbook are what is carried over.
        TestFolder a;
        ImportOptions opts;
        opts.store = true;
        QCOMPARE(importAssets(a.connection(), csv, opts).stored, qint64(2));
        before = a.rows(all);
        QString outText;
        QTextStream out(&outText);
        QCOMPARE(
            exchange::exportList(a.connection(), QStringLiteral("固定资产"), workbook, out), 2);
    }
    TestFolder b;
    ImportOptions opts;
    opts.store = true;
    const ImportSummary s = importAssets(b.connection(), workbook, opts);
    QCOMPARE(s.errorCount, qint64(0));
    // Each exported caption has to be one the import knows, or data would be dropped without an
    // error.
    QVERIFY2(s.ignoredColumns.isEmpty(), qPrintable(s.ignoredColumns.join(u',')));
    QCOMPARE(b.rows(all), before);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included after it; without it the test would not link.
GDZC_TEST_MAIN(ImportTest)
#include "tst_import.moc"
