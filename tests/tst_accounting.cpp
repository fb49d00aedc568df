// Tests of the depreciation summary and forecast, the asset card and their command lines.
#include "fixture.h"
#include "pdftext.h"

#include "accounting/accounting.h"
#include "accounting/accountingprint.h"
#include "accounting/assetcard.h"
#include "accounting/forecastchart.h"
#include "accounting/resultgrid.h"
#include "accounting/summaryform.h"
#include "app/loginform.h"
#include "app/windows.h"
#include "assets/assetchangeform.h"
#include "assets/assetqueryform.h"
#include "assets/depreciation.h"
#include "app/commands.h"
#include "mainwindow/mainform.h"
#include "reports/previewform.h"
#include "store/errors.h"
#include "store/money.h"
#include "widgets/datagrid.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

using accounting::Grouping;

// Checks the accounting figures from the calculation functions up to the window, the printed card
// and the command line. Several tests share the five assets of fillRegister, whose charges can be
// worked out by hand. depreciation::run serves as a second reckoning that the summary has to
// match, and the summary in turn is the measure for the forecast. Tests that need a register build
// their own TestFolder, so they do not depend on the order they run in. formatRow and texts
// flatten tables and pages into strings that can be compared whole.
class TestAccounting : public QObject
{
    Q_OBJECT

private slots:
    void summaryByCategory();
    void summaryByDepartmentAndNoAssets();
    void emptyAndMissingGroupNamesAreOneGroup();
    void methodsAndImpairmentsCountAsInTheRun_data();
    void methodsAndImpairmentsCountAsInTheRun();
    void forecastStartsWithTheSummaryAndRollsOverTheYear();
    void uncomputableAssetStopsWithItsName();
    void windowChecksItsMonthsAndWritesNothing_data();
    void windowChecksItsMonthsAndWritesNothing();
    void windowExportsItsListAndSavesTheChart();
    void chartStacksTheGroupsInProportion();
    void cardShowsTheWorkedExampleAndTheAssetsRecords();
    void cardContinuesOntoMorePages();
    void cardPdfOfTwoAssetsReadsBackAsPrinted();
    void menuItemIsGatedAndRegisterGridsOfferTheCard();
    void commandLines_data();
    void commandLines();

private:
    // The small register of the summary: two categories, an empty category name, an asset
    // booked in the run month, one past its life and one with 净值 0.
    static void fillRegister(TestFolder &t)
    {
        auto asset = [&](const char *code, const char *category, const char *department,
                         QDate booked, double cost, double net, double quantity, int life) {
            t.addAsset({ { QStringLiteral("代码"), QString::fromUtf8(code) },
                { QStringLiteral("类别"), QString::fromUtf8(category) },
                { QStringLiteral("使用部门"), QString::fromUtf8(department) },
                { QStringLiteral("入帐日期"), booked }, { QStringLiteral("原值"), cost },
                { QStringLiteral("净值"), net }, { QStringLiteral("数量"), quantity },
                { QStringLiteral("预计使用年限"), life } });
        };
        // 10000 less the default 5 % residual is 9500, or 158.33 a month over 60 months. Charges
        // begin the month after booking, so by January 2024 there have been ten, 1583.33 in all.
        asset("E1", "电子设备", "财务处", QDate(2023, 3, 5), 10000, 10000, 1, 5);
        // 原值 is the price of one piece: 500 times a quantity of 2 adds 1000 to the group's cost.
        asset("E2", "电子设备", "办公室", QDate(2024, 1, 20), 500, 500, 2, 5); // booked this month
        // The depreciable amount is 3000 less 5 %, or 2850, and it was used up after ten years.
        asset("B1", "房屋", "办公室", QDate(2010, 1, 1), 3000, 150, 1, 10); // past its life
        // 1140 over 12 months is 95.00 a month, and January 2024 is its first charge. The empty
        // names put it in the （未填） group.
        asset("N1", "", "", QDate(2023, 12, 1), 1200, 1200, 1, 1);
        asset("Z1", "房屋", "财务处", QDate(2020, 1, 1), 9999, 0, 1, 5); // 净值 0: not taken
    }
    static QString formatRow(const accounting::Table &table, int row)
    {
        // Goes through cellText, so the tests compare amounts in their displayed form, with two
        // decimals.
        QStringList cells;
        for (int c = 0; c < table.captions.size(); ++c)
            cells << accounting::cellText(table, row, c);
        return cells.join(QLatin1Char('|'));
    }
    // Keeps the order in which the page holds its items, so a test can find a value by its place
    // after a heading. at() throws for a page that does not exist, which fails the test instead of
    // reading past the end.
    static QStringList texts(const std::vector<std::vector<reports::Item>> &pages, int page)
    {
        QStringList list;
        for (const reports::Item &item : pages.at(size_t(page)))
            if (item.kind == reports::Item::Text)
                list << item.text;
        return list;
    }
};

void TestAccounting::summaryByCategory()
{
    TestFolder t;
    fillRegister(t);
    const accounting::Table table = accounting::summaryTable(
        accounting::summarize(t.connection(), 2024, 1, Grouping::Category), Grouping::Category);
    QCOMPARE(table.captions,
        QStringList(
            { "类别", "资产数", "资产原值合计", "累计折旧合计", "资产净值合计", "本月折旧合计" }));
    QStringList rows;
    for (int r = 0; r < table.rows.size(); ++r)
        rows << formatRow(table, r);
    // Sorted by pinyin (电子 dian before 房屋 fang), the empty name first as "（未填）"; E2 is
    // booked in the month (no charge), B1 is past its life (accumulated stops at the
    // depreciable amount, nothing charged).
    QCOMPARE(rows,
        QStringList({ "（未填）|1|1200.00|95.00|1105.00|95.00",
            "电子设备|2|11000.00|1583.33|9416.67|158.33", "房屋|1|3000.00|2850.00|150.00|0.00",
            "合计|4|15200.00|4528.33|10671.67|253.33" }));

    // The totals row equals the sums of a depreciation run for the same month, and the
    // summary itself wrote nothing.
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产折旧]")).toInt(), 0);
    // The run comes after the count above, so the zero found there speaks for summarize alone.
    const depreciation::Summary run = depreciation::run(t.connection(), 2024, 1);
    const QVariantList &totals = table.rows.last();
    QCOMPARE(totals.at(1).toInt(), run.rows);
    // The run's sums are unrounded doubles, while the table holds amounts in cents; rounding makes
    // an exact comparison possible.
    QCOMPARE(totals.at(2).toDouble(), roundCents(run.assetCost));
    QCOMPARE(totals.at(3).toDouble(), roundCents(run.accumulated));
    QCOMPARE(totals.at(4).toDouble(), roundCents(run.netValue));
    QCOMPARE(totals.at(5).toDouble(), roundCents(run.monthly));
}

void TestAccounting::summaryByDepartmentAndNoAssets()
{
    TestFolder t;
    fillRegister(t);
    const accounting::Table table = accounting::summaryTable(
        accounting::summarize(t.connection(), 2024, 1, Grouping::Department), Grouping::Department);
    QStringList groups;
    for (const QVariantList &row : table.rows)
        groups << row.at(0).toString() + QLatin1Char(':') + row.at(1).toString();
    // 办公室 has E2 and B1. 财务处 has two assets but counts one, because Z1 with 净值 0 is not taken. The
    // order is again by pinyin, ban before cai.
    QCOMPARE(groups, QStringList({ "（未填）:1", "办公室:2", "财务处:1", "合计:4" }));

    TestFolder empty;
    const accounting::Table none = accounting::summaryTable(
        accounting::summarize(empty.connection(), 2024, 1, Grouping::Category), Grouping::Category);
    // A register without assets still gives the totals row, with zeros.
    QCOMPARE(none.rows.size(), 1);
    QCOMPARE(formatRow(none, 0), QStringLiteral("合计|0|0.00|0.00|0.00|0.00"));
}

// A group name stored empty and one not stored at all are listed as one group, in the summary
// and the forecast alike.
void TestAccounting::emptyAndMissingGroupNamesAreOneGroup()
{
    TestFolder t;
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("A") },
        { QStringLiteral("类别"), QString("") } });
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("B") },
        { QStringLiteral("类别"), QVariant() } });
    // Gives no category, so it gets addAsset's default 电子设备 and forms the second group.
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("C") } });
    const accounting::Summary s
        = accounting::summarize(t.connection(), 2024, 1, Grouping::Category);
    QStringList groups;
    for (const accounting::GroupFigures &g : s.groups)
        groups << g.group + QLatin1Char(':') + QString::number(g.assets);
    QCOMPARE(groups, QStringList({ "（未填）:2", "电子设备:1" }));
    const accounting::Forecast f
        = accounting::forecast(t.connection(), 2024, 1, 3, Grouping::Category);
    QCOMPARE(f.groups, QStringList({ "（未填）", "电子设备" }));
    // The three assets share addAsset's cost, life and booking date, so two of them must come to
    // exactly twice the third.
    QCOMPARE(f.groupTotal(0), 2 * f.groupTotal(1));
}

void TestAccounting::methodsAndImpairmentsCountAsInTheRun_data()
{
    // The grouping travels as an int, which Qt Test can store without a metatype declared for the
    // enum.
    QTest::addColumn<int>("grouping");
    QTest::newRow("by category") << int(Grouping::Category);
    // Grouped by department, the category is read besides for its default method.
    QTest::newRow("by department") << int(Grouping::Department);
}

// A category's default method, an asset's own change of method and an impairment change the
// summary's totals as they change the run's, and the forecast's first month is the summary's.
void TestAccounting::methodsAndImpairmentsCountAsInTheRun()
{
    QFETCH(int, grouping);
    const auto by = Grouping(grouping);
    TestFolder t;
    fillRegister(t);
    const qint64 e1
        = t.scalar(QStringLiteral("select [编号] from [固定资产] where [代码]='E1'")).toLongLong();
    const qint64 n1
        = t.scalar(QStringLiteral("select [编号] from [固定资产] where [代码]='N1'")).toLongLong();
    // The default for the whole category reaches E1 and E2, but E1 gets a method of its own in the
    // next statement.
    t.exec(QStringLiteral(
        "insert into [类别折旧方法]([固定资产类别],[折旧方法]) values ('电子设备','%1')")
               .arg(depreciation::methodName(depreciation::Method::DoubleDeclining)));
    // Dated June 2023, after E1's first charges, so its method changes in the middle of its life.
    t.exec(QStringLiteral("insert into [资产折旧方法]([资产编号],[变更日期],[折旧方法]) "
                          "values (%1,'2023-06-01','%2')")
               .arg(e1)
               .arg(depreciation::methodName(depreciation::Method::SumOfYears)));
    // Dated December 2023, the month before the one reckoned, so that it already bears on N1's
    // January charge.
    t.exec(QStringLiteral("insert into [资产减值准备]([资产编号],[减值日期],[减值金额]) "
                          "values (%1,'2023-12-15',100)")
               .arg(n1));
    const accounting::Summary s = accounting::summarize(t.connection(), 2024, 1, by);
    const depreciation::Summary run = depreciation::run(t.connection(), 2024, 1);
    QCOMPARE(s.total.assets, run.rows);
    // The summary counts in whole cents and the run in yuan, hence the division on one side and
    // the rounding on the other.
    QCOMPARE(double(s.total.cost) / 100, roundCents(run.assetCost));
    QCOMPARE(double(s.total.accumulated) / 100, roundCents(run.accumulated));
    QCOMPARE(double(s.total.net) / 100, roundCents(run.netValue));
    // Without the three events the month would come to 158.33 for E1 and 95.00 for N1, together
    // the 25333 cents ruled out below.
    QCOMPARE(double(s.total.monthly) / 100, roundCents(run.monthly));
    // Not the straight-line figures: the events were taken.
    QVERIFY(s.total.monthly != 25333);
    const accounting::Forecast f = accounting::forecast(t.connection(), 2024, 1, 2, by);
    QCOMPARE(f.monthTotal(0), s.total.monthly);
}

void TestAccounting::forecastStartsWithTheSummaryAndRollsOverTheYear()
{
    TestFolder t;
    fillRegister(t);
    // Three months from December make the second caption cross into the next year.
    const accounting::Forecast f
        = accounting::forecast(t.connection(), 2023, 12, 3, Grouping::Category);
    QCOMPARE(f.monthCaptions, QStringList({ "2023-12", "2024-01", "2024-02" }));
    const accounting::Summary s
        = accounting::summarize(t.connection(), 2023, 12, Grouping::Category);
    QCOMPARE(f.groups.size(), s.groups.size());
    for (int g = 0; g < f.groups.size(); ++g) {
        QCOMPARE(f.groups.at(g), s.groups.at(g).group);
        // cents is indexed by group first and month second, so index 0 here is the forecast's
        // starting month.
        QCOMPARE(f.cents.at(size_t(g)).at(0), s.groups.at(g).monthly);
    }
    // Each later month is that month's summary, by the same function.
    const accounting::Summary feb
        = accounting::summarize(t.connection(), 2024, 2, Grouping::Category);
    // February differs from the first month in its assets too: N1, booked in December, and E2,
    // booked in January, are both being charged by then.
    QCOMPARE(f.monthTotal(2), feb.total.monthly);
    const accounting::Table table = accounting::forecastTable(f, Grouping::Category);
    QCOMPARE(table.captions.last(), QStringLiteral("合计"));
    // The last cell of the last row is the grand total, in yuan where the forecast counts cents.
    QCOMPARE(table.rows.last().last().toDouble(), double(f.total()) / 100.0);
    QCOMPARE(f.total(), f.monthTotal(0) + f.monthTotal(1) + f.monthTotal(2));
}

void TestAccounting::uncomputableAssetStopsWithItsName()
{
    TestFolder t;
    fillRegister(t);
    // The other five assets can be computed, so the error must pick this one out by its code and
    // name.
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("L0") },
        { QStringLiteral("名称"), QStringLiteral("坏账") },
        { QStringLiteral("预计使用年限"), 0 } });
    // 0 stands for the summary and 3 for a forecast of three months, so both paths are tried on
    // the same register.
    for (int months : { 0, 3 }) {
        try {
            if (months == 0)
                accounting::summarize(t.connection(), 2024, 1, Grouping::Category);
            else
                accounting::forecast(t.connection(), 2024, 1, months, Grouping::Department);
            // Reached when no exception came. QFAIL returns from the function and throws nothing,
            // so the catch below does not swallow it.
            QFAIL("an asset with a life of 0 was summed");
        } catch (const DataError &e) {
            QVERIFY2(
                e.text().contains(QStringLiteral("资产（代码：L0，名称：坏账）的折旧无法计算")),
                qPrintable(e.text()));
        }
    }
}

void TestAccounting::windowChecksItsMonthsAndWritesNothing_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("months");
    QTest::addColumn<QString>("message"); // empty: the forecast is made

    QTest::newRow("no year") << ""
                             << "1"
                             << "12"
                             << "折旧年份不能为空！";
    QTest::newRow("month 13") << "2024"
                              << "13"
                              << "12"
                              << "折旧月份输入不合法！";
    QTest::newRow("no months") << "2024"
                               << "1"
                               << ""
                               << "预测月数应为1到60之间的整数！";
    // 0 and 61 lie just outside the permitted 1 to 60, and the last row takes 60 itself.
    QTest::newRow("0 months") << "2024"
                              << "1"
                              << "0"
                              << "预测月数应为1到60之间的整数！";
    QTest::newRow("61 months") << "2024"
                               << "1"
                               << "61"
                               << "预测月数应为1到60之间的整数！";
    QTest::newRow("60 months") << "2024"
                               << "1"
                               << "60"
                               << "";
}

void TestAccounting::windowChecksItsMonthsAndWritesNothing()
{
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, months);
    QFETCH(QString, message);
    TestFolder t;
    fillRegister(t);
    // A marker row: if either button wrote to this table or emptied it, the comparison at the end
    // would show it.
    t.exec(QStringLiteral("insert into [固定资产折旧] ([代码]) values ('OLD')"));
    TzjhzForm form(t.connection());
    form.open();
    // The window proposes twelve months before anything is typed.
    QCOMPARE(form.Edit3()->text(), QStringLiteral("12"));
    form.Edit1()->setText(year);
    form.Edit2()->setText(month);
    form.Edit3()->setText(months);
    // The handler is called directly, and its messages land in the fixture's recording host
    // instead of a dialog that would wait for an answer.
    form.BitBtn2Click();
    if (message.isEmpty()) {
        QVERIFY(t.host().messages.isEmpty());
        // Three groups and the totals row; 60 months, the group name and the 合计 column.
        QCOMPARE(form.printedDocument()->layout().landscape, true);
        // 60 months at twelve to a table make five tables, and the chart adds a page, hence at
        // least six.
        QVERIFY(form.printedDocument()->pageCount() >= 6); // five tables of twelve and the chart
        QVERIFY(!form.chartPicture().isNull());
    } else {
        QCOMPARE(t.host().lastText(), message);
        // A refused input must not leave a document behind that could be printed.
        QVERIFY(!form.printedDocument());
    }
    // Goes on to press the summary button as well, so that the check of the table covers both
    // actions of the window.
    form.Edit3()->setText(QStringLiteral("12"));
    form.BitBtn1Click();
    QCOMPARE(t.rows(QStringLiteral("select [代码] from [固定资产折旧]")),
        QStringList { QStringLiteral("OLD") });
}

void TestAccounting::windowExportsItsListAndSavesTheChart()
{
    TestFolder t;
    fillRegister(t);
    TzjhzForm form(t.connection());
    form.open();
    form.Edit1()->setText(QStringLiteral("2024"));
    form.Edit2()->setText(QStringLiteral("1"));
    form.BitBtn1Click();
    const QString book = t.folder() + QStringLiteral("汇总.xlsx");
    // Queued in advance as the reply to the save dialog that the export will open.
    t.host().saveAnswers = { book };
    form.DBGrid1()->findChild<QAction *>(QStringLiteral("exportAction"))->trigger();
    QProcess unzip;
    // An xlsx book is a zip archive; -p writes the named sheet's XML to standard output, so
    // nothing has to be unpacked to disk.
    unzip.start(QStringLiteral("unzip"),
        { QStringLiteral("-p"), book, QStringLiteral("xl/worksheets/sheet1.xml") });
    QVERIFY(unzip.waitForFinished(30000));
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    // The totals row is exported with the groups, its amounts as numbers.
    QVERIFY2(sheet.contains(QStringLiteral("<v>253.33</v>")), qPrintable(sheet.left(2000)));
    // The net total of the same January summary, 15200.00 less the accumulated 4528.33.
    QVERIFY(sheet.contains(QStringLiteral("<v>10671.67</v>")));

    form.BitBtn2Click();
    // Given without an extension; the picture is expected under the same name with .png added.
    const QString picture = t.folder() + QStringLiteral("图表");
    t.host().saveAnswers = { picture };
    form.BitBtn4Click();
    const QImage saved(picture + QStringLiteral(".png"));
    QVERIFY(!saved.isNull());
    QCOMPARE(saved.size(), form.chartPicture().size());
}

// Two months, two groups: the first month 100 + 100 yuan, the second 300 + 0. Each group's
// colour covers an area in proportion to its amounts, month by month (the legend's swatches
// are a few pixels beside the bars).
void TestAccounting::chartStacksTheGroupsInProportion()
{
    accounting::Forecast f;
    f.firstYear = 2026;
    f.firstMonth = 12;
    f.groups = { QStringLiteral("甲"), QStringLiteral("乙") };
    f.monthCaptions = { QStringLiteral("2026-12"), QStringLiteral("2027-01") };
    // One inner list per group with its months in order, in cents: 甲 has 100.00 and 300.00, 乙 has
    // 100.00 and nothing.
    f.cents = { { 10000, 30000 }, { 10000, 0 } };
    accounting::ForecastChart chart;
    chart.setForecast(f);
    QCOMPARE(chart.title(), QStringLiteral("折旧预测（2026年12月起2个月）"));
    // In RGB32 the pixels read back opaque, so they can be compared with qRgb values, which are
    // opaque too.
    const QImage image = chart.image(QSize(1100, 620), 1).convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> left, right;
    // Counts the pixels of each colour in the two halves of the picture; the left half stands for
    // the first month and the right half for the second.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++(x < image.width() / 2 ? left : right)[image.pixel(x, y)];
    // The two most frequent non-white colours of the left half are the two groups' parts.
    QList<QPair<int, QRgb>> counts;
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        if (it.key() != qRgb(255, 255, 255))
            counts.append({ it.value(), it.key() });
    // Largest count first, so the two group colours come ahead of the smaller areas of text, lines
    // and blended edges.
    std::sort(counts.begin(), counts.end(), std::greater<>());
    QVERIFY(counts.size() >= 2);
    const QRgb a = counts[0].second, b = counts[1].second;
    // Equal parts in the first month.
    QVERIFY(qAbs(left[a] - left[b]) < left[a] / 20);
    // In the second month one of them holds three times its first-month area, the other none
    // (beyond its legend swatch).
    const QRgb grown = right[a] > right[b] ? a : b;
    const QRgb gone = grown == a ? b : a;
    // 300 yuan against 100 must cover three times the area, within a tenth of the first month's.
    QVERIFY2(qAbs(right[grown] - 3 * left[grown]) < left[grown] / 10,
        qPrintable(QStringLiteral("%1 vs %2").arg(right[grown]).arg(left[grown])));
    QVERIFY(right[gone] < left[gone] / 20);

    chart.clear();
    // After clear no title or group of the former forecast may remain.
    QVERIFY(chart.title().isEmpty());
    QVERIFY(chart.forecast().groups.isEmpty());
}

void TestAccounting::cardShowsTheWorkedExampleAndTheAssetsRecords()
{
    TestFolder t;
    // The worked example of the depreciation window: 10000 at 5 % over 5 years, March 2023.
    const qint64 key = t.addAsset({ { QStringLiteral("代码"), QStringLiteral("K1") },
        { QStringLiteral("类别"), QStringLiteral("电子设备") },
        { QStringLiteral("名称"), QStringLiteral("服务器") }, { QStringLiteral("型号"), QString() },
        { QStringLiteral("入帐日期"), QDate(2023, 3, 10) } });
    // Lending and repair records name the asset by 类别, 代码, 名称 and 型号; a record of
    // another model is another asset's.
    t.exec(
        QStringLiteral("insert into [固定资产借出] "
                       "([类别],[代码],[名称],[型号],[借用日期],[借用部门],[借用人],[数量]) values "
                       "('电子设备','K1','服务器','','2023-09-01','后勤处','张三',1),"
                       "('电子设备','K1','服务器','','2023-05-01','财务处','李四',1),"
                       "('电子设备','K1','服务器','X9','2023-06-01','他处','王五',1)"));
    t.exec(QStringLiteral("insert into [固定资产维修] "
                          "([类别],[代码],[名称],[型号],[送修日期],[配件名称],[单价],[金额]) "
                          "values ('电子设备','K1','服务器','','2023-08-01','电源',12.5,25)"));

    const auto pages = accounting::cardPages(t.connection(), key, 2024, 1);
    // The asset's history from the change log closes the card on a second page.
    QCOMPARE(int(pages.size()), 2);
    const QStringList shown = texts(pages, 0);
    QCOMPARE(shown.first(), QString::fromUtf8(accounting::cardTitle));
    // The five values follow the last heading, 剩余月数: a monthly 158.33, 10 months charged, 1583.33
    // accumulated, 8416.67 net and 50 of the 60 months left.
    const int position = shown.indexOf(QStringLiteral("剩余月数"));
    // Without the heading indexOf gives -1, and the comparison below would read from the start of
    // the page.
    QVERIFY(position > 0);
    QCOMPARE(
        shown.mid(position + 1, 5), QStringList({ "158.33", "10", "1583.33", "8416.67", "50" }));
    QVERIFY(shown.contains(QStringLiteral("10000.00"))); // 原值 among the particulars
    QVERIFY(shown.contains(QStringLiteral("借出记录（2条）")));
    QVERIFY(!shown.contains(QStringLiteral("王五")));
    QVERIFY(
        shown.indexOf(QStringLiteral("李四")) < shown.indexOf(QStringLiteral("张三"))); // by date
    QVERIFY(shown.contains(QStringLiteral("维修记录（1条）")));
    // Entered as 12.5, so this also shows that prices are printed with two decimals.
    QVERIFY(shown.contains(QStringLiteral("12.50")));
    QCOMPARE(shown.last(), QStringLiteral("第 1 页 / 共 2 页"));

    // The register holds a single asset, so the next number belongs to none and the card must be
    // refused.
    QVERIFY_THROWS_EXCEPTION(DataError, accounting::cardPages(t.connection(), key + 1, 2024, 1));
}

void TestAccounting::cardContinuesOntoMorePages()
{
    TestFolder t;
    const qint64 key = t.addAsset({ { QStringLiteral("代码"), QStringLiteral("K1") } });
    QStringList values;
    // The day i % 28 + 1 stays within 01 to 28, so the dates are valid for all 40 rows; i = 28
    // starts again at 01. The other values repeat addAsset's defaults, by which the records are
    // matched to the asset.
    for (int i = 0; i < 40; ++i)
        values << QStringLiteral("('电子设备','K1','台式电脑','T1','2023-01-%1','部门%2','人%2',1)")
                      .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                      .arg(i);
    t.exec(QStringLiteral(
               "insert into [固定资产借出] "
               "([类别],[代码],[名称],[型号],[借用日期],[借用部门],[借用人],[数量]) values ")
        + values.join(QLatin1Char(',')));
    const auto pages = accounting::cardPages(t.connection(), key, 2024, 1);
    // The lending table fills two pages; the asset's history (41 changes) runs on after it.
    QCOMPARE(int(pages.size()), 4);
    // The table's headings start the second page; every item stays on paper.
    const QStringList second = texts(pages, 1);
    // The heading row is repeated, so the continued table can be read without turning back.
    QCOMPARE(second.first(), QStringLiteral("借用日期"));
    QCOMPARE(texts(pages, 0).last(), QStringLiteral("第 1 页 / 共 %1 页").arg(pages.size()));
    QCOMPARE(second.last(), QStringLiteral("第 2 页 / 共 %1 页").arg(pages.size()));
    int lendings = 0;
    for (int p = 0; p < 2; ++p) {
        for (const reports::Item &item : pages.at(size_t(p))) {
            // Nothing may reach below 287, ten short of the page's 297; the tiny allowance covers
            // rounding in the coordinates.
            QVERIFY(item.rect.bottom() <= 297 - 10 + 1e-6);
            // The borrowers are 人0 to 人39 and no other lending column starts with that character,
            // so this adds one for a row. The count stops after two pages, before the history
            // begins.
            lendings
                += item.kind == reports::Item::Text && item.text.startsWith(QStringLiteral("人"));
        }
    }
    QCOMPARE(lendings, 40);
}

// The cards of two assets with one code in one PDF: each card numbers its own pages, and the
// PDF's text is exactly what is printed (codes and models with digits after letters, Chinese
// that shares glyphs with radicals).
void TestAccounting::cardPdfOfTwoAssetsReadsBackAsPrinted()
{
    TestFolder t;
    // The names differ while the code is the same, so a card asked for by code must come out once
    // for each asset.
    const QStringList names { QStringLiteral("一号楼车库门禁"), QStringLiteral("入口日用品柜") };
    for (const QString &name : names)
        t.addAsset({ { QStringLiteral("代码"), QStringLiteral("ZC000001") },
            { QStringLiteral("名称"), name }, { QStringLiteral("型号"), QStringLiteral("B-200") },
            { QStringLiteral("使用部门"), QStringLiteral("用户服务部") },
            { QStringLiteral("存放地点"), QStringLiteral("一号楼车库") },
            { QStringLiteral("入帐日期"), QDate(2023, 3, 10) } });
    const QString file = t.folder() + QStringLiteral("卡片.pdf");
    // The command reads the password as the first line of its input, so no terminal is needed.
    QString inText = QStringLiteral("2963\n"), outText, errText;
    QTextStream in(&inText), out(&outText), err(&errText);
    QCOMPARE(cli::runCommand(
                 { QStringLiteral("gdzc"), QStringLiteral("--card=ZC000001"),
                     QStringLiteral("--out=") + file, QStringLiteral("--operator=超级用户") },
                 in, out, err),
        0);
    const QString text = pdfText(file);
    QVERIFY2(!text.isNull(), "pdftotext (poppler-utils) is needed");
    // pdftotext ends a page with a form feed; skipping empty parts drops the piece after the last
    // one.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    // Each card runs onto a second page with the history of the code's assets.
    QCOMPARE(pages.size(), 4);
    // With two pages to a card, the first pages are at 0 and 2, in the order in which the assets
    // were added.
    for (int p = 0; p < 2; ++p) {
        const QString first = pages[2 * p];
        // A reader joins CJK text without the narrow spaces between it.
        QVERIFY2(QString(first).remove(u' ').contains(QStringLiteral("第1页/共2页")),
            qPrintable(first));
        for (const QString &printed : { QStringLiteral("ZC000001"), QStringLiteral("B-200"),
                 names[p], QStringLiteral("用户服务部"), QStringLiteral("一号楼车库"),
                 QStringLiteral("入帐日期"), QStringLiteral("使用部门"),
                 QString::fromUtf8(accounting::cardTitle) })
            QVERIFY2(first.contains(printed), qPrintable(printed + u'\n' + first));
    }
    // A radical looks like the ordinary character but is another code point, so a search for the
    // printed word would miss it. The same call supplies the failure message with the character
    // found.
    QVERIFY2(firstRadical(text).isEmpty(), qPrintable(firstRadical(text)));
}

void TestAccounting::menuItemIsGatedAndRegisterGridsOfferTheCard()
{
    TestFolder t;
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("K1") } });
    // The clerk is entered without a single permission, which the menu check below relies on.
    t.exec(QStringLiteral("insert into [工作人员] values ('出纳','1')"));
    // The fixture's connection is closed before the program's windows and the login start work on
    // the register.
    t.connection().close();
    Windows w;
    TLoginForm *login = w.loginForm();
    login->show();
    login->ComboBox1()->setCurrentIndex(login->ComboBox1()->findText(QStringLiteral("出纳")));
    login->ComboBox1Click();
    login->Edit1()->setText(QStringLiteral("1"));
    login->BitBtn1Click();
    // Empties what the login recorded, so the message and windows checked next come from the menu
    // item.
    t.host().clear();

    // "折旧汇总" asks the gate of the depreciation run.
    w.mainForm()->findChild<QAction *>(QStringLiteral("N2zjhz"))->trigger();
    QCOMPARE(t.host().lastText(), QStringLiteral("对不起，你无权进行资产折旧管理！"));
    // The refusal must come before the window: no modal form was shown at all.
    QVERIFY(t.host().modalShown.isEmpty());

    // Both register grids offer the card of their current asset in a preview.
    auto change = qobject_cast<TgdzcbgForm *>(w.window(QStringLiteral("TgdzcbgForm")));
    auto query = qobject_cast<TgdzccxForm *>(w.window(QStringLiteral("TgdzccxForm")));
    for (DataGrid *grid : { change->DBGrid1, query->DBGrid1() }) {
        QAction *card = grid->findChild<QAction *>(QStringLiteral("assetCardAction"));
        QVERIFY(card && grid->actions().contains(card));
    }
    // The form has to be open for its grid to have a current asset whose card can be shown.
    query->open();
    query->DBGrid1()->findChild<QAction *>(QStringLiteral("assetCardAction"))->trigger();
    QCOMPARE(t.host().modelessShown.size(), 1);
    auto preview = qobject_cast<TMivoPreview *>(t.host().modelessShown.first());
    QVERIFY(preview);
    // The title is the first item on the first page, which tells the card from other documents in
    // the same preview.
    QCOMPARE(preview->document().items(0).front().text, QString::fromUtf8(accounting::cardTitle));
    preview->close();
}

void TestAccounting::commandLines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text"); // in the output on success, in the error otherwise

    const QString op = QStringLiteral("--operator=超级用户");
    // Passes option and value as two arguments, while rows further down use the --summary=2024-01
    // form, so both ways of writing are covered.
    auto summary = [&](const QString &month, const QString &by) {
        return QStringList { QStringLiteral("--summary"), month, QStringLiteral("--by"), by, op };
    };
    // The 15200.00 of fillRegister plus a second E1 of 10000.00 added by commandLines. Booked in
    // January 2023, that asset has twelve charges, 1900.00, which lifts 4528.33 to 6428.33, and
    // its 158.33 lifts the month from 253.33 to 411.66.
    QTest::newRow("summary") << summary("2024-01", "类别") << "2963" << 0
                             << "合计\t5\t25200.00\t6428.33\t18771.67\t411.66\n";
    // Also shows that a month without its leading zero is accepted.
    QTest::newRow("summary by department")
        << summary("2024-1", "使用部门") << "2963" << 0 << "使用部门\t资产数";
    QTest::newRow("month 13") << summary("2024-13", "类别") << "2963" << 1
                              << "折旧月份输入不合法！";
    QTest::newRow("no month") << summary("2024", "类别") << "2963" << 1
                              << "“2024”不是有效的折旧年月";
    QTest::newRow("grouping not valid")
        << summary("2024-01", "名称") << "2963" << 1 << "不是有效的分组";
    QTest::newRow("no grouping") << QStringList { QStringLiteral("--summary=2024-01"), op }
                                 << "2963" << 1 << "缺少 --by";
    // Refusals of the person, by password or permission, end with code 2; arguments that cannot be
    // used end with 1.
    QTest::newRow("wrong password")
        << summary("2024-01", "类别") << "2964" << 2 << "您输入的密码不对，不能登陆！";
    // 出纳 may query assets but holds no right to depreciation, which the summary asks for. 会计 in
    // the card row further down is the reverse case.
    QTest::newRow("clerk refused") << QStringList { QStringLiteral("--summary=2024-01"),
        QStringLiteral("--by=类别"), QStringLiteral("--operator=出纳") }
                                   << "secret" << 2 << "对不起，你无权进行资产折旧管理！";
    auto forecast = [&](const QString &months) {
        return QStringList { QStringLiteral("--forecast=2023-12"), QStringLiteral("--months"),
            months, QStringLiteral("--by=类别"), op };
    };
    // Starts in December, so the heading line shows the change of year and the closing 合计 column.
    QTest::newRow("forecast") << forecast("2") << "2963" << 0 << "类别\t2023-12\t2024-01\t合计\n";
    QTest::newRow("forecast of 61 months")
        << forecast("61") << "2963" << 1 << "预测月数应为1到60之间的整数！";
    QTest::newRow("forecast of 0 months")
        << forecast("0") << "2963" << 1 << "预测月数应为1到60之间的整数！";
    QTest::newRow("card of no asset")
        << QStringList { QStringLiteral("--card=NONE"), QStringLiteral("--out=card.pdf"), op }
        << "2963" << 1 << "没有代码为“NONE”的资产";
    QTest::newRow("card without a file")
        << QStringList { QStringLiteral("--card=E1"), op } << "2963" << 1 << "缺少 --out";
    QTest::newRow("card refused") << QStringList { QStringLiteral("--card=E1"),
        QStringLiteral("--out=card.pdf"), QStringLiteral("--operator=会计") }
                                  << "secret" << 2 << "对不起，你无权进行资产查询！";
    // Two cards, because commandLines adds a second asset with the code E1.
    QTest::newRow("card") << QStringList { QStringLiteral("--card=E1"),
        QStringLiteral("--out=card.pdf"), op }
                          << "2963" << 0 << "资产卡片：2张";
}

void TestAccounting::commandLines()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    TestFolder t;
    fillRegister(t);
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("E1") } }); // a second asset with code E1
    t.exec(QStringLiteral("insert into [工作人员] ([操作人员],[操作密码]) values "
                          "('出纳','secret'),('会计','secret')"));
    // Each clerk gets one right and lacks the other's, so a refusal shows which right the command
    // asks for.
    t.exec(QStringLiteral(
        "insert into [工作人员操作权限] ([操作人员],[系统功能类别],[系统功能名称],[操作权限]) "
        "values ('出纳','资产管理','资产查询','1'),('会计','资产管理','资产折旧','1')"));
    // --out names a file in the test folder.
    for (QString &a : args) {
        // mid(6) drops the six characters of "--out=", so card.pdf becomes a path inside the
        // temporary folder and the working directory stays untouched.
        if (a.startsWith(QStringLiteral("--out=")))
            a = QStringLiteral("--out=") + t.folder() + a.mid(6);
    }
    QString inText = password + QLatin1Char('\n');
    QString outText, errText;
    QTextStream in(&inText), out(&outText), err(&errText);
    QCOMPARE(cli::runCommand(args, in, out, err), exitCode);
    // Results and errors must not mix: success leaves the error stream empty, and failure leaves
    // the output empty.
    if (exitCode == 0) {
        QVERIFY2(outText.contains(text), qPrintable(outText));
        QVERIFY(errText.isEmpty());
    } else {
        QVERIFY2(errText.contains(text), qPrintable(errText));
        QVERIFY(outText.isEmpty());
    }
    // The PDF must exist after a successful card command and in no other case, so a refused one
    // may not leave a file behind.
    QCOMPARE(QFile::exists(t.folder() + QStringLiteral("card.pdf")),
        exitCode == 0 && args.first().startsWith(QStringLiteral("--card")));
    // Holds for the rows that succeed as well: a summary or forecast from the command line records
    // no depreciation.
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产折旧]")).toInt(), 0);
}

// Supplies main(). As the test class with Q_OBJECT stands in a source file, its generated moc code
// has to be included after it, or the program would not link.
GDZC_TEST_MAIN(TestAccounting)
#include "tst_accounting.moc"
