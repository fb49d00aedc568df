// Tests of the lookup lists editor and the custodian windows.
#include "fixture.h"
#include "windowtesting.h"

#include "masterdata/custodianaddform.h"
#include "masterdata/custodianform.h"
#include "masterdata/lookupeditorform.h"
#include "store/dataset.h"
#include "widgets/datagrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Types text into a grid cell the way the operator does: open the cell's editor,
// type, leave the editor open (the save must post it).
void typeIntoCell(DataGrid *grid, int row, int column, const QString &text)
{
    const QModelIndex index = grid->model()->index(row, column);
    grid->setCurrentIndex(index);
    grid->edit(index);
    QWidget *editor = grid->indexWidget(index);
    QVERIFY2(editor, "no cell editor opened");
    if (auto line = qobject_cast<QLineEdit *>(editor))
        line->selectAll();
    typeText(editor, text);
}

void clickRow(DataGrid *grid, int row) { clickCell(grid, row, grid->isColumnHidden(0) ? 1 : 0); }

QStringList gridColumn(DataGrid *grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out.append(grid->model()->index(r, column).data().toString());
    return out;
}

QStringList comboItems(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

// Leaves the lookup editor either by "退出" or by the close box.
void leave(TdaszForm &form, bool byCloseBox)
{
    if (byCloseBox)
        form.close();
    else
        QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
}

struct ListCase
{
    QString table;
    QString column;
};
const ListCase listCases[] = {
    { "固定资产类别", "固定资产类别" },
    { "使用部门", "使用部门" },
    { "存放地点", "存放地点名称" },
    { "增加方式", "增加方式" },
};

} // namespace

class TestMasterData : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Lookup lists editor
    void addedValueIsWrittenOnLeaving_data();
    void addedValueIsWrittenOnLeaving();
    void deleteIsWrittenOnlyOnLeaving();
    void deleteOnEmptyListDoesNothing();
    void untypedNewRowIsNotStored();
    void failingWriteKeepsWindowAndChanges_data();
    void failingWriteKeepsWindowAndChanges();

    // Custodians
    void openingListsEveryone();
    void departmentFilter_data();
    void departmentFilter();
    void deleteCustodianAtOnce();
    void addChecks_data();
    void addChecks();
    void addWhileFilteredOnAnotherDepartment();
    void failedInsertKeepsTheDialogOpen();
    void leavingSwitchesFilterOff();

private:
    void addCustodians();
    std::unique_ptr<TestFolder> m_folder;
};

void TestMasterData::init() { m_folder = std::make_unique<TestFolder>(); }

void TestMasterData::cleanup() { m_folder.reset(); }

void TestMasterData::addedValueIsWrittenOnLeaving_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("byCloseBox");
    QTest::addColumn<QString>("value");

    QTest::newRow("category by 退出")
        << int(TdaszForm::Categories) << "资产类别设置" << false << "电子设备";
    QTest::newRow("category by close box")
        << int(TdaszForm::Categories) << "资产类别设置" << true << "家具";
    QTest::newRow("department, quotes and wildcards")
        << int(TdaszForm::Departments) << "使用部门设置" << false << "O'Brien \"部\" 50%*[1]";
    QTest::newRow("location by close box, outside the BMP")
        << int(TdaszForm::Locations) << "存放地点设置" << true << "𠀀号楼";
    QTest::newRow("method, 200 characters")
        << int(TdaszForm::Methods) << "增加方式设置" << false << QString(200, QChar(0x8D2D));
}

void TestMasterData::addedValueIsWrittenOnLeaving()
{
    QFETCH(int, which);
    QFETCH(QString, caption);
    QFETCH(bool, byCloseBox);
    QFETCH(QString, value);
    const ListCase &list = listCases[which];
    const QString select = QStringLiteral("select [%1] from [%2]").arg(list.column, list.table);

    TdaszForm form(m_folder->connection());
    form.open(which);
    QCOMPARE(m_folder->host().modalShown, QList<QWidget *> { &form });
    QCOMPARE(form.windowTitle(), caption);
    QVERIFY(form.DBGrid1->isColumnHidden(0));
    QCOMPARE(form.DBGrid1->columnWidth(1), 120);
    QCOMPARE(form.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), list.column);

    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QCOMPARE(form.DBGrid1->model()->rowCount(), 1);
    typeIntoCell(form.DBGrid1, 0, 1, value);
    QVERIFY(m_folder->rows(select).isEmpty()); // nothing written before leaving

    leave(form, byCloseBox);
    QVERIFY(!form.isVisible());
    QCOMPARE(m_folder->host().messages.size(), 0);
    // What the asset windows' lists read at their next opening.
    QCOMPARE(m_folder->rows(select), QStringList { value });
    for (Dataset *d : { form.ADODS_lb, form.ADODS_sybm, form.ADODS_cfdd, form.ADODS_zjfs })
        QVERIFY(!d->isOpen());
}

void TestMasterData::deleteIsWrittenOnlyOnLeaving()
{
    m_folder->exec(QStringLiteral("insert into [使用部门]([使用部门]) values('财务处')"));
    m_folder->exec(QStringLiteral("insert into [使用部门]([使用部门]) values('后勤处')"));
    m_folder->exec(QStringLiteral("insert into [使用部门]([使用部门]) values('保卫处')"));
    const QString select = QStringLiteral("select [使用部门] from [使用部门]");

    TdaszForm form(m_folder->connection());
    form.open(TdaszForm::Departments);
    clickRow(form.DBGrid1, 1);
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 0); // no question asked
    QCOMPARE(gridColumn(form.DBGrid1, 1), (QStringList { "财务处", "保卫处" }));
    QCOMPARE(m_folder->rows(select).size(), 3);

    QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
    QCOMPARE(m_folder->rows(select), (QStringList { "财务处", "保卫处" }));
}

void TestMasterData::deleteOnEmptyListDoesNothing()
{
    TdaszForm form(m_folder->connection());
    form.open(TdaszForm::Categories);
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    QCOMPARE(m_folder->host().messages.size(), 0);
    QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QCOMPARE(m_folder->scalar(QStringLiteral("select count(*) from [固定资产类别]")).toInt(), 0);
}

// "增加" and then leaving without typing stores no empty category.
void TestMasterData::untypedNewRowIsNotStored()
{
    TdaszForm form(m_folder->connection());
    form.open(TdaszForm::Categories);
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    // Typing straight after "增加" goes into the new row's value.
    typeText(form.DBGrid1, QStringLiteral("家"));
    QWidget *editor = form.DBGrid1->indexWidget(form.DBGrid1->currentIndex());
    QVERIFY(editor);
    QCOMPARE(form.DBGrid1->currentIndex().column(), 1);
    typeText(editor, QStringLiteral("具"));
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QCOMPARE(form.DBGrid1->model()->rowCount(), 2);
    QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
    QCOMPARE(m_folder->rows(QStringLiteral("select [固定资产类别] from [固定资产类别]")),
        QStringList { "家具" });
}

void TestMasterData::failingWriteKeepsWindowAndChanges_data()
{
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("退出") << false;
    QTest::newRow("close box") << true;
}

void TestMasterData::failingWriteKeepsWindowAndChanges()
{
    QFETCH(bool, byCloseBox);
    // The table refuses one value, as a database constraint would.
    m_folder->refuseWrites(QStringLiteral("insert"), QStringLiteral("固定资产类别"),
                           QStringLiteral("拒绝写入"), QStringLiteral("new.[固定资产类别]='坏'"));
    m_folder->exec(QStringLiteral("insert into [固定资产类别]([固定资产类别]) values('旧类别')"));
    const QString select = QStringLiteral("select [固定资产类别] from [固定资产类别]");

    TdaszForm form(m_folder->connection());
    form.open(TdaszForm::Categories);
    clickRow(form.DBGrid1, 0);
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton); // pending delete
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    typeIntoCell(form.DBGrid1, 0, 1, QStringLiteral("好"));
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    typeIntoCell(form.DBGrid1, 1, 1, QStringLiteral("坏"));

    leave(form, byCloseBox);
    QVERIFY(form.isVisible());
    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    QVERIFY(m_folder->host().lastText().contains(QStringLiteral("拒绝写入")));
    QCOMPARE(m_folder->rows(select), QStringList { "旧类别" }); // nothing half-written
    QVERIFY(form.ADODS_lb->isOpen());
    QCOMPARE(gridColumn(form.DBGrid1, 1), (QStringList { "好", "坏" }));

    // The operator corrects the refused value and leaves again.
    typeIntoCell(form.DBGrid1, 1, 1, QStringLiteral("改好"));
    leave(form, byCloseBox);
    QVERIFY(!form.isVisible());
    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->rows(select), (QStringList { "好", "改好" }));
}

void TestMasterData::addCustodians()
{
    for (const char *department : { "财务处", "后勤处", "研发'一部", "研发'一部分" })
        m_folder->exec(
            QStringLiteral("insert into [使用部门]([使用部门]) values(%1)")
                .arg(QStringLiteral("'%1'").arg(QString::fromUtf8(department).replace("'", "''"))));
    const std::pair<const char *, const char *> custodians[] = {
        { "王伟", "财务处" },
        { "李娜", "后勤处" },
        { "张三", "研发'一部" },
        { "赵敏", "财务处" },
        { "钱七", "研发'一部分" },
    };
    for (const auto &[name, department] : custodians)
        m_folder->exec(
            QStringLiteral("insert into [保管人员]([保管员],[使用部门]) values('%1','%2')")
                .arg(QString::fromUtf8(name), QString::fromUtf8(department).replace("'", "''")));
}

void TestMasterData::openingListsEveryone()
{
    addCustodians();
    TbgrysingleForm add(m_folder->connection());
    TbgryForm form(m_folder->connection(), &add);
    form.open();
    QCOMPARE(m_folder->host().modalShown, QList<QWidget *> { &form });
    QCOMPARE(form.windowTitle(), QStringLiteral("保管人员设置"));
    QCOMPARE(comboItems(form.ComboBox1),
        (QStringList { "所有部门", "财务处", "后勤处", "研发'一部", "研发'一部分" }));
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("所有部门"));
    QCOMPARE(gridColumn(form.DBGrid1, 1), (QStringList { "王伟", "李娜", "张三", "赵敏", "钱七" }));
    QVERIFY(form.DBGrid1->isColumnHidden(0));
    QCOMPARE(form.DBGrid1->columnWidth(1), 75);
    QCOMPARE(form.DBGrid1->columnWidth(2), 75);
}

void TestMasterData::departmentFilter_data()
{
    QTest::addColumn<QString>("department");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("one department") << "财务处" << QStringList { "王伟", "赵敏" };
    QTest::newRow("quote in the name, exactly that one") << "研发'一部" << QStringList { "张三" };
    QTest::newRow("a department without custodians") << "" << QStringList();
    QTest::newRow("所有部门 again")
        << "所有部门" << QStringList { "王伟", "李娜", "张三", "赵敏", "钱七" };
}

void TestMasterData::departmentFilter()
{
    QFETCH(QString, department);
    QFETCH(QStringList, shown);
    addCustodians();
    m_folder->exec(QStringLiteral("insert into [使用部门]([使用部门]) values('')"));

    TbgrysingleForm add(m_folder->connection());
    TbgryForm form(m_folder->connection(), &add);
    form.open();
    // First narrow to another department, so "所有部门" has something to undo.
    const auto choose = [&form](const QString &text) {
        const int i = form.ComboBox1->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        form.ComboBox1->setCurrentIndex(i);
        emit form.ComboBox1->activated(i);
    };
    choose(QStringLiteral("后勤处"));
    QCOMPARE(gridColumn(form.DBGrid1, 1), QStringList { "李娜" });
    choose(department);
    QCOMPARE(gridColumn(form.DBGrid1, 1), shown);
    QCOMPARE(m_folder->host().messages.size(), 0);

    // "删除" on a list that shows nobody does nothing.
    if (shown.isEmpty()) {
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(m_folder->scalar(QStringLiteral("select count(*) from [保管人员]")).toInt(), 5);
    }
}

void TestMasterData::deleteCustodianAtOnce()
{
    addCustodians();
    TbgrysingleForm add(m_folder->connection());
    TbgryForm form(m_folder->connection(), &add);
    form.open();
    clickRow(form.DBGrid1, 2);
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    QCOMPARE(m_folder->host().messages.size(), 0);
    QCOMPARE(m_folder->rows(QStringLiteral("select [保管员] from [保管人员]")),
        (QStringList { "王伟", "李娜", "赵敏", "钱七" }));
    QCOMPARE(gridColumn(form.DBGrid1, 1), (QStringList { "王伟", "李娜", "赵敏", "钱七" }));
}

void TestMasterData::addChecks_data()
{
    QTest::addColumn<QString>("department"); // empty: none chosen
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("no department") << ""
                                   << "周八"
                                   << "保管人员所在部门不能为空！"
                                   << "ComboBox1";
    QTest::newRow("blank name") << "后勤处"
                                << "   "
                                << "保管人员不能为空！"
                                << "Edit1";
    QTest::newRow("neither") << ""
                             << ""
                             << "保管人员所在部门不能为空！"
                             << "ComboBox1";
}

void TestMasterData::addChecks()
{
    QFETCH(QString, department);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    addCustodians();

    TbgrysingleForm add(m_folder->connection());
    TbgryForm form(m_folder->connection(), &add);
    form.open();
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QCOMPARE(m_folder->host().modalShown.last(), &add);
    if (!department.isEmpty())
        add.ComboBox1->setCurrentIndex(add.ComboBox1->findText(department));
    typeText(add.Edit1, name);
    add.Edit1->setFocus();
    QTest::mouseClick(add.BitBtn1, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    const auto &shown = m_folder->host().messages.first();
    QCOMPARE(shown.icon, Dialogs::Icon::Error);
    QCOMPARE(shown.title, QStringLiteral("提示信息"));
    QCOMPARE(shown.text, message);
    QCOMPARE(add.focusWidget()->objectName(), focus);
    QVERIFY(add.isVisible());
    QCOMPARE(add.Edit1->text(), name); // the entries stay
    QCOMPARE(m_folder->scalar(QStringLiteral("select count(*) from [保管人员]")).toInt(), 5);
    QVERIFY(form.ADODS_bgry->isOpen());
}

void TestMasterData::addWhileFilteredOnAnotherDepartment()
{
    addCustodians();
    TbgrysingleForm add(m_folder->connection());
    TbgryForm form(m_folder->connection(), &add);
    form.open();
    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText(QStringLiteral("财务处")));
    form.ComboBox1Change();

    // The dialog starts empty with freshly read departments, one added since opening.
    m_folder->exec(QStringLiteral("insert into [使用部门]([使用部门]) values('保卫处')"));
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QCOMPARE(add.ComboBox1->currentIndex(), -1);
    QVERIFY(add.Edit1->text().isEmpty());
    QCOMPARE(comboItems(add.ComboBox1),
        (QStringList { "财务处", "后勤处", "研发'一部", "研发'一部分", "保卫处" }));

    add.ComboBox1->setCurrentIndex(add.ComboBox1->findText(QStringLiteral("保卫处")));
    typeText(add.Edit1, QStringLiteral("  王伟  ")); // a name already used elsewhere
    QTest::mouseClick(add.BitBtn1, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 0);
    QVERIFY(!add.isVisible());
    QCOMPARE(m_folder->rows(QStringLiteral(
                 "select [保管员],[使用部门] from [保管人员] where [使用部门]='保卫处'")),
        QStringList { "王伟|保卫处" });
    // The list came back with its filter: the new custodian is not shown.
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("财务处"));
    QCOMPARE(gridColumn(form.DBGrid1, 1), (QStringList { "王伟", "赵敏" }));
    QCOMPARE(form.DBGrid1->columnWidth(1), 75);

    form.ComboBox1->setCurrentIndex(0);
    form.ComboBox1Change();
    QCOMPARE(form.DBGrid1->model()->rowCount(), 6);
}

void TestMasterData::failedInsertKeepsTheDialogOpen()
{
    addCustodians();
    m_folder->refuseWrites(QStringLiteral("insert"), QStringLiteral("保管人员"),
                           QStringLiteral("拒绝写入"));
    TbgrysingleForm add(m_folder->connection());
    TbgryForm form(m_folder->connection(), &add);
    form.open();
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    add.ComboBox1->setCurrentIndex(0);
    typeText(add.Edit1, QStringLiteral("周八"));
    QTest::mouseClick(add.BitBtn1, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    QVERIFY(m_folder->host().lastText().contains(QStringLiteral("拒绝写入")));
    QVERIFY(add.isVisible());
    QCOMPARE(add.Edit1->text(), QStringLiteral("周八"));
    QCOMPARE(m_folder->scalar(QStringLiteral("select count(*) from [保管人员]")).toInt(), 5);
}

void TestMasterData::leavingSwitchesFilterOff()
{
    addCustodians();
    TbgrysingleForm add(m_folder->connection());
    TbgryForm form(m_folder->connection(), &add);
    form.open();
    form.ComboBox1->setCurrentIndex(1);
    form.ComboBox1Change();
    QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QVERIFY(!form.ADODS_bgry->isOpen());
    QVERIFY(!form.ADODS_bgry->filtered());

    form.open();
    QCOMPARE(form.ComboBox1->currentIndex(), 0);
    QCOMPARE(form.DBGrid1->model()->rowCount(), 5);
    form.close(); // the close box
    QVERIFY(!form.ADODS_bgry->isOpen());
}

GDZC_TEST_MAIN(TestMasterData)
#include "tst_masterdata.moc"
