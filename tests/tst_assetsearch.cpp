// Tests of the asset search dialog: automatic ticking, list reloads and the rows a search finds.
#include "fixture.h"
#include "windowtesting.h"

#include "assets/assetsearchform.h"
#include "assets/assetsearchtarget.h"
#include "store/dataset.h"
#include "store/errors.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Stands in for the change window: narrows a register dataset by the filter it is
// handed and records the names of the rows that match.
class RegisterTarget : public AssetSearchTarget
{
public:
    // Nothing here opens the dataset; applySearchFilter does that, so the rows can first be read
    // after a search has run.
    explicit RegisterTarget(Connection &db)
        : rows(db, QStringLiteral("select * from [固定资产]"))
    { }
    // Stands at the end of the dialog's "确定" path: it rebuilds the result from the whole register
    // and leaves the names in `found`, where search() compares them.
    void applySearchFilter(const QString &filter) override
    {
        // Counted before the failure check, so a call that ends in an exception counts too.
        ++calls;
        // The exception leaves before `rows` is touched, so an earlier result and `found` stay as
        // they were.
        if (failWith.size())
            throw DataError(failWith);
        // The dataset is closed and its old filter dropped first. Without this, a search with an
        // empty filter would still show the rows of the search before it.
        rows.close();
        rows.setFiltered(false);
        rows.setFilter(QString());
        // An empty filter means the whole register, so filtering stays off and each row is listed.
        if (!filter.isEmpty()) {
            rows.setFilter(filter);
            rows.setFiltered(true);
        }
        rows.open();
        found.clear();
        for (rows.first(); !rows.eof(); rows.next())
            found.append(rows.fieldText(QStringLiteral("名称")));
        // Sorting frees the comparison from the row order of the table. Expected lists must
        // therefore be written in code-unit order: Latin letters first, then 办 (U+529E), 台
        // (U+53F0), 电 (U+7535), 笔 (U+7B14).
        found.sort();
    }
    // Public so that a test can look at the narrowed rows themselves, as cancelChangesNothing()
    // does.
    Dataset rows;
    QStringList found;
    int calls = 0;
    // Empty lets the search succeed; other text is thrown as the DataError's message.
    QString failWith;
};

// Turns a braced list into the map addAsset() takes. The field names are UTF-8 literals and need
// decoding; a name given twice keeps its last value.
QVariantMap asset(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap m;
    for (const auto &[k, v] : values)
        m.insert(QString::fromUtf8(k), v);
    return m;
}

} // namespace

class TestAssetSearch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void search_data();
    void search();
    void ticksFollowTheValue_data();
    void ticksFollowTheValue();
    void openingEmptiesValuesAndKeepsItems();
    void dropDownsReloadAndKeepTheTypedText();
    void custodiansNarrowedByDepartmentText();
    void cancelChangesNothing();
    void enterMovesThroughValuesThenBoxes();
    void targetFailureKeepsTheDialogOpen();

private:
    // Declared first and so destroyed last: the form and the target both work on this folder's
    // connection.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<TzccxForm> m_form;
    std::unique_ptr<RegisterTarget> m_target;
};

// Qt Test runs this before each test function and each data row, so a search starts from the same
// five assets and an unused form.
void TestAssetSearch::init()
{
    m_folder = std::make_unique<TestFolder>();
    TestFolder &f = *m_folder;
    f.addAsset(asset({ { "代码", "ZC001" }, { "名称", "台式电脑" }, { "类别", "电子设备" },
        { "型号", "T1" }, { "使用部门", "财务处" }, { "使用情况", "使用中" },
        { "存放地点", "一号楼101室" }, { "保管员", "王伟" } }));
    f.addAsset(asset({ { "代码", "ZC002" }, { "名称", "笔记本电脑" }, { "类别", "电子设备" },
        { "型号", "X1 Carbon" }, { "使用部门", "后勤处" }, { "使用情况", "未使用" },
        { "存放地点", "二号楼" }, { "保管员", "李娜" } }));
    // The one asset with an empty 使用部门 and the only one in state 报废; the rows that look for an
    // empty department or for 报废 count on that.
    f.addAsset(asset({ { "代码", "JJ001" }, { "名称", "办公桌" }, { "类别", "家具" },
        { "型号", "" }, { "使用部门", "" }, { "使用情况", "报废" }, { "存放地点", "" },
        { "保管员", "" }, { "净值", 0.0 } }));
    // Carries quotes, a percent sign, a star and brackets in its fields, so the rows about special
    // characters have exactly one asset to find.
    f.addAsset(asset({ { "代码", "50%*[x]" }, { "名称", "O'Neil's 电钻" }, { "类别", "工具" },
        { "型号", "[DZ]-1" }, { "使用部门", "O'Brien部" }, { "使用情况", "使用中" },
        { "存放地点", "仓库" }, { "保管员", "张'三" } }));
    // Shares its department with ZC001 and its state with ZC002, so only both conditions together
    // single it out.
    f.addAsset(asset({ { "代码", "ZC003" }, { "名称", "电话机" }, { "类别", "电子设备" },
        { "型号", "HT-2" }, { "使用部门", "财务处" }, { "使用情况", "未使用" },
        { "存放地点", "一号楼101室" }, { "保管员", "李娜" } }));
    m_form = std::make_unique<TzccxForm>(f.connection());
    m_target = std::make_unique<RegisterTarget>(f.connection());
    // The form gets a plain pointer; m_target keeps the ownership.
    m_form->setTarget(m_target.get());
}

void TestAssetSearch::cleanup()
{
    // The form goes first because it points at the target, and the folder last because both use
    // its connection.
    m_form.reset();
    m_target.reset();
    m_folder.reset();
}

// Each row: values typed into controls (object name → text), check boxes then ticked or
// unticked by hand, and the names of the assets found.
void TestAssetSearch::search_data()
{
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<QStringList>("handTicks");
    QTest::addColumn<QStringList>("found");

    // Written in the order that RegisterTarget's sort gives.
    const QStringList all = { "O'Neil's 电钻", "办公桌", "台式电脑", "电话机", "笔记本电脑" };
    QTest::newRow("nothing ticked lists everything") << QVariantMap() << QStringList() << all;
    // 电 stands at the start of 电话机, inside 台式电脑 and after Latin text in O'Neil's 电钻, so a match on
    // the beginning alone would miss some.
    QTest::newRow("名称 contains 电 anywhere")
        << QVariantMap { { "Edit2", "电" } } << QStringList()
        << QStringList { "O'Neil's 电钻", "台式电脑", "电话机", "笔记本电脑" };
    // Three codes begin with ZC. With the blanks left in, no code would match.
    QTest::newRow("代码 contains, blanks trimmed")
        << QVariantMap { { "Edit1", "  ZC  " } } << QStringList()
        << QStringList { "台式电脑", "电话机", "笔记本电脑" };
    QTest::newRow("类别 typed, contained")
        << QVariantMap { { "ComboBox1", "电子" } } << QStringList()
        << QStringList { "台式电脑", "电话机", "笔记本电脑" };
    // 财务 is part of 财务处, which two assets have; an empty result shows that the comparison is for
    // equality.
    QTest::newRow("使用部门 must be equal, not contained")
        << QVariantMap { { "ComboBox2", "财务" } } << QStringList() << QStringList();
    // 财务处 alone gives 台式电脑 and 电话机, 未使用 alone gives 笔记本电脑 and 电话机; joined by "and", only 电话机
    // remains.
    QTest::newRow("使用部门 and 使用情况 both")
        << QVariantMap { { "ComboBox2", "财务处" }, { "ComboBox3", "未使用" } } << QStringList()
        << QStringList { "电话机" };
    // 类别 is compared by containing, and an empty text is contained in each value.
    QTest::newRow("类别 ticked by hand with no value matches all")
        << QVariantMap() << QStringList { "CheckBox3" } << all;
    // 使用部门 is compared by equality, so an empty value finds only the asset whose department is
    // empty.
    QTest::newRow("使用部门 ticked by hand with no value matches empty departments")
        << QVariantMap() << QStringList { "CheckBox5" } << QStringList { "办公桌" };
    QTest::newRow("报废 typed into 使用情况")
        << QVariantMap { { "ComboBox3", "报废" } } << QStringList() << QStringList { "办公桌" };
    // Typing 报废 ticks CheckBox6 and the click takes the tick away again. If the state still
    // counted, nothing would be found, since 电话机 is 未使用.
    QTest::newRow("typed value then unticked by hand is left out")
        << QVariantMap { { "Edit2", "电话" }, { "ComboBox3", "报废" } }
        << QStringList { "CheckBox6" } << QStringList { "电话机" };
    QTest::newRow("quote in a contains value") << QVariantMap { { "Edit2", "O'Neil's" } }
                                               << QStringList() << QStringList { "O'Neil's 电钻" };
    QTest::newRow("quote in an equals value")
        << QVariantMap { { "ComboBox5", "张'三" }, { "ComboBox2", "O'Brien部" } } << QStringList()
        << QStringList { "O'Neil's 电钻" };
    // The code 50%*[x] contains these three characters side by side.
    QTest::newRow("wildcard characters are literal")
        << QVariantMap { { "Edit1", "%*[" } } << QStringList() << QStringList { "O'Neil's 电钻" };
    // Read as a wildcard, the star would match all five assets.
    QTest::newRow("a lone star is no wildcard")
        << QVariantMap { { "Edit1", "*" } } << QStringList() << QStringList { "O'Neil's 电钻" };
    QTest::newRow("brackets are literal")
        << QVariantMap { { "Edit3", "[DZ]" } } << QStringList() << QStringList { "O'Neil's 电钻" };
    // If the quote ended the text, the "or" part would match each name. Taken as one literal, the
    // value is in no name.
    QTest::newRow("a quote cannot change the filter's structure")
        << QVariantMap { { "Edit2", "x' or [名称] like '*" } } << QStringList() << QStringList();
    // Pasted in unescaped, this would give ='' or ''='', which is true for each row.
    QTest::newRow("equals with a quote cannot change the structure")
        << QVariantMap { { "ComboBox4", "' or ''='" } } << QStringList() << QStringList();
    QTest::newRow("nothing matches")
        << QVariantMap { { "Edit2", "不存在的资产" } } << QStringList() << QStringList();
}

// Works the dialog as a user does, with keys and mouse clicks, and then checks the whole outcome:
// no message, one call to the target, the right names and a closed dialog.
void TestAssetSearch::search()
{
    QFETCH(QVariantMap, typed);
    QFETCH(QStringList, handTicks);
    QFETCH(QStringList, found);

    // Control comes back here with the dialog on show, so the test can go on to use its controls.
    m_form->open();
    // A QVariantMap is walked in key order, so ComboBox2 is typed into before ComboBox5 whichever
    // was written first.
    for (auto it = typed.begin(); it != typed.end(); ++it) {
        QWidget *control = m_form->findChild<QWidget *>(it.key());
        QVERIFY2(control, qPrintable(it.key()));
        if (auto box = qobject_cast<QComboBox *>(control))
            typeText(box->lineEdit(), it.value().toString());
        else
            typeText(control, it.value().toString());
    }
    // Clicks come after the typing because a click toggles: a box that typing has ticked becomes
    // unticked, an untouched one ticked.
    for (const QString &name : handTicks) {
        auto *box = m_form->findChild<QCheckBox *>(name);
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton);
    }
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 0);
    QCOMPARE(m_target->calls, 1);
    QCOMPARE(m_target->found, found);
    QVERIFY(!m_form->isVisible());
}

// The numbers of a control and its box need not agree: Edit3 belongs to CheckBox4 and ComboBox1 to
// CheckBox3.
void TestAssetSearch::ticksFollowTheValue_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ticked");

    QTest::newRow("名称 typed") << "Edit2"
                                << "CheckBox2"
                                << "电" << true;
    // The text is not empty, yet blanks do not count as a value.
    QTest::newRow("代码 blanks only") << "Edit1"
                                      << "CheckBox1"
                                      << "   " << false;
    QTest::newRow("型号 typed") << "Edit3"
                                << "CheckBox4"
                                << "T1" << true;
    QTest::newRow("类别 typed") << "ComboBox1"
                                << "CheckBox3"
                                << "家具" << true;
    QTest::newRow("使用部门 typed") << "ComboBox2"
                                    << "CheckBox5"
                                    << "财务处" << true;
    QTest::newRow("存放地点 typed") << "ComboBox4"
                                    << "CheckBox7"
                                    << "仓库" << true;
    QTest::newRow("保管人员 typed") << "ComboBox5"
                                    << "CheckBox8"
                                    << "王伟" << true;
}

void TestAssetSearch::ticksFollowTheValue()
{
    QFETCH(QString, control);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(bool, ticked);

    m_form->open();
    QWidget *w = m_form->findChild<QWidget *>(control);
    auto *check = m_form->findChild<QCheckBox *>(box);
    QVERIFY(w && check);
    // An editable list takes its keys in the line edit inside it.
    QWidget *typeInto = qobject_cast<QComboBox *>(w) ? qobject_cast<QComboBox *>(w)->lineEdit() : w;
    typeText(typeInto, text);
    QCOMPARE(check->isChecked(), ticked);

    // Emptying the value unticks the box again.
    for (int i = 0; i < text.size(); ++i)
        QTest::keyClick(typeInto, Qt::Key_Backspace);
    // One Backspace was sent for each character typed, so the field is empty here. In the row of
    // blanks the box was never ticked and must stay so.
    QVERIFY(!check->isChecked());
}

// Dirties the form in several ways, hides it, opens it again and checks that values and ticks are
// gone while the list items remain.
void TestAssetSearch::openingEmptiesValuesAndKeepsItems()
{
    m_folder->exec(QStringLiteral("insert into [固定资产类别]([固定资产类别]) values('家具')"));
    m_form->open();
    // Called directly in place of opening the list; it loads the one category inserted above.
    m_form->ComboBox1DropDown();
    typeText(m_form->Edit2, QStringLiteral("电脑"));
    m_form->ComboBox3->setCurrentIndex(1); // chosen from the list
    QVERIFY(m_form->CheckBox6->isChecked());
    // Ticked with no value beside it. Clearing an empty list changes no text, so this box shows
    // that opening unticks the boxes themselves too.
    m_form->CheckBox7->setChecked(true);
    m_form->hide();

    // Forgets the first opening, so the count below is that of the second one alone.
    m_folder->host().clear();
    m_form->open();
    QCOMPARE(m_folder->host().modalShown.size(), 1);
    QVERIFY(m_form->Edit2->text().isEmpty());
    QVERIFY(m_form->ComboBox3->currentText().isEmpty());
    for (QCheckBox *box : m_form->findChildren<QCheckBox *>())
        QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    // The loaded category is still offered although its drop-down has not run again.
    QCOMPARE(m_form->ComboBox1->count(), 1);
    QCOMPARE(m_form->ComboBox3->count(), 4);
    QCOMPARE(m_form->buildFilter(), QString());
}

// Refilling a list could easily replace its text or set off the automatic tick; this pins down
// that neither happens.
void TestAssetSearch::dropDownsReloadAndKeepTheTypedText()
{
    m_folder->exec(QStringLiteral("insert into [存放地点]([存放地点名称]) values('仓库')"));
    m_folder->exec(QStringLiteral("insert into [存放地点]([存放地点名称]) values('二号楼')"));
    m_form->open();
    typeText(m_form->ComboBox4->lineEdit(), QStringLiteral("一号"));
    m_form->CheckBox7->setChecked(false); // unticked by hand: the reload must not tick it

    m_form->ComboBox4DropDown();
    QCOMPARE(m_form->ComboBox4->count(), 2);
    // Items come in the order of insertion, not of character codes, where 二 (U+4E8C) would precede
    // 仓 (U+4ED3).
    QCOMPARE(m_form->ComboBox4->itemText(0), QStringLiteral("仓库"));
    QCOMPARE(m_form->ComboBox4->itemText(1), QStringLiteral("二号楼"));
    QCOMPARE(m_form->ComboBox4->currentText(), QStringLiteral("一号"));
    QVERIFY(!m_form->CheckBox7->isChecked());

    // A row added since is offered at the next drop-down; nothing is kept open.
    m_folder->exec(QStringLiteral("insert into [存放地点]([存放地点名称]) values('三号楼')"));
    m_form->ComboBox4DropDown();
    QCOMPARE(m_form->ComboBox4->count(), 3);
    QVERIFY(!m_form->ADODS_cfdd->isOpen());
}

void TestAssetSearch::custodiansNarrowedByDepartmentText()
{
    m_folder->exec(
        QStringLiteral("insert into [保管人员]([保管员],[使用部门]) values('王伟','财务处')"));
    m_folder->exec(
        QStringLiteral("insert into [保管人员]([保管员],[使用部门]) values('李娜','后勤处')"));
    // The doubled quotes are SQL's way to write one, so the stored values are 张'三 and O'Brien部.
    m_folder->exec(QStringLiteral(
        "insert into [保管人员]([保管员],[使用部门]) values('张''三','O''Brien部')"));
    m_form->open();
    const auto offered = [this] {
        QStringList items;
        for (int i = 0; i < m_form->ComboBox5->count(); ++i)
            items.append(m_form->ComboBox5->itemText(i));
        return items;
    };

    // With no department typed, each custodian is offered.
    m_form->ComboBox5DropDown();
    QCOMPARE(offered(), (QStringList { "王伟", "李娜", "张'三" }));

    // The blanks around the department must be trimmed and its quote kept as data, or the list
    // would come back empty or the query fail.
    typeText(m_form->ComboBox2->lineEdit(), QStringLiteral(" O'Brien部 "));
    m_form->ComboBox5DropDown();
    QCOMPARE(offered(), QStringList { "张'三" });

    // Choosing a custodian, then changing the department, keeps the custodian's text.
    m_form->ComboBox5->setCurrentIndex(0);
    // Emptied first, so that the keys typed next make up the whole text.
    m_form->ComboBox2->lineEdit()->clear();
    typeText(m_form->ComboBox2->lineEdit(), QStringLiteral("财务处"));
    QCOMPARE(m_form->ComboBox5->currentText(), QStringLiteral("张'三"));
    m_form->ComboBox5DropDown();
    // The items now follow 财务处, so 张'三 is no longer among them; before this drop-down only the
    // kept text was checked.
    QCOMPARE(offered(), QStringList { "王伟" });
}

void TestAssetSearch::cancelChangesNothing()
{
    // An earlier search has narrowed the register.
    m_form->open();
    typeText(m_form->Edit2, QStringLiteral("电话"));
    m_form->BitBtn1Click();
    QCOMPARE(m_target->found, QStringList { "电话机" });

    m_form->open();
    // 桌 would find 办公桌 if the cancelled search were applied after all.
    typeText(m_form->Edit2, QStringLiteral("桌"));
    QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    // The one call is that of the first search.
    QCOMPARE(m_target->calls, 1);
    QCOMPARE(m_target->rows.recordCount(), 1);
    QCOMPARE(m_target->rows.fieldText(QStringLiteral("名称")), QStringLiteral("电话机"));
}

void TestAssetSearch::enterMovesThroughValuesThenBoxes()
{
    m_form->open();
    m_form->activateWindow();
    // Keyboard focus exists only in an active window, so focusWidget() is of no use before this.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->Edit1->setFocus();
    const QStringList expected = { "Edit2", "ComboBox1", "Edit3", "ComboBox2", "ComboBox3",
        "ComboBox4", "ComboBox5", "CheckBox1" };
    for (const QString &next : expected) {
        // The key goes to whatever has the focus now, so each step starts where the last one
        // landed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QWidget *focused = QApplication::focusWidget();
        // An editable list's focus sits in its line edit.
        if (focused && qobject_cast<QComboBox *>(focused->parentWidget()))
            focused = focused->parentWidget();
        QVERIFY(focused);
        QCOMPARE(focused->objectName(), next);
    }
    QVERIFY(m_form->Edit1->text().isEmpty());
    QCOMPARE(m_target->calls, 0); // Enter never presses "确定"
}

void TestAssetSearch::targetFailureKeepsTheDialogOpen()
{
    // Set before the search, so the target throws in the middle of the "确定" click.
    m_target->failWith = QStringLiteral("磁盘I/O错误");
    m_form->open();
    typeText(m_form->Edit2, QStringLiteral("电"));
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);

    // Exactly one message, with the error icon and the exception's own text; the dialog then stays
    // with the typed value, ready for another try.
    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    QCOMPARE(m_folder->host().lastText(), QStringLiteral("磁盘I/O错误"));
    QVERIFY(m_form->isVisible());
    QCOMPARE(m_form->Edit2->text(), QStringLiteral("电"));
}

GDZC_TEST_MAIN(TestAssetSearch)
#include "tst_assetsearch.moc"
