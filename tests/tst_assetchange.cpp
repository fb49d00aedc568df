// Tests of the asset-change window: asset load, save to the loaded asset, delete, search filter.
#include "fixture.h"
#include "windowtesting.h"

#include "assets/assetchangeform.h"
#include "assets/asseteditor.h"
#include "assets/assetsearchform.h"
#include "store/dataset.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

// Drives the asset-change window against a register built afresh for each test and checks what
// ends up in its editor, its grid and the stored rows. A test normally adds assets through the
// helpers, calls prepare() to open the form on them, then acts by mouse, key or direct handler
// call. Results are read from three places: the widgets, the messages recorded by the folder's
// host, and SQL run on the same store. Both members are shared by the helpers and replaced between
// tests, so no test depends on rows or editor state left by another.
class AssetChangeTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensWithFirstAssetLoaded();
    void loadShowsNumbersAsTheGridDoes();
    void unlistedValuesLoadEmpty();
    void emptyRegisterWritesNothing();
    void clickLoadsArrowKeysDoNot();
    void saveStoresAsTypedAndKeepsEditor();
    void saveKeepsSearchFilter();
    void disposalKindKeepsNetValue();
    void saveChecks_data();
    void saveChecks();
    void unconvertibleNumberWritesNothing();
    void deleteRow_data();
    void deleteRow();
    void searchMatchingNothing();
    void searchButtonOpensSearch();
    void searchValuesMatchLiterally_data();
    void searchValuesMatchLiterally();
    void closingSwitchesFilterOff_data();
    void closingSwitchesFilterOff();
    void loadShowsCustodianOfAnotherDepartment();

private:
    // Values in more replace the defaults column by column, so a test names only what it cares
    // about. The returned 编号 is what loadedAsset() is later compared with. Assets are added before
    // prepare(), so they are present when the form opens.
    qint64 add(const QString &name, const QVariantMap &more = {})
    {
        return addNamedAsset(*m_folder, name, more);
    }
    // Sorted by 编号, so the expected lists follow the order in which the assets were added.
    QStringList names()
    {
        return m_folder->rows(QStringLiteral("select [名称] from [固定资产] order by [编号]"));
    }
    // Tests take this snapshot before and after an action to show that nothing was written. They
    // pass 1 for the first asset added to the new folder.
    QStringList row(qint64 bh) { return assetRow(*m_folder, bh); }
    // Rows count from 0 in the grid as currently filtered, not in the whole register. Column 2
    // holds the name; column 0 has width 0 and could not be hit. Tests show the window and wait
    // for it before clicking.
    void clickRow(int row) { clickCell(m_form->DBGrid1, row, 2); }
    // Fills what the save checks ask for, so that only the want of a loaded asset can stop
    // the save.
    void fillPassingEntry(const QString &name)
    {
        ed()->Edit2->setText(name);
        // Index 0 exists because init() fills the category table before the form is built.
        ed()->ComboBox1->setCurrentIndex(0);
        ed()->Edit4->setText(QStringLiteral("厂家"));
        ed()->DateEdit2->setText(QStringLiteral("2024-01-01"));
        ed()->Edit7->setText(QStringLiteral("3"));
        ed()->Edit8->setText(QStringLiteral("100"));
        ed()->ComboBox3->setCurrentIndex(0);
    }
    AssetEditor *ed() const { return m_form->editor(); }

    // The form works on the folder's connection, so the folder is declared first: members are
    // destroyed in reverse order, and the form goes before it.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<TgdzcbgForm> m_form;
};

// Qt Test runs this before each test function and again for each data row, so every row starts
// with an empty register but filled lookup tables.
void AssetChangeTest::init()
{
    m_folder = std::make_unique<TestFolder>();
    // Order and number of these rows matter to the tests: 财务处 is department index 0 and 技术部 is
    // index 1, and of the three custodians two belong to 财务处 and one to 技术部.
    for (const char *sql : {
             "insert into [固定资产类别] ([固定资产类别]) values ('电子设备'), ('办公家具')",
             "insert into [使用部门] ([使用部门]) values ('财务处'), ('技术部')",
             "insert into [存放地点] ([存放地点名称]) values ('一号楼101室'), ('仓库')",
             "insert into [增加方式] ([增加方式]) values ('购入'), ('捐赠')",
             "insert into [保管人员] ([保管员],[使用部门]) values ('王伟','财务处'), "
             "('李娜','技术部'), ('刘洋','财务处')",
         })
        m_folder->exec(QString::fromUtf8(sql));
    // The form is only constructed here. Each test calls prepare() itself, after adding its assets
    // or setting a search opener.
    m_form = std::make_unique<TgdzcbgForm>(m_folder->connection());
}

void AssetChangeTest::cleanup()
{
    // Same order as the members' destruction: the form must be gone before the folder whose
    // connection it uses.
    m_form.reset();
    m_folder.reset();
}

void AssetChangeTest::opensWithFirstAssetLoaded()
{
    const qint64 first = add(QStringLiteral("台式电脑"));
    add(QStringLiteral("文件柜"));
    m_form->prepare();

    // The expected value is wrapped in an optional because QCOMPARE needs both sides of one type;
    // an editor with nothing loaded then fails the comparison.
    QCOMPARE(ed()->loadedAsset(), std::optional<qint64>(first));
    QCOMPARE(ed()->Edit1->text(), QStringLiteral("ZC001"));
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("台式电脑"));
    // From here on the expected texts are the defaults that add() stores when more is empty.
    // Amounts appear with two decimals, while the years in Edit7 appear as a whole number.
    QCOMPARE(ed()->Edit6->text(), QStringLiteral("0.05"));
    QCOMPARE(ed()->Edit7->text(), QStringLiteral("5"));
    QCOMPARE(ed()->Edit8->text(), QStringLiteral("10000.00"));
    QCOMPARE(ed()->Edit9->text(), QStringLiteral("10000.00"));
    QCOMPARE(ed()->Edit10->text(), QStringLiteral("1.00"));
    QCOMPARE(ed()->ComboBox1->currentText(), QStringLiteral("电子设备"));
    QCOMPARE(ed()->ComboBox2->currentText(), QStringLiteral("财务处"));
    QCOMPARE(ed()->ComboBox3->currentText(), QStringLiteral("使用中"));
    QCOMPARE(ed()->ComboBox6->currentText(), QStringLiteral("王伟"));
    QCOMPARE(ed()->DateEdit1->text(), QStringLiteral("2022-12-01"));
    QCOMPARE(ed()->DateEdit2->text(), QStringLiteral("2023-01-15"));
    // All eight usage states and every custodian are offered.
    QCOMPARE(ed()->ComboBox3->count(), 8);
    QCOMPARE(ed()->ComboBox3->itemText(6), QStringLiteral("报废"));
    QCOMPARE(ed()->ComboBox6->count(), 3);
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 2);
    // Column 0 stays in the model but is hidden by its zero width, so the column indexes used
    // elsewhere still count it.
    QCOMPARE(m_form->DBGrid1->columnWidth(0), 0);
    QCOMPARE(m_form->DBGrid1->columnWidth(8), 80);
}

// Exact halves go to the even cent in the editor, and a tiny negative amount shows as
// "0.00" there, while the grid shows the stored values; saving the asset unchanged stores
// what the boxes show.
void AssetChangeTest::loadShowsNumbersAsTheGridDoes()
{
    // 0.125, 2.125 and 2.375 are exact in binary, so they are true halves and the rounding rule
    // alone decides. To the even cent, 2.125 gives 2.12 and 2.375 gives 2.38; rounding halves up
    // would give 2.13 for the first.
    add(QStringLiteral("台式电脑"),
        { { QStringLiteral("净残值率"), 0.125 }, { QStringLiteral("原值"), 2.125 },
            { QStringLiteral("净值"), 2.375 }, { QStringLiteral("数量"), -0.001 } });
    m_form->prepare();

    QCOMPARE(ed()->Edit6->text(), QStringLiteral("0.12"));
    QCOMPARE(ed()->Edit8->text(), QStringLiteral("2.12"));
    QCOMPARE(ed()->Edit9->text(), QStringLiteral("2.38"));
    QCOMPARE(ed()->Edit10->text(), QStringLiteral("0.00"));
    // The grid shows the values as stored.
    QCOMPARE(m_form->DBGrid1->model()->index(0, 9).data().toString(), QStringLiteral("2.125"));
    QCOMPARE(m_form->DBGrid1->model()->index(0, 10).data().toString(), QStringLiteral("2.375"));

    m_form->BitBtn1Click();
    QVERIFY(m_folder->host().messages.isEmpty());
    // rows() joins the columns of a record with "|". The quantity comes back as 0, not -0.001,
    // because the save reads the box text "0.00".
    QCOMPARE(
        m_folder->rows(QStringLiteral("select [净残值率],[原值],[净值],[数量] from [固定资产]")),
        QStringList { QStringLiteral("0.12|2.12|2.38|0") });
}

void AssetChangeTest::unlistedValuesLoadEmpty()
{
    // The category and the place are missing from the lookup tables filled by init(), so no list
    // entry matches them; the null date has to come out as an empty box.
    add(QStringLiteral("旧设备"),
        { { QStringLiteral("类别"), QStringLiteral("已删除的类别") },
            { QStringLiteral("出厂日期"), QVariant() },
            { QStringLiteral("存放地点"), QStringLiteral("拆除的楼") } });
    m_form->prepare();
    QCOMPARE(ed()->ComboBox1->currentIndex(), -1);
    QCOMPARE(ed()->ComboBox4->currentIndex(), -1);
    QVERIFY(ed()->DateEdit1->text().isEmpty());
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("旧设备"));
    QCOMPARE(ed()->ComboBox2->currentText(), QStringLiteral("财务处"));

    // The unmatched category leaves the combo box without a choice, and the save's check stops on
    // that. The comparison shows that the old category text is still stored and was not replaced
    // by an empty one.
    const QStringList before = row(1);
    m_form->BitBtn1Click();
    QCOMPARE(m_folder->host().lastText(), QStringLiteral("固定资产类别不能为空！"));
    QCOMPARE(row(1), before);
}

void AssetChangeTest::emptyRegisterWritesNothing()
{
    m_form->prepare();
    QVERIFY(!ed()->loadedAsset());
    QVERIFY(ed()->Edit2->text().isEmpty());
    QVERIFY(ed()->DateEdit2->text().isEmpty()); // the change window leaves 入帐日期 empty

    fillPassingEntry(QStringLiteral("新资产"));
    m_form->BitBtn1Click();
    // With no asset loaded the save ends silently: it reports no error and does not insert the
    // entry as a new asset either.
    QVERIFY(m_folder->host().messages.isEmpty());
    QVERIFY(names().isEmpty());
}

void AssetChangeTest::clickLoadsArrowKeysDoNot()
{
    add(QStringLiteral("甲"));
    const qint64 second = add(QStringLiteral("乙"));
    add(QStringLiteral("丙"));
    m_form->prepare();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

    // Row 1 is the second asset, since rows count from 0.
    clickRow(1);
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("乙"));
    QCOMPARE(ed()->loadedAsset(), std::optional<qint64>(second));

    // The keyboard moves the highlight only.
    m_form->DBGrid1->setFocus();
    // The click left row 1 current, so Down leads to row 2, 丙. recNo() also counts from 0, which
    // is why 2 is expected.
    QTest::keyClick(m_form->DBGrid1, Qt::Key_Down);
    QCOMPARE(m_form->ADODS_gdzc->recNo(), 2);
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("乙"));

    // The save goes to the asset in the editor, not to the highlighted row.
    ed()->Edit2->setText(QStringLiteral("乙二"));
    m_form->BitBtn1Click();
    // The extra parentheses are needed: the preprocessor would otherwise split the braced list at
    // its commas into several macro arguments.
    QCOMPARE(names(), (QStringList { "甲", "乙二", "丙" }));
}

void AssetChangeTest::saveStoresAsTypedAndKeepsEditor()
{
    const qint64 bh = add(QStringLiteral("台式电脑"));
    m_form->prepare();
    // Typed numbers are stored unrounded: 0.125 and 2.125 stay as they are, unlike loaded values,
    // which are first shown with two decimals. A lone "-" and an empty box both count as 0, and
    // the remark loses its outer spaces.
    ed()->Edit6->setText(QStringLiteral("0.125"));
    ed()->Edit8->setText(QStringLiteral("2.125"));
    ed()->Edit9->setText(QStringLiteral("-"));
    ed()->Edit10->clear();
    ed()->Edit11->setText(QStringLiteral("  已调拨 "));
    ed()->DateEdit1->setText(QString());
    ed()->ComboBox2->setCurrentIndex(1); // 技术部: the custodian choice goes
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);

    QVERIFY(m_folder->host().messages.isEmpty());
    // The 1 is the result of "is null" for the cleared date. Nothing follows the last "|" because
    // changing the department emptied the custodian 王伟.
    QCOMPARE(m_folder->rows(
                 QStringLiteral("select [净残值率],[原值],[净值],[数量],[备注],[出厂日期] is null,"
                                "[使用部门],[保管员] from [固定资产]")),
        QStringList { QStringLiteral("0.125|2.125|0|0|已调拨|1|技术部|") });
    // The normalised boxes show "0"; the editor keeps the asset for another save.
    QCOMPARE(ed()->Edit9->text(), QStringLiteral("0"));
    QCOMPARE(ed()->Edit10->text(), QStringLiteral("0"));
    QCOMPARE(ed()->Edit8->text(), QStringLiteral("2.125"));
    QCOMPARE(ed()->loadedAsset(), std::optional<qint64>(bh));
    // The grid holds the stored value and shows it as stored.
    QCOMPARE(m_form->DBGrid1->model()->index(0, 9).data(Qt::EditRole).toString(),
        QStringLiteral("2.125"));
    QCOMPARE(m_form->DBGrid1->model()->index(0, 9).data().toString(), QStringLiteral("2.125"));

    // Saving a second time without clicking a row works only if the first save left the editor
    // tied to its asset.
    ed()->Edit8->setText(QStringLiteral("3"));
    m_form->BitBtn1Click();
    QCOMPARE(m_folder->scalar(QStringLiteral("select [原值] from [固定资产]")).toDouble(), 3.0);
}

void AssetChangeTest::saveKeepsSearchFilter()
{
    add(QStringLiteral("电脑甲"));
    add(QStringLiteral("文件柜"));
    const qint64 third = add(QStringLiteral("电脑乙"));
    m_form->prepare();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The filter leaves 电脑甲 and 电脑乙 and loads the first of them into the editor.
    m_form->applySearchFilter(QStringLiteral("[名称] like '*电脑*'"));
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 2);
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("电脑甲"));

    // Row 1 of the filtered grid is the third asset added, because 文件柜 is filtered out. Reading
    // the remark back by its 编号 proves that the save did not use the row position in the full
    // register.
    clickRow(1);
    ed()->Edit11->setText(QStringLiteral("已检修"));
    m_form->BitBtn1Click();

    QCOMPARE(
        m_folder->scalar(QStringLiteral("select [备注] from [固定资产] where [编号]=%1").arg(third))
            .toString(),
        QStringLiteral("已检修"));
    // Reopened with the filter still on, back on its first row, the editor unchanged.
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 2);
    // Highlight and editor differ on purpose here: the grid is on row 0, 电脑甲, while the editor
    // still holds 电脑乙, so a further save would go to 电脑乙.
    QCOMPARE(m_form->ADODS_gdzc->recNo(), 0);
    QCOMPARE(m_form->DBGrid1->currentIndex().row(), 0);
    QCOMPARE(m_form->DBGrid1->columnWidth(2), 150);
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("电脑乙"));
    QCOMPARE(ed()->loadedAsset(), std::optional<qint64>(third));
}

void AssetChangeTest::disposalKindKeepsNetValue()
{
    // The net value is neither 0 nor the default 10000, so a save that reset it for the state 报废
    // would be noticed.
    add(QStringLiteral("复印机"), { { QStringLiteral("净值"), 4321.5 } });
    m_form->prepare();
    ed()->ComboBox3->setCurrentIndex(ed()->ComboBox3->findText(QStringLiteral("报废")));
    m_form->BitBtn1Click();
    QCOMPARE(m_folder->rows(QStringLiteral("select [使用情况],[净值] from [固定资产]")),
        QStringList { QStringLiteral("报废|4321.5") });
}

// Each row spoils one field of an otherwise valid asset, so just one check can fail. The field
// column is the widget's object name. A name of two spaces must count as empty, and a service life
// of 0 is refused although the box is filled.
void AssetChangeTest::saveChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("年限 zero") << "Edit7" << "0" << "预计使用年限不能为0！";
    QTest::newRow("名称 blank") << "Edit2" << "  " << "固定资产名称不能为空！";
    QTest::newRow("原值 empty") << "Edit8" << "" << "固定资产原值不能为空！";
    QTest::newRow("入帐日期 empty") << "DateEdit2" << "" << "入帐日期不能为空！";
    // clang-format on
}

void AssetChangeTest::saveChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);

    add(QStringLiteral("台式电脑"));
    m_form->prepare();
    const QStringList before = row(1);
    // The lookup is by object name and type. DateEdit2 is not found as a QLineEdit and so reaches
    // the else branch, which uses its result without a test; a new data row must therefore name an
    // existing line edit or DateEdit.
    if (auto box = m_form->findChild<QLineEdit *>(field))
        box->setText(value);
    else
        m_form->findChild<DateEdit *>(field)->setText(value);
    m_form->BitBtn1Click();

    // Exactly one message means that the save stops at the failed check instead of going on to
    // others or to the write.
    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    QCOMPARE(m_folder->host().messages.first().title, QStringLiteral("提示信息"));
    QCOMPARE(m_folder->host().lastText(), message);
    QCOMPARE(row(1), before);
}

void AssetChangeTest::unconvertibleNumberWritesNothing()
{
    add(QStringLiteral("台式电脑"));
    m_form->prepare();
    const QStringList before = row(1);
    // The name is changed as well, so that a save which wrote some columns before failing on the
    // number would show up in the row comparison.
    ed()->Edit2->setText(QStringLiteral("改过的名称"));
    // "1.2.3" is not empty and so passes the check for a missing value, but it cannot be converted
    // to a number.
    ed()->Edit8->setText(QStringLiteral("1.2.3"));
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    QCOMPARE(row(1), before);
    // After the failure the typed texts stay in the boxes for correction, and the grid still lists
    // the asset.
    QCOMPARE(ed()->Edit8->text(), QStringLiteral("1.2.3"));
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("改过的名称"));
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 1);
}

// The loaded column is the name expected in the editor afterwards; an empty one means no asset.
// After a deletion the row that moves up into the same position is loaded: without 乙 at row 1 that
// is 丙. If the last row goes, the one before it is loaded.
void AssetChangeTest::deleteRow_data()
{
    QTest::addColumn<int>("assets");
    QTest::addColumn<int>("highlighted");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QString>("loaded");

    // clang-format off
    QTest::newRow("cancel") << 3 << 1 << false << QStringList { "甲", "乙", "丙" } << "乙";
    QTest::newRow("ok, middle row") << 3 << 1 << true << QStringList { "甲", "丙" } << "丙";
    QTest::newRow("ok, last row") << 3 << 2 << true << QStringList { "甲", "乙" } << "乙";
    QTest::newRow("ok, only asset") << 1 << 0 << true << QStringList {} << "";
    // clang-format on
}

void AssetChangeTest::deleteRow()
{
    QFETCH(int, assets);
    QFETCH(int, highlighted);
    QFETCH(bool, answer);
    QFETCH(QStringList, remaining);
    QFETCH(QString, loaded);

    const QStringList all = { "甲", "乙", "丙" };
    for (int i = 0; i < assets; ++i)
        add(all[i]);
    // A lending record of the asset stays: only the register is touched.
    m_folder->exec(
        QStringLiteral("insert into [固定资产借出] ([名称]) values ('%1')").arg(all[highlighted]));
    m_form->prepare();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    clickRow(highlighted);
    // The answer is set before the click because the question is asked and answered while the
    // click is being handled.
    m_folder->host().confirmAnswers = { answer };
    QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Question);
    QCOMPARE(m_folder->host().messages.first().title, QStringLiteral("删除"));
    QCOMPARE(m_folder->host().messages.first().text, QStringLiteral("您确定删除本记录吗？"));
    QCOMPARE(names(), remaining);
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), remaining.size());
    QCOMPARE(ed()->Edit2->text(), loaded);
    // Checks the loaded asset apart from the text, since an empty name box alone would not prove
    // that a later save has no target.
    QCOMPARE(bool(ed()->loadedAsset()), !loaded.isEmpty());
    QCOMPARE(m_folder->scalar(QStringLiteral("select count(*) from [固定资产借出]")).toInt(), 1);
    if (loaded.isEmpty())
        QVERIFY(ed()->DateEdit2->text().isEmpty());
}

void AssetChangeTest::searchMatchingNothing()
{
    add(QStringLiteral("台式电脑"));
    m_form->prepare();
    const QStringList before = row(1);
    m_form->applySearchFilter(QStringLiteral("[名称] = '无此资产'"));
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 0);
    QVERIFY(ed()->Edit2->text().isEmpty());
    QVERIFY(!ed()->loadedAsset());

    fillPassingEntry(QStringLiteral("填了名称"));
    m_form->BitBtn1Click();
    m_form->BitBtn2Click(); // nothing to delete either
    // Questions are recorded in the same list as errors, so an empty list also shows that the
    // delete button asked for no confirmation.
    QVERIFY(m_folder->host().messages.isEmpty());
    QCOMPARE(row(1), before);

    // An empty filter lists the whole register again and loads its first asset.
    m_form->applySearchFilter(QString());
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 1);
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("台式电脑"));
}

void AssetChangeTest::searchButtonOpensSearch()
{
    int opened = 0;
    // The opener refers to a local variable, so it must not be called once the test has returned;
    // cleanup() merely destroys the form that holds it.
    m_form->setSearchOpener([&opened] { ++opened; });
    m_form->prepare();
    QTest::mouseClick(m_form->BitBtn4, Qt::LeftButton);
    QCOMPARE(opened, 1);
}

// The typed text is looked for anywhere in the name, so "桌" finds both tables, in the order they
// were added. Characters with a meaning in a filter must stand for themselves: "*" or "%" as a
// wildcard would list all five assets, and "[A]" must match with its brackets. The last value
// would make the condition true for every asset if its quotes ended the text, so it has to find
// none.
void AssetChangeTest::searchValuesMatchLiterally_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("found");
    // clang-format off
    QTest::newRow("quote") << "'" << QStringList { "O'Neil 电脑" };
    QTest::newRow("star") << "*" << QStringList { "星号*柜" };
    QTest::newRow("percent") << "%" << QStringList { "100% 纸" };
    QTest::newRow("brackets") << "[A]" << QStringList { "[A]型桌" };
    QTest::newRow("plain") << "桌" << QStringList { "[A]型桌", "普通桌" };
    QTest::newRow("nothing") << "' or '1'='1" << QStringList {};
    // clang-format on
}

void AssetChangeTest::searchValuesMatchLiterally()
{
    QFETCH(QString, name);
    QFETCH(QStringList, found);
    for (const char *n : { "O'Neil 电脑", "100% 纸", "星号*柜", "[A]型桌", "普通桌" })
        add(QString::fromUtf8(n));
    // A copy of all columns of all assets, used at the end when the search found nothing and no
    // row may have changed.
    const QStringList before = m_folder->rows(QStringLiteral("select * from [固定资产]"));

    TzccxForm search(m_folder->connection());
    // The search form needs its target before it opens, because its search button applies the
    // filter to that form. Both objects are used by reference and outlive the click below.
    m_form->setSearchOpener([this, &search] {
        search.setTarget(m_form.get());
        search.open();
    });
    m_form->prepare();
    m_form->BitBtn4Click();
    search.Edit2->setText(name);
    search.BitBtn1Click();

    QStringList shown;
    for (int r = 0; r < m_form->DBGrid1->model()->rowCount(); ++r)
        shown << m_form->DBGrid1->model()->index(r, 2).data().toString();
    QCOMPARE(shown, found);
    // value(0) yields an empty string for an empty list, so the same line covers the search
    // without matches.
    QCOMPARE(ed()->Edit2->text(), found.value(0));
    QCOMPARE(bool(ed()->loadedAsset()), !found.isEmpty());

    // Saving right after the search writes to the first match only, or nothing at all.
    ed()->Edit11->setText(QStringLiteral("查后修改"));
    // When something was found, the loaded asset already satisfies the checks. Otherwise the boxes
    // are empty and must be filled, or a check would stop the save before the want of a loaded
    // asset could. The remark typed above is not touched by this.
    if (found.isEmpty())
        fillPassingEntry(QStringLiteral("填了名称"));
    m_form->BitBtn1Click();
    QVERIFY(m_folder->host().messages.isEmpty());
    const QStringList changed
        = m_folder->rows(QStringLiteral("select [名称] from [固定资产] where [备注]='查后修改'"));
    // mid(0, 1) is the first match or an empty list. For "桌" only [A]型桌 may carry the new remark,
    // although 普通桌 is listed too.
    QCOMPARE(changed, found.mid(0, 1));
    if (found.isEmpty())
        QCOMPARE(m_folder->rows(QStringLiteral("select * from [固定资产]")), before);
}

void AssetChangeTest::closingSwitchesFilterOff_data()
{
    QTest::addColumn<bool>("closeBox");
    // clang-format off
    QTest::newRow("退出窗口") << false;
    QTest::newRow("close box") << true;
    // clang-format on
}

// The exit button and the window's close box must have the same effect: window hidden, dataset
// closed and its filter switched off.
void AssetChangeTest::closingSwitchesFilterOff()
{
    QFETCH(bool, closeBox);
    add(QStringLiteral("电脑"));
    add(QStringLiteral("文件柜"));
    m_form->prepare();
    m_form->show();
    m_form->applySearchFilter(QStringLiteral("[名称] = '文件柜'"));
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 1);

    if (closeBox)
        m_form->close();
    else
        QTest::mouseClick(m_form->BitBtn3, Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    QVERIFY(!m_form->ADODS_gdzc->isOpen());
    QVERIFY(!m_form->ADODS_gdzc->filtered());

    // The same form object is opened again. A filter that survived the closing would list only
    // 文件柜, giving one row instead of two.
    m_form->prepare();
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 2);
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("电脑"));
}

void AssetChangeTest::loadShowsCustodianOfAnotherDepartment()
{
    add(QStringLiteral("甲"),
        { { QStringLiteral("使用部门"), QStringLiteral("技术部") },
            { QStringLiteral("保管员"), QStringLiteral("李娜") } });
    add(QStringLiteral("乙")); // 财务处, 王伟
    m_form->prepare();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QCOMPARE(ed()->ComboBox6->currentText(), QStringLiteral("李娜"));

    // The last drop-down offered only 技术部's custodians.
    ed()->ComboBox6DropDown();
    // The drop-down narrows the list to the custodians of the department chosen in the editor; 技术部
    // has just 李娜.
    QCOMPARE(ed()->ComboBox6->count(), 1);
    // Loading the other asset has to bring back all three custodians first. In the narrowed list
    // 王伟 could not be found and the box would come out empty.
    clickRow(1);
    QCOMPARE(ed()->ComboBox2->currentText(), QStringLiteral("财务处"));
    QCOMPARE(ed()->ComboBox6->currentText(), QStringLiteral("王伟"));
    QCOMPARE(ed()->ComboBox6->count(), 3);
}

// The .moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header; without it the class's meta-object code would be missing at link time.
GDZC_TEST_MAIN(AssetChangeTest)
#include "tst_assetchange.moc"
