// The login window: password rule, vanished operators, Enter, splash, and what the main
// window shows after a login.
#include "fixture.h"

#include "access/passwordchangeform.h"
#include "access/passwords.h"
#include "app/loginform.h"
#include "app/splashform.h"
#include "app/windows.h"
#include "mainwindow/mainform.h"
#include "store/schema.h"
#include "store/settings.h"
#include "store/statement.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

// Runs the login window against a fresh register folder for each test row, from start-up to the
// main window or a refusal. A test first writes operator or organisation rows by SQL, then builds
// the windows with start(), picks an operator with choose(), and types and clicks as a person
// would. Results are read back from the windows themselves and from the folder's host, which
// records message boxes and modal forms instead of a person answering them. The last tests skip
// start() where the start-up itself is under test. The order rows, windows, input matters, because
// the operator list is filled while the windows are made.
class LoginTest : public QObject
{
    Q_OBJECT

private:
    // Declared before m_windows, so that even plain member destruction takes the windows down
    // before the folder they work on.
    std::unique_ptr<TestFolder> m_folder;
    // Empty until a test makes the windows, through start() or by itself.
    std::unique_ptr<Windows> m_windows;

    // Binds the password exactly as given: an invalid QVariant stands for an operator with no
    // password, and text is stored unhashed unless the caller hashed it. Call it before start(),
    // or the name will be missing from the list.
    void addOperator(const QString &name, const QVariant &stored)
    {
        Statement s(m_folder->connection(),
            QStringLiteral("insert into [工作人员] ([操作人员],"
                           "[操作密码]) values (:czry,:czmm)"));
        s.setParam(QStringLiteral("czry"), name);
        s.setParam(QStringLiteral("czmm"), stored);
        s.execSQL();
    }
    // The update has no where clause, so it relies on the organisation row already being in a new
    // register. An invalid QVariant for name or path stands for an absent value.
    void setUserInfo(const QVariant &name, const QVariant &path, int width, int height, int mode)
    {
        Statement s(m_folder->connection(),
            QStringLiteral("update [用户信息] set [用户名称]=:yhmc,[图片路径]=:filename,"
                           "[图片宽度]=:width,[图片高度]=:height,[显示方式]=:list"));
        s.setParam(QStringLiteral("yhmc"), name);
        s.setParam(QStringLiteral("filename"), path);
        s.setParam(QStringLiteral("width"), width);
        s.setParam(QStringLiteral("height"), height);
        s.setParam(QStringLiteral("list"), mode);
        s.execSQL();
    }
    // Windows are made after the rows are in place: the login window reads its list at
    // creation, as at start-up.
    TLoginForm *start()
    {
        // The connection that wrote the rows is closed first, so the windows begin as a newly
        // started program does.
        m_folder->connection().close();
        m_windows = std::make_unique<Windows>();
        TLoginForm *login = m_windows->loginForm();
        // The login window takes ownership of the splash; splash() only lends a pointer, which is
        // null again after a successful login.
        login->setSplash(std::make_unique<TsplashForm>());
        login->splash()->show();
        login->show();
        return login;
    }
    // Picks an operator as the mouse does (the list's activation runs ComboBox1Click).
    void choose(TLoginForm *login, const QString &name)
    {
        const int index = login->ComboBox1()->findText(name);
        QVERIFY2(index >= 0, qPrintable(name));
        login->ComboBox1()->setCurrentIndex(index);
        // setCurrentIndex() called from code does not emit activated(), which Qt keeps for a
        // user's choice, so it is emitted by hand; otherwise currentOperator would not follow the
        // list.
        emit login->ComboBox1()->activated(index);
    }

private slots:
    void init() { m_folder = std::make_unique<TestFolder>(); }
    // Runs after each data row, also a failed one. The windows go first because they still use the
    // register in the folder.
    void cleanup()
    {
        m_windows.reset();
        m_folder.reset();
    }

    void passwordRule_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QVariant>("stored"); // "hash:" + text stores the hash of text
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("admitted");
        // A capital letter and an inner blank let the rows below vary case and outer blanks one at
        // a time, each giving a different text.
        const QVariant plain = QStringLiteral("Abc 1");
        const QVariant hashed = QStringLiteral("hash:秘密pw");
        // The stored column is not used in this row: a new register already holds this operator.
        QTest::newRow("initial super user") << "超级用户" << QVariant() << "2963" << true;
        QTest::newRow("plain, exact") << "张三" << plain << "Abc 1" << true;
        QTest::newRow("plain, other case") << "张三" << plain << "abc 1" << false;
        QTest::newRow("plain, trailing blank") << "张三" << plain << "Abc 1 " << false;
        QTest::newRow("plain, leading blank") << "张三" << plain << " Abc 1" << false;
        QTest::newRow("plain, empty") << "张三" << plain << "" << false;
        QTest::newRow("hash, its text") << "李四" << hashed << "秘密pw" << true;
        QTest::newRow("hash, trailing blank") << "李四" << hashed << "秘密pw " << false;
        QTest::newRow("hash, other text") << "李四" << hashed << "秘密PW" << false;
        // The stored hash typed as it stands must be refused, which shows that a hashed entry is
        // never compared as plain text.
        QTest::newRow("hash, the stored text") << "李四" << hashed << "<stored>" << false;
        // Equal emptiness on both sides must not count as a match.
        QTest::newRow("absent password, empty box") << "王五" << QVariant() << "" << false;
    }
    void passwordRule()
    {
        QFETCH(QString, who);
        QFETCH(QVariant, stored);
        QFETCH(QString, typed);
        QFETCH(bool, admitted);
        QString storedText;
        if (who != QStringLiteral("超级用户")) {
            storedText = stored.toString();
            // The prefix is five characters long, so "hash:秘密pw" becomes the hash of "秘密pw".
            if (storedText.startsWith(QStringLiteral("hash:")))
                storedText = passwords::hash(storedText.mid(5));
            // toString() turns an absent password into an empty text; testing the original variant
            // keeps it absent in the register.
            addOperator(who, stored.isValid() ? QVariant(storedText) : QVariant());
        }
        // The hash is made only at run time, so the data row carries a marker that is replaced
        // here.
        if (typed == QStringLiteral("<stored>"))
            typed = storedText;

        TLoginForm *login = start();
        choose(login, who);
        QCOMPARE(login->currentOperator, who);
        login->Edit1()->setText(typed);
        QTest::mouseClick(login->BitBtn1(), Qt::LeftButton);

        TmainForm *main = m_windows->mainForm();
        auto &host = m_folder->host();
        if (admitted) {
            QVERIFY(host.messages.isEmpty());
            QVERIFY(main->isVisible());
            QVERIFY(!login->isVisible());
            // A successful login also releases the splash, not merely hides it.
            QVERIFY(!login->splash());
        } else {
            QCOMPARE(host.messages.size(), 1);
            QCOMPARE(host.messages[0].icon, Dialogs::Icon::Error);
            QCOMPARE(host.messages[0].title, QStringLiteral("提示信息"));
            QCOMPARE(host.messages[0].text, QStringLiteral("您输入的密码不对，不能登陆！"));
            // After a refusal the box is emptied for the next try, while the selected operator and
            // the splash stay.
            QVERIFY(login->Edit1()->text().isEmpty());
            QVERIFY(login->isVisible());
            QVERIFY(!main->isVisible());
            QVERIFY(login->splash() && login->splash()->isVisible());
            QCOMPARE(login->ComboBox1()->currentText(), who);
        }
    }

    // An operator removed after the list was read: "查无此人！", no selection, and the
    // password change then has nobody to work on.
    void vanishedOperator()
    {
        addOperator(QStringLiteral("张三"), QStringLiteral("1"));
        TLoginForm *login = start();
        choose(login, QStringLiteral("张三"));
        // The list was filled in start(), so the name can still be selected though its row is
        // gone. The password typed next is the right one, which leaves the missing row as the only
        // ground for refusal.
        m_folder->exec(QStringLiteral("delete from [工作人员] where [操作人员]='张三'"));
        login->Edit1()->setText(QStringLiteral("1"));
        login->BitBtn1Click();

        auto &host = m_folder->host();
        QCOMPARE(host.messages.size(), 1);
        QCOMPARE(host.messages[0].icon, Dialogs::Icon::Error);
        QCOMPARE(host.messages[0].text, QStringLiteral("查无此人！"));
        QCOMPARE(login->ComboBox1()->currentIndex(), -1);
        QVERIFY(login->ComboBox1()->currentText().isEmpty());
        QVERIFY(!m_windows->mainForm()->isVisible());
        QVERIFY(login->splash());

        // With nothing selected, the password change must not open its form at all.
        login->BitBtn3Click();
        QVERIFY(host.modalShown.isEmpty());
    }

    // The password change concerns the operator selected in the list, after a failed try too.
    void passwordChangeTargetsTheSelection()
    {
        addOperator(QStringLiteral("张三"), QStringLiteral("1"));
        TLoginForm *login = start();
        TchangemmForm *change = m_windows->changemmForm();
        // A box added from outside, which the form's own code cannot know by name: it ends up
        // empty only if opening the form clears the line edits found among its children. The form
        // owns it as its parent.
        auto *leftover = new QLineEdit(change);
        leftover->setText(QStringLiteral("old"));
        choose(login, QStringLiteral("张三"));
        // The failed login comes first to show that it leaves the selection, and so the target of
        // the change, in place.
        login->Edit1()->setText(QStringLiteral("wrong"));
        login->BitBtn1Click();
        QTest::mouseClick(login->BitBtn3(), Qt::LeftButton);

        auto &host = m_folder->host();
        QCOMPARE(host.modalShown.size(), 1);
        QCOMPARE(host.modalShown[0], change);
        QCOMPARE(change->targetOperator, QStringLiteral("张三"));
        QVERIFY(leftover->text().isEmpty());
    }

    // No operator is chosen here: the one operator of a new register is already selected when the
    // list is filled.
    void enterInPasswordBoxLogsIn()
    {
        TLoginForm *login = start();
        login->activateWindow();
        login->Edit1()->setFocus();
        QTest::keyClicks(login->Edit1(), QStringLiteral("2963"));
        QTest::keyClick(login->Edit1(), Qt::Key_Return);
        QVERIFY(m_folder->host().messages.isEmpty());
        QVERIFY(m_windows->mainForm()->isVisible());
        QVERIFY(!login->isVisible());
    }

    void captionAndStatusBar_data()
    {
        QTest::addColumn<QVariant>("organisation");
        QTest::addColumn<QString>("shown");
        QTest::newRow("named") << QVariant(QStringLiteral("翠岭林场")) << "翠岭林场";
        // An empty and an absent name must look the same: the fixed labels remain, with nothing
        // after them.
        QTest::newRow("empty") << QVariant(QString()) << "";
        QTest::newRow("absent") << QVariant() << "";
    }
    void captionAndStatusBar()
    {
        QFETCH(QVariant, organisation);
        QFETCH(QString, shown);
        setUserInfo(organisation, QVariant(), 0, 0, 1);
        // The starting text differs from every expected name, so a sink that was never called is
        // told apart from one that received an empty name.
        QString received = QStringLiteral("<none>");
        TLoginForm *login = start();
        // The sink is set before the login that calls it. It writes to a local variable by
        // reference, so it must not be called after this test returns.
        login->setOrganisationNameSink([&received](const QString &n) { received = n; });
        login->Edit1()->setText(QStringLiteral("2963"));
        login->BitBtn1Click();

        TmainForm *main = m_windows->mainForm();
        QCOMPARE(main->windowTitle(),
            QStringLiteral("翠岭固定资产管理系统5.8版     用户名称：") + shown);
        QCOMPARE(main->statusText(1), QStringLiteral(" 操作人员：超级用户"));
        QCOMPARE(main->statusText(2), QStringLiteral(" 本软件使用单位：") + shown);
        QCOMPARE(received, shown);
    }

    // The stored picture is placed by the stored size and stretched only in mode 2; a
    // missing file leaves the picture as it was and an unreadable one leaves it empty.
    void backgroundPicture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("stretched");
        QTest::newRow("mode 1") << "pic.jpg" << 1 << true << false;
        QTest::newRow("mode 2") << "pic.bmp" << 2 << true << true;
        QTest::newRow("mode 3") << "pic.ico" << 3 << true << false;
        // The stretched value of this row is not checked, because a missing file leaves the
        // picture label untouched.
        QTest::newRow("missing file") << "absent.jpg" << 2 << false << false;
        // The file exists, so size and stretching are still applied, though no picture can be
        // loaded from it.
        QTest::newRow("not a picture") << "broken.jpg" << 2 << false << true;
    }
    void backgroundPicture()
    {
        QFETCH(QString, file);
        QFETCH(int, mode);
        QFETCH(bool, shown);
        QFETCH(bool, stretched);
        // folder() must end in a separator for this to work, and the subfolder must already exist,
        // since QImage::save() creates no folders.
        const QString pictures = m_folder->folder() + QStringLiteral("背景图/");
        // 40 by 30 is far from the stored 301 by 201, so the size check below cannot pass on the
        // picture's own size.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        for (const char *name : { "pic.jpg", "pic.bmp", "pic.ico" })
            QVERIFY(image.save(pictures + QLatin1String(name)));
        QFile broken(pictures + QStringLiteral("broken.jpg"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("this is not a picture");
        broken.close();
        setUserInfo(QStringLiteral("单位"), pictures + file, 301, 201, mode);

        TLoginForm *login = start();
        login->Edit1()->setText(QStringLiteral("2963"));
        login->BitBtn1Click();

        TmainForm *main = m_windows->mainForm();
        QVERIFY(m_folder->host().messages.isEmpty());
        QVERIFY(main->isVisible());
        QCOMPARE(login->pictureWidth, 301);
        QCOMPARE(login->pictureHeight, 201);
        QLabel *picture = main->Image1();
        QCOMPARE(!picture->pixmap().isNull(), shown);
        if (file != QStringLiteral("absent.jpg")) {
            QCOMPARE(picture->size(), QSize(301, 201));
            QCOMPARE(picture->hasScaledContents(), stretched);
        }
        const QRect outer = main->frameGeometry();
        // Centred in the outer frame, 50 to the right, with 20 taken off the height. A frame of
        // 1001 by 721 gives x = 700 / 2 + 50 = 400 and y = 500 / 2 = 250. Integer division drops a
        // half, so the expected value must be computed in the same order as the window does. The
        // position is checked for a missing file too.
        QCOMPARE(picture->pos(),
            QPoint((outer.width() - 301) / 2 + 50, (outer.height() - 20 - 201) / 2));
    }

    // The splash is borderless, 450 by 60 and centred like the login window, so it must not
    // be kept above other windows: it would cover the login window's password box.
    void splashClearOfTheLoginWindow()
    {
        TLoginForm *login = start();
        TsplashForm *splash = login->splash();
        QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(splash->windowFlags() & Qt::WindowStaysOnTopHint));
        QCOMPARE(splash->size(), QSize(450, 60));
        // The splash and the login window's banner show the title picture, the splash's
        // with its note: two different pictures of the splash's size.
        const QImage withNote = splash->grab().toImage();
        const QImage banner = TsplashForm::picture(false).toImage();
        QCOMPARE(banner.size(), QSize(450, 60));
        QCOMPARE(withNote.size(), QSize(450, 60));
        // A pixel near the corner that differs from the plain window colour shows that a picture
        // was really drawn.
        QVERIFY(banner.pixelColor(10, 10) != splash->palette().window().color());
        // Both are brought to one format first, because QImage also calls images unequal when only
        // their formats differ.
        QVERIFY(withNote.convertToFormat(QImage::Format_RGB32)
                != banner.convertToFormat(QImage::Format_RGB32));
        // Wholly visible: centred across the screen, clear of the login window and its frame.
        QVERIFY(QTest::qWaitForWindowExposed(login));
        QVERIFY(splash->isVisible());
        const QRect area = splash->screen()->availableGeometry();
        // One pixel of tolerance, because centring in whole pixels may round either way.
        QVERIFY(qAbs(splash->geometry().center().x() - area.center().x()) <= 1);
        QVERIFY(area.contains(splash->geometry()));
        QVERIFY(!splash->geometry().intersects(login->frameGeometry()));
    }

    // An operator list that cannot be read is reported; the window opens with an empty list.
    void unreadableOperatorList()
    {
        // The test overwrites the database file, which makes sense only where the register is a
        // file.
        GDZC_FILE_ENGINE_ONLY(*m_folder);
        // Closed before the file is overwritten, so that no open connection still holds the old
        // contents.
        m_folder->connection().close();
        QFile db(m_folder->databasePath());
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        db.write(QByteArray(4096, 'x'));
        db.close();

        // start() is not used, because the error must be reported while the windows are being
        // made, before anything is shown.
        m_windows = std::make_unique<Windows>();
        TLoginForm *login = m_windows->loginForm();
        auto &host = m_folder->host();
        QCOMPARE(host.messages.size(), 1);
        QCOMPARE(host.messages[0].icon, Dialogs::Icon::Error);
        QCOMPARE(login->ComboBox1()->count(), 0);
        QVERIFY(login->currentOperator.isEmpty());
        login->show();
        QVERIFY(login->isVisible());
    }

    // At program start the login window shows before the other windows exist and before the
    // key derivation started ahead has finished; whatever the operator does first, the
    // rest is made (once) before it is needed.
    void loginWindowFirst_data()
    {
        QTest::addColumn<QString>("first");
        QTest::newRow("finished after the first paint") << "paint";
        QTest::newRow("用户登陆 before") << "login";
        QTest::newRow("密码更改 before") << "change";
    }
    void loginWindowFirst()
    {
        QFETCH(QString, first);
        m_folder->connection().close();
        // Must be given the same path and password the windows will open the register with, or the
        // key prepared ahead would not fit.
        Connection::deriveKeyAhead(m_folder->databasePath(), settings::databasePassword());
        m_windows = std::make_unique<Windows>(Windows::LoginFirst);
        TLoginForm *login = m_windows->loginForm();
        QCOMPARE(m_windows->classNames(), QStringList { QStringLiteral("TLoginForm") });
        QVERIFY(!m_windows->mainForm());
        // The list is still empty because the register has not been read yet.
        QCOMPARE(login->ComboBox1()->count(), 0);
        login->show();
        QVERIFY(QTest::qWaitForWindowExposed(login));

        if (first == QStringLiteral("paint")) {
            m_windows->finishStartup();
            QCOMPARE(login->ComboBox1()->currentText(), QStringLiteral("超级用户"));
            login->Edit1()->setText(schema::initialPassword());
            QTest::mouseClick(login->BitBtn1(), Qt::LeftButton);
        } else if (first == QStringLiteral("login")) {
            // Typed while the list is still empty: the click has to finish the start-up, which
            // fills and selects the operator, before it checks the password.
            login->Edit1()->setText(schema::initialPassword());
            QTest::mouseClick(login->BitBtn1(), Qt::LeftButton);
        } else {
            QTest::mouseClick(login->BitBtn3(), Qt::LeftButton);
            QCOMPARE(m_folder->host().modalShown.size(), 1);
            // Compared by object name, since the form did not exist when the test began and no
            // pointer to it was taken.
            QCOMPARE(m_folder->host().modalShown[0]->objectName(), QStringLiteral("TchangemmForm"));
        }
        QVERIFY(m_windows->startupFinished());
        // A window other than the login and main windows stands for the rest having been made.
        QVERIFY(m_windows->classNames().contains(QStringLiteral("TgdzcbgForm")));
        QCOMPARE(login->ComboBox1()->count(), 1);
        // In the "change" case nobody has logged in, so the main window is not expected to show.
        if (first != QStringLiteral("change")) {
            QVERIFY(m_windows->mainForm()->isVisible());
            QCOMPARE(login->currentOperator, QStringLiteral("超级用户"));
        }
        // A second call must add nothing, so the number of windows stays the same.
        const int windows = m_windows->classNames().size();
        m_windows->finishStartup();
        QCOMPARE(m_windows->classNames().size(), windows);
    }

    // "关闭系统" closes the connection and the window, which ends the program.
    void closeSystem()
    {
        TLoginForm *login = start();
        QVERIFY(login->ComboBox1()->count() > 0);
        // The spy has to be in place before the click, as it records only signals emitted after
        // its creation.
        QSignalSpy ended(login, &TLoginForm::closed);
        // Opened on purpose: without an open connection, the last check would pass even if the
        // button closed nothing.
        m_windows->connection().open();
        QTest::mouseClick(login->BitBtn2(), Qt::LeftButton);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!login->isVisible());
        QVERIFY(!login->mainADOC.connected());
    }
};

// The moc output is included after this line because the Q_OBJECT class is declared in this source
// file and not in a header.
GDZC_TEST_MAIN(LoginTest)
#include "tst_login.moc"
