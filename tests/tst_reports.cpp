// Tests of the report layout engine, the preview window, the rendered pages and the command line.
#include "fixture.h"
#include "pdftext.h"

#include "app/windows.h"
#include "assets/assetqueryform.h"
#include "assets/depreciationform.h"
#include "app/commands.h"
#include "lending/lendingform.h"
#include "lending/repairform.h"
#include "lending/returnform.h"
#include "reports/previewform.h"
#include "reports/reportengine.h"
#include "reports/reportlayout.h"
#include "reports/reportpainter.h"
#include "store/dataset.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace reports;

namespace {

// Assets with a net value of 0 or null do not come through. Tests that leave the net value out
// therefore depend on addAsset() filling in something other than 0.
const char *const assetSql = "select * from [固定资产]  where [净值]<>0";

// Keeps the order of the items and leaves out the boxes. Callers rely on that order: the last text
// is the page number, and neighbouring cells of a line are neighbours in the list.
QStringList texts(const std::vector<Item> &items)
{
    QStringList out;
    for (const Item &i : items) {
        if (i.kind == Item::Text)
            out.append(i.text);
    }
    return out;
}

// The comparison adds 1 for a match and 0 otherwise.
int bandCount(const Page &page, Band band)
{
    int n = 0;
    for (const PlacedBand &b : page.bands)
        n += b.band == band;
    return n;
}

// The text item that follows a summary label on the same line.
QString totalAfter(const std::vector<Item> &items, const QString &label)
{
    // Written as i + 1 < size() so that a following item exists for every i, and so that an empty
    // list ends the loop at once instead of wrapping below zero.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        if (items[i].kind == Item::Text && items[i].text == label)
            return items[i + 1].text;
    }
    // A visible marker, so that a failed comparison tells a missing label from an empty total.
    return QStringLiteral("<none>");
}

// A document of the asset list over `rows` assets of a fresh folder.
std::shared_ptr<const ReportDocument> assetDocument(TestFolder &t, int rows)
{
    // Codes run A0, A1 and so on; the other columns keep the defaults of addAsset().
    for (int i = 0; i < rows; ++i)
        t.addAsset({ { QStringLiteral("代码"), QStringLiteral("A%1").arg(i) } });
    Dataset ds(t.connection(), QString::fromUtf8(assetSql));
    ds.open();
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    // The dataset ends with this function while the document lives on, so the rows have to be
    // taken over here.
    return std::make_shared<const ReportDocument>(l, ReportRows::fromDataset(l, &ds));
}

// Looks for any QAbstractButton, so the name may be that of a push button or of a tool button in a
// tool bar. A disabled button ignores click(), and a missing one fails the test but returns only
// from this helper.
void click(QWidget *window, const char *name)
{
    auto *b = window->findChild<QAbstractButton *>(QString::fromLatin1(name));
    QVERIFY2(b, name);
    b->click();
}

// Runs of dark pixels along a line of an image, as the positions of their centres.
QList<double> darkRuns(const QImage &image, QPoint from, QPoint step, int count)
{
    QList<double> centres;
    int runStart = -1;
    // Runs one step past the end, where dark is false, so that a run touching the border is closed
    // too. The test i < count stands first in the condition below and keeps that extra step from
    // reading a pixel outside the image.
    for (int i = 0; i <= count; ++i) {
        const QPoint p = from + step * i;
        const bool dark = i < count && qGray(image.pixel(p)) < 128;
        if (dark && runStart < 0)
            runStart = i;
        if (!dark && runStart >= 0) {
            // Pixels 10 to 12 are dark: the run starts at 10 and is noticed at i = 13, so the
            // centre is (10 + 13 - 1) / 2 = 11.
            centres.append((runStart + i - 1) / 2.0);
            runStart = -1;
        }
    }
    return centres;
}

} // namespace

// The tests share no state: those that need data create their own TestFolder. They check a report
// at three levels. The layout tests look at pages, bands and items as values; the window tests
// press the print buttons and take the preview from the recording host; the output tests read back
// pixels of an image or the text of a PDF. Positions are in millimetres throughout, and a table
// row is 6.6 high.
class TestReports : public QObject
{
    Q_OBJECT

private slots:
    void laterBoxesHideWhatLiesUnderThem();
    void oneRowPrintsOnePage();
    void pageBreaks_data();
    void pageBreaks();
    void emptyOrClosedListPrintsOnePageWithZeroTotals();
    void assetTotalsWeighByQuantity();
    void numbersPrintInFull();
    void filteredListPrintsOnlyItsRows();
    void depreciationTotalsCloseTheTable();
    void everyPrintedFieldIsAColumnOfItsList_data();
    void everyPrintedFieldIsAColumnOfItsList();

    void printButtonsPreviewTheirListsOneAtATime();
    void lendingWindowsPreviewTheirSlips_data();
    void lendingWindowsPreviewTheirSlips();
    void previewOpensAtTwoThirdsOnPageOne();
    void pageButtonsStopAtTheEnds_data();
    void pageButtonsStopAtTheEnds();
    void zoomBySliderButtonsAndFits();
    void renderedHeadingCellsStandWhereTheLayoutSays();
    void printingHonoursPageRangeAndCopies();
    void printingWithNowhereToPrintAsksForTheSetUp();

    void commandWritesThePdfWithTitleAndTotals_data();
    void commandWritesThePdfWithTitleAndTotals();
    void commandFailuresLeaveNoFile_data();
    void commandFailuresLeaveNoFile();
    void pdfTextIsWhatIsPrinted_data();
    void pdfTextIsWhatIsPrinted();
    void longPrintDrawsEveryPageAsItsOwnPrintDoes();
};

void TestReports::oneRowPrintsOnePage()
{
    TestFolder t;
    // The custodian is stored as null on purpose, to see that its cell stays blank.
    t.addAsset(
        { { QStringLiteral("代码"), QStringLiteral("A-1") }, { QStringLiteral("原值"), 1234.5 },
            { QStringLiteral("数量"), 2.0 }, { QStringLiteral("保管员"), QVariant() } });
    Dataset ds(t.connection(), QString::fromUtf8(assetSql));
    ds.open();
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    const ReportDocument doc(l, ReportRows::fromDataset(l, &ds));

    QCOMPARE(doc.pageCount(), 1);
    const QStringList shown = texts(doc.items(0));
    QVERIFY(shown.contains(QStringLiteral("固定资产报表")));
    // Every column needs its heading, even when the row below has nothing to show there.
    for (const Column &c : l.columns)
        QVERIFY2(shown.contains(c.heading), qPrintable(c.heading));
    // Display texts: numbers in their shortest form, dates as yyyy-mm-dd, nothing for null.
    for (const char *value : { "A-1", "台式电脑", "2023-01-15", "1234.5", "10000", "2", "使用中" })
        QVERIFY2(shown.contains(QString::fromUtf8(value)), value);
    QVERIFY(!shown.contains(QStringLiteral("王伟")));
    // The total weighs the value by the quantity: 1234.5 * 2 = 2469.
    QCOMPARE(totalAfter(doc.items(0), QStringLiteral("资产原值合计：")), QStringLiteral("2469"));
    // The page footer is the last band, so its page number is the last text.
    QCOMPARE(shown.last(), QStringLiteral("1"));
    const Page &page = doc.page(0);
    QCOMPARE(page.bands.front().band, Band::Title);
    QCOMPARE(page.bands.back().band, Band::PageFooter);
    QCOMPARE(bandCount(page, Band::Detail), 1);
    QCOMPARE(bandCount(page, Band::Summary), 1);
}

void TestReports::pageBreaks_data()
{
    // The asset list (landscape) holds 24 rows below the title and 26 on a later page; the
    // summary needs one row's height more.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("summaryAlone");
    // 23 rows and the summary take 24 row heights, exactly the room below the title. One row more,
    // as in the next case, pushes the summary to a page of its own.
    QTest::newRow("first page full, summary fits") << 23 << 1 << false;
    QTest::newRow("first page full, summary moves") << 24 << 2 << true;
    // 24 + 26 + 10 rows, so the summary follows the ten rows on page three.
    QTest::newRow("three pages") << 60 << 3 << false;
    // 24 + 26 rows fill two pages to the last line, and nothing but the summary is left for the
    // third.
    QTest::newRow("summary alone on page three") << 50 << 3 << true;
}

void TestReports::pageBreaks()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(bool, summaryAlone);
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    // Page breaking needs the layout and the number of rows only, so no folder or dataset is
    // involved.
    const std::vector<Page> laid = paginate(l, rows);
    QCOMPARE(int(laid.size()), pages);

    // The top edge of the page footer, measured from the top of the paper. Nothing else may reach
    // below it.
    const double footerTop = l.paperSize().height() - l.margins.bottom() - l.footerHeight;
    int detailRows = 0;
    // Runs on across the pages, so a row that is skipped or printed twice at a page break fails
    // the comparison.
    int nextRow = 0;
    for (int p = 0; p < pages; ++p) {
        const Page &page = laid[size_t(p)];
        QCOMPARE(bandCount(page, Band::Title), p == 0 ? 1 : 0);
        QCOMPARE(bandCount(page, Band::ColumnHeader), 1);
        QCOMPARE(bandCount(page, Band::PageFooter), 1);
        QCOMPARE(bandCount(page, Band::Summary), p == pages - 1 ? 1 : 0);
        // Headings first on later pages, directly below the title on the first.
        QCOMPARE(page.bands[p == 0 ? 1 : 0].band, Band::ColumnHeader);
        // Ends up as the lower edge of the last band above the footer. The title is taller than
        // the 6.6 added below, but the headings follow it and overwrite its value.
        double bottom = 0;
        for (const PlacedBand &b : page.bands) {
            if (b.band == Band::Detail) {
                QCOMPARE(b.row, nextRow++);
                ++detailRows;
            }
            if (b.band != Band::PageFooter)
                bottom = b.top + 6.6;
        }
        // The small allowance absorbs rounding from adding up row heights.
        QVERIFY(bottom <= footerTop + 1e-6);
        // Empty rows will do, because only the page number at the end of the items is looked at.
        const std::vector<Item> items = pageItems(l, ReportRows(), page, p + 1);
        QCOMPARE(items.back().text, QString::number(p + 1));
    }
    QCOMPARE(detailRows, rows);
    // The last page has no detail row exactly when the summary was expected to stand alone.
    QCOMPARE(bandCount(laid.back(), Band::Detail) == 0, summaryAlone);
}

void TestReports::emptyOrClosedListPrintsOnePageWithZeroTotals()
{
    TestFolder t;
    Dataset ds(t.connection(), QString::fromUtf8(assetSql));
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    // Closed comes first: the dataset is opened in the second round and stays open.
    for (bool open : { false, true }) {
        if (open)
            ds.open();
        const ReportDocument doc(l, ReportRows::fromDataset(l, &ds));
        QCOMPARE(doc.pageCount(), 1);
        QCOMPARE(bandCount(doc.page(0), Band::Detail), 0);
        const std::vector<Item> items = doc.items(0);
        QVERIFY(texts(items).contains(QStringLiteral("资产原值")));
        // A total over no rows prints as 0, not as an empty cell.
        for (const char *label : { "资产原值合计：", "资产净值合计：", "数量合计：" })
            QCOMPARE(totalAfter(items, QString::fromUtf8(label)), QStringLiteral("0"));
        QCOMPARE(items.back().text, QStringLiteral("1"));
    }
    // A closed list is not opened by the report.
    QVERIFY(ds.isOpen());
}

void TestReports::assetTotalsWeighByQuantity()
{
    TestFolder t;
    // With the second asset this gives 100 * 2 + 50 * 1 = 250 for the original value, 80 * 2 + 50
    // * 1 = 210 for the net value and 2 + 1 = 3 pieces. Plain sums would be 150 and 130.
    t.addAsset({ { QStringLiteral("原值"), 100.0 }, { QStringLiteral("净值"), 80.0 },
        { QStringLiteral("数量"), 2.0 } });
    t.addAsset({ { QStringLiteral("原值"), 50.0 }, { QStringLiteral("净值"), 50.0 },
        { QStringLiteral("数量"), 1.0 } });
    Dataset ds(t.connection(), QString::fromUtf8(assetSql));
    ds.open();
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    const ReportDocument doc(l, ReportRows::fromDataset(l, &ds));
    const std::vector<Item> items = doc.items(0);
    QCOMPARE(totalAfter(items, QStringLiteral("资产原值合计：")), QStringLiteral("250"));
    QCOMPARE(totalAfter(items, QStringLiteral("资产净值合计：")), QStringLiteral("210"));
    QCOMPARE(totalAfter(items, QStringLiteral("数量合计：")), QStringLiteral("3"));
}

// Numbers print as stored, never rounded to two decimals nor in exponent form.
void TestReports::numbersPrintInFull()
{
    TestFolder t;
    // The large value has 17 digits and lies above 2^53, where a double holds only even whole
    // numbers; this one is even and so is stored exactly. 0.004 would become 0.00 with two
    // decimals. The quantity 1 makes the total equal to the value itself.
    t.addAsset({ { QStringLiteral("原值"), 12193263111263526.0 }, { QStringLiteral("净值"), 0.004 },
        { QStringLiteral("数量"), 1.0 } });
    Dataset ds(t.connection(), QString::fromUtf8(assetSql));
    ds.open();
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    const ReportDocument doc(l, ReportRows::fromDataset(l, &ds));
    const std::vector<Item> items = doc.items(0);
    const QStringList shown = texts(items);
    QVERIFY2(shown.contains(QStringLiteral("12193263111263526")), qPrintable(shown.join('|')));
    QVERIFY2(shown.contains(QStringLiteral("0.004")), qPrintable(shown.join('|')));
    QCOMPARE(
        totalAfter(items, QStringLiteral("资产原值合计：")), QStringLiteral("12193263111263526"));
}

void TestReports::filteredListPrintsOnlyItsRows()
{
    TestFolder t;
    // Every third asset, numbers 0, 3, up to 57, belongs to 财务处: 20 rows of 60.
    for (int i = 0; i < 60; ++i) {
        t.addAsset({ { QStringLiteral("名称"), QStringLiteral("资产%1").arg(i) },
            { QStringLiteral("使用部门"),
                i % 3 == 0 ? QStringLiteral("财务处") : QStringLiteral("后勤处") },
            { QStringLiteral("原值"), double(i) }, { QStringLiteral("数量"), 1.0 } });
    }
    Dataset ds(t.connection(), QString::fromUtf8(assetSql));
    ds.open();
    // The filter text takes effect through setFiltered(). The report must then see the 20
    // remaining rows, which fit on one page, where 60 would need three.
    ds.setFilter(QStringLiteral("[使用部门]='财务处'"));
    ds.setFiltered(true);
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    const ReportDocument doc(l, ReportRows::fromDataset(l, &ds));
    QCOMPARE(doc.pageCount(), 1);
    QCOMPARE(bandCount(doc.page(0), Band::Detail), 20);
    const QStringList shown = texts(doc.items(0));
    QVERIFY(shown.contains(QStringLiteral("资产57")));
    // The list compares whole texts, so 资产12, which is printed, does not count as 资产1.
    QVERIFY(!shown.contains(QStringLiteral("资产1")));
    // 0 + 3 + ... + 57
    QCOMPARE(totalAfter(doc.items(0), QStringLiteral("资产原值合计：")), QStringLiteral("570"));
    QCOMPARE(totalAfter(doc.items(0), QStringLiteral("数量合计：")), QStringLiteral("20"));
}

void TestReports::depreciationTotalsCloseTheTable()
{
    TestFolder t;
    t.exec(QStringLiteral(
        "insert into [固定资产折旧] values ('D1','车床','C6','机械',1000.1,800,200.1,10)"));
    // The null in the last column must add nothing to the total and must not blank it.
    t.exec(QStringLiteral(
        "insert into [固定资产折旧] values ('D2','铣床','X5','机械',0.2,0.1,0.1,null)"));
    Dataset ds(t.connection(), QStringLiteral("select * from [固定资产折旧]"));
    ds.open();
    const ReportLayout &l = layout(QString::fromUtf8(depreciationList));
    const ReportDocument doc(l, ReportRows::fromDataset(l, &ds));
    const std::vector<Item> items = doc.items(0);
    // The summary line's boxes are the detail line's, one row lower.
    std::vector<QRectF> detail, summary;
    const Page &page = doc.page(0);
    double detailTop = -1, summaryTop = -1;
    for (const PlacedBand &b : page.bands) {
        // Rows count from 0, so this is the second and last detail line, the one directly above
        // the summary.
        if (b.band == Band::Detail && b.row == 1)
            detailTop = b.top;
        if (b.band == Band::Summary)
            summaryTop = b.top;
    }
    // Boxes are assigned to a line by their top edge. qFuzzyCompare is relative and does not work
    // near 0, hence the 1 added on both sides.
    for (const Item &i : items) {
        if (i.kind == Item::Box && qFuzzyCompare(i.rect.top() + 1, detailTop + 1))
            detail.push_back(i.rect);
        if (i.kind == Item::Box && qFuzzyCompare(i.rect.top() + 1, summaryTop + 1))
            summary.push_back(i.rect);
    }
    QCOMPARE(int(summary.size()), 8);
    QCOMPARE(summaryTop, detailTop + 6.6);
    for (size_t c = 0; c < 8; ++c) {
        QCOMPARE(summary[c].left(), detail[c].left());
        QCOMPARE(summary[c].width(), detail[c].width());
    }
    const QStringList shown = texts(items);
    // The label cannot be the first text because the title comes before it; -1 would mean it is
    // missing.
    const int at = int(shown.indexOf(QStringLiteral("合计：")));
    QVERIFY(at > 0);
    // The label and three dashes fill the four text columns, then come the sums: 1000.1 + 0.2, 800
    // + 0.1, 200.1 + 0.1 and 10 plus null. They have to print without stray digits from binary
    // fractions.
    QCOMPARE(shown.mid(at, 8),
        QStringList({ "合计：", "----", "----", "----", "1000.3", "800.1", "200.2", "10" }));
}

// Lending and return are two slips over the same table. Only the asset and depreciation lists
// close with a summary.
void TestReports::everyPrintedFieldIsAColumnOfItsList_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("summary");
    QTest::newRow("lending") << "固定资产借出登记单"
                             << "select * from [固定资产借出]" << false;
    QTest::newRow("return") << "固定资产归还登记单"
                            << "select * from [固定资产借出]" << false;
    QTest::newRow("repair") << "固定资产维修登记单"
                            << "select * from [固定资产维修]" << false;
    QTest::newRow("assets") << "固定资产报表" << assetSql << true;
    QTest::newRow("depreciation") << "固定资产折旧表"
                                  << "select * from [固定资产折旧]" << true;
}

void TestReports::everyPrintedFieldIsAColumnOfItsList()
{
    QFETCH(QString, report);
    QFETCH(QString, sql);
    QFETCH(bool, summary);
    TestFolder t;
    Dataset ds(t.connection(), sql);
    // The columns are known once the query is open, so the tables need no rows for this check.
    ds.open();
    const ReportLayout &l = layout(report);
    QCOMPARE(l.hasSummary(), summary);
    // A field the list lacks would print empty without a word.
    for (const QString &field : l.detailFields())
        QVERIFY2(ds.columnIndex(field) >= 0, qPrintable(field));
    for (const Total &total : l.totals)
        QVERIFY2(ds.columnIndex(total.field) >= 0, qPrintable(total.field));
    // The cells stand side by side within the printing width.
    for (int i = 1; i < l.columns.size(); ++i)
        QVERIFY(qAbs(l.columns[i].left - l.columns[i - 1].left - l.columns[i - 1].width) < 0.15);
    // Column positions count from the left margin, so the right edge of the last cell is compared
    // with the printing width and not with the paper.
    QVERIFY(l.columns.last().left + l.columns.last().width <= l.printingWidth());
}

void TestReports::printButtonsPreviewTheirListsOneAtATime()
{
    TestFolder t;
    for (const char *name : { "台式电脑", "电视机", "车床" })
        t.addAsset({ { QStringLiteral("名称"), QString::fromUtf8(name) } });
    t.connection().close();
    Windows windows;
    auto *query = qobject_cast<TgdzccxForm *>(windows.window(QStringLiteral("TgdzccxForm")));
    query->prepare();
    query->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("电"));
    query->BitBtn1Click();
    // 电 occurs in 台式电脑 and 电视机 but not in 车床.
    QCOMPARE(query->ADODS_gdzc()->recordCount(), 2);

    Dialogs::RecordingHost &host = t.host();
    click(query, "BitBtn2");
    QCOMPARE(host.modelessShown.size(), 1);
    // A QPointer turns null when its object is deleted, which is how the test sees below that a
    // closed preview is gone.
    QPointer<TMivoPreview> first = qobject_cast<TMivoPreview *>(host.modelessShown.last());
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->document().rows().rowCount(), 2);
    // A second request while the preview is open does nothing.
    click(query, "BitBtn2");
    QCOMPARE(host.modelessShown.size(), 1);

    // The pages stay as they were asked for while the list changes behind them.
    query->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QString());
    query->BitBtn1Click();
    QCOMPARE(first->document().rows().rowCount(), 2);
    click(first, "BitBtn1");
    // A deleteLater() request waits for the event loop, which does not run here, so it is carried
    // out by hand. Otherwise first would still point to the closed preview.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    // Closed, the report previews afresh with the list's current rows.
    click(query, "BitBtn2");
    QCOMPARE(host.modelessShown.size(), 2);
    auto *second = qobject_cast<TMivoPreview *>(host.modelessShown.last());
    // The search text was emptied above, so the new preview has all three assets.
    QCOMPARE(second->document().rows().rowCount(), 3);
    second->close();

    // Before a run the depreciation list is closed: one page without rows.
    auto *depreciation = qobject_cast<TgdzcbbForm *>(windows.window(QStringLiteral("TgdzcbbForm")));
    depreciation->prepare();
    click(depreciation, "BitBtn2");
    auto *empty = qobject_cast<TMivoPreview *>(host.modelessShown.last());
    QCOMPARE(empty->document().layout().name, QStringLiteral("固定资产折旧表"));
    QCOMPARE(empty->pageCount(), 1);
    QCOMPARE(empty->document().rows().rowCount(), 0);
    empty->close();
    // Lets the closed previews go before the windows and the folder are destroyed at the end of
    // the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestReports::lendingWindowsPreviewTheirSlips_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("report");
    QTest::newRow("lending") << "TgdzcjcForm"
                             << "BitBtn3"
                             << "固定资产借出登记单";
    QTest::newRow("return") << "TgdzcghForm"
                            << "BitBtn2"
                            << "固定资产归还登记单";
    QTest::newRow("repair") << "TgdzcwxForm"
                            << "BitBtn3"
                            << "固定资产维修登记单";
}

void TestReports::lendingWindowsPreviewTheirSlips()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, report);
    TestFolder t;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Both tables get one row in every run. The lending and return windows list this one, the
    // repair window the next.
    t.exec(QStringLiteral("insert into [固定资产借出] ([类别],[代码],[名称],[型号],[借用日期],"
                          "[借用部门],[借用人],[数量]) values "
                          "('电子设备','ZC1','台式电脑','T1','%1','财务处','王伟',2)")
               .arg(today));
    t.exec(QStringLiteral("insert into [固定资产维修] ([类别],[代码],[名称],[型号],[国标编号],"
                          "[送修日期],[配件名称],[数量],[单价],[金额]) values "
                          "('电子设备','ZC1','台式电脑','T1','GB1','%1','电源',1,2.5,2.5)")
               .arg(today));
    t.connection().close();
    Windows windows;
    QWidget *form = windows.window(window);
    QVERIFY(form);
    // Each window has a prepare() of its own, so the pointer has to be cast to its class first.
    // static_cast checks nothing and relies on window() having returned the class that was asked
    // for.
    if (window == QStringLiteral("TgdzcjcForm"))
        static_cast<TgdzcjcForm *>(form)->prepare();
    else if (window == QStringLiteral("TgdzcghForm"))
        static_cast<TgdzcghForm *>(form)->prepare();
    else
        static_cast<TgdzcwxForm *>(form)->prepare();
    click(form, button.toLatin1().constData());
    QCOMPARE(t.host().modelessShown.size(), 1);
    auto *preview = qobject_cast<TMivoPreview *>(t.host().modelessShown.last());
    QCOMPARE(preview->document().layout().name, report);
    // One row was stored per table, so exactly one must have reached the slip.
    QCOMPARE(preview->document().rows().rowCount(), 1);
    const QStringList shown = texts(preview->document().items(0));
    QVERIFY2(shown.contains(QStringLiteral("台式电脑")), qPrintable(shown.join(u' ')));
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestReports::previewOpensAtTwoThirdsOnPageOne()
{
    TestFolder t;
    TMivoPreview preview(assetDocument(t, 60));
    QCOMPARE(preview.zoom(), 66.0);
    // The slider stands at half the zoom percentage: 33 * 2 = 66.
    QCOMPARE(preview.TrackBar1()->value(), 33);
    QCOMPARE(preview.currentPage(), 1);
    QCOMPARE(preview.windowTitle(), QStringLiteral("打印预览"));
    // The tips and the names below run in parallel: the tip at position i belongs to the button at
    // position i.
    const QStringList tips = { "按页面高度显示", "按页面宽度显示", "按实际大小显示", "第一页",
        "前一页", "后一页", "最后一页", "打印机和页面设置", "打印" };
    const char *const names[] = { "ToolButton1", "ToolButton2", "ToolButton3", "ToolButton5",
        "ToolButton6", "ToolButton7", "ToolButton8", "ToolButton10", "ToolButton11" };
    for (int i = 0; i < tips.size(); ++i) {
        auto *b = preview.findChild<QToolButton *>(QString::fromLatin1(names[i]));
        QVERIFY2(b, names[i]);
        QCOMPARE(b->toolTip(), tips.at(i));
    }
    QCOMPARE(preview.TrackBar1()->toolTip(), QStringLiteral("任意比例调节"));
    // Buttons added later stand at the right end, after "关闭".
    QAction *extra
        = preview.addToolAction(QStringLiteral("导出PDF"), QStringLiteral("导出PDF"), [] {});
    QCOMPARE(preview.toolBar()->actions().last(), extra);
}

void TestReports::pageButtonsStopAtTheEnds_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QList<int>>("pages");
    // The walk is back, four times forward, first, last, back. On three pages the first step stays
    // on 1, the forward steps reach 2 and 3 and then stay there, and the rest gives 1, 3, 2. On a
    // single page nothing moves.
    const QStringList walk = { "ToolButton6", "ToolButton7", "ToolButton7", "ToolButton7",
        "ToolButton7", "ToolButton5", "ToolButton8", "ToolButton6" };
    QTest::newRow("three pages") << 60 << walk << QList<int> { 1, 2, 3, 3, 3, 1, 3, 2 };
    QTest::newRow("one page") << 1 << walk << QList<int> { 1, 1, 1, 1, 1, 1, 1, 1 };
}

void TestReports::pageButtonsStopAtTheEnds()
{
    QFETCH(int, rows);
    QFETCH(QStringList, clicks);
    QFETCH(QList<int>, pages);
    TestFolder t;
    TMivoPreview preview(assetDocument(t, rows));
    for (int i = 0; i < clicks.size(); ++i) {
        click(&preview, clicks.at(i).toLatin1().constData());
        QCOMPARE(preview.currentPage(), pages.at(i));
    }
    // Numbers outside 1 to pageCount() are ignored, so the page reached by the last click remains.
    preview.showPage(0);
    preview.showPage(preview.pageCount() + 1);
    QCOMPARE(preview.currentPage(), pages.last());
}

void TestReports::zoomBySliderButtonsAndFits()
{
    TestFolder t;
    TMivoPreview preview(assetDocument(t, 1));
    preview.resize(800, 600);
    // A hidden widget gets its resize events only when it is shown, and the fits below need the
    // real size of the view.
    preview.show();
    QSlider *slider = preview.TrackBar1();
    slider->setValue(50);
    QCOMPARE(preview.zoom(), 100.0);
    // Position 0 would mean a zoom of 0, so it changes nothing and 100 stays.
    slider->setValue(0);
    QCOMPARE(preview.zoom(), 100.0);
    slider->setValue(1);
    QCOMPARE(preview.zoom(), 2.0);
    // The zoom runs from 2 to 2000, both included, and a value outside is ignored rather than
    // moved to the nearest limit: clamping 2000.1 would leave 2000 here, not 2.
    preview.setZoom(1.9);
    preview.setZoom(2000.1);
    QCOMPARE(preview.zoom(), 2.0);
    preview.setZoom(2000);
    QCOMPARE(preview.zoom(), 2000.0);
    click(&preview, "ToolButton3");
    QCOMPARE(preview.zoom(), 100.0);
    QCOMPARE(slider->value(), 1); // changing the zoom does not move the slider

    PageView *view = preview.QRPreview1();
    // The room without scroll bars, whether or not any are showing at the moment.
    const QSize room = view->maximumViewportSize();
    click(&preview, "ToolButton1");
    // The page has a margin on both sides, so it is added twice to the width and twice to the
    // height.
    QSizeF page = view->pagePixels(preview.zoom()) + QSizeF(2, 2) * PageView::pageMargin;
    QVERIFY(page.width() <= room.width() && page.height() <= room.height());
    // Fitting inside is not enough: one of the two directions must be used up to within 2 pixels,
    // otherwise a page drawn far too small would pass.
    QVERIFY(page.width() >= room.width() - 2 || page.height() >= room.height() - 2);
    click(&preview, "ToolButton2");
    const double widthFit = preview.zoom();
    page = view->pagePixels(widthFit) + QSizeF(2, 2) * PageView::pageMargin;
    // The width fits beside a vertical scroll bar.
    const int bar = view->verticalScrollBar()->sizeHint().width();
    QVERIFY(page.width() <= room.width() - bar);
    QVERIFY(page.width() >= room.width() - bar - 2);
    // The fit follows the view's size until another zoom is chosen.
    preview.resize(1000, 600);
    // A wider window leaves more room, so the fitted zoom has to grow without another click.
    QVERIFY(preview.zoom() > widthFit);
    // Choosing the actual size ends the fit, and the narrower window no longer changes the zoom.
    click(&preview, "ToolButton3");
    preview.resize(700, 600);
    QCOMPARE(preview.zoom(), 100.0);
}

// Boxes and texts reach the device in batches; a box still hides what was drawn under it
// before: a text, and the lines of an earlier box.
void TestReports::laterBoxesHideWhatLiesUnderThem()
{
    using Kind = Item::Kind;
    const auto box = [](double x, double y) { return Item { Kind::Box, QRectF(x, y, 40, 20) }; };
    Item text { Kind::Text, QRectF(12, 12, 36, 8), QStringLiteral("甲甲甲甲甲甲") };
    Item free { Kind::Text, QRectF(12, 82, 36, 8), QStringLiteral("乙乙乙") };
    // The page is given as ready items, drawn in this order. The box at x = 24 covers the text
    // from there on. In the lower pair the box from 30 to 70 covers the right edge of the earlier
    // one at x = 50. The last text lies apart from all boxes.
    const ReportDocument doc(layout(QString::fromUtf8(assetList)),
        { { box(10, 10), text, box(24, 10), box(10, 50), box(30, 50), free } });
    constexpr int pxPerMm = 10;
    QImage image(120 * pxPerMm, 100 * pxPerMm, QImage::Format_RGB32);
    // 10 pixels per millimetre are 10000 per metre. The painter takes its scale from this, so
    // millimetres of the layout can be turned into pixels by the same factor.
    image.setDotsPerMeterX(pxPerMm * 1000);
    image.setDotsPerMeterY(pxPerMm * 1000);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&image);
        paintPage(p, doc, 0);
    }
    // Counts the dark pixels in a rectangle given in millimetres.
    const auto inkIn = [&](double left, double top, double right, double bottom) {
        int dark = 0;
        for (int y = int(top * pxPerMm); y < int(bottom * pxPerMm); ++y)
            for (int x = int(left * pxPerMm); x < int(right * pxPerMm); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    // Stops at 23.5, half a millimetre before the later box's left edge, so that its line is not
    // taken for text.
    QVERIFY(inkIn(12, 12, 23.5, 20) > 0);    // the text left of the later box
    QCOMPARE(inkIn(25, 11, 49, 29), 0);      // the text and the first box's edge under it
    // This range crosses x = 50, where the earlier box has its right edge, and stays clear of the
    // later box's own lines.
    QCOMPARE(inkIn(31, 51, 69, 69), 0);      // the edge of the box under the later one
    // A narrow strip around x = 70, to show that hiding the earlier lines did not cost the later
    // box its own.
    QVERIFY(inkIn(69.5, 51, 70.5, 69) > 0);  // the later box's own edge
    QVERIFY(inkIn(12, 82, 48, 90) > 0);      // a text under no box
}

void TestReports::renderedHeadingCellsStandWhereTheLayoutSays()
{
    TestFolder t;
    const std::shared_ptr<const ReportDocument> doc = assetDocument(t, 1);
    const ReportLayout &l = doc->layout();
    constexpr int pxPerMm = 10;
    const QSizeF paper = l.paperSize();
    QImage image(int(paper.width() * pxPerMm), int(paper.height() * pxPerMm), QImage::Format_RGB32);
    image.setDotsPerMeterX(pxPerMm * 1000);
    image.setDotsPerMeterY(pxPerMm * 1000);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        paintPage(p, *doc, 0);
    }
    // Across the heading row, above its texts: one vertical edge per cell boundary.
    const double headerTop = l.margins.top() + l.titleHeight;
    // One millimetre below the top line of the headings, so the scan crosses neither that line nor
    // the texts.
    const int y = int((headerTop + 1.0) * pxPerMm);
    QList<double> expected;
    for (const Column &c : l.columns)
        expected.append(l.margins.left() + c.left);
    // n columns have n + 1 edges: the left edge of each and the right edge of the last. Lines of
    // neighbouring cells that meet must appear as one run.
    expected.append(l.margins.left() + l.columns.last().left + l.columns.last().width);
    const QList<double> edges = darkRuns(image, QPoint(0, y), QPoint(1, 0), image.width());
    QCOMPARE(edges.size(), expected.size());
    // The allowance of 0.2 mm is two pixels at this scale.
    for (int i = 0; i < edges.size(); ++i)
        QVERIFY2(qAbs(edges[i] / pxPerMm - expected[i]) <= 0.2,
            qPrintable(QStringLiteral("edge %1 at %2 mm, expected %3 mm")
                           .arg(i)
                           .arg(edges[i] / pxPerMm)
                           .arg(expected[i])));
    // Down the first cell, left of its text: the heading row's top and bottom, then the
    // detail row's and the summary's bottoms.
    const int x = int((l.margins.left() + 1.0) * pxPerMm);
    const QList<double> rows = darkRuns(image, QPoint(x, 0), QPoint(0, 1), image.height());
    // Four lines for three rows of 6.6 mm: headings, the single detail row and the summary. The
    // scan covers the whole height, so a stray line in the title or footer would change the count.
    const QList<double> expectedRows
        = { headerTop, headerTop + 6.6, headerTop + 13.2, headerTop + 19.8 };
    QCOMPARE(rows.size(), expectedRows.size());
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY(qAbs(rows[i] / pxPerMm - expectedRows[i]) <= 0.2);
}

void TestReports::printingHonoursPageRangeAndCopies()
{
    TestFolder t;
    TMivoPreview preview(assetDocument(t, 60));
    // A reference to the preview's own printer, so what is set here is what its print button uses.
    QPrinter &printer = preview.printer();
    const QString file = t.folder() + QStringLiteral("打印.pdf");
    // As the set-up dialog leaves it when printing to a file.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPrintRange(QPrinter::PageRange);
    // 60 rows make three pages, so this leaves out only the first.
    printer.setFromTo(2, 3);
    printer.setCopyCount(2);
    click(&preview, "ToolButton11");
    QVERIFY(t.host().messages.isEmpty());
    const QString text = pdfText(file, true);
    if (text.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    // pdftotext ends each page with a form feed, which would leave an empty piece after the last
    // one.
    QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 4);
    // The copies come as whole sets, 2, 3 and again 2, 3, not as 2, 2, 3, 3.
    const QStringList numbers = { "2", "3", "2", "3" };
    for (int i = 0; i < 4; ++i) {
        // The page number is the last line of text on its page, and it keeps the number from the
        // full report.
        QCOMPARE(pages[i].trimmed().split(QLatin1Char('\n')).last().trimmed(), numbers[i]);
        QVERIFY(!pages[i].contains(QStringLiteral("固定资产报表"))); // the title is page 1's
    }
}

// Without any printer installed Qt's printer is a PDF writer with no file: printing must ask
// for the set-up instead of failing, and a refused start must not spoil a later print.
void TestReports::printingWithNowhereToPrintAsksForTheSetUp()
{
    TestFolder t;
    TMivoPreview preview(assetDocument(t, 3));
    QPrinter &printer = preview.printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString());
    // With no file to write to, the start is refused and reported as false. The same printer is
    // used again below, where it has to print.
    QVERIFY(!printDocument(printer, preview.document()));

    QStringList okTexts;
    // Plays the user who cancels the set-up. The text of the OK button is noted for each print
    // dialog, so the length of the list also counts how often one was shown.
    t.host().onModal = [&](QWidget *w) {
        if (qobject_cast<QPrintDialog *>(w))
            if (auto box = w->findChild<QDialogButtonBox *>())
                okTexts << box->button(QDialogButtonBox::Ok)->text();
        return int(QDialog::Rejected);
    };
    click(&preview, "ToolButton11");
    QCOMPARE(okTexts.size(), 1); // the set-up was shown
    // Cancelling is the user's choice and must not produce an error message.
    QVERIFY2(t.host().messages.isEmpty(), qPrintable(t.host().lastText()));

    // The set-up by itself prints nothing, and its button does not say it would.
    click(&preview, "ToolButton10");
    QCOMPARE(okTexts.size(), 2);
    QCOMPARE(okTexts.last(), QStringLiteral("确定"));

    const QString file = t.folder() + QStringLiteral("无打印机.pdf");
    // The second handler chooses a file on the shared printer and accepts, so the same click has
    // to go on and print.
    t.host().onModal = [&](QWidget *) {
        printer.setOutputFileName(file);
        return int(QDialog::Accepted);
    };
    click(&preview, "ToolButton11");
    QVERIFY2(t.host().messages.isEmpty(), qPrintable(t.host().lastText()));
    // QFileInfo gives size 0 for a missing file too, so this covers both existence and content.
    QVERIFY(QFileInfo(file).size() > 0);
}

namespace {

// What a run of the command leaves: its exit code and the texts it wrote to the two output
// streams.
struct CommandRun
{
    int code;
    QString out;
    QString err;
};

// Runs the command inside the test process, with strings in place of the console. The password
// goes in as the first line of input and is not among the arguments.
CommandRun runReport(
    const QString &report, const QString &file, const QString &who, const QString &password)
{
    QString inText = password + QLatin1Char('\n');
    // Declared before the streams, which hold pointers to its strings and so must be destroyed
    // first.
    CommandRun r;
    QTextStream in(&inText), out(&r.out), err(&r.err);
    r.code = cli::runCommand({ QStringLiteral("gdzc"), QStringLiteral("--report"), report,
                                 QStringLiteral("--out"), file, QStringLiteral("--operator"), who },
        in, out, err);
    return r;
}

} // namespace

void TestReports::commandWritesThePdfWithTitleAndTotals_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("pdfTotals"); // a pattern of the PDF's text
    // Of the 29 assets at 50, one counts twice: 30 * 50 = 1500. The last adds 200 to the original
    // value and 40 to the net value, giving 1700 and 1540, and the quantities are 30 + 1 = 31. 30
    // rows exceed the 24 of a first page, hence two pages.
    QTest::newRow("asset list") << QStringLiteral("固定资产报表")
                                << QStringList { "页数：2", "行数：30", "资产原值合计：1700",
                                       "资产净值合计：1540", "数量合计：31" }
                                << QStringLiteral(
                                       "资产原值合计：\\s*1700\\s+资产净值合计：\\s*1540");
    // 1000 + 0.5, 800 + 0.1 and 200 + 0.4; the null depreciation of D2 leaves the last total at
    // 10.
    QTest::newRow("depreciation list")
        << QStringLiteral("固定资产折旧表")
        << QStringList { "页数：1", "行数：2", "资产原值合计：1000.5", "本月折旧合计：10" }
        << QStringLiteral("合计：\\s+----\\s+----\\s+----\\s+1000.5\\s+800.1\\s+200.4\\s+10");
}

void TestReports::commandWritesThePdfWithTitleAndTotals()
{
    QFETCH(QString, report);
    QFETCH(QStringList, lines);
    QFETCH(QString, pdfTotals);
    TestFolder t;
    // 29 assets of 50 (one of them twice) and one of 200 whose net value is 40.
    for (int i = 0; i < 29; ++i) {
        t.addAsset({ { QStringLiteral("原值"), 50.0 }, { QStringLiteral("净值"), 50.0 },
            { QStringLiteral("数量"), i == 0 ? 2.0 : 1.0 } });
    }
    t.addAsset({ { QStringLiteral("原值"), 200.0 }, { QStringLiteral("净值"), 40.0 } });
    // The net value of 0 keeps this asset out of the list. If it slipped in, there would be 31
    // rows and an original value of 2699.
    t.addAsset({ { QStringLiteral("原值"), 999.0 }, { QStringLiteral("净值"), 0.0 } });
    t.exec(QStringLiteral(
        "insert into [固定资产折旧] values ('D1','车床','C6','机械',1000,800,200,10),"
        "('D2','铣床','X5','机械',0.5,0.1,0.4,null)"));
    const QString file = t.folder() + QStringLiteral("月报.pdf");
    const CommandRun r
        = runReport(report, file, QStringLiteral("超级用户"), QStringLiteral("2963"));
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QStringList printed = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The output is split first so that whole lines are compared: 页数：2 would also be found inside
    // 页数：20.
    for (const QString &line : lines)
        QVERIFY2(printed.contains(line), qPrintable(r.out));
    QVERIFY(QFile::exists(file));
    const QString text = pdfText(file, true);
    if (text.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QVERIFY(text.contains(report));
    // The totals stand at the end of the text, so a failure shows its last 600 characters.
    QVERIFY2(text.contains(QRegularExpression(pdfTotals)), qPrintable(text.right(600)));
}

void TestReports::commandFailuresLeaveNoFile_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Exit code 2 stands for an operator who is turned away, by password or by permission, and 1
    // for a report the command does not offer.
    QTest::newRow("wrong password") << "固定资产报表"
                                    << "超级用户"
                                    << "1234" << 2 << "您输入的密码不对，不能登陆！";
    QTest::newRow("no permission for the depreciation list")
        << "固定资产折旧表"
        << "出纳"
        << "1" << 2 << "对不起，你无权进行资产折旧管理！";
    // This slip has a layout and can be previewed, but it is not among the two reports of the
    // command, and the message names those two.
    QTest::newRow("unknown report")
        << "固定资产借出登记单"
        << "超级用户"
        << "2963" << 1 << "可以打印的报表：固定资产报表、固定资产折旧表";
}

void TestReports::commandFailuresLeaveNoFile()
{
    QFETCH(QString, report);
    QFETCH(QString, who);
    QFETCH(QString, password);
    QFETCH(int, code);
    QFETCH(QString, message);
    TestFolder t;
    t.exec(QStringLiteral("insert into [工作人员] values ('出纳','1')"));
    // The only permission 出纳 has is 资产查询. There is no row at all for depreciation, and that must
    // be refused as well.
    t.exec(
        QStringLiteral("insert into [工作人员操作权限] values ('出纳','资产管理','资产查询','1')"));
    const QString file = t.folder() + QStringLiteral("月报.pdf");
    const CommandRun r = runReport(report, file, who, password);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // The patterns also take in names with something after .pdf and hidden files, so a
    // half-written file under a temporary name would be found too.
    QCOMPARE(QDir(t.folder())
                 .entryList({ QStringLiteral("*.pdf*"), QStringLiteral(".*pdf*") },
                     QDir::Files | QDir::Hidden),
        QStringList());
}

// A PDF reader finds exactly the printed texts in every report: codes and models whose digits
// follow Latin letters, and Chinese whose glyphs the font shares with radicals (入, 日, 用, 门,
// 一, 车), never the radicals.
void TestReports::pdfTextIsWhatIsPrinted_data()
{
    QTest::addColumn<QString>("report");
    // Takes the names from the program, so a new report is covered as soon as it is listed.
    for (const QString &name : reportNames())
        QTest::newRow(qPrintable(name)) << name;
}

void TestReports::pdfTextIsWhatIsPrinted()
{
    QFETCH(QString, report);
    const ReportLayout &l = layout(report);
    const QStringList values { "ZC000001", "B-200", "一号楼", "车库", "购入", "日用品",
        "2024-01-02", "X9Y8", "使用部门", "入口门", "GB-11" };
    QList<QStringList> rows;
    for (int r = 0; r < 3; ++r) {
        QStringList row;
        // The rows start at values 0, 5 and 10 and wrap around after 11, so each column gets three
        // different texts.
        for (int c = 0; c < l.columns.size(); ++c)
            row << values.at((r * 5 + c) % values.size());
        rows << row;
    }
    const ReportDocument doc(l, ReportRows::fromTexts(l, rows));
    TestFolder t;
    const QString file = t.folder() + QStringLiteral("报表.pdf");
    writePdf(doc, file);
    const QString text = pdfText(file);
    // A null text means that the tool gave no result. Here that is a failure, while the tests
    // above skip their text checks.
    QVERIFY2(!text.isNull(), "pdftotext (poppler-utils) is needed");
    QVERIFY(text.contains(report));
    for (const Column &c : l.columns) {
        if (!c.heading.isEmpty())
            QVERIFY2(text.contains(c.heading), qPrintable(c.heading + u'\n' + text));
    }
    for (const QStringList &row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            // A column without a field prints nothing from its row, so the text put there must not
            // be expected.
            if (!l.columns.at(c).field.isEmpty())
                QVERIFY2(text.contains(row.at(c)), qPrintable(row.at(c) + u'\n' + text));
        }
    }
    QVERIFY2(firstRadical(text).isEmpty(), qPrintable(firstRadical(text)));
}

// A long print plans its pages on another thread: each of its pages looks as the print of that
// page alone draws it, titles, narrowed and cut texts included.
void TestReports::longPrintDrawsEveryPageAsItsOwnPrintDoes()
{
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    const QStringList values { "ZC000001", "台式电脑", "一号楼", "2024-01-02", "123456789012.75",
        "使用中", "计算机及网络设备（一个长得要截断的名称）", "X9Y8", "行政处", "8" };
    QList<QStringList> rows;
    for (int r = 0; r < 240; ++r) {
        QStringList row;
        // 7 and 10 have no common factor, so each column goes through all ten values, the long
        // ones included. The row number after the first text makes every row different, so swapped
        // pages cannot look alike.
        for (int c = 0; c < l.columns.size(); ++c)
            row << values.at((r * 7 + c) % values.size()) + (c == 0 ? QString::number(r) : "");
        rows << row;
    }
    const ReportDocument doc(l, ReportRows::fromTexts(l, rows));
    // With 24 rows on the first page and 26 on later ones, 240 rows give ten pages.
    QVERIFY(doc.pageCount() >= 9);
    TestFolder t;
    const QString whole = t.folder() + QStringLiteral("全部.pdf");
    writePdf(doc, whole);
    QCOMPARE(pdfPageCount(whole), doc.pageCount());
    // The first page has the title and the last one the totals; 2 and 6 are plain pages in
    // between.
    for (int page : { 1, 2, 6, doc.pageCount() }) {
        const QString single = t.folder() + QStringLiteral("第%1页.pdf").arg(page);
        {
            // At the end of this block the painter goes first and then the writer, which completes
            // the file before it is rendered below.
            QPdfWriter writer(single);
            // The paper has to be set before the painter begins, because the first page takes its
            // size at that moment.
            preparePaper(writer, l);
            QPainter painter(&writer);
            paintPages(painter, writer, doc, page, page);
        }
        const QImage expected = pdfPageImage(single, 1);
        // Two null images compare as equal, so without this check a missing tool would let the
        // comparison below pass.
        QVERIFY2(!expected.isNull(), "pdftoppm (poppler-utils) could not render the page");
        QVERIFY2(pdfPageImage(whole, page) == expected, qPrintable(QString::number(page)));
    }
}

GDZC_TEST_MAIN(TestReports)

#include "tst_reports.moc"
