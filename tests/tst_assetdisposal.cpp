// Tests of the asset-disposal window: the loaded asset, the disposal kinds and what is written.
#include "fixture.h"
#include "windowtesting.h"

#include "assets/assetdisposalform.h"
#include "assets/asseteditor.h"
#include "store/dataset.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

// Drives the disposal window against a folder created anew for each test and compares what the
// window shows with the rows stored in the database. init() seeds the lookup tables and builds the
// form but leaves it unprepared, so a test first adds its assets, then calls prepare(), which
// loads the first one into the editor. From there a test picks a kind in ComboBox7 and fires
// BitBtn1, and the stored row is compared with a snapshot taken beforehand. Messages land in the
// folder's host(), where their number and icon are checked.
class AssetDisposalTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensWithTodayAndFirstAsset();
    void missingKindWarns();
    void disposalWritesOnlyStateAndNetValue();
    void secondDisposalReplacesKind();
    void rejectedUpdateReported();
    void silentStops_data();
    void silentStops();
    void clickLoadsAndClearsKind();
    void arrowKeysDoNotChangeLoadedAsset();
    void unsignedTypingFilters_data();
    void unsignedTypingFilters();
    void enterFromRemarkGoesToDisposalDate();
    void exitClosesRegister();

private:
    // Returns the key that row() and loadedAsset() use; the tests rely on the first asset added
    // having key 1.
    qint64 add(const QString &name, const QVariantMap &more = {})
    {
        return addNamedAsset(*m_folder, name, more);
    }
    QStringList row(qint64 bh) { return assetRow(*m_folder, bh); }
    // The stored row as expected after a disposal: only 使用情况 (15) and 净值 (12) differ.
    static QStringList disposed(const QStringList &before, const QString &kind)
    {
        // Cells are addressed by position, so the snapshot must hold at least one row, and a '|'
        // inside a cell's text would shift 12 and 15.
        QStringList cells = before.first().split(QLatin1Char('|'));
        cells[12] = QStringLiteral("0");
        cells[15] = kind;
        return { cells.join(QLatin1Char('|')) };
    }
    void chooseKind(const QString &kind)
    {
        // An unknown kind makes findText() return -1, which clears the selection, so a misspelt
        // kind behaves like no choice at all.
        m_form->ComboBox7->setCurrentIndex(m_form->ComboBox7->findText(kind));
    }
    void clickRow(int row) { clickCell(m_form->DBGrid1, row, 2); }
    AssetEditor *ed() const { return m_form->editor(); }

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<TgdzcqlForm> m_form;
};

void AssetDisposalTest::init()
{
    m_folder = std::make_unique<TestFolder>();
    for (const char *sql : {
             "insert into [固定资产类别] ([固定资产类别]) values ('电子设备')",
             "insert into [使用部门] ([使用部门]) values ('财务处'), ('技术部')",
             "insert into [存放地点] ([存放地点名称]) values ('一号楼101室')",
             "insert into [增加方式] ([增加方式]) values ('购入')",
             "insert into [保管人员] ([保管员],[使用部门]) values ('王伟','财务处'), "
             "('李娜','技术部')",
         })
        m_folder->exec(QString::fromUtf8(sql));
    // prepare() is left to the tests because it lists the register and loads its first asset, so
    // the assets have to be added before it.
    m_form = std::make_unique<TgdzcqlForm>(m_folder->connection());
}

void AssetDisposalTest::cleanup()
{
    // The form works on the folder's connection, so it has to go before the folder.
    m_form.reset();
    m_folder.reset();
}

void AssetDisposalTest::opensWithTodayAndFirstAsset()
{
    const qint64 first = add(QStringLiteral("台式电脑"));
    add(QStringLiteral("复印机"));
    m_form->prepare();
    QCOMPARE(
        m_form->DateEdit3->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(m_form->ComboBox7->count(), 4);
    QCOMPARE(m_form->ComboBox7->itemText(3), QStringLiteral("清理残值"));
    QCOMPARE(m_form->ComboBox7->currentIndex(), -1);
    QCOMPARE(ed()->loadedAsset(), std::optional<qint64>(first));
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("台式电脑"));
    QCOMPARE(ed()->ComboBox3->count(), 8);
    QCOMPARE(ed()->ComboBox6->currentText(), QStringLiteral("王伟"));
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 2);
    QCOMPARE(m_form->DBGrid1->columnWidth(9), 80);
}

void AssetDisposalTest::missingKindWarns()
{
    add(QStringLiteral("台式电脑"));
    m_form->prepare();
    m_form->show();
    m_form->activateWindow();
    // focusWidget() is null while no window of the application is active, so the focus check below
    // needs more than an exposed window.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    const QStringList before = row(1);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    const auto msg = m_folder->host().messages.first();
    QCOMPARE(msg.icon, Dialogs::Icon::Warning);
    QCOMPARE(msg.title, QStringLiteral("提示信息"));
    QCOMPARE(msg.text, QStringLiteral("未选择清理方式，请选择后清理！"));
    QCOMPARE(QApplication::focusWidget(), m_form->ComboBox7);
    QCOMPARE(row(1), before);
}

void AssetDisposalTest::disposalWritesOnlyStateAndNetValue()
{
    add(QStringLiteral("台式电脑"));
    const qint64 bh = add(QStringLiteral("复印机"),
        { { QStringLiteral("原值"), 5600.25 }, { QStringLiteral("净值"), 3100.5 } });
    m_folder->host().clear();
    m_form->prepare();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    clickRow(1);
    // Taken after the click and before the edits, so the comparison shows what the disposal itself
    // writes: 3100.5 in cell 12 must become 0, while 原值 stays 5600.25 although Edit8 is overtyped
    // with 1.
    const QStringList before = row(bh);
    const QStringList other = row(1);

    // What is typed into the editor and the disposal date are never stored.
    ed()->Edit1->setText(QStringLiteral("改了代码"));
    ed()->Edit8->setText(QStringLiteral("1"));
    ed()->ComboBox2->setCurrentIndex(1);
    m_form->DateEdit3->setText(QStringLiteral("2020-01-01"));
    // The kind has to follow clickRow(), since a click on the grid clears ComboBox7.
    chooseKind(QStringLiteral("报废"));
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);

    QVERIFY(m_folder->host().messages.isEmpty());
    QCOMPARE(row(bh), disposed(before, QStringLiteral("报废")));
    QCOMPARE(row(1), other);
    // The grid shows the new values from its first row; the editor the kind and "0".
    QCOMPARE(m_form->ADODS_gdzc->recNo(), 0);
    // Grid columns are numbered differently from the stored cells: the usage state is 6 here and
    // 15 there, the net value 10 here and 12 there.
    QCOMPARE(m_form->DBGrid1->model()->index(1, 6).data().toString(), QStringLiteral("报废"));
    QCOMPARE(m_form->DBGrid1->model()->index(1, 10).data().toString(), QStringLiteral("0"));
    QCOMPARE(ed()->ComboBox3->currentText(), QStringLiteral("报废"));
    QCOMPARE(ed()->Edit9->text(), QStringLiteral("0"));
    QCOMPARE(ed()->Edit1->text(), QStringLiteral("改了代码"));
    QCOMPARE(m_form->ComboBox7->currentText(), QStringLiteral("报废"));
    // The cursor went back to record 0, yet the loaded asset is still the second one; the two are
    // independent of each other.
    QCOMPARE(ed()->loadedAsset(), std::optional<qint64>(bh));
}

void AssetDisposalTest::secondDisposalReplacesKind()
{
    const qint64 bh = add(QStringLiteral("台式电脑"));
    m_form->prepare();
    // One snapshot serves both disposals because disposed() overwrites both changed cells: after
    // the second, cell 12 is still 0 and cell 15 has gone from 报废 to 出售.
    const QStringList before = row(bh);
    chooseKind(QStringLiteral("报废"));
    m_form->BitBtn1Click();
    QCOMPARE(row(bh), disposed(before, QStringLiteral("报废")));
    chooseKind(QStringLiteral("出售"));
    m_form->BitBtn1Click();
    QCOMPARE(row(bh), disposed(before, QStringLiteral("出售")));
    QVERIFY(m_folder->host().messages.isEmpty());
}

void AssetDisposalTest::rejectedUpdateReported()
{
    const qint64 bh = add(QStringLiteral("台式电脑"));
    m_folder->refuseWrites(QStringLiteral("update"), QStringLiteral("固定资产"),
                           QStringLiteral("写入被拒绝"));
    m_form->prepare();
    const QStringList before = row(bh);
    chooseKind(QStringLiteral("报废"));
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    QCOMPARE(row(bh), before);
    // The register is listed again and the editor still shows the stored state.
    QCOMPARE(m_form->DBGrid1->model()->rowCount(), 1);
    // These are the values from before the attempt; an editor filled without regard to the failure
    // would read 报废 and 0.
    QCOMPARE(ed()->ComboBox3->currentText(), QStringLiteral("使用中"));
    QCOMPARE(ed()->Edit9->text(), QStringLiteral("10000.00"));
}

void AssetDisposalTest::silentStops_data()
{
    // The strings are matched literally in silentStops(); one it does not know would run an
    // ordinary disposal and fail the final comparison.
    QTest::addColumn<QString>("situation");
    // clang-format off
    QTest::newRow("empty register") << "empty";
    QTest::newRow("名称 blank") << "blank name";
    QTest::newRow("no asset loaded") << "nothing loaded";
    // clang-format on
}

void AssetDisposalTest::silentStops()
{
    QFETCH(QString, situation);
    if (situation != QLatin1String("empty"))
        add(QStringLiteral("台式电脑"));
    // prepare() has to come first, because it loads an asset and would undo the blanked name or
    // the cleared editor.
    m_form->prepare();
    if (situation == QLatin1String("blank name"))
        ed()->Edit2->setText(QStringLiteral("  "));
    if (situation == QLatin1String("nothing loaded"))
        ed()->clear();
    const QStringList before = m_folder->rows(QStringLiteral("select * from [固定资产]"));
    // With a kind chosen, the warning about a missing kind cannot be what stops the disposal, so
    // the stop comes from the situation under test.
    chooseKind(QStringLiteral("盘亏"));
    m_form->BitBtn1Click();
    QVERIFY(m_folder->host().messages.isEmpty());
    QCOMPARE(m_folder->rows(QStringLiteral("select * from [固定资产]")), before);
}

void AssetDisposalTest::clickLoadsAndClearsKind()
{
    add(QStringLiteral("甲"));
    add(QStringLiteral("乙"), { { QStringLiteral("保管员"), QStringLiteral("李娜") } });
    m_form->prepare();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    chooseKind(QStringLiteral("出售"));
    clickRow(1);
    QCOMPARE(ed()->Edit2->text(), QStringLiteral("乙"));
    QCOMPARE(ed()->ComboBox6->currentText(), QStringLiteral("李娜"));
    QCOMPARE(m_form->ComboBox7->currentIndex(), -1);
}

void AssetDisposalTest::arrowKeysDoNotChangeLoadedAsset()
{
    add(QStringLiteral("甲"));
    const qint64 second = add(QStringLiteral("乙"));
    const qint64 third = add(QStringLiteral("丙"));
    m_form->prepare();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    clickRow(1);
    m_form->DBGrid1->setFocus();
    // Moves the grid's cursor from record 1 to record 2 (丙) while the editor keeps 乙; the disposal
    // below must follow the editor.
    QTest::keyClick(m_form->DBGrid1, Qt::Key_Down);
    QCOMPARE(m_form->ADODS_gdzc->recNo(), 2);
    const QStringList untouched = row(third);
    const QStringList before = row(second);
    chooseKind(QStringLiteral("清理残值"));
    m_form->BitBtn1Click();
    QCOMPARE(row(second), disposed(before, QStringLiteral("清理残值")));
    QCOMPARE(row(third), untouched);
}

void AssetDisposalTest::unsignedTypingFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("净残值率") << "Edit6" << "-0.05" << "0.05";
    // Edit7 drops both the minus and the point, so -1.5 ends as 15, whereas the other boxes keep
    // the point.
    QTest::newRow("预计使用年限") << "Edit7" << "-1.5" << "15";
    QTest::newRow("原值") << "Edit8" << "-12.5a" << "12.5";
    QTest::newRow("净值") << "Edit9" << "-3" << "3";
    QTest::newRow("数量") << "Edit10" << "-2.5" << "2.5";
    // clang-format on
}

void AssetDisposalTest::unsignedTypingFilters()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    m_form->prepare();
    auto box = m_form->findChild<QLineEdit *>(field);
    box->setFocus();
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), shown);
}

void AssetDisposalTest::enterFromRemarkGoesToDisposalDate()
{
    m_form->prepare();
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    ed()->Edit11->setFocus();
    QTest::keyClick(ed()->Edit11, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_form->DateEdit3->lineEdit());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_form->ComboBox7);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), m_form->BitBtn1);
}

void AssetDisposalTest::exitClosesRegister()
{
    add(QStringLiteral("甲"));
    m_form->prepare();
    m_form->show();
    QTest::mouseClick(m_form->BitBtn2, Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    QVERIFY(!m_form->ADODS_gdzc->isOpen());
    // Reopens the register for the second way out; without this the dataset would still be closed
    // from BitBtn2 and the last check would prove nothing.
    m_form->prepare();
    m_form->show();
    m_form->close();
    QVERIFY(!m_form->isVisible());
    QVERIFY(!m_form->ADODS_gdzc->isOpen());
}

GDZC_TEST_MAIN(AssetDisposalTest)
#include "tst_assetdisposal.moc"
