// Tests of the report layout engine, the preview window, the rendered pages and the command line.
#include "fixture.h"

#include "reports/reportengine.h"
#include "reports/reportlayout.h"
#include "reports/reportpainter.h"
#include "store/dataset.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace reports;

namespace {

const char *const assetSql = "select * from [固定资产]  where [净值]<>0";

QStringList texts(const std::vector<Item> &items)
{
    QStringList out;
    for (const Item &i : items) {
        if (i.kind == Item::Text)
            out.append(i.text);
    }
    return out;
}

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
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        if (items[i].kind == Item::Text && items[i].text == label)
            return items[i + 1].text;
    }
    return QStringLiteral("<none>");
}

} // namespace

class TestReports : public QObject
{
    Q_OBJECT

private slots:
    void oneRowPrintsOnePage();
    void pageBreaks_data();
    void pageBreaks();
    void emptyOrClosedListPrintsOnePageWithZeroTotals();
    void assetTotalsWeighByQuantity();
    void filteredListPrintsOnlyItsRows();
    void depreciationTotalsCloseTheTable();
};

void TestReports::oneRowPrintsOnePage()
{
    TestFolder t;
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("A-1") },
        { QStringLiteral("原值"), 1234.5 }, { QStringLiteral("数量"), 2.0 },
        { QStringLiteral("保管员"), QVariant() } });
    Dataset ds(t.connection(), QString::fromUtf8(assetSql));
    ds.open();
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    const ReportDocument doc(l, ReportRows::fromDataset(l, &ds));

    QCOMPARE(doc.pageCount(), 1);
    const QStringList shown = texts(doc.items(0));
    QVERIFY(shown.contains(QStringLiteral("固定资产报表")));
    for (const Column &c : l.columns)
        QVERIFY2(shown.contains(c.heading), qPrintable(c.heading));
    // Display texts: numbers in their shortest form, dates as yyyy-mm-dd, nothing for null.
    for (const char *value : { "A-1", "台式电脑", "2023-01-15", "1234.5", "10000", "2", "使用中" })
        QVERIFY2(shown.contains(QString::fromUtf8(value)), value);
    QVERIFY(!shown.contains(QStringLiteral("王伟")));
    QCOMPARE(totalAfter(doc.items(0), QStringLiteral("资产原值合计：")), QStringLiteral("2469"));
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
    QTest::newRow("first page full, summary fits") << 23 << 1 << false;
    QTest::newRow("first page full, summary moves") << 24 << 2 << true;
    QTest::newRow("three pages") << 60 << 3 << false;
    QTest::newRow("summary alone on page three") << 50 << 3 << true;
}

void TestReports::pageBreaks()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(bool, summaryAlone);
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    const std::vector<Page> laid = paginate(l, rows);
    QCOMPARE(int(laid.size()), pages);

    const double footerTop = l.paperSize().height() - l.margins.bottom() - l.footerHeight;
    int detailRows = 0;
    int nextRow = 0;
    for (int p = 0; p < pages; ++p) {
        const Page &page = laid[size_t(p)];
        QCOMPARE(bandCount(page, Band::Title), p == 0 ? 1 : 0);
        QCOMPARE(bandCount(page, Band::ColumnHeader), 1);
        QCOMPARE(bandCount(page, Band::PageFooter), 1);
        QCOMPARE(bandCount(page, Band::Summary), p == pages - 1 ? 1 : 0);
        // Headings first on later pages, directly below the title on the first.
        QCOMPARE(page.bands[p == 0 ? 1 : 0].band, Band::ColumnHeader);
        double bottom = 0;
        for (const PlacedBand &b : page.bands) {
            if (b.band == Band::Detail) {
                QCOMPARE(b.row, nextRow++);
                ++detailRows;
            }
            if (b.band != Band::PageFooter)
                bottom = b.top + 6.6;
        }
        QVERIFY(bottom <= footerTop + 1e-6);
        const std::vector<Item> items = pageItems(l, ReportRows(), page, p + 1);
        QCOMPARE(items.back().text, QString::number(p + 1));
    }
    QCOMPARE(detailRows, rows);
    QCOMPARE(bandCount(laid.back(), Band::Detail) == 0, summaryAlone);
}

void TestReports::emptyOrClosedListPrintsOnePageWithZeroTotals()
{
    TestFolder t;
    Dataset ds(t.connection(), QString::fromUtf8(assetSql));
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    for (bool open : { false, true }) {
        if (open)
            ds.open();
        const ReportDocument doc(l, ReportRows::fromDataset(l, &ds));
        QCOMPARE(doc.pageCount(), 1);
        QCOMPARE(bandCount(doc.page(0), Band::Detail), 0);
        const std::vector<Item> items = doc.items(0);
        QVERIFY(texts(items).contains(QStringLiteral("资产原值")));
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

void TestReports::filteredListPrintsOnlyItsRows()
{
    TestFolder t;
    for (int i = 0; i < 60; ++i) {
        t.addAsset({ { QStringLiteral("名称"), QStringLiteral("资产%1").arg(i) },
            { QStringLiteral("使用部门"), i % 3 == 0 ? QStringLiteral("财务处") : QStringLiteral("后勤处") },
            { QStringLiteral("原值"), double(i) }, { QStringLiteral("数量"), 1.0 } });
    }
    Dataset ds(t.connection(), QString::fromUtf8(assetSql));
    ds.open();
    ds.setFilter(QStringLiteral("[使用部门]='财务处'"));
    ds.setFiltered(true);
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    const ReportDocument doc(l, ReportRows::fromDataset(l, &ds));
    QCOMPARE(doc.pageCount(), 1);
    QCOMPARE(bandCount(doc.page(0), Band::Detail), 20);
    const QStringList shown = texts(doc.items(0));
    QVERIFY(shown.contains(QStringLiteral("资产57")));
    QVERIFY(!shown.contains(QStringLiteral("资产1")));
    // 0 + 3 + ... + 57
    QCOMPARE(totalAfter(doc.items(0), QStringLiteral("资产原值合计：")), QStringLiteral("570"));
    QCOMPARE(totalAfter(doc.items(0), QStringLiteral("数量合计：")), QStringLiteral("20"));
}

void TestReports::depreciationTotalsCloseTheTable()
{
    TestFolder t;
    t.exec(QStringLiteral("insert into [固定资产折旧] values ('D1','车床','C6','机械',1000.1,800,200.1,10)"));
    t.exec(QStringLiteral("insert into [固定资产折旧] values ('D2','铣床','X5','机械',0.2,0.1,0.1,null)"));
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
        if (b.band == Band::Detail && b.row == 1)
            detailTop = b.top;
        if (b.band == Band::Summary)
            summaryTop = b.top;
    }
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
    const int at = int(shown.indexOf(QStringLiteral("合计：")));
    QVERIFY(at > 0);
    QCOMPARE(shown.mid(at, 8),
        QStringList({ "合计：", "----", "----", "----", "1000.3", "800.1", "200.2", "10" }));
}

GDZC_TEST_MAIN(TestReports)
#include "tst_reports.moc"
