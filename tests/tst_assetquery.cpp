// Tests of the asset query window: opening, automatic ticking, drop-downs and the criteria.
#include "fixture.h"

#include "assets/assetqueryform.h"
#include "store/dataset.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Runs the query window against six assets whose values sit on or beside the limits being queried,
// and compares the codes the grid lists with the expected ones. init() stores the assets and the
// custodians, then opens the form, so each test starts with an open window listing A1, A2, A3, A4
// and A6. Setting a value other than a date ticks the check box of its criterion, and BitBtn1
// turns the ticked criteria into a filter on the dataset that shownCodes() reads. An unusable
// value shows up as an error in the folder's host() and an empty list.
class TestAssetQuery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openingShowsEveryAssetStillInTheBooks();
    void criteria_data();
    void criteria();
    void nonNumericValueGivesAnErrorAndAnEmptyList_data();
    void nonNumericValueGivesAnErrorAndAnEmptyList();
    void valuesTickTheirBoxes();
    void departmentChangeEmptiesTheCustodian();
    void dropDownsReloadFromTheTables();
    void closingSwitchesTheFilterOff();
    void enterRunsThroughTheValuesFirst();

private:
    // Stops the whole test program on a wrong name or type, so callers can use the pointer
    // unchecked.
    template <typename T> T *control(const char *name)
    {
        T *w = m_form->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    // 代码 of the rows the grid shows, in grid order.
    QStringList shownCodes() const
    {
        QStringList codes;
        Dataset *ds = m_form->ADODS_gdzc();
        // A closed dataset counts as an empty list, so an empty result alone does not tell whether
        // a query ran.
        if (!ds->isOpen())
            return codes;
        const int column = ds->columnIndex(QStringLiteral("代码"));
        // The row count comes from the grid's model and the text from the dataset, which works as
        // long as both keep the same order.
        for (int r = 0; r < m_form->DBGrid1()->model()->rowCount(); ++r)
            codes << ds->textAt(r, column);
        return codes;
    }
    void clickQuery()
    {
        // Through the application object, so an error reaches the general error report.
        QTest::mouseClick(control<QPushButton>("BitBtn1"), Qt::LeftButton);
    }

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<TgdzccxForm> m_form;
};

void TestAssetQuery::init()
{
    m_folder = std::make_unique<TestFolder>();
    TestFolder &t = *m_folder;
    // The arguments are matched by position and many share a type, so swapping cost and net, or
    // two of the texts, still compiles and quietly changes what the criteria should list.
    auto asset = [&](const char *code, const char *name, const char *category, QDate booked,
                     int life, double cost, double net, const char *usage, const char *method,
                     const char *location, const char *department, const char *custodian) {
        t.addAsset({ { QStringLiteral("代码"), QString::fromUtf8(code) },
            { QStringLiteral("名称"), QString::fromUtf8(name) },
            { QStringLiteral("类别"), QString::fromUtf8(category) },
            { QStringLiteral("入帐日期"), booked }, { QStringLiteral("预计使用年限"), life },
            { QStringLiteral("原值"), cost }, { QStringLiteral("净值"), net },
            { QStringLiteral("使用情况"), QString::fromUtf8(usage) },
            { QStringLiteral("增加方式"), QString::fromUtf8(method) },
            { QStringLiteral("存放地点"), QString::fromUtf8(location) },
            { QStringLiteral("使用部门"), QString::fromUtf8(department) },
            { QStringLiteral("保管员"), QString::fromUtf8(custodian) } });
    };
    // Sits exactly on the limits: 1 March, life 5, cost 1000 and net value 800 are the values the
    // equality tests look for.
    asset("A1", "台式电脑", "电子设备", QDate(2024, 3, 1), 5, 1000, 800, "使用中", "购入", "一号楼",
        "财务处", "王伟");
    asset("A2", "电动机", "机械设备", QDate(2024, 3, 31), 10, 1500.5, 1200, "未使用", "调入",
        "二号楼", "总务处", "李娜");
    // Just outside: one day after the March range and 0.01 below a cost of 1000.
    asset("A3", "办公桌", "家具", QDate(2024, 4, 1), 8, 999.99, 500, "使用中", "购入", "一号楼",
        "财务处", "张三");
    // Booked the day before 1 March, 2024 being a leap year; the quotes in name, department and
    // custodian must survive being put into filters and queries.
    asset("A4", "激光'打印机", "电子设备", QDate(2024, 2, 29), 3, 2000, -100, "不需要", "捐赠",
        "三号楼", "后勤'部", "O'Neil");
    // Disposed: it matches many criteria but is never listed.
    asset("A5", "旧电脑", "电子设备", QDate(2024, 3, 15), 5, 1000, 0, "报废", "购入", "一号楼",
        "财务处", "王伟");
    // The one asset with an empty usage state, and with a literal asterisk in its category.
    asset("A6", "空调", "电器*设备", QDate(2024, 3, 10), 8, 3000, 3000, "", "购入", "二号楼",
        "总务处", "李娜");
    // A doubled quote inside an SQL text stands for one, so the last custodian is stored as O'Neil
    // of 后勤'部.
    t.exec(QStringLiteral("insert into [保管人员] ([保管员],[使用部门]) values ('王伟','财务处'),"
                          "('李娜','总务处'),('张三','财务处'),('O''Neil','后勤''部')"));
    // open() lists the register at once, so the assets have to be stored before it.
    m_form = std::make_unique<TgdzccxForm>(t.connection());
    m_form->open();
}

void TestAssetQuery::cleanup()
{
    m_form.reset();
    m_folder.reset();
}

void TestAssetQuery::openingShowsEveryAssetStillInTheBooks()
{
    QCOMPARE(m_folder->host().modalShown.size(), 1);
    QCOMPARE(shownCodes(), (QStringList { "A1", "A2", "A3", "A4", "A6" }));
    for (QCheckBox *c : m_form->findChildren<QCheckBox *>())
        QVERIFY2(!c->isChecked(), qPrintable(c->objectName()));
    // In each group of three the middle button means equality: RadioButton4, 5 and 6 compare the
    // cost as greater, equal and less.
    for (const char *name : { "RadioButton2", "RadioButton5", "RadioButton8" })
        QVERIFY(control<QRadioButton>(name)->isChecked());
    const QDate today = QDate::currentDate();
    // The digits 01 are no format letters and stay as written, which gives the first of the month:
    // 17 May 2024 becomes 2024-05-01.
    QCOMPARE(control<DateEdit>("DateEdit1")->text(), today.toString(QStringLiteral("yyyy-MM-01")));
    QCOMPARE(control<DateEdit>("DateEdit2")->text(), today.toString(QStringLiteral("yyyy-MM-dd")));
    DataGrid *grid = m_form->DBGrid1();
    QCOMPARE(grid->model()->columnCount(), 20);
    QVERIFY(grid->isColumnHidden(0) || grid->columnWidth(0) == 0);
    QCOMPARE(grid->columnWidth(2), 150);
    QCOMPARE(grid->columnWidth(19), 150);

    // A fresh opening resets what the last query left.
    control<QLineEdit>("Edit1")->setText(QStringLiteral("电"));
    // RadioButton4 belongs to the cost, which has no value and stays unticked, so it does not
    // narrow the list: 电 alone leaves A1 and A2. It is set to show that reopening returns to
    // RadioButton5.
    control<QRadioButton>("RadioButton4")->setChecked(true);
    m_form->BitBtn1Click();
    QCOMPARE(shownCodes().size(), 2);
    m_form->close();
    m_form->open();
    QCOMPARE(shownCodes().size(), 5);
    QVERIFY(control<QLineEdit>("Edit1")->text().isEmpty());
    QVERIFY(control<QRadioButton>("RadioButton5")->isChecked());
}

void TestAssetQuery::criteria_data()
{
    // Each setting is "Control=value": a text for boxes and lists, 1/0 for check boxes,
    // 1 for the operator button to select. Applied in the order given.
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("codes");

    QTest::newRow("nothing ticked")
        << QStringList {} << QStringList { "A1", "A2", "A3", "A4", "A6" };
    QTest::newRow("name contains 电") << QStringList { "Edit1=电" } << QStringList { "A1", "A2" };
    QTest::newRow("category contains 设备")
        << QStringList { "ComboBox1=设备" } << QStringList { "A1", "A2", "A4", "A6" };
    // An asterisk taken as a wildcard would also match A1, A2 and A4, whose categories contain 设;
    // as plain text it is found in 电器*设备 alone.
    QTest::newRow("wildcard in the value is literal")
        << QStringList { "ComboBox1=*设" } << QStringList { "A6" };
    // A1 and A2 lie on the two ends; A4 is a day early, A3 a day late, and A5 falls inside but is
    // disposed of.
    QTest::newRow("date range, both ends included")
        << QStringList { "CheckBox1=1", "DateEdit1=2024-03-01", "DateEdit2=2024-03-31" }
        << QStringList { "A1", "A2", "A6" };
    QTest::newRow("date range from after to")
        << QStringList { "CheckBox1=1", "DateEdit1=2024-04-01", "DateEdit2=2024-03-01" }
        << QStringList {};
    QTest::newRow("dates alone tick nothing") << QStringList { "DateEdit1=2030-01-01",
        "DateEdit2=2030-01-31" } << QStringList { "A1", "A2", "A3", "A4", "A6" };
    QTest::newRow("cost greater than 1000")
        << QStringList { "Edit3=1000", "RadioButton4=1" } << QStringList { "A2", "A4", "A6" };
    QTest::newRow("cost equal to 1000") << QStringList { "Edit3=1000" } << QStringList { "A1" };
    QTest::newRow("cost less than 1000")
        << QStringList { "Edit3=1000", "RadioButton6=1" } << QStringList { "A3" };
    // Compared as a number, so 1500.50 finds the stored 1500.5.
    QTest::newRow("cost with decimals") << QStringList { "Edit3=1500.50" } << QStringList { "A2" };
    QTest::newRow("life greater than 5")
        << QStringList { "Edit2=5", "RadioButton1=1" } << QStringList { "A2", "A3", "A6" };
    QTest::newRow("negative net value")
        << QStringList { "Edit4=-0.5", "RadioButton9=1" } << QStringList { "A4" };
    // A5 is the one asset with net value 0, and its 报废 state keeps it out.
    QTest::newRow("net value equal to 0 lists nothing")
        << QStringList { "Edit4=0" } << QStringList {};
    QTest::newRow("quote in a name") << QStringList { "Edit1='打印" } << QStringList { "A4" };
    // If the quote ended the text, the rest would become a condition matching every name; taken as
    // text, no name contains it.
    QTest::newRow("quote cannot change the filter")
        << QStringList { "Edit1=x' or [名称] like '*" } << QStringList {};
    QTest::newRow("quote in an equality")
        << QStringList { "ComboBox5=后勤'部" } << QStringList { "A4" };
    QTest::newRow("usage state") << QStringList { "ComboBox2=使用中" }
                                 << QStringList { "A1", "A3" };
    // Ticked by hand without a value, the criterion looks for an empty state instead of being
    // ignored.
    QTest::newRow("usage ticked with an empty value")
        << QStringList { "CheckBox7=1" } << QStringList { "A6" };
    QTest::newRow("value trimmed") << QStringList { "ComboBox3=  调入 " } << QStringList { "A2" };
    QTest::newRow("location") << QStringList { "ComboBox4=一号楼" } << QStringList { "A1", "A3" };
    // The department has to come first, since changing it empties the custodian.
    QTest::newRow("department and custodian")
        << QStringList { "ComboBox5=财务处", "ComboBox6=张三" } << QStringList { "A3" };
    // The text ticks CheckBox3 by itself, so the unticking has to follow it.
    QTest::newRow("value typed but unticked by hand") << QStringList { "Edit1=电",
        "CheckBox3=0" } << QStringList { "A1", "A2", "A3", "A4", "A6" };
    // 电 leaves A1 and A2, a cost above 1000 leaves A2, and 总务处 fits it; an asset has to meet the
    // three criteria together.
    QTest::newRow("three criteria") << QStringList { "Edit1=电", "Edit3=1000", "RadioButton4=1",
        "ComboBox5=总务处" } << QStringList { "A2" };
}

void TestAssetQuery::criteria()
{
    QFETCH(QStringList, settings);
    QFETCH(QStringList, codes);
    for (const QString &s : settings) {
        // Splits at the first equals sign, so a value may contain others.
        const int eq = s.indexOf(QLatin1Char('='));
        const QString name = s.left(eq);
        const QString value = s.mid(eq + 1);
        QObject *w = m_form->findChild<QObject *>(name);
        QVERIFY2(w, qPrintable(name));
        // A control of a type not listed here would be passed over, so a new kind of control needs
        // its own branch.
        if (auto c = qobject_cast<QCheckBox *>(w))
            c->setChecked(value == QLatin1String("1"));
        else if (auto r = qobject_cast<QRadioButton *>(w))
            r->setChecked(true);
        else if (auto e = qobject_cast<QLineEdit *>(w))
            e->setText(value);
        else if (auto b = qobject_cast<QComboBox *>(w))
            b->setEditText(value);
        else if (auto d = qobject_cast<DateEdit *>(w))
            d->setText(value);
    }
    clickQuery();
    QVERIFY2(m_folder->host().messages.isEmpty(), qPrintable(m_folder->host().lastText()));
    QCOMPARE(shownCodes(), codes);
    QCOMPARE(m_form->DBGrid1()->columnWidth(1), 100);
}

void TestAssetQuery::nonNumericValueGivesAnErrorAndAnEmptyList_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("value");
    // goodValue is picked so that A1 alone is listed: cost 1000, net value 800, life 5 or 1 March.
    QTest::addColumn<QString>("goodValue");
    QTest::newRow("empty cost") << "Edit3"
                                << "CheckBox5"
                                << ""
                                << "1000";
    QTest::newRow("lone minus") << "Edit3"
                                << "CheckBox5"
                                << "-"
                                << "1000";
    QTest::newRow("minus inside") << "Edit4"
                                  << "CheckBox6"
                                  << "1-2"
                                  << "800";
    QTest::newRow("two points") << "Edit4"
                                << "CheckBox6"
                                << "1.2.3"
                                << "800";
    QTest::newRow("life empty") << "Edit2"
                                << "CheckBox4"
                                << ""
                                << "5";
    // Copied into a filter as it stands, this would read as a condition of its own; it has to be
    // refused because it is no number.
    QTest::newRow("filter syntax as value") << "Edit2"
                                            << "CheckBox4"
                                            << "1 or [编号]>0"
                                            << "5";
    QTest::newRow("empty from-date") << "DateEdit1"
                                     << "CheckBox1"
                                     << ""
                                     << "2024-03-01";
    QTest::newRow("no date") << "DateEdit2"
                             << "CheckBox1"
                             << "2024-13-01"
                             << "2024-03-01";
}

void TestAssetQuery::nonNumericValueGivesAnErrorAndAnEmptyList()
{
    QFETCH(QString, box);
    QFETCH(QString, check);
    QFETCH(QString, value);
    QFETCH(QString, goodValue);
    auto setBox = [&](const QString &text) {
        if (auto d = m_form->findChild<DateEdit *>(box))
            d->setText(text);
        else
            m_form->findChild<QLineEdit *>(box)->setText(text);
    };
    // The other date box holds a date that lets A1 through.
    control<DateEdit>(box == QLatin1String("DateEdit1") ? "DateEdit2" : "DateEdit1")
        ->setText(QStringLiteral("2024-03-01"));
    setBox(value);
    // Ticking follows the value because setting a text can change the tick itself, and an empty
    // text would leave the box unticked.
    m_form->findChild<QCheckBox *>(check)->setChecked(true);
    clickQuery();
    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    QCOMPARE(m_form->DBGrid1()->model()->rowCount(), 0);
    QVERIFY(shownCodes().isEmpty());

    // The next good query lists again.
    setBox(goodValue);
    clickQuery();
    // The count is still 1, so the corrected value produced no second message; for the date boxes
    // both ends are now 1 March, which leaves A1.
    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(shownCodes(), QStringList { "A1" });
}

void TestAssetQuery::valuesTickTheirBoxes()
{
    auto name = control<QLineEdit>("Edit1");
    auto ticked = control<QCheckBox>("CheckBox3");
    name->setText(QStringLiteral("电"));
    QVERIFY(ticked->isChecked());
    // Blanks count as no value, so they untick the box.
    name->setText(QStringLiteral("   "));
    QVERIFY(!ticked->isChecked());

    control<QComboBox>("ComboBox2")->setCurrentIndex(1);
    QVERIFY(control<QCheckBox>("CheckBox7")->isChecked());
    control<QComboBox>("ComboBox2")->setEditText(QString());
    QVERIFY(!control<QCheckBox>("CheckBox7")->isChecked());

    // Typing filters of the numeric boxes.
    QTest::keyClicks(control<QLineEdit>("Edit2"), QStringLiteral("-1a.5"));
    QCOMPARE(control<QLineEdit>("Edit2")->text(), QStringLiteral("-15"));
    QVERIFY(control<QCheckBox>("CheckBox4")->isChecked());
    QTest::keyClicks(control<QLineEdit>("Edit3"), QStringLiteral("-1x2.5,"));
    QCOMPARE(control<QLineEdit>("Edit3")->text(), QStringLiteral("-12.5"));

    control<DateEdit>("DateEdit1")->setText(QStringLiteral("2020-01-01"));
    QVERIFY(!control<QCheckBox>("CheckBox1")->isChecked());
}

void TestAssetQuery::departmentChangeEmptiesTheCustodian()
{
    auto department = control<QComboBox>("ComboBox5");
    auto custodian = control<QComboBox>("ComboBox6");
    // The custodian is filled first so that there is something for the department change to empty;
    // emptying it also unticks CheckBox11.
    custodian->setEditText(QStringLiteral("王伟"));
    QVERIFY(control<QCheckBox>("CheckBox11")->isChecked());
    department->setEditText(QStringLiteral("财务处"));
    QVERIFY(custodian->currentText().isEmpty());
    QVERIFY(!control<QCheckBox>("CheckBox11")->isChecked());
    QVERIFY(control<QCheckBox>("CheckBox10")->isChecked());

    // The list is restricted to the chosen department: 王伟 and 张三 belong to 财务处, 李娜 and O'Neil do
    // not.
    m_form->ComboBox6DropDown();
    QStringList items;
    for (int i = 0; i < custodian->count(); ++i)
        items << custodian->itemText(i);
    QCOMPARE(items, (QStringList { "王伟", "张三" }));

    department->setEditText(QStringLiteral("后勤'部"));
    m_form->ComboBox6DropDown();
    QCOMPARE(custodian->count(), 1);
    QCOMPARE(custodian->itemText(0), QStringLiteral("O'Neil"));

    // A blank department lifts the restriction, so the four custodians are listed.
    department->setEditText(QStringLiteral("  "));
    QVERIFY(!control<QCheckBox>("CheckBox10")->isChecked());
    m_form->ComboBox6DropDown();
    QCOMPARE(custodian->count(), 4);
}

void TestAssetQuery::dropDownsReloadFromTheTables()
{
    // Inserted after the window was opened, so the entries can appear only if the lists are read
    // again on dropping down.
    m_folder->exec(
        QStringLiteral("insert into [固定资产类别] ([固定资产类别]) values ('家具'),('车辆')"));
    m_folder->exec(QStringLiteral("insert into [使用部门] ([使用部门]) values ('财务处')"));
    m_folder->exec(QStringLiteral("insert into [存放地点] ([存放地点名称]) values ('一号楼')"));
    m_folder->exec(QStringLiteral("insert into [增加方式] ([增加方式]) values ('购入'),('调入')"));
    auto category = control<QComboBox>("ComboBox1");
    category->setEditText(QStringLiteral("自定"));
    category->showPopup(); // the operator drops it down
    category->hidePopup();
    QStringList items;
    for (int i = 0; i < category->count(); ++i)
        items << category->itemText(i);
    QCOMPARE(items, (QStringList { "家具", "车辆" }));
    // The typed text is not lost by the reload.
    QCOMPARE(category->currentText(), QStringLiteral("自定"));

    // Repeats the reload after a deletion: one entry left shows that the list is rebuilt and not
    // added to.
    m_folder->exec(QStringLiteral("delete from [固定资产类别] where [固定资产类别]='家具'"));
    m_form->ComboBox1DropDown();
    QCOMPARE(category->count(), 1);
    m_form->ComboBox3DropDown();
    QCOMPARE(control<QComboBox>("ComboBox3")->count(), 2);
    m_form->ComboBox4DropDown();
    QCOMPARE(control<QComboBox>("ComboBox4")->itemText(0), QStringLiteral("一号楼"));
    m_form->ComboBox5DropDown();
    QCOMPARE(control<QComboBox>("ComboBox5")->itemText(0), QStringLiteral("财务处"));
    // The usage list keeps its fixed items.
    QCOMPARE(control<QComboBox>("ComboBox2")->count(), 4);
    QCOMPARE(control<QComboBox>("ComboBox2")->itemText(3), QStringLiteral("经营性租出"));
}

void TestAssetQuery::closingSwitchesTheFilterOff()
{
    control<QLineEdit>("Edit1")->setText(QStringLiteral("电"));
    m_form->BitBtn1Click();
    // Checked while the window is open, so that the false after close() shows a change.
    QVERIFY(m_form->ADODS_gdzc()->filtered());
    m_form->close();
    QVERIFY(!m_form->ADODS_gdzc()->isOpen());
    QVERIFY(!m_form->ADODS_gdzc()->filtered());
    // Nothing holds the database file once the window is closed.
    QVERIFY(!m_folder->connection().connected());
}

void TestAssetQuery::enterRunsThroughTheValuesFirst()
{
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // Return leads through the value fields in order and reaches the first check box after
    // ComboBox6; the operator buttons in between are passed over.
    control<QComboBox>("ComboBox1")->setFocus();
    // The date boxes take the focus in their text part.
    const QStringList expected = { "Edit1", "DateEdit1", "DateEdit2", "Edit2", "Edit3", "Edit4",
        "ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5", "ComboBox6", "CheckBox1" };
    for (const QString &next : expected) {
        // The key goes to whichever widget has the focus, so each step starts where the last one
        // ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        // An editable list's or a date box's focus sits in its line edit.
        if (focused->parentWidget()
            && (qobject_cast<QComboBox *>(focused->parentWidget())
                || qobject_cast<DateEdit *>(focused->parentWidget())))
            focused = focused->parentWidget();
        QCOMPARE(focused->objectName(), next);
    }
    QVERIFY(m_folder->host().messages.isEmpty());
}

GDZC_TEST_MAIN(TestAssetQuery)
#include "tst_assetquery.moc"
