// Tests of the four depreciation methods with impairment and changes of method: worked
// examples of the pure computation, the tables behind it, its windows and its command-line runs.
#include "fixture.h"

#include "accounting/assetcard.h"
#include "app/commands.h"
#include "app/loginform.h"
#include "app/windows.h"
#include "assets/assetqueryform.h"
#include "assets/categorymethodform.h"
#include "assets/depreciation.h"
#include "assets/depreciationevents.h"
#include "assets/depreciationmethod.h"
#include "assets/impairmentform.h"
#include "assets/methodform.h"
#include "assets/workloadform.h"
#include "mainwindow/mainform.h"
#include "store/errors.h"
#include "store/money.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTextStream>

using namespace depreciation;

// Drives the depreciation code at three levels and holds each to figures worked by hand. The pure
// level passes AssetFigures and Events straight to compute, schedule and checkImpairment, with no
// database. The upper levels start from a fresh TestFolder, enter data through in-process command
// lines or through window handlers called directly, then read the tables, the output or the host's
// last message. The same few assets recur throughout, so a figure proved at the pure level turns
// up again in a run, a window or a card. The two metatype declarations let Qt Test carry these
// structs as data columns.
Q_DECLARE_METATYPE(depreciation::Events)
Q_DECLARE_METATYPE(depreciation::AssetFigures)

namespace {

// 原值 100,000, 净残值率 4 %, 5 years, one unit, booked January 2020: year of life k runs from
// February of 2019 + k to January of 2020 + k.
AssetFigures example()
{
    // The residual is 4,000, so 96,000 is depreciable: 19,200 a year or 1,600 a month by 年限平均法.
    // Many expected values below derive from these two numbers, so a change here invalidates them.
    AssetFigures a;
    a.cost = 100000;
    a.residualRate = 0.04;
    a.quantity = 1;
    a.lifeYears = 5;
    a.bookingYear = 2020;
    a.bookingMonth = 1;
    return a;
}

// 原值 120,000, no residual, 10 years: 1,000 a month by 年限平均法, booked January 2020.
AssetFigures round120()
{
    // With no residual the carrying amount equals what is still to be charged, so after n months
    // without events it is simply 120,000 − 1,000 × n.
    AssetFigures a;
    a.cost = 120000;
    a.residualRate = 0;
    a.quantity = 1;
    a.lifeYears = 10;
    a.bookingYear = 2020;
    a.bookingMonth = 1;
    return a;
}

// Events with no changes, impairments or work, so the initial method holds for the whole life. The
// total work matters to 工作量法; left at 0 it makes compute throw for that method, which the workload
// test relies on.
Events byMethod(Method m, double totalWork = 0)
{
    Events e;
    e.initial = m;
    e.initialTotalWork = totalWork;
    return e;
}

// Reduces the schedule to its charges so that a whole life compares as one list. QCOMPARE matches
// doubles almost exactly, so an expected 12533.33 passes only because the schedule's figures are
// already rounded to cents.
QList<double> yearly(const AssetFigures &a, const Events &e)
{
    QList<double> list;
    for (const LifeYear &y : schedule(a, e))
        list << y.depreciation;
    return list;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot ending in _data to supply
// rows for the slot of the same name. The helpers sit in a plain private section so that they are
// not taken for tests.
class TestDepreciationMethods : public QObject
{
    Q_OBJECT

private slots:
    void yearsOfLife_data();
    void yearsOfLife();
    void months_data();
    void months();
    void wholeLifeChargesTheDepreciableAmount_data();
    void wholeLifeChargesTheDepreciableAmount();
    void workloadIsChargedByRecordedWork();
    void impairmentChecks_data();
    void impairmentChecks();
    void methodNamesRoundTrip();

    void commandLineOverSeveralYears();
    void eventImports_data();
    void eventImports();

    void impairmentWindow_data();
    void impairmentWindow();
    void methodWindowRecordsAChange();
    void categoryDefaultReachesTheRun();
    void workloadWindowListsTheMonthsAssets();
    void cardShowsMethodImpairmentAndYearsOfLife();
    void gridMenuAndMenusOpenTheWindowsBehindTheGate();

private:
    // Runs a command line as the super user; the output, or the error text when it fails.
    static int run(QStringList args, QString *output = nullptr)
    {
        // The arguments are taken by value, so adding the program name and the operator does not
        // touch the caller's list. The command runs inside the test process on string streams,
        // which lets its exit code and text be checked without a console.
        args.prepend(QStringLiteral("gdzc"));
        args << QStringLiteral("--operator") << QStringLiteral("超级用户");
        QString inText = QStringLiteral("2963\n");
        QString outText, errText;
        QTextStream in(&inText), out(&outText), err(&errText);
        const int code = cli::runCommand(args, in, out, err);
        out.flush();
        err.flush();
        if (output)
            *output = code == 0 ? outText : outText + errText;
        return code;
    }
    static QString writeFile(TestFolder &t, const QString &name, const QString &text)
    {
        // The name is joined directly to the folder string. The text is written as UTF-8 because
        // the headers and values are Chinese, and the file is closed when f goes out of scope, so
        // the command started afterwards reads it complete.
        const QString path = t.folder() + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return path;
    }
};

void TestDepreciationMethods::yearsOfLife_data()
{
    QTest::addColumn<Events>("events");
    QTest::addColumn<QList<double>>("years");
    QTest::newRow("年限平均法") << byMethod(Method::StraightLine)
                                << QList<double> { 19200, 19200, 19200, 19200, 19200 };
    // The rate is 2 ÷ 5 = 40 % of the carrying amount, residual included: 40,000, then 24,000,
    // then 14,400. That leaves 21,600, and the last two years share what lies above the residual:
    // (21,600 − 4,000) ÷ 2 = 8,800 each.
    QTest::newRow("双倍余额递减法")
        << byMethod(Method::DoubleDeclining) << QList<double> { 40000, 24000, 14400, 8800, 8800 };
    // The weights are the years remaining, 5 to 1, over their sum of 15: 96,000 × 5 ÷ 15 = 32,000
    // down to 96,000 × 1 ÷ 15 = 6,400.
    QTest::newRow("年数总和法") << byMethod(Method::SumOfYears)
                                << QList<double> { 32000, 25600, 19200, 12800, 6400 };
    // Set on the asset itself, dated in its booking month: from the start, no re-basing.
    Events own;
    own.changes.push_back({ { 2020, 1 }, Method::SumOfYears, 0 });
    QTest::newRow("own method from booking")
        << own << QList<double> { 32000, 25600, 19200, 12800, 6400 };
    // Changed to 年数总和法 after the first year of life (January 2021): the remaining 76,800
    // over four years, weights 4, 3, 2, 1.
    Events changed;
    changed.changes.push_back({ { 2021, 1 }, Method::SumOfYears, 0 });
    // The divisor is the sum of the new weights, 10, not the 15 of the full life: 76,800 × 4 ÷ 10
    // = 30,720. Year 1 keeps its 19,200, since a change does not restate what was already charged.
    QTest::newRow("change after a year")
        << changed << QList<double> { 19200, 30720, 23040, 15360, 7680 };
    // Impaired by 20,000 at the end of year 2 (January 2022): 96,000 − 38,400 − 20,000 =
    // 37,600 left over three years.
    Events impaired = byMethod(Method::StraightLine);
    impaired.impairments.push_back({ { 2022, 1 }, 20000 });
    // 37,600 ÷ 3 is rounded in each year by itself, so the three figures add up to 37,599.99. Sums
    // over a schedule therefore need a tolerance, as in the whole-life test.
    QTest::newRow("impairment re-bases 年限平均法")
        << impaired << QList<double> { 19200, 19200, 12533.33, 12533.33, 12533.33 };
    // 双倍余额递减法 impaired by 6,000 at the end of year 1: carrying 54,000 over four years,
    // rate 50 %: 27,000 and 13,500, then (13,500 − 4,000) ÷ 2 twice.
    Events ddbImpaired = byMethod(Method::DoubleDeclining);
    ddbImpaired.impairments.push_back({ { 2021, 1 }, 6000 });
    QTest::newRow("impairment re-bases 双倍余额递减法")
        << ddbImpaired << QList<double> { 40000, 27000, 13500, 4750, 4750 };
}

void TestDepreciationMethods::yearsOfLife()
{
    QFETCH(Events, events);
    QFETCH(QList<double>, years);
    QCOMPARE(yearly(example(), events), years);
}

// A row gives the state at the end of one calendar month: the accumulated charge and impairment up
// to then, and the charge of that month alone. In every row net value, accumulated and impairment
// add up to the cost; a new row should keep that balance.
void TestDepreciationMethods::months_data()
{
    QTest::addColumn<AssetFigures>("asset");
    QTest::addColumn<Events>("events");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<double>("netValue");
    QTest::addColumn<double>("accumulated");
    QTest::addColumn<double>("monthly");
    QTest::addColumn<double>("impairment");

    const Events ddb = byMethod(Method::DoubleDeclining);
    const Events syd = byMethod(Method::SumOfYears);
    // Charging starts the month after booking, so January 2020 is month 0 and February 2020 is
    // month 1.
    QTest::newRow("booking month charges nothing")
        << example() << ddb << 2020 << 1 << 100000.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("first month: 40,000 ÷ 12")
        << example() << ddb << 2020 << 2 << 96666.67 << 3333.33 << 3333.33 << 0.0;
    // The accumulated figure is the unrounded months added, rounded once.
    QTest::newRow("seven months: 7 × 3,333.333…")
        << example() << ddb << 2020 << 8 << 76666.67 << 23333.33 << 3333.33 << 0.0;
    // Year 1 is complete at 40,000, and the new year's rate starts at once: 24,000 ÷ 12 = 2,000.
    QTest::newRow("first month of year 2")
        << example() << ddb << 2021 << 2 << 58000.0 << 42000.0 << 2000.0 << 0.0;
    // Month 60 of 60: 8,800 ÷ 12 = 733.33, ending exactly on the residual value of 4,000.
    QTest::newRow("last month of the life")
        << example() << ddb << 2025 << 1 << 4000.0 << 96000.0 << 733.33 << 0.0;
    // A date long past the life must still give the final balances, with a monthly charge of zero,
    // so that fully depreciated assets stay in the figures.
    QTest::newRow("after the life nothing more")
        << example() << ddb << 2031 << 6 << 4000.0 << 96000.0 << 0.0 << 0.0;
    QTest::newRow("before booking nothing")
        << example() << syd << 2019 << 6 << 100000.0 << 0.0 << 0.0 << 0.0;
    // Month 25: years 1 and 2 took 32,000 + 25,600 = 57,600, and the first month of year 3 adds
    // 19,200 ÷ 12 = 1,600.
    QTest::newRow("年数总和法 year 3")
        << example() << syd << 2022 << 2 << 40800.0 << 59200.0 << 1600.0 << 0.0;

    // 1,000 a month; impaired by 10,000 in December 2020 (month 11): 120,000 − 11,000 −
    // 10,000 = 99,000 carrying, 99,000 over the 109 months left from January 2021.
    Events impaired;
    impaired.impairments.push_back({ { 2020, 12 }, 10000 });
    // An event acts after its own month's charge: December still takes 1,000 and shows the
    // impairment in its net value, while the new rate begins in January.
    QTest::newRow("impairment month keeps the old rate")
        << round120() << impaired << 2020 << 12 << 99000.0 << 11000.0 << 1000.0 << 10000.0;
    // 99,000 ÷ 109 = 908.26. The net value is the cost less both accumulated depreciation and
    // impairment: 120,000 − 11,908.26 − 10,000 = 98,091.74.
    QTest::newRow("month after the impairment re-based")
        << round120() << impaired << 2021 << 1 << 98091.74 << 11908.26 << 908.26 << 10000.0;
    // The total charged is 110,000 and not 120,000: the 10,000 impairment has taken its share of
    // the depreciable amount, and the end of the life does not move.
    QTest::newRow("impaired asset ends at its residual value")
        << round120() << impaired << 2030 << 1 << 0.0 << 110000.0 << 908.26 << 10000.0;
    // The impairment is already among the events but lies after the month asked for, so figures of
    // earlier months do not change when a later event is recorded.
    QTest::newRow("month before the impairment does not see it")
        << round120() << impaired << 2020 << 11 << 110000.0 << 10000.0 << 1000.0 << 0.0;

    // Changed to 年数总和法 in January 2021 (month 12): 108,000 over 9 whole years, the first
    // 108,000 × 9 ÷ 45 = 21,600, that is 1,800 a month; January itself is still 1,000.
    Events changed;
    changed.changes.push_back({ { 2021, 1 }, Method::SumOfYears, 0 });
    QTest::newRow("change month keeps the old method")
        << round120() << changed << 2021 << 1 << 108000.0 << 12000.0 << 1000.0 << 0.0;
    QTest::newRow("month after the change")
        << round120() << changed << 2021 << 2 << 106200.0 << 13800.0 << 1800.0 << 0.0;

    // 双倍余额递减法 re-based with a remaining life that is not whole years: impaired by 1,000
    // in July 2020 (month 6). 120,000 × 20 % ÷ 12 = 2,000 a month, so 12,000 charged; then
    // 107,000 over 114 months: 10 years of life, the last of 6 months, rate 24 ÷ 114.
    Events fractional = byMethod(Method::DoubleDeclining);
    fractional.impairments.push_back({ { 2020, 7 }, 1000 });
    // 107,000 × 24 ÷ 114 ÷ 12 = 1,877.19 for the first re-based month, added to the 12,000 already
    // charged.
    QTest::newRow("rate on a life of 114 months")
        << round120() << fractional << 2020 << 8 << 105122.81 << 13877.19 << 1877.19 << 1000.0;
}

void TestDepreciationMethods::months()
{
    QFETCH(AssetFigures, asset);
    QFETCH(Events, events);
    QFETCH(int, year);
    QFETCH(int, month);
    // The month is computed directly from the figures and events, with no stored result of an
    // earlier month. QTEST compares each value with the column of that name in the current row.
    const Result r = compute(asset, events, year, month);
    QTEST(r.netValue, "netValue");
    QTEST(r.accumulated, "accumulated");
    QTEST(r.monthly, "monthly");
    QTEST(r.impairment, "impairment");
    QCOMPARE(r.assetCost, asset.cost * asset.quantity);
}

void TestDepreciationMethods::wholeLifeChargesTheDepreciableAmount_data()
{
    QTest::addColumn<Events>("events");
    QTest::addColumn<double>("impairments");
    // 工作量法 is left out because its charge follows recorded work and not time, and without a total
    // of expected work compute throws.
    for (Method m : { Method::StraightLine, Method::DoubleDeclining, Method::SumOfYears }) {
        QTest::addRow("%s", qPrintable(methodName(m))) << byMethod(m) << 0.0;
        // Re-based mid-year, so that the remaining life is not whole years.
        Events e = byMethod(m);
        // The life is 84 months here. August 2020 is month 7, leaving 77, and November 2022 is
        // month 34, leaving 50; neither is a multiple of 12.
        e.impairments.push_back({ { 2020, 8 }, 123.45 });
        e.impairments.push_back({ { 2022, 11 }, 100 });
        QTest::addRow("%s impaired twice", qPrintable(methodName(m))) << e << 223.45;
        Events c = byMethod(m);
        // May 2021 is month 16, so 68 months remain. The target always differs from the starting
        // method, so each of the three rows really switches.
        c.changes.push_back({ { 2021, 5 },
            m == Method::SumOfYears ? Method::DoubleDeclining : Method::SumOfYears, 0 });
        QTest::addRow("%s changed mid-year", qPrintable(methodName(m))) << c << 0.0;
    }
}

// 7 units of 333.33 at 3 %, 7 years: amounts with no round figures anywhere.
void TestDepreciationMethods::wholeLifeChargesTheDepreciableAmount()
{
    QFETCH(Events, events);
    QFETCH(double, impairments);
    AssetFigures a = example();
    a.cost = 333.33;
    a.quantity = 7;
    a.residualRate = 0.03;
    a.lifeYears = 7;
    // 333.33 × 0.97 × 7 = 2,263.3107, rounded once to 2,263.31. Rounding the unit figure first
    // would give 323.33 × 7 = 2,263.31 here too, but other amounts could drift by cents.
    const double depreciable = roundCents((333.33 - 333.33 * 0.03) * 7);
    // January 2027 is month 84, the last of seven years. With the two impairments the charge must
    // stop at 2,263.31 − 223.45 = 2,039.86, while the residual of 70.00 stays the same in every
    // row.
    const Result end = compute(a, events, 2027, 1);
    QCOMPARE(end.accumulated, roundCents(depreciable - impairments));
    QCOMPARE(end.netValue, roundCents(333.33 * 7 * 0.03));
    QCOMPARE(compute(a, events, 2027, 2).monthly, 0.0);
    // The years of life add up to the same, and the months to their year.
    double sum = 0;
    for (const LifeYear &y : schedule(a, events))
        sum += y.depreciation;
    // Seven yearly figures, each off by at most half a cent, differ by up to 0.035, and the
    // rounded total adds 0.005, so 0.05 allows for rounding but not for a lost amount.
    QVERIFY2(std::abs(sum - end.accumulated) < 0.05, qPrintable(QString::number(sum)));
    double months = 0;
    // Here m counts calendar months from January 2020 as 1, so 2 to 13 covers the first year of
    // life. For m = 13 the year becomes 2020 + 12 ÷ 12 = 2021 and the month 12 % 12 + 1 = 1.
    // Twelve roundings and that of the year allow 0.065, hence the limit of 0.07.
    for (int m = 2; m <= 13; ++m)
        months += compute(a, events, 2020 + (m - 1) / 12, (m - 1) % 12 + 1).monthly;
    QVERIFY(std::abs(months - schedule(a, events).front().depreciation) < 0.07);
}

void TestDepreciationMethods::workloadIsChargedByRecordedWork()
{
    // 96,000 over 1,000 hours: 96 an hour.
    Events e = byMethod(Method::Workload, 1000);
    // March has no entry, which must count as no work and leave the accumulated figure alone.
    // April gives 20.5 × 96 = 1,968, making 11,568 in total.
    e.workloads = { { { 2020, 1 }, 50 }, { { 2020, 2 }, 100 }, { { 2020, 4 }, 20.5 } };
    const AssetFigures a = example();
    QCOMPARE(compute(a, e, 2020, 1).accumulated, 0.0); // the booking month's work is not charged
    QCOMPARE(compute(a, e, 2020, 2).monthly, 9600.0);
    QCOMPARE(compute(a, e, 2020, 3).monthly, 0.0);
    QCOMPARE(compute(a, e, 2020, 3).accumulated, 9600.0);
    QCOMPARE(compute(a, e, 2020, 4).monthly, 1968.0);
    QCOMPARE(compute(a, e, 2020, 4).netValue, 100000.0 - 11568.0);

    // Never beyond the depreciable amount, however much work is recorded.
    e.workloads.push_back({ { 2021, 6 }, 5000 });
    // 5,000 units at 96 would be 480,000; the charge is cut to the 84,432 still left, which brings
    // the net value down to the residual and no further.
    QCOMPARE(compute(a, e, 2021, 6).monthly, 96000.0 - 11568.0);
    QCOMPARE(compute(a, e, 2021, 6).netValue, 4000.0);

    // Impaired by 8,432 in April 2020: 96,000 − 11,568 − 8,432 = 76,000 left for the 879.5
    // hours still expected.
    Events imp = byMethod(Method::Workload, 1000);
    // April carries both work and an impairment. Its 20.5 units are still charged at 96 and count
    // as used, so 1,000 − 120.5 = 879.5 units remain and May pays about 86.41 a unit.
    imp.workloads = { { { 2020, 2 }, 100 }, { { 2020, 4 }, 20.5 }, { { 2020, 5 }, 100 } };
    imp.impairments = { { { 2020, 4 }, 8432 } };
    QCOMPARE(compute(a, imp, 2020, 5).monthly, roundCents(100 * 76000 / 879.5));

    // 工作量法 needs the expected total work.
    bool thrown = false;
    try {
        // The total work is left at its default of 0, which would otherwise be the divisor of the
        // unit rate.
        compute(a, byMethod(Method::Workload), 2020, 5);
    } catch (const DataError &) {
        thrown = true;
    }
    QVERIFY(thrown);
}

void TestDepreciationMethods::impairmentChecks_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("message");
    // round120 in December 2020: carrying 109,000, residual 0.
    QTest::newRow("whole carrying amount") << QDate(2020, 12, 5) << 109000.0 << QString();
    QTest::newRow("a cent beyond") << QDate(2020, 12, 5) << 109000.01 << QStringLiteral("不能超过");
    QTest::newRow("negative") << QDate(2020, 12, 5) << -1.0 << QStringLiteral("不得转回");
    QTest::newRow("zero") << QDate(2020, 12, 5) << 0.0 << QStringLiteral("应大于0");
    QTest::newRow("no date") << QDate() << 10.0 << QStringLiteral("日期不能为空");
    // Back-dated before the recorded 100,000 of 2022: it would leave that one too large.
    QTest::newRow("earlier entry spoils a later one")
        << QDate(2021, 6, 1) << 9000.0 << QStringLiteral("以后的减值记录");
}

void TestDepreciationMethods::impairmentChecks()
{
    QFETCH(QDate, date);
    QFETCH(double, amount);
    QFETCH(QString, message);
    Events e;
    // In January 2022 the carrying amount is 120,000 − 24,000 = 96,000.
    if (QByteArray(QTest::currentDataTag()) == "earlier entry spoils a later one")
        e.impairments.push_back({ { 2022, 1 }, 90000 });
    const QString text = checkImpairment(round120(), e, date, amount);
    // An empty message means the entry is accepted. It needs its own branch because every string
    // contains the empty one, so the contains check would pass even with an error text.
    if (message.isEmpty())
        QCOMPARE(text, QString());
    else
        QVERIFY2(text.contains(message), qPrintable(text));
}

void TestDepreciationMethods::methodNamesRoundTrip()
{
    // The leading blank shows that parsing tolerates space before a name, as cells of an imported
    // file may have.
    for (const QString &name : methodNames())
        QCOMPARE(methodName(*methodOf(QLatin1Char(' ') + name)), name);
    // A common synonym is not accepted: the names must be those methodNames lists, and anything
    // else yields an empty result, not a default.
    QVERIFY(!methodOf(QStringLiteral("直线法")));
}

// Four assets of 100,000 at 4 % over 5 years booked January 2020, one on each method, with
// impairments, recorded work and a change of method, all set through the command line; the
// run, the summary and the forecast then agree to the cent with figures worked by hand.
void TestDepreciationMethods::commandLineOverSeveralYears()
{
    TestFolder t;
    QString out;
    // Rows may end before the last column. A5 alone fills 折旧方法日期, a year after booking, so its
    // method counts as a change; A2 to A4 have theirs from the start, and A1 names none and falls
    // back to its category's.
    const QString assets = writeFile(t, QStringLiteral("assets.csv"),
        QStringLiteral(
            "代码,名称,类别,生产厂家,入帐日期,预计使用年限,原值,净残值率,数量,使用情况,"
            "折旧方法,预计总工作量,工作量单位,折旧方法日期\n"
            "A1,车床,机器设备,沈阳机床,2020-01-15,5,100000,0.04,1,使用中,,,\n"
            "A2,卡车,机器设备,一汽,2020-01-15,5,100000,0.04,1,使用中,工作量法,1000,千公里\n"
            "A3,服务器,机器设备,浪潮,2020-01-15,5,100000,0.04,1,使用中,双倍余额递减法,,\n"
            "A4,空调,机器设备,格力,2020-01-15,5,100000,0.04,1,使用中,年数总和法,,\n"
            "A5,货车,机器设备,一汽,2020-01-15,5,100000,0.04,1,使用中,年数总和法,,,2021-01-31\n"));
    // The assets must be in place first, since the three files that follow refer to them by 代码.
    QCOMPARE(run({ QStringLiteral("--import"), assets, QStringLiteral("--add-lookups") }, &out), 0);
    // Two spellings of a month, 2020-01 and 2022/1, are read from the same file. The 500 units of
    // the booking month are there to prove that they are stored but not charged.
    const QString work = writeFile(t, QStringLiteral("work.csv"),
        QStringLiteral("代码,年月,工作量\nA2,2020-01,500\nA2,2020-02,100\nA2,2021-03,200\n"
                       "A2,2022/1,50\n"));
    QCOMPARE(run({ QStringLiteral("--import-workload"), work }, &out), 0);
    const QString impairments = writeFile(t, QStringLiteral("imp.csv"),
        QStringLiteral(
            "代码,日期,金额,原因\nA3,2021-01-31,6000,技术淘汰\nA1,2022-01-10,20000,市价下跌\n"));
    QCOMPARE(run({ QStringLiteral("--import-impairment"), impairments }, &out), 0);
    const QString methods = writeFile(t, QStringLiteral("method.csv"),
        QStringLiteral("代码,折旧方法,日期\nA4,年限平均法,2021-01-20\n"));
    QCOMPARE(run({ QStringLiteral("--import-method"), methods }, &out), 0);

    // June 2022, month 29. A1: 24 × 1,600, then 37,600 over 36 months from February 2022.
    // A2: 350 units × 96 (the booking month's 500 not charged). A3: 40,000, then 54,000 at
    // 50 %: 27,000 and 1,125 a month. A4: 32,000, then 64,000 over 48 months.
    // A5: 19,200 by its category (年限平均法), then 76,800 by 年数总和法 over four years.
    QCOMPARE(run({ QStringLiteral("--depreciation"), QStringLiteral("2022-06") }, &out), 0);
    // By June 2022 five months of year 3 are charged. A1: 38,400 + 5 × 1,044.44… = 43,622.22, and
    // its net value also loses the 20,000 impairment. A3: 40,000 + 27,000 + 5 × 1,125 = 72,625. A2
    // shows 0 for the month because no work was recorded in it.
    QCOMPARE(t.rows(QStringLiteral("select [代码],[资产原值],[资产净值],[累计折旧],[本月折旧] "
                                   "from [固定资产折旧] order by [代码]")),
        (QStringList { QStringLiteral("A1|100000|36377.78|43622.22|1044.44"),
            QStringLiteral("A2|100000|66400|33600|0"), QStringLiteral("A3|100000|21375|72625|1125"),
            QStringLiteral("A4|100000|45333.33|54666.67|1333.33"),
            QStringLiteral("A5|100000|40480|59520|1920") }));
    QVERIFY2(out.contains(QStringLiteral("资产净值合计：209966.11")), qPrintable(out));

    QCOMPARE(run({ QStringLiteral("--summary"), QStringLiteral("2022-06"), QStringLiteral("--by"),
                     QStringLiteral("类别") },
                 &out),
        0);
    // The columns are count, cost, accumulated, net value and month. Accumulated and net value add
    // up to 474,000, not 500,000; the difference is the 26,000 of impairments on A1 and A3.
    QVERIFY2(out.contains(QStringLiteral("机器设备\t5\t500000.00\t264033.89\t209966.11\t5422.77")),
        qPrintable(out));

    // The last month of the life, January 2025: A1 1,044.44, A3 4,750 ÷ 12, A4 1,333.33, A5
    // 7,680 ÷ 12; and nothing the month after.
    QCOMPARE(
        run({ QStringLiteral("--forecast"), QStringLiteral("2025-01"), QStringLiteral("--months"),
                QStringLiteral("2"), QStringLiteral("--by"), QStringLiteral("类别") },
            &out),
        0);
    // 1,044.44 + 395.83 + 1,333.33 + 640.00 = 3,413.60. A2 adds nothing, having no recorded work
    // in that month. The second amount is February 2025, after the life, and the third is the sum
    // of both.
    QVERIFY2(out.contains(QStringLiteral("机器设备\t3413.60\t0.00\t3413.60")), qPrintable(out));
}

void TestDepreciationMethods::eventImports_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored"); // rows in the kind's table afterwards

    QTest::newRow("workload by 编号") << "import-workload"
                                      << "编号,年月,工作量\n1,2024-03,12.5\n"
                                      << 0 << "已导入 1 条" << 1;
    QTest::newRow("repeated code refused") << "import-workload"
                                           << "代码,年月,工作量\nDUP,2024-03,1\n"
                                           << 1 << "对应 2 项资产" << 0;
    QTest::newRow("negative workload, nothing stored")
        << "import-workload"
        << "代码,年月,工作量\nW1,2024-03,5\nW1,2024-04,-1\n"
        << 1 << "第 3 行，工作量：工作量不能为负数" << 0;
    // The two spellings name the same month, so duplicates have to be found after parsing and not
    // by comparing the text of the cells.
    QTest::newRow("same month twice") << "import-workload"
                                      << "代码,年月,工作量\nW1,2024-03,5\nW1,2024年3月,6\n"
                                      << 1 << "与第 2 行" << 0;
    QTest::newRow("no month column") << "import-workload"
                                     << "代码,工作量\nW1,5\n"
                                     << 1 << "缺少必需的列：年月" << 0;
    QTest::newRow("impairment within the carrying amount")
        << "import-impairment"
        << "代码,日期,金额,原因\nW1,2024-06-30,500,损坏\n"
        << 0 << "已导入 1 条" << 1;
    // The second row takes the rest after the first: together beyond the carrying amount.
    QTest::newRow("impairments together beyond it")
        << "import-impairment"
        << "代码,日期,金额,原因\nW1,2024-06-30,9000,损坏\nW1,2024-07-31,9000,损坏\n"
        << 1 << "第 3 行，金额：减值金额不能超过" << 0;
    QTest::newRow("negative impairment") << "import-impairment"
                                         << "代码,日期,金额\nW1,2024-06-30,-5\n"
                                         << 1 << "不得转回" << 0;
    QTest::newRow("unknown asset") << "import-impairment"
                                   << "代码,日期,金额\nNONE,2024-06-30,5\n"
                                   << 1 << "没有代码为“NONE”的资产" << 0;
    QTest::newRow("method") << "import-method"
                            << "代码,折旧方法,日期,预计总工作量\nW1,工作量法,2024-05-01,800\n"
                            << 0 << "已导入 1 条" << 1;
    // The file lacks the column altogether, and the method still may not be recorded without its
    // total.
    QTest::newRow("workload method without total") << "import-method"
                                                   << "代码,折旧方法,日期\nW1,工作量法,2024-05-01\n"
                                                   << 1 << "预计总工作量" << 0;
    QTest::newRow("unknown method") << "import-method"
                                    << "代码,折旧方法,日期\nW1,直线法,2024-05-01\n"
                                    << 1 << "不是有效的折旧方法" << 0;
}

void TestDepreciationMethods::eventImports()
{
    QFETCH(QString, option);
    QFETCH(QString, file);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    QFETCH(int, stored);
    // Each row gets a fresh folder, so the stored count comes from this one import. W1 has to be
    // added first, because one row addresses it by 编号 1.
    TestFolder t;
    // 编号 1: W1, 12,000 at no residual over 10 years, booked January 2024 (100 a month).
    t.addAsset(
        { { QStringLiteral("代码"), QStringLiteral("W1") }, { QStringLiteral("原值"), 12000.0 },
            { QStringLiteral("净残值率"), 0.0 }, { QStringLiteral("预计使用年限"), 10 },
            { QStringLiteral("入帐日期"), QDate(2024, 1, 1) } });
    // Two assets share this code on purpose: a row naming DUP must be refused as ambiguous and not
    // booked on either of them.
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("DUP") } });
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("DUP") } });
    QString out;
    QCOMPARE(
        run({ QStringLiteral("--") + option, writeFile(t, QStringLiteral("in.csv"), file) }, &out),
        exitCode);
    QVERIFY2(out.contains(text), qPrintable(out));
    // The tables for work, impairments and methods are separate, and the count has to look at the
    // one the option writes to; a refused import would show 0 in a wrong table anyway.
    const QString table = option == QStringLiteral("import-workload") ? QStringLiteral("资产工作量")
        : option == QStringLiteral("import-impairment") ? QStringLiteral("资产减值准备")
                                                        : QStringLiteral("资产折旧方法");
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [%1]").arg(table)).toInt(), stored);
}

void TestDepreciationMethods::impairmentWindow_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("stored");
    // 12,000 at no residual over 10 years, booked January 2020: in March 2021 (month 14)
    // 10,600 carrying.
    QTest::newRow("within") << "600.5"
                            << "减值准备已保存！" << 1;
    // The boundary once more, now through the window: 12,000 − 14 × 100 = 10,600 may be written
    // off in full, and the next row's cent beyond it is refused with the limit in the message.
    QTest::newRow("the whole carrying amount") << "10600"
                                               << "减值准备已保存！" << 1;
    QTest::newRow("beyond") << "10600.01"
                            << "不能超过资产账面价值减去预计净残值（10600.00）" << 0;
    QTest::newRow("negative") << "-100"
                              << "不得转回" << 0;
    // An empty field has a message of its own and is not read as 0, which would be refused with a
    // different text.
    QTest::newRow("empty") << ""
                           << "减值金额不能为空！" << 0;
}

void TestDepreciationMethods::impairmentWindow()
{
    QFETCH(QString, amount);
    QFETCH(QString, message);
    QFETCH(int, stored);
    TestFolder t;
    const qint64 key = t.addAsset(
        { { QStringLiteral("代码"), QStringLiteral("Z1") }, { QStringLiteral("原值"), 12000.0 },
            { QStringLiteral("净残值率"), 0.0 }, { QStringLiteral("预计使用年限"), 10 },
            { QStringLiteral("入帐日期"), QDate(2020, 1, 8) } });
    // The window gets the operator's name from a callback, which is why the stored row can be
    // expected to carry 会计甲 without any login.
    TjzzbForm form(t.connection(), [] { return QStringLiteral("会计甲"); });
    form.prepare(key);
    form.DateEdit1->setDate(QDate(2021, 3, 31));
    form.Edit1->setText(amount);
    form.Edit2->setText(QStringLiteral("市价下跌"));
    form.BitBtn1Click();
    // Success and refusal both reach the user as a message through the host, so one check serves
    // all rows; the table count then proves whether anything was written.
    QVERIFY2(t.host().lastText().contains(message), qPrintable(t.host().lastText()));
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [资产减值准备]")).toInt(), stored);
    if (stored) {
        QCOMPARE(
            t.rows(QStringLiteral("select [资产编号],[减值日期],[减值金额],[减值原因],[操作人员] "
                                  "from [资产减值准备]")),
            QStringList {
                QStringLiteral("%1|2021-03-31|%2|市价下跌|会计甲").arg(key).arg(amount) });
        // The grid must show the new entry straight after saving, without the window being
        // prepared again.
        QCOMPARE(form.StringGrid1->rowCount(), 1);
    }
}

void TestDepreciationMethods::methodWindowRecordsAChange()
{
    TestFolder t;
    const qint64 key = t.addAsset(
        { { QStringLiteral("代码"), QStringLiteral("M1") }, { QStringLiteral("原值"), 120000.0 },
            { QStringLiteral("净残值率"), 0.0 }, { QStringLiteral("预计使用年限"), 10 },
            { QStringLiteral("入帐日期"), QDate(2020, 1, 8) } });
    TzjffForm form(t.connection(), [] { return QStringLiteral("会计甲"); });
    form.prepare(key);
    // With nothing recorded, the window starts from the method in force, here the default 年限平均法.
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("年限平均法"));
    // 工作量法 without its total work is refused; nothing is stored.
    form.ComboBox1->setCurrentText(QStringLiteral("工作量法"));
    form.DateEdit1->setDate(QDate(2021, 1, 31));
    form.Edit1->clear();
    form.BitBtn1Click();
    QCOMPARE(t.host().lastText(), QStringLiteral("工作量法须填写大于0的预计总工作量！"));
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [资产折旧方法]")).toInt(), 0);

    // The date of the refused attempt is still in the field, so this save is dated 2021-01-31, as
    // the stored row confirms.
    form.ComboBox1->setCurrentText(QStringLiteral("年数总和法"));
    form.BitBtn1Click();
    // A change dated within a month takes effect from the next one, as in the pure computation:
    // January keeps its 1,000, and 年数总和法 starts in February.
    QVERIFY2(t.host().lastText().contains(QStringLiteral("自2021年2月起按年数总和法")),
        qPrintable(t.host().lastText()));
    QCOMPARE(t.rows(QStringLiteral("select [变更日期],[折旧方法],[操作人员] from [资产折旧方法]")),
        QStringList { QStringLiteral("2021-01-31|年数总和法|会计甲") });
    // An earlier date than the one recorded is refused.
    form.DateEdit1->setDate(QDate(2020, 6, 1));
    form.BitBtn1Click();
    QVERIFY(t.host().lastText().contains(QStringLiteral("不能早于")));

    // The run follows: 108,000 over nine years from February 2021, 1,800 a month.
    depreciation::run(t.connection(), 2021, 2);
    QCOMPARE(t.rows(QStringLiteral("select [累计折旧],[本月折旧] from [固定资产折旧]")),
        QStringList { QStringLiteral("13800|1800") });
}

void TestDepreciationMethods::categoryDefaultReachesTheRun()
{
    TestFolder t;
    t.exec(
        QStringLiteral("insert into [固定资产类别] ([固定资产类别]) values ('电子设备'),('车辆')"));
    // The two assets differ in code and category only, so any difference in their charge must come
    // from the category's default method.
    for (const char *category : { "电子设备", "车辆" })
        t.addAsset({ { QStringLiteral("代码"), QString::fromUtf8(category) },
            { QStringLiteral("类别"), QString::fromUtf8(category) },
            { QStringLiteral("原值"), 100000.0 }, { QStringLiteral("净残值率"), 0.04 },
            { QStringLiteral("预计使用年限"), 5 },
            { QStringLiteral("入帐日期"), QDate(2020, 1, 8) } });
    TlbzjffForm form(t.connection());
    form.prepare();
    QCOMPARE(form.ComboBox1->count(), 2);
    form.ComboBox1->setCurrentText(QStringLiteral("电子设备"));
    form.ComboBox2->setCurrentText(QStringLiteral("工作量法"));
    form.BitBtn1Click();
    // 工作量法 can be set on an asset but not as a category default, and the refusal must leave the
    // table empty.
    QVERIFY(t.host().lastText().contains(QStringLiteral("不能作为类别的默认方法")));
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [类别折旧方法]")).toInt(), 0);
    form.ComboBox2->setCurrentText(QStringLiteral("双倍余额递减法"));
    form.BitBtn1Click();
    QCOMPARE(form.StringGrid1->item(0, 1)->text(), QStringLiteral("双倍余额递减法"));
    depreciation::run(t.connection(), 2020, 2);
    // 100,000 × 40 % ÷ 12 = 3,333.33 for the category with the new default; the other keeps 96,000
    // ÷ 60 = 1,600.
    QCOMPARE(t.rows(QStringLiteral("select [代码],[本月折旧] from [固定资产折旧] order by [代码]")),
        (QStringList { QStringLiteral("电子设备|3333.33"), QStringLiteral("车辆|1600") }));
}

void TestDepreciationMethods::workloadWindowListsTheMonthsAssets()
{
    TestFolder t;
    const auto asset = [&](const char *code) {
        return t.addAsset({ { QStringLiteral("代码"), QString::fromUtf8(code) },
            { QStringLiteral("原值"), 100000.0 }, { QStringLiteral("净残值率"), 0.04 },
            { QStringLiteral("预计使用年限"), 5 },
            { QStringLiteral("入帐日期"), QDate(2020, 1, 8) } });
    };
    const qint64 truck = asset("T1");
    asset("S1"); // 年限平均法: not listed
    const qint64 later = asset("T2"); // on 工作量法 only from April 2020
    depreciation::AssetMethod work;
    work.own = true;
    work.method = depreciation::Method::Workload;
    work.totalWork = 1000;
    work.unit = QStringLiteral("小时");
    work.from = QDate(2020, 1, 8);
    depreciation::setAssetMethod(t.connection(), truck, work, QString());
    // The same struct is reused with a later date. 2020-03-31 lies after the booking month, so T2
    // changes method and is on 工作量法 from April, which is why March lists one asset and April two.
    work.from = QDate(2020, 3, 31);
    depreciation::setAssetMethod(t.connection(), later, work, QString());

    TgzlForm form(t.connection(), [] { return QStringLiteral("会计甲"); });
    form.Edit1->setText(QStringLiteral("2020"));
    form.Edit2->setText(QStringLiteral("3"));
    form.BitBtn1Click();
    QCOMPARE(form.StringGrid1->rowCount(), 1);
    form.Edit2->setText(QStringLiteral("4"));
    form.BitBtn1Click();
    QCOMPARE(form.StringGrid1->rowCount(), 2);
    QCOMPARE(form.StringGrid1->item(0, 2)->text(), QStringLiteral("小时"));
    form.StringGrid1->item(0, 3)->setText(QStringLiteral("12.5"));
    // A valid and an invalid entry are saved together. Nothing may be stored, not even the 12.5 of
    // the first row, and the message names both the row and the asset.
    form.StringGrid1->item(1, 3)->setText(QStringLiteral("x"));
    form.BitBtn2Click();
    QVERIFY(t.host().lastText().contains(QStringLiteral("第 2 行（T2）的工作量输入不合法")));
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [资产工作量]")).toInt(), 0);
    // An empty cell means that nothing was recorded, which is neither an error nor a 0: only the
    // truck gets a row.
    form.StringGrid1->item(1, 3)->setText(QString());
    form.BitBtn2Click();
    QCOMPARE(
        t.rows(QStringLiteral("select [资产编号],[年月],[工作量],[操作人员] from [资产工作量]")),
        QStringList { QStringLiteral("%1|2020-04|12.5|会计甲").arg(truck) });
    // Listed again, the month shows what was recorded.
    form.BitBtn1Click();
    QCOMPARE(form.StringGrid1->item(0, 3)->text(), QStringLiteral("12.5"));
}

void TestDepreciationMethods::cardShowsMethodImpairmentAndYearsOfLife()
{
    TestFolder t;
    const qint64 key = t.addAsset({ { QStringLiteral("代码"), QStringLiteral("C1") },
        { QStringLiteral("原值"), 100000.0 }, { QStringLiteral("净残值率"), 0.04 },
        { QStringLiteral("预计使用年限"), 5 }, { QStringLiteral("入帐日期"), QDate(2020, 1, 8) } });
    depreciation::AssetMethod ddb;
    ddb.own = true;
    ddb.method = depreciation::Method::DoubleDeclining;
    ddb.from = QDate(2020, 1, 8);
    depreciation::setAssetMethod(t.connection(), key, ddb, QStringLiteral("会计甲"));
    // The same case as the re-based 双倍余额递减法 row above: 100,000 − 40,000 − 6,000 = 54,000 carried
    // after year 1, hence the 27,000 and 4,750 expected on the card.
    depreciation::addImpairment(
        t.connection(), key, QDate(2021, 1, 31), 6000, QStringLiteral("技术淘汰"), QString());
    QStringList texts;
    for (const auto &page : accounting::cardPages(t.connection(), key, 2021, 6))
        for (const reports::Item &item : page)
            texts << item.text;
    for (const char *expected :
        { "双倍余额递减法", "减值准备（1条）", "6000.00", "技术淘汰", "折旧计划（按使用年度）",
            "第1年", "2020-02 至 2021-01", "40000.00", "27000.00", "第5年", "4750.00", "4000.00" })
        QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
}

void TestDepreciationMethods::gridMenuAndMenusOpenTheWindowsBehindTheGate()
{
    TestFolder t;
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("K1") } });
    // 出纳 may query the register but not run the depreciation.
    t.exec(QStringLiteral("insert into [工作人员] values ('出纳','1')"));
    t.exec(
        QStringLiteral("insert into [工作人员操作权限] ([操作人员],[系统功能类别],[系统功能名称],"
                       "[操作权限]) values ('出纳','资产管理','资产查询','1')"));
    t.connection().close();
    Windows w;
    TLoginForm *login = w.loginForm();
    login->show();
    login->ComboBox1()->setCurrentIndex(login->ComboBox1()->findText(QStringLiteral("出纳")));
    login->ComboBox1Click();
    login->Edit1()->setText(QStringLiteral("1"));
    login->BitBtn1Click();
    // Clears what the login produced, so the later count of modal windows starts from the query
    // window.
    t.host().clear();

    auto query = qobject_cast<TgdzccxForm *>(w.window(QStringLiteral("TgdzccxForm")));
    query->open();
    for (const char *name : { "depreciationMethodAction", "impairmentAction" }) {
        // The actions are found by object name and triggered directly, without opening the menu;
        // the check against actions() makes sure they are really attached to the grid.
        QAction *action = query->DBGrid1()->findChild<QAction *>(QString::fromLatin1(name));
        QVERIFY2(action && query->DBGrid1()->actions().contains(action), name);
        action->trigger();
        QCOMPARE(t.host().lastText(), QStringLiteral("对不起，你无权进行资产折旧管理！"));
    }
    // Each refused action gave a message but opened no window, so the gate stands before the
    // window and not inside it.
    QCOMPARE(t.host().modalShown.size(), 1); // the query window itself
    w.mainForm()->findChild<QAction *>(QStringLiteral("N2gzl"))->trigger();
    QCOMPARE(t.host().lastText(), QStringLiteral("对不起，你无权进行资产折旧管理！"));

    // With the permission the windows open over the grid's current asset.
    t.exec(
        QStringLiteral("insert into [工作人员操作权限] ([操作人员],[系统功能类别],[系统功能名称],"
                       "[操作权限]) values ('出纳','资产管理','资产折旧','1'),"
                       "('出纳','档案设置','资产类别','1')"));
    t.host().clear();
    query->DBGrid1()->findChild<QAction *>(QStringLiteral("impairmentAction"))->trigger();
    QCOMPARE(t.host().modalShown.size(), 1);
    auto impairment = qobject_cast<TjzzbForm *>(t.host().modalShown.last());
    QVERIFY(impairment);
    // The window must open on the asset of the grid's current row, K1, and not without one.
    QVERIFY(impairment->Label1->text().contains(QStringLiteral("K1")));
    query->DBGrid1()->findChild<QAction *>(QStringLiteral("depreciationMethodAction"))->trigger();
    QVERIFY(qobject_cast<TzjffForm *>(t.host().modalShown.last()));
    w.mainForm()->findChild<QAction *>(QStringLiteral("N2gzl"))->trigger();
    QVERIFY(qobject_cast<TgzlForm *>(t.host().modalShown.last()));
    w.mainForm()->findChild<QAction *>(QStringLiteral("N1lbzjff"))->trigger();
    QVERIFY(qobject_cast<TlbzjffForm *>(t.host().modalShown.last()));
}

// The .moc include that follows is required because the Q_OBJECT class is defined in a .cpp file;
// without it the slots have no meta-object code and the program does not link.
GDZC_TEST_MAIN(TestDepreciationMethods)
#include "tst_depreciationmethods.moc"
