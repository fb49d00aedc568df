// Tests of the Excel export and the row copy: the workbook read back cell by cell, the
// filtered grid export through its save dialog, the copied text, cancel and refusal.
#include "fixture.h"

#include "app/commands.h"
#include "exchange/gridexport.h"
#include "exchange/reportexport.h"
#include "exchange/workbookwriter.h"
#include "reports/previewform.h"
#include "reports/reportlayout.h"
#include "reports/reportpreview.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "widgets/datagrid.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <memory>

namespace {

// One cell of a written sheet as a spreadsheet program reads it.
struct Cell
{
    QString type; // "n" number, "s" text, "b" yes/no, "f" formula
    QString value; // the number as written, or the text
    QString format; // number format code, "" for General
    bool bold = false;
};

// Returns the bytes that unzip writes to its standard output for one archive member. An empty
// result stands for a failed run as well as for an empty member, so callers take it as "not
// there".
QByteArray unzipMember(const QString &file, const QString &member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-p"), file, member });
    // waitForFinished() is also false when the program could not be started, so the exit code is
    // looked at only after a run that ended within 30 seconds.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

// A cell text as Excel reads it: "_xHHHH_" stands for the character HHHH.
QString excelText(const QString &stored)
{
    // Matches do not overlap, which is what makes an escaped underscore work: in "_x005F_x0041_"
    // the first match takes "_x005F_" and gives "_", the rest "x0041_" has no leading underscore
    // left and stays, so the result is the literal "_x0041_".
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString text;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(stored); it.hasNext();) {
        const auto m = it.next();
        // Adds the plain text since the last match, then the decoded character. Four hex digits
        // always fit one UTF-16 unit.
        text += stored.mid(from, m.capturedStart() - from)
            + QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    // Without a match from is still 0, so the whole text comes back unchanged.
    return text + stored.mid(from);
}

// The text of an element and its descendants (<t> runs of a shared or inline string).
QString elementText(QXmlStreamReader &xml)
{
    QString text;
    // Copied into a string because the name seen through the reader changes with the next
    // readNext().
    const QString end = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    // Decoded once, after the runs are joined, so text that has been decoded is not decoded a
    // second time.
    return excelText(text);
}

// A small reader of what the writer produces: the first sheet's cells by reference, with
// shared strings resolved and each cell's number format and boldness from the styles.
struct Workbook
{
    QString sheetName;
    // Kept raw for checks of what the cells do not hold, such as the filter range and the frozen
    // pane.
    QString sheetXml;
    // A key is present when the sheet has a cell element for it, even one without a value, so
    // contains() tells a missing cell from an empty one.
    QMap<QString, Cell> cells;
    // Highest row number that has a cell, the header row included; 0 for a sheet without cells.
    int lastRow = 0;

    // Meant for a fresh Workbook: the name is looked for only while sheetName is empty, and cells
    // are added to those already there. Returns false when the workbook, sheet or styles part
    // cannot be had; the shared strings may be absent.
    bool read(const QString &file)
    {
        const QByteArray book = unzipMember(file, QStringLiteral("xl/workbook.xml"));
        const QByteArray sheet = unzipMember(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        const QByteArray styles = unzipMember(file, QStringLiteral("xl/styles.xml"));
        if (book.isEmpty() || sheet.isEmpty() || styles.isEmpty())
            return false;
        sheetXml = QString::fromUtf8(sheet);

        QXmlStreamReader xml(book);
        while (!xml.atEnd() && sheetName.isEmpty()) {
            if (xml.readNext() == QXmlStreamReader::StartElement
                && xml.name() == QLatin1String("sheet"))
                sheetName = xml.attributes().value(QLatin1String("name")).toString();
        }

        // A cell refers to a shared string by its position, so one entry is added for each <si>,
        // empty ones too. If the part is absent the reader stops at once and the list stays empty.
        QStringList strings;
        QXmlStreamReader sst(unzipMember(file, QStringLiteral("xl/sharedStrings.xml")));
        while (!sst.atEnd()) {
            if (sst.readNext() == QXmlStreamReader::StartElement
                && sst.name() == QLatin1String("si"))
                strings << elementText(sst);
        }

        // Format id 0 is General and is given as "". Ids without a numFmt element of their own
        // also come out as "", through value().
        QMap<QString, QString> formatCodes = { { QStringLiteral("0"), QString() } };
        QList<bool> boldFonts;
        QList<QPair<QString, int>> xfs; // numFmtId, fontId
        QXmlStreamReader st(styles);
        // The group last entered. Both cellStyleXfs and cellXfs hold <xf> elements, but a cell's
        // style number counts only those in cellXfs; <font> elements may likewise appear outside
        // <fonts>, and counting them would shift the font numbers.
        QString section;
        while (!st.atEnd()) {
            st.readNext();
            if (!st.isStartElement())
                continue;
            const auto a = st.attributes();
            if (st.name() == QLatin1String("numFmt"))
                formatCodes.insert(a.value(QLatin1String("numFmtId")).toString(),
                    a.value(QLatin1String("formatCode")).toString());
            else if (st.name() == QLatin1String("fonts") || st.name() == QLatin1String("cellXfs")
                || st.name() == QLatin1String("cellStyleXfs"))
                section = st.name().toString();
            else if (st.name() == QLatin1String("font") && section == QLatin1String("fonts"))
                boldFonts << false;
            else if (st.name() == QLatin1String("b") && section == QLatin1String("fonts"))
                boldFonts.last() = true;
            else if (st.name() == QLatin1String("xf") && section == QLatin1String("cellXfs"))
                xfs << qMakePair(a.value(QLatin1String("numFmtId")).toString(),
                    a.value(QLatin1String("fontId")).toInt());
        }

        QXmlStreamReader ws(sheet);
        while (!ws.atEnd()) {
            if (ws.readNext() != QXmlStreamReader::StartElement || ws.name() != QLatin1String("c"))
                continue;
            const auto a = ws.attributes();
            const QString ref = a.value(QLatin1String("r")).toString();
            const QString t = a.value(QLatin1String("t")).toString();
            // A cell without the attribute gives 0, which is the first cell format.
            const int style = a.value(QLatin1String("s")).toInt();
            Cell cell;
            // Two lookups: the style number picks an entry of xfs, whose ids then pick the format
            // code and the font. A style number past the list leaves the cell General and not
            // bold.
            if (style < xfs.size()) {
                cell.format = formatCodes.value(xfs[style].first);
                cell.bold = boldFonts.value(xfs[style].second);
            }
            QString v;
            bool formula = false;
            QString inlineText;
            // Reads on to </c> whatever the order of the children, so the outer loop goes on with
            // the next cell.
            while (!ws.atEnd()) {
                ws.readNext();
                if (ws.isStartElement() && ws.name() == QLatin1String("v"))
                    v = ws.readElementText();
                else if (ws.isStartElement() && ws.name() == QLatin1String("f"))
                    formula = true;
                else if (ws.isStartElement() && ws.name() == QLatin1String("is"))
                    inlineText = elementText(ws);
                else if (ws.isEndElement() && ws.name() == QLatin1String("c"))
                    break;
            }
            // Tested before the type attribute, because a formula cell may also carry a type for
            // its cached result, such as "str", and would otherwise pass for plain text.
            if (formula)
                cell = { QStringLiteral("f"), v, cell.format, cell.bold };
            else if (t == QLatin1String("s"))
                cell = { QStringLiteral("s"), strings.value(v.toInt()), cell.format, cell.bold };
            else if (t == QLatin1String("inlineStr") || t == QLatin1String("str"))
                cell = { QStringLiteral("s"), t == QLatin1String("str") ? v : inlineText,
                    cell.format, cell.bold };
            else if (t == QLatin1String("b"))
                cell = { QStringLiteral("b"), v, cell.format, cell.bold };
            else
                cell = { QStringLiteral("n"), v, cell.format, cell.bold };
            cells.insert(ref, cell);
            QString digits = ref;
            // Strips the column letters to get the row: "H2" leaves "2".
            digits.remove(QRegularExpression(QStringLiteral("^[A-Z]+")));
            lastRow = std::max(lastRow, digits.toInt());
        }
        return true;
    }
};

// A window with a grid over a dataset, as the list windows build it.
struct GridWindow
{
    // Opens the dataset before the grid gets it and shows the window, so that the tests can click
    // and type in it. The widths follow the order of the selected columns; the tests give the key
    // column 0 to hide it. The connection must outlive the object.
    GridWindow(Connection &db, const QString &sql, const QList<int> &widths, const QString &title)
    {
        dataset = std::make_unique<Dataset>(db, sql);
        dataset->open();
        window.setWindowTitle(title);
        auto *layout = new QVBoxLayout(&window);
        grid = new DataGrid(&window);
        layout->addWidget(grid);
        grid->setDataset(dataset.get());
        grid->setColumnWidths(widths);
        window.resize(600, 300);
        window.show();
    }
    // Runs before the members are destroyed, so the grid has let go of the dataset by the time
    // either of them goes.
    ~GridWindow() { grid->setDataset(nullptr); }
    // Searches the grid's children at any depth by object name; null when no action has that name.
    QAction *action(const char *name) const
    {
        return grid->findChild<QAction *>(QString::fromLatin1(name));
    }

    // Declared before the window and so destroyed after it: the grid only gets a plain pointer to
    // the dataset.
    std::unique_ptr<Dataset> dataset;
    QWidget window;
    // Owned by the window as its child, so it is not deleted here.
    DataGrid *grid = nullptr;
};

// Hidden and system files are included so that a leftover temporary file would show up as well.
// Subfolders are not listed, and a folder that does not exist gives an empty list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// Qt Test calls initTestCase() first and then the test slots, once for each row where a _data
// function exists. Each test makes its own TestFolder, so records, dialog answers and messages do
// not carry over from one to the next.
class TestExport : public QObject
{
    Q_OBJECT
private slots:
    // The grids and previews get their export actions as in the program.
    void initTestCase() { exchange::offerExports(); }
    void workbookCells_data();
    void workbookCells();
    void filteredGridExport();
    void unwritableFolder();
    void copiedText();
    void cancelledExportLeavesNoFile();
    void previewExports();
    void commandLine_data();
    void commandLine();
};

// The list written has a single row, which is below the first limit and above the second, so the
// same expectations are checked against both ways of writing.
void TestExport::workbookCells_data()
{
    QTest::addColumn<int>("constantMemoryAbove");
    QTest::newRow("shared strings") << 1000;
    QTest::newRow("constant memory") << 0;
}

// Writes one record of values that are easily spoiled and reads them back: a code with leading
// zeros, a text that looks like a formula, a text that looks like an escape, a null date, quotes
// and a character outside the 16-bit range.
void TestExport::workbookCells()
{
    QFETCH(int, constantMemoryAbove);
    TestFolder folder;
    folder.addAsset({ { QStringLiteral("代码"), QStringLiteral("000123") },
        { QStringLiteral("名称"), QStringLiteral("=SUM(A1:A9)") },
        { QStringLiteral("原值"), 1234567.5 }, { QStringLiteral("入帐日期"), QDate(2026, 3, 15) },
        { QStringLiteral("出厂日期"), QVariant() }, { QStringLiteral("预计使用年限"), 8 },
        { QStringLiteral("型号"), QStringLiteral("_x0041_型") },
        { QStringLiteral("备注"), QStringLiteral("他说\"好\" 𠀀字") } });
    // The order of this select fixes the sheet columns: [代码] is A, [名称] B and so on to [备注] G and
    // [型号] H. The expected references below depend on it.
    Dataset ds(folder.connection(),
        QStringLiteral("select [代码],[名称],[原值],[入帐日期],[出厂日期],[预计使用年限],"
                       "[备注],[型号] from [固定资产]"));
    ds.open();
    exchange::DatasetRows rows(ds);
    for (int c = 0; c < ds.columnCount(); ++c)
        rows.addColumn(c, ds.columnName(c), 100);
    const QString file = folder.folder() + QStringLiteral("out.xlsx");
    exchange::WriteOptions options;
    options.constantMemoryAbove = constantMemoryAbove;
    const auto result
        = exchange::writeWorkbook(rows, QStringLiteral("固定资产查询"), file, options);
    // The result counts records only; the header makes the sheet one row longer, hence the 2 for
    // lastRow further down.
    QCOMPARE(result.rows, 1);
    QVERIFY(!result.cancelled);

    Workbook book;
    QVERIFY(book.read(file));
    QCOMPARE(book.sheetName, QStringLiteral("固定资产查询"));
    const struct
    {
        const char *ref;
        const char *type;
        QString value;
        const char *format;
    } expected[] = {
        { "A1", "s", QStringLiteral("代码"), "" },
        { "C1", "s", QStringLiteral("原值"), "" },
        { "A2", "s", QStringLiteral("000123"), "" },
        { "B2", "s", QStringLiteral("=SUM(A1:A9)"), "" },
        { "C2", "n", QStringLiteral("1234567.5"), "#,##0.00" },
        // 2026-03-15 is day 46096 of Excel's calendar.
        { "D2", "n", QStringLiteral("46096"), "yyyy-mm-dd" },
        { "F2", "n", QStringLiteral("8"), "" },
        { "G2", "s", QStringLiteral("他说\"好\" 𠀀字"), "" },
        { "H2", "s", QStringLiteral("_x0041_型"), "" },
    };
    for (const auto &e : expected) {
        const QString ref = QString::fromLatin1(e.ref);
        // Checked first because value() would return a default Cell for a missing reference, and
        // the comparisons would then fail without naming the cell.
        QVERIFY2(book.cells.contains(ref), e.ref);
        const Cell cell = book.cells.value(ref);
        QCOMPARE(cell.type, QString::fromLatin1(e.type));
        QCOMPARE(cell.value, e.value);
        QCOMPARE(cell.format, QString::fromLatin1(e.format));
        // Only the header row is bold. Looking at the last character is enough because the sheet
        // has just rows 1 and 2; "A11" would also match.
        QCOMPARE(cell.bold, ref.endsWith(QLatin1Char('1')));
    }
    // The null date leaves its cell empty.
    QVERIFY(!book.cells.contains(QStringLiteral("E2")));
    QCOMPARE(book.lastRow, 2);
    // The filter range takes in the header and the last record over all eight columns.
    QVERIFY(book.sheetXml.contains(QStringLiteral("<autoFilter ref=\"A1:H2\"/>")));
    QVERIFY(book.sheetXml.contains(QStringLiteral("ySplit=\"1\"")));
    QVERIFY(book.sheetXml.contains(QStringLiteral("state=\"frozen\"")));
    // Nothing but the workbook is left in the folder.
    QCOMPARE(filesIn(folder.folder()).filter(QStringLiteral("out.xlsx")),
        QStringList { QStringLiteral("out.xlsx") });
}

// Four assets, two of them named in the filter: the file must hold what the grid shows, not the
// whole table.
void TestExport::filteredGridExport()
{
    TestFolder folder;
    for (const char *name : { "台式电脑", "笔记本电脑", "打印机", "台式电脑" })
        folder.addAsset({ { QStringLiteral("名称"), QString::fromUtf8(name) } });
    GridWindow w(folder.connection(), QStringLiteral("select [编号],[名称],[原值] from [固定资产]"),
        { 0, 150, 90 }, QStringLiteral("固定资产查询"));
    w.dataset->setFilter(QStringLiteral("[名称] = '台式电脑'"));
    w.dataset->setFiltered(true);
    QCOMPARE(w.grid->model()->rowCount(), 2);

    const QString outFolder = folder.folder() + QStringLiteral("导出");
    QVERIFY(QDir().mkpath(outFolder));
    const QString chosen = outFolder + QStringLiteral("/资产清单"); // no suffix typed
    auto iniText = [&] {
        QFile ini(folder.iniPath());
        return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    };
    // Taken before the first export, since that export writes the chosen folder to the settings
    // file.
    const QByteArray iniBefore = iniText();
    // The queued answer stands in for the user's choice in the save dialog. The export has
    // finished when trigger() returns, so its results can be checked straight away.
    folder.host().saveAnswers << chosen;
    w.action("exportAction")->trigger();

    const QString file = chosen + QStringLiteral(".xlsx");
    QCOMPARE(folder.host().lastText(), QStringLiteral("已导出2行到文件：\n") + file);
    // The proposed name is the window title, a hyphen and today's date. value(0) gives an empty
    // string if no dialog was asked for, which fails the check instead of going past the end of
    // the list.
    QVERIFY(folder.host().saveProposals.value(0).endsWith(QStringLiteral("/固定资产查询-")
        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx")));
    Workbook book;
    QVERIFY(book.read(file));
    QCOMPARE(book.lastRow, 3);
    // The hidden key column is left out.
    QCOMPARE(book.cells.value(QStringLiteral("A1")).value, QStringLiteral("名称"));
    QCOMPARE(book.cells.value(QStringLiteral("B1")).value, QStringLiteral("原值"));
    QVERIFY(!book.cells.contains(QStringLiteral("C1")));
    // Row 3 of the sheet is the second match, though it was the fourth asset added.
    QCOMPARE(book.cells.value(QStringLiteral("A3")).value, QStringLiteral("台式电脑"));
    QCOMPARE(filesIn(outFolder), QStringList { QStringLiteral("资产清单.xlsx") });

    // The folder is remembered in its own line of the settings file; nothing else changes.
    QByteArray iniAfter = iniText();
    const QByteArray line = "ExportFolder=" + outFolder.toUtf8();
    QVERIFY2(iniAfter.contains(line), iniAfter.constData());
    // Only the text of the line is cut out. The line break left behind is dropped by trimmed(),
    // which works at the ends of the file only.
    iniAfter.replace(line, "");
    QCOMPARE(QString::fromUtf8(iniAfter).trimmed(), QString::fromUtf8(iniBefore).trimmed());

    // The next export proposes the folder used last.
    folder.host().saveAnswers.clear();
    // Only the proposal of this second dialog matters, so no answer is queued for it.
    w.action("exportAction")->trigger();
    QCOMPARE(QFileInfo(folder.host().saveProposals.value(1)).absolutePath(), outFolder);
}

// The target folder does not exist. The export must report that in a single error message naming
// the folder, and must not create it.
void TestExport::unwritableFolder()
{
    TestFolder folder;
    folder.addAsset({});
    GridWindow w(folder.connection(), QStringLiteral("select [编号],[名称] from [固定资产]"),
        { 0, 150 }, QStringLiteral("固定资产查询"));
    const QString missing = folder.folder() + QStringLiteral("没有的文件夹");
    folder.host().saveAnswers << missing + QStringLiteral("/a.xlsx");
    w.action("exportAction")->trigger();
    QCOMPARE(folder.host().messages.size(), 1);
    QCOMPARE(folder.host().messages.first().icon, Dialogs::Icon::Error);
    QVERIFY2(folder.host().lastText().contains(missing), qPrintable(folder.host().lastText()));
    QVERIFY(!QFileInfo::exists(missing));
}

void TestExport::copiedText()
{
    TestFolder folder;
    // Empties the table first, so that row numbers and copied text depend on the three rows below
    // alone.
    folder.exec(QStringLiteral("delete from [保管人员]"));
    folder.exec(QStringLiteral("insert into [保管人员] ([使用部门],[保管员]) values "
                               "('财务处','王伟'),('后勤处','李\t娜'),('教务处','张\"三')"));
    GridWindow w(folder.connection(),
        QStringLiteral("select [编号],[使用部门],[保管员] from [保管人员]"), { 0, 75, 75 },
        QStringLiteral("保管人员设置"));
    // The clipboard is shared by the whole session; clearing it keeps older text from satisfying
    // the first check.
    QGuiApplication::clipboard()->clear();

    // Only the current row when nothing else is selected.
    w.dataset->setRecNo(0);
    w.action("copyAction")->trigger();
    // A header line and then the records, fields parted by tabs and each line ended by a line
    // feed. The zero-width key column is not copied.
    QCOMPARE(
        QGuiApplication::clipboard()->text(), QStringLiteral("使用部门\t保管员\n财务处\t王伟\n"));

    // Two rows selected by Ctrl+click; Ctrl+C copies both, in list order.
    const auto select = [&](int row) {
        // Clicks in column 1 because the key column 0 has no width and so no area to hit.
        const QRect r = w.grid->visualRect(w.grid->model()->index(row, 1));
        QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, Qt::ControlModifier, r.center());
    };
    // The key press below goes to the shortcut only if the window is active and the grid has the
    // focus.
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.grid->setFocus();
    // The third row is picked first and the second added after it, so the expected text shows that
    // list order counts, not the order of selection.
    w.dataset->setRecNo(2);
    select(1);
    QTest::keyClick(w.grid, Qt::Key_C, Qt::ControlModifier);
    // A field holding a tab is put in quotes so that it stays one cell when pasted; a quote inside
    // a field without a tab is left as it is.
    QCOMPARE(QGuiApplication::clipboard()->text(),
        QStringLiteral("使用部门\t保管员\n后勤处\t\"李\t娜\"\n教务处\t张\"三\n"));
}

void TestExport::cancelledExportLeavesNoFile()
{
    TestFolder folder;
    // The recursive query counts from 1 to 6000 and inserts one asset for each number, which is
    // long enough for the progress dialog to appear.
    folder.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                               "where i < 6000) insert into [固定资产] ([代码],[名称],[净值]) "
                               "select 'ZC' || i, '资产' || i, 1 from n"));
    GridWindow w(folder.connection(), QStringLiteral("select [编号],[代码],[名称] from [固定资产]"),
        { 0, 80, 120 }, QStringLiteral("固定资产查询"));
    const QString out = folder.folder() + QStringLiteral("out/");
    QVERIFY(QDir().mkpath(out));

    // A long list shows a progress dialog; its cancel button stops the export.
    folder.host().saveAnswers << out + QStringLiteral("a.xlsx");
    bool sawProgress = false;
    // trigger() does not return until the export ends, so this timer can fire only when the export
    // itself lets events through. The dialog must exist by then as a child of the window, or
    // sawProgress stays false.
    QTimer::singleShot(0, &w.window, [&] {
        if (auto progress = w.window.findChild<QProgressDialog *>()) {
            sawProgress = true;
            progress->cancel();
        }
    });
    w.action("exportAction")->trigger();
    QVERIFY(sawProgress);
    QCOMPARE(filesIn(out), QStringList());
    // Cancelling is the user's own choice, so neither a success nor an error message follows.
    QVERIFY(folder.host().messages.isEmpty());
    // Left to run, the same export completes.
    folder.host().saveAnswers << out + QStringLiteral("a.xlsx");
    w.action("exportAction")->trigger();
    QCOMPARE(folder.host().lastText(),
        QStringLiteral("已导出6000行到文件：\n") + out + QStringLiteral("a.xlsx"));
    // Empties the folder again for the checks below.
    QVERIFY(QFile::remove(out + QStringLiteral("a.xlsx")));

    // Cancelled before the first row or after the last one, the writer leaves nothing either.
    exchange::DatasetRows rows = exchange::gridRows(*w.grid);
    for (int cancelAt : { 0, 6000 }) {
        exchange::WriteOptions options;
        // Returning false stops the writer. With cancelAt 0 the first call, 0 < 0, is already
        // false; with 6000 each call passes until all rows are done and 6000 < 6000 fails, just
        // before the file would be complete.
        options.progress = [cancelAt](int done) { return done < cancelAt; };
        const auto result = exchange::writeWorkbook(
            rows, QStringLiteral("列表"), out + QStringLiteral("b.xlsx"), options);
        QVERIFY(result.cancelled);
        QCOMPARE(filesIn(out), QStringList());
    }
}

void TestExport::previewExports()
{
    TestFolder folder;
    folder.addAsset({ { QStringLiteral("代码"), QStringLiteral("007") },
        { QStringLiteral("原值"), 1000.0 }, { QStringLiteral("数量"), 2.0 } });
    folder.addAsset({ { QStringLiteral("代码"), QStringLiteral("008") },
        { QStringLiteral("原值"), 500.0 }, { QStringLiteral("数量"), 1.0 } });
    Dataset list(folder.connection(), QStringLiteral("select * from [固定资产]"));
    list.open();
    QWidget owner;
    // Holds plain pointers to the list and the owner, so it is declared after them and destroyed
    // before them.
    reports::ReportPreview report(QString::fromUtf8(reports::assetList), &list, &owner);
    report.request();
    TMivoPreview *preview = report.openPreview();
    QVERIFY(preview);
    const QList<QAction *> actions = preview->toolBar()->actions();
    // Guards the access to the last but one action; the two exports are expected at the end of the
    // tool bar.
    QVERIFY(actions.size() >= 2);
    QCOMPARE(actions.at(actions.size() - 2)->text(), QStringLiteral("导出Excel"));
    QCOMPARE(actions.last()->text(), QStringLiteral("导出PDF"));

    // The report's rows and its totals line, under the columns they sum.
    folder.host().saveAnswers << folder.folder() + QStringLiteral("报表.xlsx");
    actions.at(actions.size() - 2)->trigger();
    Workbook book;
    QVERIFY2(book.read(folder.folder() + QStringLiteral("报表.xlsx")),
        qPrintable(folder.host().lastText()));
    QCOMPARE(book.sheetName, QStringLiteral("固定资产报表"));
    // The header, two assets and the totals line.
    QCOMPARE(book.lastRow, 4);
    QCOMPARE(book.cells.value(QStringLiteral("E1")).value, QStringLiteral("购入日期"));
    QCOMPARE(book.cells.value(QStringLiteral("A2")).value, QStringLiteral("007"));
    QCOMPARE(book.cells.value(QStringLiteral("E2")).format, QStringLiteral("yyyy-mm-dd"));
    QCOMPARE(book.cells.value(QStringLiteral("A4")).value, QStringLiteral("合计"));
    // The total is 1000 × 2 + 500 × 1 = 2500, the values taken by quantity; a plain sum of [原值]
    // would be 1500. The 3 in H4 is the quantities, 2 + 1.
    QCOMPARE(book.cells.value(QStringLiteral("F4")).value, QStringLiteral("2500"));
    QCOMPARE(book.cells.value(QStringLiteral("F4")).format, QStringLiteral("#,##0.00"));
    QCOMPARE(book.cells.value(QStringLiteral("H4")).value, QStringLiteral("3"));

    // The same pages as printing, in a PDF file, without the print dialog.
    folder.host().saveAnswers << folder.folder() + QStringLiteral("报表");
    actions.last()->trigger();
    const QString pdf = folder.folder() + QStringLiteral("报表.pdf");
    QCOMPARE(folder.host().lastText(), QStringLiteral("已导出到文件：\n") + pdf);
    QFile written(pdf);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Every PDF file begins with these five characters.
    QVERIFY(written.read(5) == "%PDF-");
    preview->close();
}

// The exit codes tell the outcomes apart: 0 for a written file, 2 for a wrong password or a
// missing right, 1 for a list that cannot be exported.
void TestExport::commandLine_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("operatorName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text"); // on standard output for 0, standard error otherwise

    QTest::newRow("register") << "固定资产"
                              << "超级用户"
                              << "2963" << 0 << "导出行数：1\n";
    QTest::newRow("admitted by the gate") << "固定资产"
                                          << "出纳"
                                          << "secret" << 0 << "导出行数：1\n";
    QTest::newRow("whole repair table") << "固定资产维修"
                                        << "超级用户"
                                        << "2963" << 0 << "导出行数：2\n";
    QTest::newRow("wrong password") << "固定资产"
                                    << "超级用户"
                                    << "wrong" << 2 << "密码不对";
    // The test grants this operator the asset query only, so the register is open to him and the
    // repair list is not.
    QTest::newRow("refused by the gate") << "固定资产维修"
                                         << "出纳"
                                         << "secret" << 2 << "对不起，你无权进行资产维修管理！";
    // The table exists in the database, but only the lists offered for export are accepted; the
    // message names them.
    QTest::newRow("unknown list") << "工作人员"
                                  << "超级用户"
                                  << "2963" << 1 << "可以导出的列表是";
}

// Runs the command inside the test process, with strings in place of the three standard streams.
void TestExport::commandLine()
{
    QFETCH(QString, list);
    QFETCH(QString, operatorName);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    TestFolder folder;
    folder.addAsset({ { QStringLiteral("名称"), QStringLiteral("在账") } });
    // A net value of 0 marks this asset as disposed, so the register export counts one row of the
    // two.
    folder.addAsset(
        { { QStringLiteral("名称"), QStringLiteral("已报废") }, { QStringLiteral("净值"), 0.0 } });
    folder.exec(
        QStringLiteral("insert into [固定资产维修] ([名称],[金额]) values ('甲',1),('乙',2)"));
    folder.exec(
        QStringLiteral("insert into [工作人员] ([操作人员],[操作密码]) values ('出纳','secret')"));
    folder.exec(
        QStringLiteral("insert into [工作人员操作权限] ([操作人员],[系统功能类别],"
                       "[系统功能名称],[操作权限]) values ('出纳','资产管理','资产查询','1')"));

    const QString out = folder.folder() + QStringLiteral("out/");
    QVERIFY(QDir().mkpath(out));
    const QString file = out + QStringLiteral("list.xlsx");
    // The password is read from standard input as a line of its own; it is not among the
    // arguments.
    QString input = password + QLatin1Char('\n'), printed, errors;
    QTextStream in(&input), outStream(&printed), errStream(&errors);
    QCOMPARE(cli::runCommand({ QStringLiteral("--export"), list, QStringLiteral("--out"), file,
                                 QStringLiteral("--operator=") + operatorName },
                 in, outStream, errStream),
        exitCode);
    if (exitCode != 0) {
        QVERIFY2(errors.contains(text), qPrintable(errors));
        // A refused command must not leave even an empty file behind.
        QCOMPARE(filesIn(out), QStringList());
        return;
    }
    QCOMPARE(printed, text);
    Workbook book;
    QVERIFY(book.read(file));
    QCOMPARE(book.sheetName, list);
    // The five characters skipped are the label with its colon: "导出行数：2" leaves 2, and the header
    // makes it 3 rows.
    QCOMPARE(book.lastRow, text.mid(5).trimmed().toInt() + 1);
    // The key column is left out, and the register leaves out disposed assets.
    for (auto it = book.cells.cbegin(); it != book.cells.cend(); ++it) {
        QVERIFY(it.value().value != QStringLiteral("编号"));
        QVERIFY(it.value().value != QStringLiteral("已报废"));
    }
    QCOMPARE(filesIn(out), QStringList { QStringLiteral("list.xlsx") });
}

// The .moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
GDZC_TEST_MAIN(TestExport)
#include "tst_export.moc"
