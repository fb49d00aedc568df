// The assembled program: every function button opens its window through the gate, and the
// windows that work together (lookup lists and asset editor, change window and search
// dialog) do so through the real objects the start-up creates.
#include "fixture.h"

#include "app/loginform.h"
#include "app/windows.h"
#include "assets/assetaddform.h"
#include "assets/assetchangeform.h"
#include "assets/asseteditor.h"
#include "assets/assetsearchform.h"
#include "mainwindow/mainform.h"
#include "masterdata/lookupeditorform.h"
#include "store/dataset.h"
#include "widgets/datagrid.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

// Each test starts from a fresh folder holding two assets, logs in through the real login form,
// and then works on windows looked up by class name. logIn() creates the whole set of windows, so
// it has to come before main() or window(). Actions go through the same button handlers a user
// reaches, and results are read from the windows, from their datasets and from the recording host,
// which notes modal windows and messages. The last test shows windows directly and sends real key
// events instead.
class ProgramTest : public QObject
{
    Q_OBJECT

private:
    // host() goes through this pointer, so it can be used only between init() and cleanup().
    std::unique_ptr<TestFolder> m_folder;
    // Null until logIn() runs. Declared after m_folder, so implicit destruction would also drop
    // the windows before the folder, in the order cleanup() uses.
    std::unique_ptr<Windows> m_windows;

    TmainForm *main() const { return m_windows->mainForm(); }
    Dialogs::RecordingHost &host() { return m_folder->host(); }
    // T and the name must denote the same class: qobject_cast gives null when the window is of
    // another type.
    template<class T>
    T *window(const char *name) const
    {
        return qobject_cast<T *>(m_windows->window(QString::fromLatin1(name)));
    }

    // The name must already be among the operators when this runs, because the list is searched
    // for it. A failed check leaves this helper only, not the test that called it.
    void logIn(const QString &who, const QString &password)
    {
        m_windows = std::make_unique<Windows>();
        TLoginForm *login = m_windows->loginForm();
        login->show();
        login->ComboBox1()->setCurrentIndex(login->ComboBox1()->findText(who));
        // Setting the index from code does not emit activated, the signal of a user's choice, so
        // the handler is called by hand.
        login->ComboBox1Click();
        login->Edit1()->setText(password);
        login->BitBtn1Click();
        QVERIFY(main()->isVisible());
        // Drops what the login left behind, so that the tests count only the windows and messages
        // they cause themselves.
        host().clear();
    }

private slots:
    void init()
    {
        // Qt Test calls this before every test function and every data row, so no row sees
        // another's changes.
        m_folder = std::make_unique<TestFolder>();
        // searchNarrowsChangeWindow() counts on exactly these two: 桌 occurs in the name of ZC2 and
        // not in that of ZC1.
        m_folder->addAsset({ { "代码", "ZC1" }, { "名称", "台式电脑" } });
        m_folder->addAsset({ { "代码", "ZC2" }, { "名称", "办公桌" }, { "类别", "办公家具" } });
    }
    void cleanup()
    {
        m_windows.reset();
        m_folder.reset();
    }

    void buttonsOpenTheirWindows_data();
    void buttonsOpenTheirWindows();
    void refusedButtonOpensNothing();
    void lookupValueOfferedByAssetWindow();
    void searchNarrowsChangeWindow();
    void enterPressesOnlyAFocusedButton_data();
    void enterPressesOnlyAFocusedButton();
};

void ProgramTest::buttonsOpenTheirWindows_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("caption");
    QTest::newRow("增加") << 1 << "TgdzczjForm" << "固定资产增加";
    QTest::newRow("变更") << 2 << "TgdzcbgForm" << "固定资产变更";
    QTest::newRow("清理") << 3 << "TgdzcqlForm" << "固定资产清理";
    QTest::newRow("查询") << 7 << "TgdzccxForm" << "固定资产查询";
    QTest::newRow("折旧") << 8 << "TgdzcbbForm" << "固定资产折旧";
    // Buttons 9 to 12 share one window class. The empty caption makes the test leave the title
    // unchecked for them.
    QTest::newRow("资产类别") << 9 << "TdaszForm" << "";
    QTest::newRow("使用部门") << 10 << "TdaszForm" << "";
    QTest::newRow("存放地点") << 11 << "TdaszForm" << "";
    QTest::newRow("增加方式") << 12 << "TdaszForm" << "";
    QTest::newRow("保管人员") << 13 << "TbgryForm" << "保管人员设置";
}

void ProgramTest::buttonsOpenTheirWindows()
{
    QFETCH(int, button);
    QFETCH(QString, className);
    QFETCH(QString, caption);
    logIn("超级用户", "2963");
    QPushButton *b = main()->findChild<QPushButton *>(QStringLiteral("BitBtn%1").arg(button));
    QVERIFY(b);
    // Its group must be showing for a click; the handler is what the click runs.
    QMetaObject::invokeMethod(b, "click");
    // Looking the window up by class and comparing it with the recorded one shows that the button
    // opened the object Windows holds, not a second instance. It is still visible after the click
    // returned, so the host does not block as a real modal loop would.
    QWidget *w = m_windows->window(className);
    QVERIFY(w);
    QCOMPARE(host().modalShown.size(), 1);
    QCOMPARE(host().modalShown.first(), w);
    QVERIFY(w->isVisible());
    if (!caption.isEmpty())
        QVERIFY2(w->windowTitle().contains(caption), qPrintable(w->windowTitle()));
    QVERIFY2(host().messages.isEmpty(), qPrintable(host().lastText()));
    w->close();
}

void ProgramTest::refusedButtonOpensNothing()
{
    // The password 1 is the one given to logIn() below. The second row sets 资产增加 to 0, the
    // permission behind BitBtn1.
    m_folder->exec("insert into [工作人员] values ('张三','1')");
    m_folder->exec("insert into [工作人员操作权限] values ('张三','资产管理','资产增加',0)");
    m_folder->connection().close();
    logIn("张三", "1");
    main()->BitBtn1Click();
    QVERIFY(host().modalShown.isEmpty());
    QCOMPARE(host().lastText(), QStringLiteral("对不起，你无权进行资产增加管理！"));
    // The window object exists even when it was never opened, so the test asks whether it is
    // visible, not whether it is there.
    QVERIFY(!window<TgdzczjForm>("TgdzczjForm")->isVisible());
}

void ProgramTest::lookupValueOfferedByAssetWindow()
{
    logIn("超级用户", "2963");
    main()->BitBtn9Click(); // 资产类别
    auto lookups = window<TdaszForm>("TdaszForm");
    lookups->BitBtn1Click(); // 增加
    // Fills the record that 增加 has just begun; it is stored when the window closes.
    lookups->ADODS_lb->setValue(QStringLiteral("固定资产类别"), QStringLiteral("测绘仪器"));
    lookups->close(); // the close box saves
    QVERIFY2(host().messages.isEmpty(), qPrintable(host().lastText()));

    main()->BitBtn1Click(); // 增加
    auto add = window<TgdzczjForm>("TgdzczjForm");
    // The asset window is opened after the save, since its list has to pick up the new value by
    // then. findText gives -1 for a missing entry.
    QVERIFY(add->editor()->ComboBox1->findText(QStringLiteral("测绘仪器")) >= 0);
    add->close();
}

void ProgramTest::searchNarrowsChangeWindow()
{
    logIn("超级用户", "2963");
    main()->BitBtn2Click(); // 变更
    auto change = window<TgdzcbgForm>("TgdzcbgForm");
    QCOMPARE(change->ADODS_gdzc->recordCount(), 2);
    change->findChild<QPushButton *>(QStringLiteral("BitBtn4"))->click(); // 资产查询
    auto search = window<TzccxForm>("TzccxForm");
    QVERIFY(search->isVisible());
    search->Edit2->setText(QStringLiteral("桌"));
    search->BitBtn1Click();
    QVERIFY(!search->isVisible());
    QCOMPARE(change->ADODS_gdzc->recordCount(), 1);
    // The editor must have followed the filter to the remaining record, not just the count.
    QCOMPARE(change->editor()->Edit1->text(), QStringLiteral("ZC2"));
    // Closing the change window ends the search: the next opening lists everything.
    change->close();
    main()->BitBtn2Click();
    QCOMPARE(change->ADODS_gdzc->recordCount(), 2);
    change->close();
}

void ProgramTest::enterPressesOnlyAFocusedButton_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("button"); // empty: the window has no button
    QTest::newRow("asset add") << "TgdzczjForm"
                               << "BitBtn3";
    QTest::newRow("asset change") << "TgdzcbgForm"
                                  << "BitBtn3";
    QTest::newRow("asset disposal") << "TgdzcqlForm"
                                    << "BitBtn2";
    QTest::newRow("asset search") << "TzccxForm"
                                  << "BitBtn2";
    QTest::newRow("asset query") << "TgdzccxForm"
                                 << "BitBtn1";
    QTest::newRow("organisation details") << "TuserinfoForm"
                                          << "";
    // These dialogs are shown directly by class name, so they need no main window button that
    // leads to them.
    QTest::newRow("re-login") << "TreloginForm"
                              << "BitBtn2";
    QTest::newRow("new operator") << "TgzrysingleForm"
                                  << "BitBtn2";
    QTest::newRow("password change") << "TchangemmForm"
                                     << "BitBtn2";
    QTest::newRow("custodians") << "TbgryForm"
                                << "BitBtn3";
    QTest::newRow("new custodian") << "TbgrysingleForm"
                                   << "BitBtn2";
    QTest::newRow("lending") << "TgdzcjcForm"
                             << "BitBtn2";
    QTest::newRow("return") << "TgdzcghForm"
                            << "BitBtn1";
    QTest::newRow("return date") << "TghsingleForm"
                                 << "BitBtn2";
    QTest::newRow("repair") << "TgdzcwxForm"
                            << "BitBtn2";
    QTest::newRow("backup") << "TbackupForm"
                            << "BitBtn3";
    QTest::newRow("restore") << "TrestoreForm"
                             << "BitBtn3";
}

// In every window with the Enter key rule: Enter in a text box or a list moves the focus on
// and presses no button; Enter on a focused button presses that button once.
void ProgramTest::enterPressesOnlyAFocusedButton()
{
    QFETCH(QString, className);
    QFETCH(QString, button);
    logIn("超级用户", "2963");
    QWidget *w = m_windows->window(className);
    QVERIFY(w);
    w->show();
    w->activateWindow();
    // Only the active window can hold the keyboard focus; without this wait the focus checks below
    // could fail by timing.
    QVERIFY(QTest::qWaitForWindowActive(w));

    const auto buttons = w->findChildren<QAbstractButton *>();
    // QSignalSpy cannot be copied, so the list holds shared pointers. Watching all buttons catches
    // a default button that Enter would trigger from a text box.
    QList<std::shared_ptr<QSignalSpy>> presses;
    for (QAbstractButton *b : buttons)
        presses << std::make_shared<QSignalSpy>(b, &QAbstractButton::pressed);
    auto pressedCount = [&] {
        int n = 0;
        for (const auto &spy : std::as_const(presses))
            n += int(spy->size());
        return n;
    };

    int boxes = 0;
    const auto fields = w->findChildren<QWidget *>();
    for (QWidget *field : fields) {
        // Skips what the Tab key cannot reach, and the line edit inside an editable combo box,
        // which is covered by testing the combo box itself.
        const bool box = qobject_cast<QLineEdit *>(field) || qobject_cast<QComboBox *>(field);
        if (!box || !field->isVisible() || !field->isEnabled()
            || (field->focusPolicy() & Qt::TabFocus) != Qt::TabFocus
            || qobject_cast<QComboBox *>(field->parentWidget()))
            continue;
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY2(!field->hasFocus(), qPrintable(field->objectName()));
        // The count runs over all fields so far, so the first field that presses a button fails
        // here.
        QCOMPARE(pressedCount(), 0);
        ++boxes;
    }
    // Without this a window with no usable field would pass untested.
    QVERIFY(boxes > 0);

    if (button.isEmpty())
        return;
    auto *b = w->findChild<QAbstractButton *>(button);
    QVERIFY(b);
    // Two counts are needed: this spy shows that the focused button was pressed once, the total
    // that no other was pressed with it.
    QSignalSpy pressed(b, &QAbstractButton::pressed);
    b->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(b->hasFocus());
    QTest::keyClick(b, Qt::Key_Return);
    QCOMPARE(pressed.size(), 1);
    QCOMPARE(pressedCount(), 1);
    w->close();
}

GDZC_TEST_MAIN(ProgramTest)
#include "tst_program.moc"
