// Tests of the asset-add window and of the editor panel the three asset windows share.
#include "fixture.h"

#include "assets/assetaddform.h"
#include "assets/asseteditor.h"
#include "store/dataset.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"
#include "widgets/inputrules.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Drives a real TgdzczjForm over a fresh TestFolder in each test and checks the three places where
// a save shows: the messages collected by the folder's host, the rows in the table and the rows in
// the grid. Qt Test runs init before every test function and every data row, and cleanup after it,
// so no test sees rows left by another. Most save tests start from fillValid, spoil or change a
// field, press or call the save button and then compare. Expected texts, counts and list positions
// depend on the rows that init inserts.
class AssetAddTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these two by name and runs them around each test; under other names they would
    // count as tests themselves.
    void init();
    void cleanup();

    void preparesListsAndEmptyEditor();
    void saveStoresEveryFieldAndClears();
    // Qt Test pairs a slot with its data by name: saveChecks_data supplies the rows for
    // saveChecks. Rename both together, or the fetches find no data.
    void saveChecks_data();
    void saveChecks();
    void unconvertibleInputWritesNothing_data();
    void unconvertibleInputWritesNothing();
    void rejectedInsertKeepsEditor();
    void roundingAndNormalisation_data();
    void roundingAndNormalisation();
    void netValueFollowsPurchaseValue();
    void emptyOptionalFieldsStored();
    void freeTextStoredLiterally_data();
    void freeTextStoredLiterally();
    void custodianNarrowing_data();
    void custodianNarrowing();
    void departmentChangeEmptiesCustodian();
    void enterMovesFocus_data();
    void enterMovesFocus();
    void typingFilters_data();
    void typingFilters();
    void refreshClearsWithoutRereading();
    void exitClosesRegister_data();
    void exitClosesRegister();
    void freeTextBoxesCarryInputMethod();

private:
    void fillValid();
    // Counts in the table itself rather than in the grid, so a write shows even when the window
    // has not reread its register.
    int assetCount()
    {
        return m_folder->scalar(QStringLiteral("select count(*) from [固定资产]")).toInt();
    }
    // Only usable between init and cleanup, because it goes through m_form.
    AssetEditor *ed() const { return m_form->editor(); }
    // Gives -1 for a text that is not in the list. Passed on to setCurrentIndex, that silently
    // leaves nothing selected, so a misspelt item shows up later as an empty field.
    static int indexOf(QComboBox *list, const QString &text) { return list->findText(text); }

    // Declared before m_form so that it is destroyed after it: the form works on this folder's
    // connection.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<TgdzczjForm> m_form;
};

// A failed check in here makes Qt Test skip the test function, so no test runs on a half-built
// window.
void AssetAddTest::init()
{
    m_folder = std::make_unique<TestFolder>();
    // The doubled quotes are SQL escapes; the stored department is O'Neil's 部. 财务处 has two
    // custodians, 王伟 and 刘洋, with others entered between them, so narrowing by department has
    // something to leave out.
    for (const char *sql : {
             "insert into [固定资产类别] ([固定资产类别]) values ('电子设备'), ('办公家具')",
             "insert into [使用部门] ([使用部门]) values ('财务处'), ('技术部'), ('O''Neil''s 部')",
             "insert into [存放地点] ([存放地点名称]) values ('一号楼101室'), ('仓库')",
             "insert into [增加方式] ([增加方式]) values ('购入'), ('捐赠')",
             "insert into [保管人员] ([保管员],[使用部门]) values ('王伟','财务处'), "
             "('李娜','技术部'), ('张强','O''Neil''s 部'), ('刘洋','财务处')",
         })
        m_folder->exec(QString::fromUtf8(sql));
    // The lists are filled by prepare, so the rows above must be there first.
    m_form = std::make_unique<TgdzczjForm>(m_folder->connection());
    m_form->prepare();
    m_form->show();
    m_form->activateWindow();
    // The focus tests read QApplication::focusWidget(), which is null unless a window of the
    // application is active.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void AssetAddTest::cleanup()
{
    // The form goes first, while the connection it was built on still exists.
    m_form.reset();
    m_folder.reset();
}

// A complete, valid entry; each test changes what it is about.
void AssetAddTest::fillValid()
{
    // setText bypasses the key filters that typingFilters checks, which is why tests can also put
    // in text that could not be typed.
    ed()->Edit1->setText(QStringLiteral("ZC-01"));
    ed()->Edit2->setText(QStringLiteral("笔记本电脑"));
    ed()->ComboBox1->setCurrentIndex(indexOf(ed()->ComboBox1, QStringLiteral("电子设备")));
    ed()->Edit3->setText(QStringLiteral("X1"));
    ed()->Edit4->setText(QStringLiteral("联想"));
    ed()->DateEdit1->setText(QStringLiteral("2023-05-06"));
    ed()->Edit5->setText(QStringLiteral("GB-7"));
    // A leap day, valid in 2024, so the stored row also shows that the date conversion accepts it.
    ed()->DateEdit2->setText(QStringLiteral("2024-02-29"));
    ed()->Edit6->setText(QStringLiteral("0.05"));
    ed()->Edit7->setText(QStringLiteral("5"));
    // Edit9 is not set here: it takes its value from Edit8, so 8000 is expected in both 原值 and 净值.
    ed()->Edit8->setText(QStringLiteral("8000"));
    ed()->Edit10->setText(QStringLiteral("2"));
    // The department must come before the custodian, since changing it empties the custodian and
    // decides which names are offered.
    ed()->ComboBox2->setCurrentIndex(indexOf(ed()->ComboBox2, QStringLiteral("财务处")));
    ed()->ComboBox3->setCurrentIndex(indexOf(ed()->ComboBox3, QStringLiteral("使用中")));
    ed()->ComboBox4->setCurrentIndex(indexOf(ed()->ComboBox4, QStringLiteral("仓库")));
    ed()->ComboBox5->setCurrentIndex(indexOf(ed()->ComboBox5, QStringLiteral("购入")));
    // The custodian list is empty after prepare. Without this call the search for 刘洋 would give -1
    // and the asset would be saved without a custodian.
    ed()->ComboBox6DropDown();
    ed()->ComboBox6->setCurrentIndex(indexOf(ed()->ComboBox6, QStringLiteral("刘洋")));
    // The surrounding blanks are there to be trimmed; the stored value is expected to be 二楼.
    ed()->Edit11->setText(QStringLiteral("  二楼  "));
}

void AssetAddTest::preparesListsAndEmptyEditor()
{
    QCOMPARE(ed()->ComboBox1->count(), 2);
    QCOMPARE(ed()->ComboBox1->itemText(0), QStringLiteral("电子设备"));
    // Shows the quotes coming back single, as stored, not doubled as in the insert statement.
    QCOMPARE(ed()->ComboBox2->itemText(2), QStringLiteral("O'Neil's 部"));
    QCOMPARE(ed()->ComboBox4->count(), 2);
    QCOMPARE(ed()->ComboBox5->itemText(1), QStringLiteral("捐赠"));
    // The add window leaves the custodians to the drop-down and offers no disposal kinds.
    QCOMPARE(ed()->ComboBox6->count(), 0);
    // Unlike the other lists, these items do not come from rows inserted by init.
    QCOMPARE(ed()->ComboBox3->count(), 4);
    QCOMPARE(ed()->ComboBox3->itemText(3), QStringLiteral("经营性租出"));
    for (QComboBox *list : m_form->findChildren<QComboBox *>())
        QCOMPARE(list->currentIndex(), -1);
    // The entry date starts as today because it is required; the other date may stay empty and
    // starts that way.
    QCOMPARE(ed()->DateEdit2->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QVERIFY(ed()->DateEdit1->text().isEmpty());
    QVERIFY(m_form->ADODS_gdzc->isOpen());
    // Width 0 keeps the first column out of sight while its value stays in the model. Column
    // indexes therefore still count it, and the name is at column 2.
    QCOMPARE(m_form->DBGrid1->columnWidth(0), 0);
    QCOMPARE(m_form->DBGrid1->columnWidth(2), 150);
    QCOMPARE(m_form->DBGrid1->columnWidth(5), 120);
    QCOMPARE(m_form->DBGrid1->columnWidth(10), 80);
}

void AssetAddTest::saveStoresEveryFieldAndClears()
{
    fillValid();
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    QVERIFY(m_folder->host().messages.isEmpty());
    // The leading 1 is the number of the first asset in a fresh table. The whole row is compared
    // at once, so two fields swapped on the way to the table would fail here too.
    QCOMPARE(m_folder->rows(QStringLiteral("select * from [固定资产]")),
        QStringList { QStringLiteral("1|ZC-01|笔记本电脑|电子设备|X1|联想|2023-05-06|GB-7|"
                                     "2024-02-29|0.05|5|8000|8000|2|财务处|使用中|仓库|购入|"
                                     "刘洋|二楼") });
    // The grid shows the new asset, and the editor is ready for the next one.
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 1);
    QCOMPARE(m_form->DBGrid1->model()->index(0, 2).data().toString(), QStringLiteral("笔记本电脑"));
    // Read again after the save, so losing the column layout when the new row comes in would be
    // noticed.
    QCOMPARE(m_form->DBGrid1->columnWidth(1), 100);
    for (QLineEdit *box : { ed()->Edit1, ed()->Edit2, ed()->Edit8, ed()->Edit9, ed()->Edit11 })
        QVERIFY(box->text().isEmpty());
    for (QComboBox *list : { ed()->ComboBox1, ed()->ComboBox3, ed()->ComboBox6 })
        QCOMPARE(list->currentIndex(), -1);
    QVERIFY(ed()->DateEdit1->text().isEmpty());
    // Clearing the editor does not leave this date empty but puts today back in place of
    // 2024-02-29.
    QCOMPARE(ed()->DateEdit2->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));

    // The same entry again is simply a second asset.
    fillValid();
    m_form->BitBtn1Click();
    QCOMPARE(assetCount(), 2);
}

void AssetAddTest::saveChecks_data()
{
    // The field is an object name, except for "*" and "Edit2+Edit8", which select special cases in
    // saveChecks. The value is ignored for those two and for lists, which are simply deselected.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // clang-format off
    QTest::newRow("名称 empty") << "Edit2" << "" << "固定资产名称不能为空！" << "Edit2";
    // Blanks count as empty, so a name of three spaces is refused like a missing one.
    QTest::newRow("名称 blanks") << "Edit2" << "   " << "固定资产名称不能为空！" << "Edit2";
    QTest::newRow("类别 none") << "ComboBox1" << "" << "固定资产类别不能为空！" << "ComboBox1";
    QTest::newRow("生产厂家 empty") << "Edit4" << " " << "生产厂家不能为空！" << "Edit4";
    QTest::newRow("入帐日期 empty") << "DateEdit2" << "" << "入帐日期不能为空！" << "DateEdit2";
    QTest::newRow("年限 empty") << "Edit7" << "" << "预计使用年限不能为空！" << "Edit7";
    QTest::newRow("年限 zero") << "Edit7" << "0" << "预计使用年限不能为零！" << "Edit7";
    // "-0" is not the text "0" but gets the same message, so the check has to judge the number.
    QTest::newRow("年限 minus zero") << "Edit7" << "-0" << "预计使用年限不能为零！" << "Edit7";
    QTest::newRow("原值 empty") << "Edit8" << "" << "固定资产原值不能为空！" << "Edit8";
    QTest::newRow("使用情况 none") << "ComboBox3" << "" << "使用情况不能为空！" << "ComboBox3";
    // With everything empty, the first check in the order is the one reported.
    QTest::newRow("all empty") << "*" << "" << "固定资产名称不能为空！" << "Edit2";
    // The checks come before anything else: 名称 missing wins over a bad 原值.
    QTest::newRow("order before conversion") << "Edit2+Edit8" << "" << "固定资产名称不能为空！"
                                             << "Edit2";
    // clang-format on
}

void AssetAddTest::saveChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    fillValid();
    if (field == QLatin1String("*")) {
        // Clearing the editor puts today into DateEdit2, so that date has to be emptied separately
        // to get a form with nothing in it.
        m_form->BitBtn2Click();
        ed()->DateEdit2->setText(QString());
    } else if (field == QLatin1String("Edit2+Edit8")) {
        ed()->Edit2->clear();
        // 1-2 cannot be converted and would raise an error of its own, so getting the message
        // about the name proves that the empty checks run first.
        ed()->Edit8->setText(QStringLiteral("1-2"));
    } else if (auto box = m_form->findChild<QLineEdit *>(field)) {
        // findChild gives null when no child has both this name and this type, so the chain tries
        // line edit, then list, and leaves the dates for last.
        box->setText(value);
    } else if (auto list = m_form->findChild<QComboBox *>(field)) {
        list->setCurrentIndex(-1);
    } else {
        m_form->findChild<DateEdit *>(field)->setText(value);
    }
    // Taken after the change and before the click, so it is the text the refused save must leave
    // alone.
    const QString typedName = ed()->Edit2->text();

    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);

    // Exactly one message: the first failed check ends the save, even when everything is empty.
    QCOMPARE(m_folder->host().messages.size(), 1);
    const auto msg = m_folder->host().messages.first();
    QCOMPARE(msg.icon, Dialogs::Icon::Error);
    QCOMPARE(msg.title, QStringLiteral("提示信息"));
    QCOMPARE(msg.text, message);
    QWidget *expected = m_form->findChild<QWidget *>(focus);
    QVERIFY(expected);
    // The focus lands on the line edit inside a DateEdit, not on the DateEdit itself, so the
    // expected widget is swapped for the inner one.
    if (auto date = qobject_cast<DateEdit *>(expected))
        expected = date->lineEdit();
    QCOMPARE(QApplication::focusWidget(), expected);
    QCOMPARE(assetCount(), 0);
    QCOMPARE(ed()->Edit2->text(), typedName); // the editor keeps what was typed
}

void AssetAddTest::unconvertibleInputWritesNothing_data()
{
    // These values all pass the empty checks and fail only when converted. A lone minus fails here
    // for 年限, whereas for 原值, 净值 and 数量 it is stored as 0.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");

    // clang-format off
    QTest::newRow("原值 1-2") << "Edit8" << "1-2";
    QTest::newRow("净残值率 1.2.3") << "Edit6" << "1.2.3";
    QTest::newRow("数量 lone point") << "Edit10" << ".";
    QTest::newRow("年限 lone minus") << "Edit7" << "-";
    QTest::newRow("年限 1-2") << "Edit7" << "1-2";
    // Well formed, but February 2024 has only 29 days.
    QTest::newRow("入帐日期 no such day") << "DateEdit2" << "2024-02-30";
    QTest::newRow("出厂日期 not a date") << "DateEdit1" << "2023/05/06";
    // clang-format on
}

void AssetAddTest::unconvertibleInputWritesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, value);

    // One asset is already listed, so a register left closed or emptied by the error would show as
    // a row count other than 1.
    m_folder->addAsset({});
    m_form->prepare();
    fillValid();
    if (auto box = m_form->findChild<QLineEdit *>(field))
        box->setText(value);
    else
        m_form->findChild<DateEdit *>(field)->setText(value);
    // Set after Edit8, whose changes overwrite it. 77 differs from the 原值 in every row, so finding
    // it later shows that it was kept and not copied again.
    ed()->Edit9->setText(QStringLiteral("77"));

    // Clicking goes through the application object, which reports the conversion error.
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    QCOMPARE(assetCount(), 1);
    // Nothing typed is lost, and the register is still listed.
    if (auto box = m_form->findChild<QLineEdit *>(field))
        QCOMPARE(box->text(), value);
    else
        QCOMPARE(m_form->findChild<DateEdit *>(field)->text(), value);
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("笔记本电脑"));
    QCOMPARE(ed()->Edit9->text(), QStringLiteral("77"));
    QVERIFY(m_form->ADODS_gdzc->isOpen());
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 1);
}

void AssetAddTest::rejectedInsertKeepsEditor()
{
    m_folder->addAsset({});
    // Makes the database refuse the insert after the checks and conversions have passed, so the
    // failure comes at the last step of the save.
    m_folder->refuseWrites(QStringLiteral("insert"), QStringLiteral("固定资产"),
                           QStringLiteral("写入被拒绝"));
    m_form->prepare();
    fillValid();
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    // Only looks for the refusal inside the message, because the database layer may put text of
    // its own around it.
    QVERIFY(m_folder->host().lastText().contains(QStringLiteral("写入被拒绝")));
    QCOMPARE(assetCount(), 1);
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("笔记本电脑"));
    QCOMPARE(ed()->Edit8->text(), QStringLiteral("8000"));
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 1);
}

void AssetAddTest::roundingAndNormalisation_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("column");
    QTest::addColumn<double>("stored");

    // clang-format off
    QTest::newRow("原值 2.125 half to even") << "Edit8" << "2.125" << "原值" << 2.12;
    // 2.125 and 2.375 are exact in binary, so they are true ties at two decimals. The even last
    // digit wins: 2.12 goes down and 2.38 goes up.
    QTest::newRow("原值 2.375 half to even") << "Edit8" << "2.375" << "原值" << 2.38;
    QTest::newRow("原值 1234.5 kept") << "Edit8" << "1234.5" << "原值" << 1234.5;
    // Between -12.50 and -12.51 the even digit is 0, so -12.5 is stored.
    QTest::newRow("原值 negative") << "Edit8" << "-12.505" << "原值" << -12.5;
    // 净值 is rounded by the same rule as 原值, so the copied 2.125 does not end up as 2.13 beside
    // 2.12.
    QTest::newRow("净值 follows rounded") << "Edit8" << "2.125" << "净值" << 2.12;
    QTest::newRow("净残值率 0.125") << "Edit6" << "0.125" << "净残值率" << 0.12;
    QTest::newRow("数量 6.625") << "Edit10" << "6.625" << "数量" << 6.62;
    QTest::newRow("数量 empty") << "Edit10" << "" << "数量" << 0.0;
    QTest::newRow("数量 lone minus") << "Edit10" << "-" << "数量" << 0.0;
    // An erased 净值 is stored as 0 and not refilled from 原值, which still holds 8000.
    QTest::newRow("净值 erased") << "Edit9" << "" << "净值" << 0.0;
    QTest::newRow("净值 lone minus") << "Edit9" << "-" << "净值" << 0.0;
    QTest::newRow("净残值率 empty") << "Edit6" << "" << "净残值率" << 0.0;
    // A lone minus is not empty, so it passes the check that refuses an empty 原值 and is stored as
    // 0.
    QTest::newRow("原值 lone minus") << "Edit8" << "-" << "原值" << 0.0;
    // clang-format on
}

void AssetAddTest::roundingAndNormalisation()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, column);
    QFETCH(double, stored);

    fillValid();
    m_form->findChild<QLineEdit *>(field)->setText(typed);
    // Calls the handler directly instead of clicking, which is enough here because every row is
    // expected to convert without an error.
    m_form->BitBtn1Click();
    QVERIFY(m_folder->host().messages.isEmpty());
    const QVariant v = m_folder->scalar(QStringLiteral("select [%1] from [固定资产]").arg(column));
    // An invalid QVariant also converts to 0.0, so without this check the rows expecting 0.0 could
    // pass with no value read at all.
    QVERIFY(v.isValid());
    // QCOMPARE allows doubles a tiny relative difference, so 2.12 need not match to the last bit,
    // while an expected 0.0 matches only 0.
    QCOMPARE(v.toDouble(), stored);
}

void AssetAddTest::netValueFollowsPurchaseValue()
{
    fillValid();
    ed()->Edit8->clear();
    ed()->Edit8->setFocus();
    // Typed key by key, so 净值 has to keep up with every change and end on the full 1234.5.
    QTest::keyClicks(ed()->Edit8, QStringLiteral("1234.5"));
    QCOMPARE(ed()->Edit9->text(), QStringLiteral("1234.5"));

    // 净值 typed over after the last change of 原值 is what is stored.
    ed()->Edit9->setText(QStringLiteral("1000"));
    m_form->BitBtn1Click();
    QCOMPARE(m_folder->rows(QStringLiteral("select [原值],[净值] from [固定资产]")),
        QStringList { QStringLiteral("1234.5|1000") });

    // A later change of 原值 overwrites 净值 again.
    fillValid();
    ed()->Edit9->setText(QStringLiteral("1000"));
    // setText leaves the cursor at the end, so Backspace turns 8000 into 800, and that one edit
    // replaces the typed 1000.
    QTest::keyClick(ed()->Edit8, Qt::Key_Backspace);
    QCOMPARE(ed()->Edit9->text(), QStringLiteral("800"));
}

void AssetAddTest::emptyOptionalFieldsStored()
{
    fillValid();
    ed()->Edit1->clear();
    // Blanks alone are trimmed away, so this field must be stored like the ones that were cleared.
    ed()->Edit3->setText(QStringLiteral("   "));
    ed()->Edit5->clear();
    ed()->DateEdit1->setText(QString());
    ed()->ComboBox2->setCurrentIndex(-1);
    ed()->ComboBox6->setCurrentIndex(-1);
    ed()->Edit11->clear();
    m_form->BitBtn1Click();
    QVERIFY(m_folder->host().messages.isEmpty());
    // Empty texts are stored as empty texts, an empty date as null.
    QCOMPARE(m_folder->rows(QStringLiteral(
                 "select [代码] is null, [代码], [型号], [国标编号] is null, [出厂日期] is null, "
                 "[使用部门], [保管员] is null, [备注] from [固定资产]")),
        QStringList { QStringLiteral("0|||0|1||0|") });
}

void AssetAddTest::freeTextStoredLiterally_data()
{
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("quotes") << QStringLiteral("O'Neil \"大\" ''");
    QTest::newRow("wildcards") << QStringLiteral("100% * [A] _?");
    // Pasted between quotes in a statement, this text would end the value and empty the table. The
    // asset added beforehand gives such a delete something to remove, and the final count of 2
    // would reveal it.
    QTest::newRow("sql-like") << QStringLiteral("x'); delete from [固定资产]; --");
    QTest::newRow("200 characters") << QString(200, QChar(0x7535));
    // Each of these characters takes two QChars, so a cut or conversion by single units would
    // damage them.
    QTest::newRow("outside the BMP") << QStringLiteral("𠀋𩸽 😀");
    // clang-format on
}

void AssetAddTest::freeTextStoredLiterally()
{
    QFETCH(QString, text);
    m_folder->addAsset({});
    // Reads the existing asset into the register; the one saved next gets number 2 and the second
    // grid row.
    m_form->prepare();
    fillValid();
    // The six boxes that take free text. The samples have no blanks at either end, because saving
    // trims them, and no "|", because that separates the compared columns.
    for (QLineEdit *box :
        { ed()->Edit1, ed()->Edit2, ed()->Edit3, ed()->Edit4, ed()->Edit5, ed()->Edit11 })
        box->setText(text);
    m_form->BitBtn1Click();
    QVERIFY(m_folder->host().messages.isEmpty());
    QCOMPARE(m_folder->rows(QStringLiteral(
                 "select [代码],[名称],[型号],[生产厂家],[国标编号],[备注] from [固定资产] "
                 "where [编号]=2")),
        QStringList { QStringList(6, text).join(QLatin1Char('|')) });
    QCOMPARE(assetCount(), 2);
    // The grid shows it back unchanged.
    QCOMPARE(m_form->DBGrid1->model()->index(1, 2).data().toString(), text);
}

void AssetAddTest::custodianNarrowing_data()
{
    // A null department is not found in the list, so nothing is selected and all four custodians
    // are expected.
    QTest::addColumn<QString>("department");
    QTest::addColumn<QStringList>("custodians");
    // clang-format off
    QTest::newRow("no department") << QString()
                                   << QStringList { "王伟", "李娜", "张强", "刘洋" };
    QTest::newRow("财务处") << "财务处" << QStringList { "王伟", "刘洋" };
    // The quote must not break the lookup of custodians by department name.
    QTest::newRow("quote in name") << "O'Neil's 部" << QStringList { "张强" };
    // clang-format on
}

void AssetAddTest::custodianNarrowing()
{
    QFETCH(QString, department);
    QFETCH(QStringList, custodians);

    ed()->ComboBox2->setCurrentIndex(indexOf(ed()->ComboBox2, department));
    // Opening the list is what refills it.
    ed()->ComboBox6->showPopup();
    // Closing the list keeps its items, so they can be read afterwards.
    ed()->ComboBox6->hidePopup();
    QStringList offered;
    for (int i = 0; i < ed()->ComboBox6->count(); ++i)
        offered << ed()->ComboBox6->itemText(i);
    // Compares the order as well as the names: custodians appear in the order in which init
    // inserted them.
    QCOMPARE(offered, custodians);
    // QComboBox selects the first item when an empty list is filled, so -1 shows that the refill
    // leaves the choice to the operator.
    QCOMPARE(ed()->ComboBox6->currentIndex(), -1);
    QVERIFY(m_folder->host().messages.isEmpty());
}

void AssetAddTest::departmentChangeEmptiesCustodian()
{
    ed()->ComboBox2->setCurrentIndex(0);
    ed()->ComboBox6DropDown();
    // Index 1 of the narrowed list 王伟, 刘洋; in the full list it would be 李娜.
    ed()->ComboBox6->setCurrentIndex(1);
    QCOMPARE(ed()->ComboBox6->currentText(), QStringLiteral("刘洋"));

    // The operator picks another department with the keyboard.
    ed()->ComboBox2->setFocus();
    // A key press changes the department as an operator would, moving from index 0 to index 1.
    QTest::keyClick(ed()->ComboBox2, Qt::Key_Down);
    QCOMPARE(ed()->ComboBox2->currentText(), QStringLiteral("技术部"));
    QCOMPARE(ed()->ComboBox6->currentIndex(), -1);
    QCOMPARE(ed()->ComboBox6->count(), 2); // the items stay until the next drop-down
}

void AssetAddTest::enterMovesFocus_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // clang-format off
    QTest::newRow("代码 → 名称") << "Edit1" << "Edit2";
    QTest::newRow("型号 → 生产厂家") << "Edit3" << "Edit4";
    QTest::newRow("数量 → 使用部门") << "Edit10" << "ComboBox2";
    QTest::newRow("备注 → 保存") << "Edit11" << "BitBtn1";
    // clang-format on
}

void AssetAddTest::enterMovesFocus()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    auto box = m_form->findChild<QLineEdit *>(from);
    // Put in by setText, so even the number box 数量 holds letters, and the test can see that Enter
    // leaves the text alone.
    box->setText(QStringLiteral("ab"));
    box->setFocus();
    QCOMPARE(QApplication::focusWidget(), box);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_form->findChild<QWidget *>(to));
    QCOMPARE(box->text(), QStringLiteral("ab"));
    // Enter on a box moves on again; Enter on 保存 presses it (and its checks refuse).
    const bool onButton = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    // The first press was Return on the main keys and this one is Enter on the keypad; both must
    // work. Whether the focus is on the button is noted beforehand, because the refused save moves
    // it to the name box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QCOMPARE(assetCount(), 0);
    // Only 备注 has been filled in this case, so the first check, the one for the name, refuses the
    // save.
    if (onButton)
        QCOMPARE(m_folder->host().lastText(), QStringLiteral("固定资产名称不能为空！"));
    else
        QVERIFY(m_folder->host().messages.isEmpty());
}

void AssetAddTest::typingFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("原值 letters, comma, blank") << "Edit8" << "1a, 2" << "12";
    QTest::newRow("原值 signed decimal") << "Edit8" << "-12.5" << "-12.5";
    QTest::newRow("净值 signed decimal") << "Edit9" << "-0.5x" << "-0.5";
    QTest::newRow("净残值率") << "Edit6" << "0.05%" << "0.05";
    QTest::newRow("数量") << "Edit10" << "-3.5pcs" << "-3.5";
    // Keys are dropped one at a time: the point is refused and the 5 after it still arrives, so
    // -1.5 becomes -15.
    QTest::newRow("年限 no point") << "Edit7" << "-1.5" << "-15";
    QTest::newRow("名称 takes anything") << "Edit2" << "a-1.5,x" << "a-1.5,x";
    // clang-format on
}

void AssetAddTest::typingFilters()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    auto box = m_form->findChild<QLineEdit *>(field);
    box->setFocus();
    // Sends real key presses, since setText would go past the filter.
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), shown);
}

void AssetAddTest::refreshClearsWithoutRereading()
{
    fillValid();
    // Added behind the window's back after the register was opened, so the table has one asset
    // while the grid still lists none.
    m_folder->addAsset({});
    QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
    QVERIFY(ed()->Edit2->text().isEmpty());
    QVERIFY(ed()->Edit8->text().isEmpty());
    QCOMPARE(ed()->ComboBox1->currentIndex(), -1);
    QCOMPARE(ed()->DateEdit2->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(ed()->ComboBox1->count(), 2); // the items stay
    // Still 0: refreshing clears the editor but does not read the register again.
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 0);
}

void AssetAddTest::exitClosesRegister_data()
{
    QTest::addColumn<bool>("closeBox");
    // clang-format off
    QTest::newRow("退出") << false;
    QTest::newRow("close box") << true;
    // clang-format on
}

void AssetAddTest::exitClosesRegister()
{
    QFETCH(bool, closeBox);
    QVERIFY(m_form->ADODS_gdzc->isOpen());
    // Both ways out must hide the window and close the register; the form object itself stays
    // alive.
    if (closeBox)
        m_form->close();
    else
        QTest::mouseClick(m_form->BitBtn3, Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    QVERIFY(!m_form->ADODS_gdzc->isOpen());
    // The next opening lists the register again, a new asset included.
    m_folder->addAsset({});
    // The same form is prepared a second time, so closing must leave it in a state that can be
    // opened again.
    m_form->prepare();
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 1);
}

void AssetAddTest::freeTextBoxesCarryInputMethod()
{
    setInputMethodName(QStringLiteral("搜狗拼音"));
    // The boxes get the input method name during prepare, and init ran it before the name was set.
    m_form->prepare();
    for (QWidget *box : { (QWidget *)ed()->Edit1, (QWidget *)ed()->Edit2, (QWidget *)ed()->Edit3,
             (QWidget *)ed()->Edit4, (QWidget *)ed()->Edit5, (QWidget *)ed()->Edit11 })
        QCOMPARE(box->property("inputMethod").toString(), QStringLiteral("搜狗拼音"));
    // A number box takes no free text and so gets no input method.
    QVERIFY(ed()->Edit8->property("inputMethod").toString().isEmpty());
    // The name is not kept in the form or folder, so cleanup would not undo it and later tests
    // would run with it.
    setInputMethodName(QString());
}

// The moc include after this is needed because a class with Q_OBJECT is defined in a source file
// instead of a header.
GDZC_TEST_MAIN(AssetAddTest)
#include "tst_assetadd.moc"
