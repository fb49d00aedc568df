// Tests of the depreciation figures, the run behind the depreciation window and its command line.
#include "fixture.h"

#include "app/commands.h"
#include "access/passwords.h"
#include "assets/depreciation.h"
#include "assets/depreciationcommand.h"
#include "assets/depreciationform.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "widgets/datagrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using depreciation::AssetFigures;
using depreciation::Result;

// Checks monthly straight-line depreciation at three levels: the calculation for one asset, the
// run that fills the table 固定资产折旧 from the register 固定资产, and the two callers of that run, the
// window and the command line. Each database test builds its own TestFolder, adds assets, starts a
// run and then reads the result table back through the fixture. A run replaces the earlier
// results, so many tests plant a row OLD first and use it to tell whether a run got as far as
// clearing the table. What a failed run leaves behind depends on the database: a file keeps the
// rows before the failing asset, a server keeps the previous results.
class TestDepreciation : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds a data slot by its name: figures_data() fills a table and figures() then runs
    // once for each of its rows. Renaming one of the pair without the other leaves the test
    // without its rows.
    void figures_data();
    void figures();
    void figuresRefuseALifeThatIsNotPositive();

    void openingShowsThisMonthAndNoList();
    void validation_data();
    void validation();
    void runWritesOneRowPerAssetInTheBooks();
    void secondRunReplacesTheFirst();
    void runKeepsTextsAsTheyStand();
    void uncomputableAssetStopsTheRun_data();
    void uncomputableAssetStopsTheRun();

    void command_data();
    void command();
    void commandReportsTheSameRunAsTheWindow();
    void commandStopsOnAnUncomputableAsset();
    void largeRunWritesEveryRowAndCountsProgress();
    void failureAfterACommitKeepsEveryRowBeforeIt();
    void commandPrintsProgressOnlyWhenAsked();

private:
    // Gives each result row as one text, its fields joined by "|" and nulls shown as <null>, for
    // example "A|1200|700|500|100". The query has no order by, so tests that compare several rows
    // rely on the order in which the run inserted them.
    static QStringList results(TestFolder &t)
    {
        return t.rows(QStringLiteral("select [代码],[资产原值],[资产净值],[累计折旧],[本月折旧] "
                                     "from [固定资产折旧]"));
    }
    // Used where a run is expected to report an error in a message. The other tests call
    // BitBtn1Click() directly, so an error thrown there would end up in the test itself.
    static void clickRun(TgdzcbbForm &form)
    {
        // Through the application object, so an error reaches the general error report.
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    }
};

void TestDepreciation::figures_data()
{
    // The first eight columns are the input, the last four the expected figures. QFETCH looks a
    // column up by name and exact type, so a new row needs 10000.0 for a double column and 5 for
    // an int one, in the order declared here.
    QTest::addColumn<double>("cost");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<int>("life");
    QTest::addColumn<int>("bookedYear");
    QTest::addColumn<int>("bookedMonth");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<double>("assetCost");
    QTest::addColumn<double>("netValue");
    QTest::addColumn<double>("accumulated");
    QTest::addColumn<double>("monthly");

    // The worked example: 10000 at 5 % residual over 5 years, booked March 2023.
    QTest::newRow("booking month") << 10000.0 << 0.05 << 1.0 << 5 << 2023 << 3 << 2023 << 3
                                   << 10000.00 << 10000.00 << 0.00 << 0.00;
    // The monthly charge is 10000 × 0.95 / 60 = 158.33. Charging starts in the month after
    // booking, so April 2023 is month 1 and March 2023 is month 0.
    QTest::newRow("month after booking") << 10000.0 << 0.05 << 1.0 << 5 << 2023 << 3 << 2023 << 4
                                         << 10000.00 << 9841.67 << 158.33 << 158.33;
    // Months are counted across the year end: (2024 − 2023) × 12 + 1 − 3 = 10. The accumulated
    // 1583.33 is ten times the unrounded 158.3333…; ten times the rounded charge would give
    // 1583.30.
    QTest::newRow("ten months, across a year") << 10000.0 << 0.05 << 1.0 << 5 << 2023 << 3 << 2024
                                               << 1 << 10000.00 << 8416.67 << 1583.33 << 158.33;
    // March 2028 is month 60 of 60, so it still carries a monthly charge, and the net value
    // arrives at the residual of 10000 × 0.05 = 500.
    QTest::newRow("last month of the life") << 10000.0 << 0.05 << 1.0 << 5 << 2023 << 3 << 2028 << 3
                                            << 10000.00 << 500.00 << 9500.00 << 158.33;
    // Month 61 lies past the life. The accumulated amount stays at 9500 and only the monthly
    // charge drops to 0, so the net value never falls below the residual.
    QTest::newRow("first month after the life") << 10000.0 << 0.05 << 1.0 << 5 << 2023 << 3 << 2028
                                                << 4 << 10000.00 << 500.00 << 9500.00 << 0.00;
    QTest::newRow("a year after the life") << 10000.0 << 0.05 << 1.0 << 5 << 2023 << 3 << 2029 << 3
                                           << 10000.00 << 500.00 << 9500.00 << 0.00;
    // The month count is negative here (−2) and has to be treated as 0. Otherwise the net value
    // would rise above the cost.
    QTest::newRow("before booking") << 10000.0 << 0.05 << 1.0 << 5 << 2023 << 3 << 2023 << 1
                                    << 10000.00 << 10000.00 << 0.00 << 0.00;
    QTest::newRow("years before booking") << 10000.0 << 0.05 << 1.0 << 5 << 2023 << 3 << 1999 << 12
                                          << 10000.00 << 10000.00 << 0.00 << 0.00;
    // The month difference alone is 1 − 12 = −11; only with the 12 months of the year step does it
    // become 1, which gives one charge of 1200 / 12 = 100.
    QTest::newRow("December to January") << 1200.0 << 0.0 << 1.0 << 1 << 2023 << 12 << 2024 << 1
                                         << 1200.00 << 1100.00 << 100.00 << 100.00;
    // All units count: 2 × 500 less 5 % over 60 months.
    QTest::newRow("two units of 500") << 500.0 << 0.05 << 2.0 << 5 << 2023 << 3 << 2023 << 4
                                      << 1000.00 << 984.17 << 15.83 << 15.83;
    // The quantity is not cut to a whole number: 1.5 × 100 = 150, then 12.50 a month, and two
    // months make 25.00.
    QTest::newRow("fractional quantity")
        << 100.0 << 0.0 << 1.5 << 1 << 2023 << 3 << 2023 << 5 << 150.00 << 125.00 << 25.00 << 12.50;
    // 1.5 / 12 = 0.125 exactly: half to even gives 0.12 (half up would give 0.13), and the
    // net value 1.375 goes up to the even 1.38.
    QTest::newRow("half a cent to even")
        << 1.5 << 0.0 << 1.0 << 1 << 2023 << 3 << 2023 << 4 << 1.50 << 1.38 << 0.12 << 0.12;
    // The net value comes from the unrounded accumulated amount: 100.006 − 8.3338… = 91.672…
    // shows 91.67, while the shown 100.01 − 8.33 would be 91.68.
    QTest::newRow("net value one cent off the shown difference")
        << 100.006 << 0.0 << 1.0 << 1 << 2023 << 3 << 2023 << 4 << 100.01 << 91.67 << 8.33 << 8.33;
    // With no residual, month 12 of 12 brings the net value to 0 while the month itself still
    // shows its charge of 600 / 12 = 50.
    QTest::newRow("no residual, fully charged")
        << 600.0 << 0.0 << 1.0 << 1 << 2023 << 1 << 2024 << 1 << 600.00 << 0.00 << 600.00 << 50.00;
}

void TestDepreciation::figures()
{
    QFETCH(double, cost);
    QFETCH(double, rate);
    QFETCH(double, quantity);
    QFETCH(int, life);
    QFETCH(int, bookedYear);
    QFETCH(int, bookedMonth);
    QFETCH(int, year);
    QFETCH(int, month);
    // The values are assigned by position: cost, residual rate, quantity, life in years, booking
    // year, booking month. Several neighbours share a type, so a changed member order could
    // compile and still mix the figures up.
    const AssetFigures asset { cost, rate, quantity, life, bookedYear, bookedMonth };
    const Result r = depreciation::compute(asset, year, month);
    QFETCH(double, assetCost);
    QFETCH(double, netValue);
    QFETCH(double, accumulated);
    QFETCH(double, monthly);
    // QCOMPARE allows doubles only a tiny relative difference, far below a cent, and next to
    // nothing around zero. An expected 0.00 therefore needs a result that is really rounded to 0,
    // not a remainder of a subtraction.
    QCOMPARE(r.assetCost, assetCost);
    QCOMPARE(r.netValue, netValue);
    QCOMPARE(r.accumulated, accumulated);
    QCOMPARE(r.monthly, monthly);
}

void TestDepreciation::figuresRefuseALifeThatIsNotPositive()
{
    // The life is the divisor of the monthly charge: 0 would divide by zero, and −3 would give a
    // negative charge. Both have to end in a DataError instead of a figure.
    for (qint64 life : { 0, -3 }) {
        const AssetFigures asset { 1000.0, 0.05, 1.0, life, 2023, 3 };
        QVERIFY_THROWS_EXCEPTION(DataError, depreciation::compute(asset, 2024, 1));
    }
}

void TestDepreciation::openingShowsThisMonthAndNoList()
{
    TestFolder t;
    t.addAsset({});
    // With a row already in the result table, an empty grid after opening shows that the window
    // does not load old results by itself.
    t.exec(QStringLiteral("insert into [固定资产折旧] ([代码]) values ('OLD')"));
    TgdzcbbForm form(t.connection());
    form.open();
    QCOMPARE(t.host().modalShown.size(), 1);
    const QDate today = QDate::currentDate();
    QCOMPARE(form.Edit1()->text(), QString::number(today.year()));
    QCOMPARE(form.Edit2()->text(), QString::number(today.month()));
    QVERIFY(!form.ADODS_zj()->isOpen());
    QCOMPARE(form.DBGrid1()->model()->rowCount(), 0);

    // Only digits can be typed into the two boxes.
    form.Edit2()->clear();
    // Of the five keys typed only the digits arrive. The letter, the minus sign and the point are
    // dropped one by one, without the rest of the input being lost.
    QTest::keyClicks(form.Edit2(), QStringLiteral("1a-.2"));
    QCOMPARE(form.Edit2()->text(), QStringLiteral("12"));

    // After a run and a new opening the grid is empty again, the table keeps the results.
    form.Edit1()->setText(QStringLiteral("2024"));
    form.Edit2()->setText(QStringLiteral("1"));
    form.BitBtn1Click();
    // The one row is the asset added above. The planted OLD row was removed by the run, otherwise
    // there would be two.
    QCOMPARE(form.DBGrid1()->model()->rowCount(), 1);
    form.close();
    QVERIFY(!form.ADODS_zj()->isOpen());
    form.open();
    QCOMPARE(form.DBGrid1()->model()->rowCount(), 0);
    // Closing and reopening the window only empties the view. The row written by the run is still
    // in the table.
    QCOMPARE(results(t).size(), 1);
}

void TestDepreciation::validation_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("message"); // empty: the run goes ahead
    QTest::addColumn<QString>("focus");

    QTest::newRow("empty year") << ""
                                << "5"
                                << "折旧年份不能为空！"
                                << "Edit1";
    // Both boxes are wrong here and the year is the one reported, so the year is checked first and
    // the run stops at the first fault. Blanks alone count as empty.
    QTest::newRow("blank year, empty month") << "  "
                                             << ""
                                             << "折旧年份不能为空！"
                                             << "Edit1";
    QTest::newRow("empty month") << "2024"
                                 << " "
                                 << "折旧月份不能为空！"
                                 << "Edit2";
    QTest::newRow("month 0") << "2024"
                             << "0"
                             << "折旧月份输入不合法！"
                             << "Edit2";
    QTest::newRow("month 13") << "2024"
                              << "13"
                              << "折旧月份输入不合法！"
                              << "Edit2";
    // The month is read as a number, so a leading zero is accepted and 05 gives the same run as 5.
    QTest::newRow("month 05 is May") << "2024"
                                     << "05"
                                     << ""
                                     << "";
    QTest::newRow("month 12") << "2024"
                              << "12"
                              << ""
                              << "";
}

void TestDepreciation::validation()
{
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TestFolder t;
    // A one-year life, no residual and a cost of 1200 give exactly 100 a month, so the expected
    // figures can be worked out from the month alone, without rounding.
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("A") },
        { QStringLiteral("入帐日期"), QDate(2023, 12, 20) }, { QStringLiteral("预计使用年限"), 1 },
        { QStringLiteral("原值"), 1200.0 }, { QStringLiteral("净残值率"), 0.0 } });
    t.exec(QStringLiteral("insert into [固定资产折旧] ([代码]) values ('OLD')"));
    TgdzcbbForm form(t.connection());
    form.open();
    // The texts are set directly and not typed, so that blanks also reach the check made by the
    // run.
    form.Edit1()->setText(year);
    form.Edit2()->setText(month);
    clickRun(form);
    if (message.isEmpty()) {
        QVERIFY(t.host().messages.isEmpty());
        QVERIFY(form.ADODS_zj()->isOpen());
        // Months since the booking in December 2023. For 2024-05 this is 5 − 12 + 12 = 5, so 500
        // is charged and 700 left; for 2024-12 it is 12, the last month of the life, with 1200
        // charged and 0 left.
        const int n = month.toInt() - 12 + 12 * (year.toInt() - 2023);
        QCOMPARE(results(t),
            QStringList { QStringLiteral("A|1200|%1|%2|100").arg(1200 - 100 * n).arg(100 * n) });
        return;
    }
    QCOMPARE(t.host().messages.size(), 1);
    QCOMPARE(t.host().messages.first().icon, Dialogs::Icon::Error);
    QCOMPARE(t.host().messages.first().title, QStringLiteral("提示信息"));
    QCOMPARE(t.host().messages.first().text, message);
    // focusWidget() gives the child of the form that last took the focus, so this works even when
    // the window is not the active one on the test machine.
    QCOMPARE(form.focusWidget()->objectName(), focus);
    // The planted row is still there with its null figures, so the input was refused before the
    // old results were deleted.
    QCOMPARE(results(t), QStringList { QStringLiteral("OLD|<null>|<null>|<null>|<null>") });
}

void TestDepreciation::runWritesOneRowPerAssetInTheBooks()
{
    TestFolder t;
    // The net value passed here only decides whether the asset is in the books. The figures of the
    // run come from cost, rate, quantity, life and booking date, which is why C with 100 and B
    // with 9999 end up with the same results.
    auto asset = [&](const char *code, double net, double cost, double quantity) {
        t.addAsset({ { QStringLiteral("代码"), QString::fromUtf8(code) },
            { QStringLiteral("名称"), QStringLiteral("设备%1").arg(code) },
            { QStringLiteral("型号"), QStringLiteral("X-%1").arg(code) },
            { QStringLiteral("类别"), QStringLiteral("机械设备") },
            { QStringLiteral("入帐日期"), QDate(2023, 3, 31) }, { QStringLiteral("原值"), cost },
            { QStringLiteral("数量"), quantity }, { QStringLiteral("净值"), net } });
    };
    asset("C", 100.0, 10000.0, 1.0);
    // A net value of 0 takes an asset out of the run, and so does the negative one further down. A
    // is kept with a net value of only 1.
    asset("DISPOSED", 0.0, 10000.0, 1.0);
    asset("A", 1.0, 500.0, 2.0);
    asset("NEGATIVE", -5.0, 10000.0, 1.0);
    asset("B", 9999.0, 10000.0, 1.0);

    TgdzcbbForm form(t.connection());
    form.open();
    form.Edit1()->setText(QStringLiteral("2024"));
    form.Edit2()->setText(QStringLiteral("1"));
    form.BitBtn1Click();

    // Register order, and the day of the booking date plays no part (booked on the 31st).
    QCOMPARE(results(t),
        (QStringList { QStringLiteral("C|10000|8416.67|1583.33|158.33"),
            QStringLiteral("A|1000|841.67|158.33|15.83"),
            QStringLiteral("B|10000|8416.67|1583.33|158.33") }));
    QCOMPARE(
        t.rows(QStringLiteral("select [名称],[型号],[类别] from [固定资产折旧] where [代码]='A'")),
        QStringList { QStringLiteral("设备A|X-A|机械设备") });
    // The grid shows the three assets in the books, not the five in the register.
    QCOMPARE(form.DBGrid1()->model()->rowCount(), 3);
    QCOMPARE(form.DBGrid1()->columnWidth(1), 150);
    // The register is not changed by a run.
    QCOMPARE(t.scalar(QStringLiteral("select [净值] from [固定资产] where [代码]='C'")).toDouble(),
        100.0);
}

void TestDepreciation::secondRunReplacesTheFirst()
{
    TestFolder t;
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("A") },
        { QStringLiteral("入帐日期"), QDate(2023, 3, 1) } });
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("B") },
        { QStringLiteral("入帐日期"), QDate(2023, 3, 1) } });
    // The same window is used for both runs, so the second one also has to cope with the list
    // still open from the first.
    TgdzcbbForm form(t.connection());
    form.open();
    form.Edit1()->setText(QStringLiteral("2023"));
    form.Edit2()->setText(QStringLiteral("4"));
    form.BitBtn1Click();
    QCOMPARE(results(t).size(), 2);
    form.Edit1()->setText(QStringLiteral("2028"));
    form.Edit2()->setText(QStringLiteral("3"));
    form.BitBtn1Click();
    // There are still two rows, and each figure is counted from the booking date and not added to
    // the previous run: March 2028 is month 60, so 9500 is charged at once although the months
    // between were never run.
    QCOMPARE(results(t),
        (QStringList { QStringLiteral("A|10000|500|9500|158.33"),
            QStringLiteral("B|10000|500|9500|158.33") }));
}

void TestDepreciation::runKeepsTextsAsTheyStand()
{
    // Tabs, line ends and backslashes are a bulk writer's own characters; "\\N" stands for
    // null in some of them.
    const QString name = QStringLiteral("甲\t乙\n丙\r\\丁\\N");
    TestFolder t;
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("A") }, { QStringLiteral("名称"), name },
        { QStringLiteral("型号"), QStringLiteral("\\N") },
        { QStringLiteral("入帐日期"), QDate(2023, 3, 1) } });
    // Calls the run directly, without window or command line, since only the way texts travel from
    // the register into the results matters here.
    depreciation::run(t.connection(), 2023, 4);
    QCOMPARE(t.scalar(QStringLiteral("select [名称] from [固定资产折旧]")).toString(), name);
    // The text is a backslash and an N, not a null. Had the write turned it into null, the
    // condition would find no row and the comparison would fail.
    QCOMPARE(t.scalar(QStringLiteral("select [型号] from [固定资产折旧] where [型号] is not null"))
                 .toString(),
        QStringLiteral("\\N"));
}

void TestDepreciation::uncomputableAssetStopsTheRun_data()
{
    // The column name serves twice: it picks the register field to spoil, and it has to appear in
    // the error message.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("useful life 0") << "预计使用年限" << QVariant(0);
    // A null must not be read as 0. For the life that would divide by zero; for the residual rate
    // below it would quietly charge 10000 / 60 = 166.67 instead of 158.33.
    QTest::newRow("empty useful life") << "预计使用年限" << QVariant();
    QTest::newRow("empty cost") << "原值" << QVariant();
    QTest::newRow("empty residual rate") << "净残值率" << QVariant();
    QTest::newRow("empty quantity") << "数量" << QVariant();
    QTest::newRow("empty booking date") << "入帐日期" << QVariant();
}

void TestDepreciation::uncomputableAssetStopsTheRun()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    TestFolder t;
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("GOOD1") } });
    // The bad asset stands between two good ones, so the test can tell rows written before the
    // failure from rows that should not be written after it. The last pair puts the spoilt value
    // in its column.
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("BAD") },
        { QStringLiteral("名称"), QStringLiteral("坏数据设备") }, { column, value } });
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("GOOD2") } });
    t.exec(QStringLiteral("insert into [固定资产折旧] ([代码]) values ('OLD')"));

    TgdzcbbForm form(t.connection());
    form.open();
    form.Edit1()->setText(QStringLiteral("2024"));
    form.Edit2()->setText(QStringLiteral("1"));
    clickRun(form);

    QCOMPARE(t.host().messages.size(), 1);
    const auto &m = t.host().messages.first();
    QCOMPARE(m.icon, Dialogs::Icon::Error);
    QVERIFY2(
        m.text.contains(QStringLiteral("BAD")) && m.text.contains(QStringLiteral("坏数据设备")),
        qPrintable(m.text));
    // The message has to name the asset by code and name and also the column at fault, so that the
    // user can find the field to mend.
    QVERIFY2(m.text.contains(column), qPrintable(m.text));
    // On the file the asset before it is kept (committed), nothing after it is written, the
    // old results are gone; on a server the run is one transaction and the previous results
    // stay. The list is not reopened.
    QCOMPARE(t.rows(QStringLiteral("select [代码] from [固定资产折旧]")),
        QStringList { t.onServer() ? QStringLiteral("OLD") : QStringLiteral("GOOD1") });
    QVERIFY(!form.ADODS_zj()->isOpen());
    // The failed run has to end its transaction itself. One left open would hold up the update and
    // the second run below.
    QVERIFY(!t.connection().inTransaction());

    // Once the data is mended, the next run starts again from the first asset.
    t.exec(QStringLiteral("update [固定资产] set [预计使用年限]=5,[原值]=1,[净残值率]=0,[数量]=1,"
                          "[入帐日期]='2023-01-01' where [代码]='BAD'"));
    // The update above fills all the columns that the data rows spoil, so it mends every case.
    // GOOD1 then appears once and not twice, since the new run clears what the failed one left,
    // and the message count stays at 1.
    clickRun(form);
    QCOMPARE(t.host().messages.size(), 1);
    QCOMPARE(t.rows(QStringLiteral("select [代码] from [固定资产折旧]")),
        (QStringList { QStringLiteral("GOOD1"), QStringLiteral("BAD"), QStringLiteral("GOOD2") }));
    QVERIFY(form.ADODS_zj()->isOpen());
}

void TestDepreciation::command_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");
    // 0 is a finished run, 1 a wrong argument or a run stopped by bad data, 2 a refused operator,
    // that is an unknown name, a wrong password or no right to the function.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errText");

    const QString sup = QStringLiteral("超级用户");
    // Builds the usual argument list, program name first. The row for the missing operator leaves
    // the program name out.
    auto args = [](const QString &month, const QString &op) {
        return QStringList { QStringLiteral("gdzc"), QStringLiteral("--depreciation"), month,
            QStringLiteral("--operator"), op };
    };
    QTest::newRow("super user") << args("2024-01", sup) << "2963" << 0 << "";
    QTest::newRow("super user, Windows line end") << args("2024-01", sup) << "2963\r\n" << 0 << "";
    QTest::newRow("wrong password")
        << args("2024-01", sup) << "2964" << 2 << "您输入的密码不对，不能登陆！";
    // Only the line end is taken off the input. A blank belongs to the password, so this one is
    // wrong, while the Windows line end above does no harm.
    QTest::newRow("password with a trailing blank")
        << args("2024-01", sup) << "2963 " << 2 << "您输入的密码不对，不能登陆！";
    QTest::newRow("no password") << args("2024-01", sup) << "" << 2
                                 << "您输入的密码不对，不能登陆！";
    QTest::newRow("unknown operator") << args("2024-01", "无名氏") << "2963" << 2 << "查无此人！";
    // Covers three things at once: a month of one digit, a password with a blank inside it, and a
    // stored hash instead of plain text.
    QTest::newRow("allowed clerk, hashed password")
        << args("2024-1", "会计甲") << "pa ss" << 0 << "";
    // This clerk has the right to the function, so only the password can be the reason for the
    // refusal: a stored null must not match an empty input.
    QTest::newRow("clerk without a stored password")
        << args("2024-01", "保管员") << "" << 2 << "您输入的密码不对，不能登陆！";
    QTest::newRow("clerk refused by the table")
        << args("2024-01", "会计乙") << "secret" << 2 << "对不起，你无权进行资产折旧管理！";
    // This clerk does have a row in the rights table, but for another function. A right that is
    // not listed counts as refused.
    QTest::newRow("clerk without a row")
        << args("2024-01", "出纳") << "secret" << 2 << "对不起，你无权进行资产折旧管理！";
    QTest::newRow("month 13") << args("2024-13", sup) << "2963" << 1 << "折旧月份输入不合法！";
    QTest::newRow("no month") << args("2024", sup) << "2963" << 1 << "“2024”不是有效的折旧年月";
    QTest::newRow("letters") << args("20x4-01", sup) << "2963" << 1 << "“20x4-01”不是有效的折旧年月";
    QTest::newRow("missing operator")
        << QStringList { QStringLiteral("--depreciation"), QStringLiteral("2024-01") } << "2963"
        << 1 << "用法";
    // The right password is also on standard input, so the refusal comes from the unknown option
    // alone.
    QTest::newRow("password on the command line is no option")
        << (args("2024-01", sup) << QStringLiteral("--password") << QStringLiteral("2963"))
        << "2963" << 1 << "用法";
}

void TestDepreciation::command()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(QString, errText);
    TestFolder t;
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("A") } });
    t.exec(QStringLiteral("insert into [固定资产折旧] ([代码]) values ('OLD')"));
    t.exec(QStringLiteral("insert into [工作人员] ([操作人员],[操作密码]) values ('会计甲','%1'),"
                          "('会计乙','secret'),('出纳','secret'),('保管员',null)")
               .arg(passwords::hash(QStringLiteral("pa ss"))));
    t.exec(
        QStringLiteral("insert into [工作人员操作权限] ([操作人员],[系统功能类别],[系统功能名称],"
                       "[操作权限]) values ('会计甲','资产管理','资产折旧','1'),"
                       "('会计乙','资产管理','资产折旧','0'),('出纳','资产管理','资产查询','1'),"
                       "('保管员','资产管理','资产折旧','1')"));

    // Gives every password one line end, as if typed and confirmed. The row with the Windows line
    // end already has it and is passed on as it is, and an empty password becomes an empty line
    // instead of an end of input.
    QString inText = password.endsWith(QLatin1Char('\n')) ? password : password + QLatin1Char('\n');
    QString outText, errOut;
    // The streams read and write plain strings, so output and errors can be checked apart from
    // each other and no console is needed.
    QTextStream in(&inText), out(&outText), err(&errOut);
    QCOMPARE(cli::runCommand(args, in, out, err), exitCode);
    if (exitCode == 0) {
        QVERIFY(errOut.isEmpty());
        QVERIFY2(outText.contains(QStringLiteral("结果行数：1")), qPrintable(outText));
        // The asset has the fixture's default values: 12 months up to January 2024 at 9500 / 60
        // each make 1900. OLD is gone, so the run replaced the results.
        QCOMPARE(t.rows(QStringLiteral("select [代码],[累计折旧] from [固定资产折旧]")),
            QStringList { QStringLiteral("A|1900") });
        return;
    }
    QVERIFY2(errOut.contains(errText), qPrintable(errOut));
    // A refusal writes to the error stream only, so a script reading the output never takes a
    // message for a result.
    QVERIFY(outText.isEmpty());
    // Nothing was run: the previous results stay.
    QCOMPARE(t.rows(QStringLiteral("select [代码] from [固定资产折旧]")),
        QStringList { QStringLiteral("OLD") });
}

void TestDepreciation::commandReportsTheSameRunAsTheWindow()
{
    TestFolder t;
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("A") },
        { QStringLiteral("入帐日期"), QDate(2023, 3, 1) } });
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("B") }, { QStringLiteral("原值"), 500.0 },
        { QStringLiteral("数量"), 2.0 }, { QStringLiteral("入帐日期"), QDate(2023, 3, 1) } });
    t.addAsset(
        { { QStringLiteral("代码"), QStringLiteral("OUT") }, { QStringLiteral("净值"), 0.0 } });

    TgdzcbbForm form(t.connection());
    form.open();
    form.Edit1()->setText(QStringLiteral("2024"));
    form.Edit2()->setText(QStringLiteral("1"));
    form.BitBtn1Click();
    const QStringList fromWindow = results(t);
    form.close();

    QString inText = QStringLiteral("2963\n"), outText, errOut;
    QTextStream in(&inText), out(&outText), err(&errOut);
    // Here the options are written with an equals sign and the program name is left out; the table
    // of the command test uses separate arguments. Both forms have to work.
    QCOMPARE(cli::runCommand({ QStringLiteral("--depreciation=2024-01"),
                                        QStringLiteral("--operator=超级用户") },
                 in, out, err),
        0);
    QCOMPARE(results(t), fromWindow);
    // A: 10000 / 8416.67 / 1583.33 / 158.33; B: 1000 / 841.67 / 158.33 / 15.83.
    const QStringList lines = outText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.contains(QStringLiteral("结果行数：2")));
    QVERIFY(lines.contains(QStringLiteral("资产原值合计：11000.00")));
    // The totals add the rounded figures of the rows, 8416.67 + 841.67 = 9258.34. Rounding the
    // exact sum 9258.333… would give 9258.33 and no longer agree with the rows as shown. In the
    // same way the accumulated total is 1741.66 and not 1741.67.
    QVERIFY(lines.contains(QStringLiteral("资产净值合计：9258.34")));
    QVERIFY(lines.contains(QStringLiteral("累计折旧合计：1741.66")));
    QVERIFY(lines.contains(QStringLiteral("本月折旧合计：174.16")));
}

void TestDepreciation::commandStopsOnAnUncomputableAsset()
{
    TestFolder t;
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("GOOD") } });
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("ZERO") },
        { QStringLiteral("预计使用年限"), 0 } });
    QString inText = QStringLiteral("2963\n"), outText, errOut;
    QTextStream in(&inText), out(&outText), err(&errOut);
    QCOMPARE(cli::runCommand({ QStringLiteral("--depreciation"), QStringLiteral("2024-01"),
                                        QStringLiteral("--operator"), QStringLiteral("超级用户") },
                 in, out, err),
        1);
    QVERIFY2(errOut.contains(QStringLiteral("ZERO")), qPrintable(errOut));
    // On a server the run is one transaction: nothing of it stays.
    QCOMPARE(t.rows(QStringLiteral("select [代码] from [固定资产折旧]")),
        t.onServer() ? QStringList {} : QStringList { QStringLiteral("GOOD") });
}

// More assets than one commit batch holds, so the run commits while it still reads. Asset i
// has 代码 Mi, 名称 资产i, 型号 Xi, 类别 Li and 原值 1000 + i.
static void addManyAssets(TestFolder &t, int n)
{
    // The recursive query counts from 1 to n inside the database, which is much quicker than n
    // single inserts. It yields at least one row, even for n below 1. The net value is 1000
    // throughout, so every asset is in the books, and the cost differs from row to row so that
    // mixed-up rows show in the figures.
    t.exec(QStringLiteral("with recursive k(i) as (select 1 union all select i+1 from k where i<%1) "
                          "insert into [固定资产] ([代码],[名称],[型号],[类别],[入帐日期],[净残值率],"
                          "[预计使用年限],[原值],[净值],[数量]) select 'M'||i,'资产'||i,'X'||i,'L'||i,"
                          "'2023-03-01',0.05,5,1000+i,1000,1 from k").arg(n));
}

void TestDepreciation::largeRunWritesEveryRowAndCountsProgress()
{
    TestFolder t;
    // Two full batches and one row more, so the run commits in the middle and still has to write
    // an incomplete last batch.
    const int n = 2 * depreciation::batchRows + 1;
    addManyAssets(t, n);
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("OUT") }, { QStringLiteral("净值"), 0.0 } });
    std::vector<std::pair<int, int>> calls;
    depreciation::Summary sum;
    try {
        sum = depreciation::run(t.connection(), 2024, 1,
            [&calls](int done, int total) { calls.emplace_back(done, total); });
    } catch (const DataError &e) {
        QFAIL(qPrintable(e.text()));
    }
    QCOMPARE(sum.rows, n);
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产折旧]")).toInt(), n);
    QVERIFY(!t.connection().inTransaction());
    QVERIFY(calls.size() > 10);
    // The first call comes before any row is done. The total is n and not n + 1, so it leaves out
    // the asset OUT, which the run skips.
    QCOMPARE(calls.front(), std::make_pair(0, n));
    QCOMPARE(calls.back(), std::make_pair(n, n));
    for (size_t i = 1; i < calls.size(); ++i) {
        QVERIFY(calls[i].first >= calls[i - 1].first);
        QCOMPARE(calls[i].second, n);
    }
    // Every row holds its own asset's texts and figures, in register order.
    Dataset written(t.connection(),
        QStringLiteral("select [代码],[名称],[型号],[类别],[资产原值],[资产净值],[累计折旧],[本月折旧] "
                       "from [固定资产折旧] order by %1")
            .arg(t.insertionOrder()));
    written.open();
    QCOMPARE(written.recordCount(), n);
    for (int k = 0; k < n; ++k) {
        const int i = k + 1;
        AssetFigures a;
        a.cost = 1000 + i;
        a.residualRate = 0.05;
        a.quantity = 1;
        a.lifeYears = 5;
        a.bookingYear = 2023;
        a.bookingMonth = 3;
        // The expected figures come from the calculation itself, since its rounding is tested
        // above; here it matters that each row got those of its own asset. For i = 1 the cost is
        // 1001, the monthly charge 15.85 and the accumulated amount 158.49.
        const Result r = depreciation::compute(a, 2024, 1);
        const QStringList texts = { written.textAt(k, 0), written.textAt(k, 1),
            written.textAt(k, 2), written.textAt(k, 3) };
        const QStringList expected = { QStringLiteral("M%1").arg(i), QStringLiteral("资产%1").arg(i),
            QStringLiteral("X%1").arg(i), QStringLiteral("L%1").arg(i) };
        const double figures[] = { r.assetCost, r.netValue, r.accumulated, r.monthly };
        bool same = texts == expected;
        // Columns 0 to 3 are the texts and 4 to 7 the figures, in the order of the array. The
        // comparison is exact, so a figure must come back from the database as the very same
        // double.
        for (int c = 0; c < 4; ++c)
            same = same && written.valueAt(k, 4 + c).toDouble() == figures[c];
        if (!same)
            QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(i).arg(texts.join(QLatin1Char('|')))));
    }
    written.close();

    QCOMPARE(depreciation::progressText(12000, 100000),
        QStringLiteral("正在计提折旧：已完成 12,000 / 100,000"));

    // The window shows the same run in its progress dialog, which is gone at the end.
    TgdzcbbForm form(t.connection());
    form.open();
    form.Edit1()->setText(QStringLiteral("2024"));
    form.Edit2()->setText(QStringLiteral("1"));
    form.BitBtn1Click();
    // The same assets were already written by the direct run above, so n rows and not 2n show that
    // the window's run cleared them first.
    QCOMPARE(form.ADODS_zj()->recordCount(), n);
    // findChild() also finds hidden children, so the dialog has to be destroyed by now and not
    // merely closed.
    QVERIFY(!form.findChild<QWidget *>(QStringLiteral("runProgress")));
}

void TestDepreciation::failureAfterACommitKeepsEveryRowBeforeIt()
{
    TestFolder t;
    // Puts the failing asset into the second batch, after the first has been committed. The seven
    // rows before it show what becomes of a batch that was only begun.
    const int before = depreciation::batchRows + 7;
    addManyAssets(t, before);
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("BAD") },
        { QStringLiteral("预计使用年限"), 0 } });
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("AFTER") } });
    t.exec(QStringLiteral("insert into [固定资产折旧] ([代码]) values ('OLD')"));
    // Open between uses, as the program's connection is, so that its settings carry over.
    t.connection().setKeepOpen(true);
    // The file's secure delete is switched off for the run only (the server has no such thing).
    const int secureDelete
        = t.onServer() ? 1 : t.scalar(QStringLiteral("PRAGMA secure_delete")).toInt();

    bool failed = false;
    try {
        depreciation::run(t.connection(), 2024, 1);
    } catch (const DataError &e) {
        // Stays false if the run does not throw or if its message does not name the failing asset.
        failed = e.text().contains(QStringLiteral("BAD"));
    }
    QVERIFY(failed);
    if (t.onServer()) {
        // One transaction: the previous results stay, never half a run.
        QCOMPARE(t.rows(QStringLiteral("select [代码] from [固定资产折旧]")),
            QStringList { QStringLiteral("OLD") });
        QVERIFY(!t.connection().inTransaction());
        return;
    }
    // The first batch and the part of the second before the failing asset are committed;
    // the old results, the failing asset and those after it are not there.
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产折旧]")).toInt(), before);
    // Together with the total count this shows that every row left belongs to one of the assets
    // before the failure: neither OLD nor BAD nor AFTER is among them.
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产折旧] where [代码] like 'M%'"))
                 .toInt(),
        before);
    QCOMPARE(
        t.scalar(QStringLiteral("select [代码] from [固定资产折旧] order by %1 desc limit 1")
                     .arg(t.insertionOrder()))
            .toString(),
        QStringLiteral("M%1").arg(before));
    QVERIFY(!t.connection().inTransaction());
    // The connection's other deletes zero-fill freed pages as before the run.
    QCOMPARE(secureDelete, 1);
    if (!t.onServer())
        QCOMPARE(t.scalar(QStringLiteral("PRAGMA secure_delete")).toInt(), secureDelete);
}

void TestDepreciation::commandPrintsProgressOnlyWhenAsked()
{
    TestFolder t;
    addManyAssets(t, 3000);
    for (const bool asked : { false, true }) {
        // The strings are new for each pass, so nothing printed by the first can be taken for
        // output of the second.
        QString inText = QStringLiteral("2963\n"), outText, errOut;
        QTextStream in(&inText), out(&outText), err(&errOut);
        QStringList args { QStringLiteral("--depreciation=2024-01"), QStringLiteral("--operator=超级用户") };
        if (asked)
            args << QStringLiteral("--progress");
        QCOMPARE(cli::runCommand(args, in, out, err), 0);
        QVERIFY2(outText.contains(QStringLiteral("结果行数：3000")), qPrintable(outText));
        // Progress goes to the error stream even when it is asked for, so the output holds the
        // same kind of result lines either way.
        QVERIFY2(!outText.contains(QStringLiteral("正在计提")), qPrintable(outText));
        if (!asked) {
            QVERIFY2(errOut.isEmpty(), qPrintable(errOut));
            continue;
        }
        const QStringList lines = errOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Progress is reported in steps and not per row: at least one line between the first and
        // the last, but no more than 12 for 3000 rows.
        QVERIFY2(lines.size() >= 3 && lines.size() <= 12, qPrintable(errOut));
        QCOMPARE(lines.first(), QStringLiteral("正在计提折旧：已完成 0 / 3,000"));
        QCOMPARE(lines.last(), QStringLiteral("正在计提折旧：已完成 3,000 / 3,000"));
    }
}

// The class is declared in a source file and not in a header, so the moc output has to be included
// here, after the class, for its slots to be found and the program to link.
GDZC_TEST_MAIN(TestDepreciation)
#include "tst_depreciation.moc"
