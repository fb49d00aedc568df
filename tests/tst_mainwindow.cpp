// The main window: groups and panel looks, gated buttons and menu items, exit, re-centring.
#include "fixture.h"

#include "app/loginform.h"
#include "app/windows.h"
#include "mainwindow/infoforms.h"
#include "mainwindow/mainform.h"
#include "store/statement.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QScreen>
#include <QtTest>
#include <memory>

class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<Windows> m_windows;

    TmainForm *main() const { return m_windows->mainForm(); }
    Dialogs::RecordingHost &host() { return m_folder->host(); }

    // Logs in through the login window; an operator other than the super user gets
    // password "1" and the given permissions.
    void logIn(const QString &who, const QHash<QString, bool> &permissions = {})
    {
        if (who != QStringLiteral("超级用户")) {
            m_folder->exec(QStringLiteral("insert into [工作人员] values ('%1','1')").arg(who));
            for (auto it = permissions.cbegin(); it != permissions.cend(); ++it) {
                Statement s(m_folder->connection(),
                    QStringLiteral("insert into [工作人员操作权限] values "
                                   "(:czry,'类别',:gnmc,:czqx)"));
                s.setParam(QStringLiteral("czry"), who);
                s.setParam(QStringLiteral("gnmc"), it.key());
                s.setParam(QStringLiteral("czqx"), it.value());
                s.execSQL();
            }
        }
        m_folder->connection().close();
        m_windows = std::make_unique<Windows>();
        TLoginForm *login = m_windows->loginForm();
        login->show();
        const int index = login->ComboBox1()->findText(who);
        QVERIFY(index >= 0);
        login->ComboBox1()->setCurrentIndex(index);
        login->ComboBox1Click();
        login->Edit1()->setText(
            who == QStringLiteral("超级用户") ? QStringLiteral("2963") : QStringLiteral("1"));
        login->BitBtn1Click();
        QVERIFY(main()->isVisible());
        host().clear();
    }
    QAction *action(const QString &name) const { return main()->findChild<QAction *>(name); }
    // Which of the three groups are visible, and which panels look highlighted.
    QString visibleGroups() const
    {
        QString out;
        for (QFrame *g : { main()->Panel12(), main()->Panel13(), main()->Panel14() })
            out += g->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    }
    QList<int> highlightedPanels() const
    {
        QList<int> out;
        for (int n : { 2, 3, 4, 5, 7, 8, 9, 10, 11 }) {
            if (main()->panel(n)->highlighted())
                out << n;
        }
        return out;
    }

private slots:
    void init() { m_folder = std::make_unique<TestFolder>(); }
    void cleanup()
    {
        m_windows.reset();
        m_folder.reset();
    }

    void groupSwitching_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<int>("highlighted");
        QTest::newRow("after login") << QList<int> {} << "100" << 2;
        QTest::newRow("maintenance") << QList<int> { 4 } << "001" << 4;
        QTest::newRow("master data") << QList<int> { 3 } << "010" << 3;
        QTest::newRow("there and back") << QList<int> { 4, 3, 2 } << "100" << 2;
    }
    void groupSwitching()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, groups);
        QFETCH(int, highlighted);
        logIn(QStringLiteral("超级用户"));
        for (int n : clicks)
            QTest::mouseClick(main()->panel(n), Qt::LeftButton);
        QCOMPARE(visibleGroups(), groups);
        QCOMPARE(highlightedPanels(), QList<int> { highlighted });
        // The visible group sits at the top of the group area, where all three lie.
        for (QFrame *g : { main()->Panel12(), main()->Panel13(), main()->Panel14() })
            QCOMPARE(g->pos(), main()->Panel12()->pos());
        const QPalette look = main()->panel(highlighted)->palette();
        QCOMPARE(look.color(QPalette::Window), QColor(255, 255, 0));
        QCOMPARE(look.color(QPalette::WindowText), QColor(255, 0, 0));
    }

    // A button and its menu item run the same handler: refused with the function's
    // message and nothing opened, or admitted and the opener runs.
    void buttonsAndMenuItemsPassTheGate_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("query") << "BitBtn7"
                               << "N8"
                               << "资产查询"
                               << "对不起，你无权进行资产查询！";
        QTest::newRow("location") << "BitBtn11"
                                  << "N13"
                                  << "存放地点"
                                  << "对不起，你无权进行存放地点设置！";
        QTest::newRow("cleanup") << "BitBtn18"
                                 << "N21"
                                 << "数据清理"
                                 << "对不起，你无权进行数据清理！";
    }
    void buttonsAndMenuItemsPassTheGate()
    {
        QFETCH(QString, button);
        QFETCH(QString, menuItem);
        QFETCH(QString, function);
        QFETCH(QString, refusal);
        logIn(
            QStringLiteral("李四"), { { function, false }, { QStringLiteral("资产增加"), true } });
        int opened = 0;
        main()->setOpener(function, [&opened] { ++opened; });

        auto *b = main()->findChild<QPushButton *>(button);
        QVERIFY(b);
        QCOMPARE(b->toolTip(), function);
        b->click();
        action(menuItem)->trigger();
        QCOMPARE(opened, 0);
        QCOMPARE(host().messages.size(), 2);
        for (const auto &m : host().messages) {
            QCOMPARE(m.icon, Dialogs::Icon::Error);
            QCOMPARE(m.title, QStringLiteral("提示信息"));
            QCOMPARE(m.text, refusal);
        }

        // Granted in the table: the next click opens, without a new login.
        m_folder->exec(QStringLiteral("update [工作人员操作权限] set [操作权限]='1'"));
        host().clear();
        action(menuItem)->trigger();
        b->click();
        QCOMPARE(opened, 2);
        QVERIFY(host().messages.isEmpty());
    }

    // An admitted function without a window in this build tells the operator so, once per
    // click, instead of ignoring the click.
    void functionWithoutWindowSaysSo()
    {
        logIn(QStringLiteral("超级用户"));
        main()->setOpener(QStringLiteral("数据备份"), {});
        auto *b = main()->findChild<QPushButton *>(QStringLiteral("BitBtn15"));
        QVERIFY(b);
        b->click();
        action(QStringLiteral("N18"))->trigger();
        QCOMPARE(host().messages.size(), 2);
        for (const auto &m : host().messages) {
            QCOMPARE(m.icon, Dialogs::Icon::Warning);
            QCOMPARE(m.title, QStringLiteral("提示信息"));
            QCOMPARE(m.text, QStringLiteral("此功能暂未提供！"));
        }
        host().clear();
        int opened = 0;
        main()->setOpener(QStringLiteral("数据备份"), [&opened] { ++opened; });
        b->click();
        QCOMPARE(opened, 1);
        QVERIFY(host().messages.isEmpty());
    }

    // 借出, 归还 and 维修 pass the gate and open their windows, from the buttons and the menu.
    void lendingFunctionsOpenTheirWindows()
    {
        logIn(QStringLiteral("超级用户"));
        const struct
        {
            const char *button;
            const char *caption;
            const char *window;
        } functions[] = { { "BitBtn4", "借出", "TgdzcjcForm" }, { "BitBtn5", "归还", "TgdzcghForm" },
            { "BitBtn6", "维修", "TgdzcwxForm" } };
        for (const auto &f : functions) {
            QWidget *window = m_windows->window(QString::fromLatin1(f.window));
            QVERIFY(window);
            main()->findChild<QPushButton *>(QString::fromLatin1(f.button))->click();
            for (QAction *a : main()->findChildren<QAction *>())
                if (a->text() == QString::fromUtf8(f.caption))
                    a->trigger();
            QVERIFY(host().messages.isEmpty());
            QCOMPARE(host().modalShown, (QList<QWidget *> { window, window }));
            window->close();
            host().clear();
        }
    }

    // The information windows open modally from their panels and menu items; the panel
    // looks pressed while its window is open and plain once the mouse is released.
    void informationWindows_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("window");
        QTest::newRow("copyright") << 7 << "N23"
                                   << "TbqxxForm";
        QTest::newRow("introduction") << 11 << "N25"
                                      << "TxtjsForm";
    }
    void informationWindows()
    {
        QFETCH(int, panel);
        QFETCH(QString, menuItem);
        QFETCH(QString, window);
        logIn(QStringLiteral("超级用户"));
        bool pressedLook = false;
        host().onModal = [&](QWidget *w) {
            pressedLook = main()->panel(panel)->highlighted();
            w->hide();
            return 0;
        };
        QTest::mouseClick(main()->panel(panel), Qt::LeftButton);
        QVERIFY(pressedLook);
        QVERIFY(!main()->panel(panel)->highlighted());
        action(menuItem)->trigger();
        QCOMPARE(host().modalShown.size(), 2);
        for (QWidget *w : host().modalShown)
            QCOMPARE(w->objectName(), window);
        QCOMPARE(w(window)->windowTitle(),
            window == QStringLiteral("TbqxxForm") ? QStringLiteral("版权信息")
                                                  : QStringLiteral("软件简介"));
        // The asset group stays the highlighted one.
        QCOMPARE(highlightedPanels(), QList<int> { 2 });
    }

    // Exit by the panel or the menu: Cancel changes nothing; OK closes the connection and
    // the login window (the program's end) without a second question.
    void exit_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("panel, cancel") << "panel" << false;
        QTest::newRow("panel, ok") << "panel" << true;
        QTest::newRow("menu, cancel") << "menu" << false;
        QTest::newRow("menu, ok") << "menu" << true;
        QTest::newRow("close box, cancel") << "close" << false;
        QTest::newRow("close box, ok") << "close" << true;
    }
    void exit()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        logIn(QStringLiteral("李四"), { { QStringLiteral("资产查询"), true } });
        TLoginForm *login = m_windows->loginForm();
        QSignalSpy ended(login, &TLoginForm::closed);
        main()->BitBtn7Click(); // leaves the gate's dataset open, so the connection is open
        QVERIFY(login->mainADOC.connected());
        host().confirmAnswers = { answer };

        bool closed = false;
        if (how == QStringLiteral("panel"))
            QTest::mouseClick(main()->panel(9), Qt::LeftButton);
        else if (how == QStringLiteral("menu"))
            action(QStringLiteral("N26"))->trigger();
        else
            closed = main()->close();

        QCOMPARE(host().messages.size(), 1);
        QCOMPARE(host().messages[0].icon, Dialogs::Icon::Question);
        QCOMPARE(host().messages[0].title, QStringLiteral("提示信息"));
        QCOMPARE(host().messages[0].text, QStringLiteral("您确定退出本系统吗？"));
        QCOMPARE(ended.count(), answer ? 1 : 0);
        QCOMPARE(login->mainADOC.connected(), !answer);
        QCOMPARE(closed, how == QStringLiteral("close") && answer);
        if (!answer) {
            QVERIFY(main()->isVisible());
            QCOMPARE(main()->statusText(1), QStringLiteral(" 操作人员：李四"));
        } else {
            // Once decided, closing the window asks nothing more.
            main()->close();
            QCOMPARE(host().messages.size(), 1);
        }
    }

    // After login the window fills the screen, maximised, and its border cannot be dragged:
    // its size is fixed and a request for another size changes nothing.
    void opensMaximisedWithAFixedBorder()
    {
        logIn(QStringLiteral("超级用户"));
        QVERIFY(main()->windowState() & Qt::WindowMaximized);
        QTRY_COMPARE(main()->minimumSize(), main()->maximumSize());
        const QRect available = main()->screen()->availableGeometry();
        QCOMPARE(main()->frameGeometry().size(), available.size());
        const QSize opened = main()->size();
        main()->resize(opened - QSize(200, 100));
        QCoreApplication::processEvents();
        QCOMPARE(main()->size(), opened);
        // Taken out of the maximised state, it keeps filling the screen.
        main()->showNormal();
        QTRY_COMPARE(main()->frameGeometry(), available);
        QCOMPARE(main()->minimumSize(), main()->maximumSize());
    }

    // Resizing re-centres the picture with the size read at login, keeping its own size.
    void resizeRecentresWithLoginSize()
    {
        m_folder->exec(QStringLiteral("update [用户信息] set [图片宽度]=301,[图片高度]=199"));
        logIn(QStringLiteral("超级用户"));
        main()->showNormal();
        QLabel *picture = main()->Image1();
        picture->resize(120, 80); // as chosen later in the picture window
        main()->resize(1001, 703);
        QCoreApplication::processEvents();
        const QRect outer = main()->frameGeometry();
        QCOMPARE(picture->pos(),
            QPoint((outer.width() - 301) / 2 + 50, (outer.height() - (199 + 20)) / 2));
        QCOMPARE(picture->size(), QSize(120, 80));
    }

    // Every menu item, in order, with the handler's function behind it.
    void menuOrder()
    {
        logIn(QStringLiteral("超级用户"));
        QStringList seen;
        for (QAction *top : main()->menuBar()->actions()) {
            QStringList items;
            if (top->menu()) {
                for (QAction *a : top->menu()->actions()) {
                    if (!a->isSeparator())
                        items << a->text();
                }
            }
            seen << top->text()
                    + (items.isEmpty() ? QString() : QLatin1Char(':') + items.join(','));
        }
        QCOMPARE(seen,
            QStringList({ "资产管理:增加,变更,清理,借出,归还,维修,查询,折旧,从Excel导入资产…,折旧汇总,工作量录入,资产盘点",
                "档案设置:资产类别,使用部门,存放地点,增加方式,保管人员,折旧方法",
                "系统维护:操作权限,数据备份,数据恢复,数据压缩,数据清理,操作日志",
                "帮助信息:版权信息,系统介绍", "设置输入法", "退出系统" }));
    }

private:
    QWidget *w(const QString &className) const { return m_windows->window(className); }
};

GDZC_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
