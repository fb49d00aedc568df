// Organisation details, the background picture and the input-method setting.
#include "fixture.h"
#include "windowtesting.h"

#include "app/loginform.h"
#include "app/windows.h"
#include "mainwindow/backselectform.h"
#include "mainwindow/inputmethodform.h"
#include "mainwindow/inputmethods.h"
#include "mainwindow/mainform.h"
#include "mainwindow/userinfoform.h"
#include "store/settings.h"
#include "widgets/inputrules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QtTest>
#include <memory>

namespace {

// A framework with a fixed list that records every switch.
class FakeFramework : public InputMethodFramework
{
public:
    // What installed() hands out. A test can empty it later to find out whether the code under
    // test asks for the list again.
    QStringList list;
    QString now;
    QStringList switched;
    // Counts calls of installed() and current() together. Switches go into switched instead, so a
    // zero here means the framework was not queried.
    int asked = 0;
    QStringList installed() override
    {
        ++asked;
        return list;
    }
    QString current() override
    {
        ++asked;
        return now;
    }
    void activate(const QString &name) override
    {
        switched << name;
        // The switch takes effect at once, so a later current() reports the engine just activated.
        now = name;
    }
};

} // namespace

// Drives the real windows against a temporary folder with its own database and settings file.
// init() builds the folder and logs in before a test, and cleanup() takes both down, so tests
// share no stored data. Message boxes and file dialogs go through the recording host: a test
// queues the answer to a file dialog beforehand and reads the messages afterwards. Calling logIn()
// again within a test stands for a restart of the program, which shows what was really stored and
// what lived only in the windows.
class OrgInfoTest : public QObject
{
    Q_OBJECT

private:
    // Declared before m_windows, so the windows are destroyed first and the folder outlives them.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<Windows> m_windows;

    Dialogs::RecordingHost &host() { return m_folder->host(); }
    // Looked up anew at each call, because logIn() replaces the whole Windows object and a pointer
    // kept across it would dangle.
    TmainForm *main() const { return m_windows->mainForm(); }
    TBackSelectForm *picture() const { return m_windows->backSelectForm(); }

    // Closes the connection and drops the old windows before making new ones, so whatever they
    // show afterwards comes from stored data and not from leftover state.
    void logIn()
    {
        m_folder->connection().close();
        // The separate reset matters: assigning the result of make_unique alone would construct
        // the new Windows while the old one still exists.
        m_windows.reset();
        m_windows = std::make_unique<Windows>();
        TLoginForm *login = m_windows->loginForm();
        login->show();
        login->ComboBox1()->setCurrentIndex(
            login->ComboBox1()->findText(QStringLiteral("超级用户")));
        // Selecting an entry in code does not count as the operator's click, so the handler is
        // called by hand.
        login->ComboBox1Click();
        login->Edit1()->setText(QStringLiteral("2963"));
        login->BitBtn1Click();
        QVERIFY(main()->isVisible());
        // Drops what the login itself recorded, so that tests can compare the complete message
        // list with what they caused.
        host().clear();
    }
    QStringList messageTexts() const
    {
        QStringList out;
        // Goes through m_folder because host() is not const and cannot be called from this const
        // method.
        for (const auto &m : m_folder->host().messages)
            out << m.text;
        return out;
    }
    // A picture file of the given size in the 背景图 folder.
    QString makePicture(const QString &name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(10, 120, 60));
        const QString file = m_folder->folder() + QStringLiteral("背景图/") + name;
        // The file format follows from the suffix of the name. A failure ends the program with
        // qFatal, since QVERIFY contains a plain return and cannot be used in a function that
        // returns a string.
        if (!image.save(file))
            qFatal("cannot write a test picture");
        return file;
    }
    void choosePicture(const QString &file)
    {
        // The answer has to be queued before the click, because the file dialog asks for it while
        // the click is being handled.
        host().fileAnswers << file;
        QTest::mouseClick(picture()->BitBtn3, Qt::LeftButton);
    }
    // Replaces a size box's text as the operator does: select all, type.
    void retype(QLineEdit *box, const QString &text)
    {
        // With the text selected, the first key replaces it and the rest append. The form
        // therefore sees the values in between too: typing 300 passes through 3 and 30.
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    QStringList pictureRow()
    {
        // Gives one string for a table row with its fields joined by "|", such as path|500|200|3.
        return m_folder->rows(
            QStringLiteral("select [图片路径],[图片宽度],[图片高度],[显示方式] from [用户信息]"));
    }

private slots:
    void init()
    {
        // The folder must exist before logIn(), which uses its connection.
        m_folder = std::make_unique<TestFolder>();
        logIn();
    }
    void cleanup()
    {
        m_windows.reset();
        m_folder.reset();
        // The input-method name is kept outside the windows and the folder, so a name set by
        // switching() would otherwise carry over into the next test.
        setInputMethodName(QString());
    }

    // ---- organisation details ----

    void organisationStoredOnEveryClose_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("close box") << false;
        QTest::newRow("Escape") << true;
    }
    void organisationStoredOnEveryClose()
    {
        QFETCH(bool, byEscape);
        m_folder->exec(QStringLiteral("update [用户信息] set [用户名称]='旧名',[联系地址]=NULL"));
        // The name is read at login, so the row changed behind the program's back shows up only
        // after a new one.
        logIn();
        TuserinfoForm *form = m_windows->userinfoForm();
        QCOMPARE(form->organisationName, QStringLiteral("旧名")); // read at login
        main()->Panel5Click();
        QVERIFY(form->isVisible());
        QCOMPARE(form->Edit1->text(), QStringLiteral("旧名"));
        // The NULL address has to arrive as an empty box.
        QCOMPARE(form->Edit2->text(), QString());

        // Same order as the columns in the select below, so two boxes stored in each other's
        // column would be noticed.
        QLineEdit *boxes[5] = { form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5 };
        // Blanks surround the values to show that they are trimmed on storing, while the blanks
        // inside "山前路 8 号" must survive.
        const QString typed[5] = { QStringLiteral("  翠岭林场 "), QStringLiteral(" 山前路 8 号"),
            QStringLiteral("0571-1234 "), QStringLiteral(" 310000"), QStringLiteral(" a@b.cn ") };
        for (int i = 0; i < 5; ++i)
            boxes[i]->setText(typed[i]);
        if (byEscape)
            QTest::keyClick(form->Edit3, Qt::Key_Escape);
        else
            form->close();

        QVERIFY(!form->isVisible());
        QCOMPARE(m_folder->rows(QStringLiteral("select [用户名称],[联系地址],[联系电话],[邮政编码],"
                                               "[Email] from [用户信息]")),
            QStringList { QStringLiteral("翠岭林场|山前路 8 号|0571-1234|310000|a@b.cn") });
        // The title and the status bar take the new name as soon as the form closes, without
        // another login.
        QCOMPARE(main()->windowTitle(),
            QStringLiteral("翠岭固定资产管理系统5.8版     用户名称：翠岭林场"));
        QCOMPARE(main()->statusText(2), QStringLiteral(" 本软件使用单位：翠岭林场"));
        QCOMPARE(form->organisationName, QStringLiteral("翠岭林场"));
    }

    void organisationEnterMovesAndColours()
    {
        main()->Panel5Click();
        TuserinfoForm *form = m_windows->userinfoForm();
        form->activateWindow();
        // A widget reports hasFocus() only in an active window, so the focus checks below would
        // fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->Edit1->setFocus();
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        QVERIFY(form->Edit2->hasFocus());
        QCOMPARE(form->Edit2->palette().color(QPalette::Base), QColor(0, 255, 255));
        QCOMPARE(form->Edit2->palette().color(QPalette::Text), QColor(0, 0, 255));
        // The box that was left goes back to black text; the focus colours belong to the box being
        // edited.
        QCOMPARE(form->Edit1->palette().color(QPalette::Text), QColor(0, 0, 0));
        form->close();
    }

    // ---- background picture: the size boxes ----

    void sizeBoxChecks_data()
    {
        // Each row describes one edit: the box, its text beforehand, the keys, the text expected
        // afterwards and the messages raised on the way. "=" keeps the rows independent of the
        // screen, because the available size is filled in when the test runs.
        QTest::addColumn<bool>("heightBox");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys"); // "\b" is Backspace; "=" types the available size
        QTest::addColumn<QString>("after"); // "=" the available size
        QTest::addColumn<QStringList>("messages");
        // A zero is replaced by the available size and reported, so the box ends with a usable
        // number.
        QTest::newRow("width 0") << false << ""
                                 << "0"
                                 << "=" << QStringList { "图片宽度不能太小！" };
        QTest::newRow("height 0") << true << ""
                                  << "0"
                                  << "=" << QStringList { "图片高度不能太小！" };
        // "=9" types the available size and one more digit. With 800 available the box passes
        // through 8, 80 and 800 without a message and is cut back to 800 when the 9 makes it 8009.
        QTest::newRow("width too large") << false << ""
                                         << "=9"
                                         << "=" << QStringList { "图片宽度不能太大！" };
        QTest::newRow("height too large") << true << ""
                                          << "=9"
                                          << "=" << QStringList { "图片高度不能太大！" };
        // The limit is inclusive: exactly the available size passes silently.
        QTest::newRow("width exactly available") << false << ""
                                                 << "="
                                                 << "=" << QStringList {};
        QTest::newRow("height exactly available") << true << ""
                                                  << "="
                                                  << "=" << QStringList {};
        QTest::newRow("backspace") << false << "450"
                                   << "\b"
                                   << "45" << QStringList {};
        // Of "a5-x.0" the digits 5 and 0 get through, so "4" becomes "45" and then "450", with no
        // message for the refused characters.
        QTest::newRow("letters ignored") << false << "4"
                                         << "a5-x.0"
                                         << "450" << QStringList {};
        // An emptied box stays empty and reports the failed conversion; no size is put in its
        // place.
        QTest::newRow("emptied is a conversion error") << true << "3"
                                                       << "\b"
                                                       << "" << QStringList { "“”不是有效的整数" };
    }
    void sizeBoxChecks()
    {
        QFETCH(bool, heightBox);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        QFETCH(QStringList, messages);
        main()->Panel10Click();
        QLineEdit *box = heightBox ? picture()->Edit2 : picture()->Edit1;
        // Taken after the form has been opened, and used both for the keys typed and for the
        // expected text.
        const QString available = QString::number(
            heightBox ? picture()->availableHeight() : picture()->availableWidth());
        {
            // Filling in the starting text must not run the form's own checks, or their messages
            // would mix with those caused by the keys.
            const QSignalBlocker quiet(box);
            box->setText(before);
        }
        box->end(false);
        for (const QChar c : keys.replace(QLatin1Char('='), available)) {
            if (c == QLatin1Char('\b'))
                QTest::keyClick(box, Qt::Key_Backspace);
            else
                QTest::keyClick(box, c.toLatin1());
        }
        QCOMPARE(box->text(), after == QStringLiteral("=") ? available : after);
        // Compares the whole list, so a message raised by one of the digits in between would fail
        // the row as well.
        QCOMPARE(messageTexts(), messages);
        for (const auto &m : host().messages)
            QCOMPARE(m.icon, Dialogs::Icon::Error);
    }

    void proportionalAndFreeSizing()
    {
        main()->Panel10Click();
        // Choosing a picture puts its own size into both boxes, which gives the 2:1 ratio used
        // below.
        choosePicture(makePicture(QStringLiteral("p.bmp"), 200, 100));
        QCOMPARE(picture()->Edit1->text(), QStringLiteral("200"));
        QCOMPARE(picture()->Edit2->text(), QStringLiteral("100"));
        // Proportional (ticked at first): the height follows the width, and back.
        retype(picture()->Edit1, QStringLiteral("300"));
        // 300 * 100 / 200 = 150.
        QCOMPARE(picture()->Edit2->text(), QStringLiteral("150"));
        // The release of the Tab that moved into the height box is no key typed there.
        retype(picture()->Edit1, QStringLiteral("301"));
        // 301 would give a height of 150.5 and is shown as 150. The odd number is the point: if
        // the Tab release counted as typing in the height box, the width would be worked out from
        // 150 and turn into 300.
        QTest::keyPress(picture()->Edit1, Qt::Key_Tab);
        QTest::keyRelease(picture()->Edit2, Qt::Key_Tab);
        QCOMPARE(picture()->Edit1->text(), QStringLiteral("301"));
        QCOMPARE(picture()->Edit2->text(), QStringLiteral("150"));
        // The other direction: 40 * 200 / 100 = 80.
        retype(picture()->Edit2, QStringLiteral("40"));
        QCOMPARE(picture()->Edit1->text(), QStringLiteral("80"));
        // The preview follows the boxes.
        const int aw = picture()->availableWidth(), ah = picture()->availableHeight();
        // The preview is the available area shrunk to 515 by 320, with the picture centred in it;
        // 257 and 160 are half of those sides, rounded down. With aw = 1030 and ah = 640 this
        // gives x = 950 * 257 / 1030 = 237, y = 600 * 160 / 640 = 150 and a size of 40 by 20.
        // Multiplying before dividing matters, as 80 / 1030 alone would be 0 in integers.
        QCOMPARE(picture()->Image1->geometry(),
            QRect((aw - 80) * 257 / aw, (ah - 40) * 160 / ah, 80 * 515 / aw, 40 * 320 / ah));

        // A press on "按变比方式显示图象" ticks only it; the sizes are then free.
        QTest::mouseClick(picture()->CheckBox3, Qt::LeftButton);
        QVERIFY(picture()->CheckBox3->isChecked());
        // The three boxes exclude one another: CheckBox1 crops, CheckBox2 keeps the proportions
        // and CheckBox3 stretches.
        QVERIFY(!picture()->CheckBox2->isChecked() && !picture()->CheckBox1->isChecked());
        QVERIFY(picture()->Image1->hasScaledContents());
        retype(picture()->Edit1, QStringLiteral("333"));
        // The height still holds the 40 typed earlier, since in this mode a new width no longer
        // moves it.
        QCOMPARE(picture()->Edit2->text(), QStringLiteral("40"));
        // Pressing the ticked box again keeps it ticked; cropping turns stretching off.
        QTest::mouseClick(picture()->CheckBox3, Qt::LeftButton);
        QVERIFY(picture()->CheckBox3->isChecked());
        QTest::mouseClick(picture()->CheckBox1, Qt::LeftButton);
        QVERIFY(picture()->CheckBox1->isChecked() && !picture()->CheckBox3->isChecked());
        QVERIFY(!picture()->Image1->hasScaledContents());
        QVERIFY(host().messages.isEmpty());

        // A proportional height beyond the available height is capped with its message.
        QTest::mouseClick(picture()->CheckBox2, Qt::LeftButton);
        choosePicture(makePicture(QStringLiteral("tall.bmp"), 100, 300));
        host().clear();
        // A precondition of the case: at a ratio of 1:3 the full available width asks for a height
        // of 3 * aw, which has to exceed ah for the cap to act.
        QVERIFY(3 * aw > ah);
        retype(picture()->Edit1, QString::number(aw));
        QCOMPARE(picture()->Edit1->text(), QString::number(aw));
        // The height alone is cut; the width keeps what was typed, so the ratio is given up here.
        // With aw = 1000 and ah = 700, the 100 passed on the way gives 300 and fits, and the final
        // 1000 gives 3000, which becomes 700.
        QCOMPARE(picture()->Edit2->text(), QString::number(ah));
        QCOMPARE(messageTexts(), QStringList { QStringLiteral("图片高度不能太大！") });
    }

    void pictureLargerThanTheAvailableArea()
    {
        main()->Panel10Click();
        const int aw = picture()->availableWidth(), ah = picture()->availableHeight();
        // Both sides are too large, by different amounts, so the two boxes are capped and reported
        // separately, the width first.
        choosePicture(makePicture(QStringLiteral("big.jpg"), aw + 200, ah + 10));
        QCOMPARE(messageTexts(),
            (QStringList {
                QStringLiteral("图片宽度不能太大！"), QStringLiteral("图片高度不能太大！") }));
        QCOMPARE(picture()->Edit1->text(), QString::number(aw));
        QCOMPARE(picture()->Edit2->text(), QString::number(ah));
        // The whole picture scaled into the 515 by 320 preview.
        const QRect r = picture()->Image1->geometry();
        // One side has to fill the preview and the other has to fit. With aw = 1000 and ah = 700
        // the picture is 1200 by 710, the scale is 515 / 1200, and the height comes to about 305
        // of 320.
        QVERIFY2(r.width() == 515 || r.height() == 320,
            qPrintable(QStringLiteral("%1x%2").arg(r.width()).arg(r.height())));
        QVERIFY(r.width() <= 515 && r.height() <= 320 && r.x() >= 0 && r.y() >= 0);
    }

    void pictureFormats_data()
    {
        // The name gives the suffix the program sees, the format what Qt writes into the file. An
        // empty format selects the ready-made bytes instead.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("bmp") << "a.bmp" << QByteArray("BMP");
        QTest::newRow("dib") << "a.dib" << QByteArray("BMP");
        QTest::newRow("ico") << "a.ico" << QByteArray("ICO");
        QTest::newRow("jpg") << "a.jpg" << QByteArray("JPG");
        QTest::newRow("gif") << "a.gif" << QByteArray(); // Qt writes no GIF: bytes below
    }
    void pictureFormats()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        const QString file = m_folder->folder() + QStringLiteral("背景图/") + name;
        // Width and height differ, so exchanging them would be noticed.
        QSize size(64, 48);
        if (format.isEmpty()) {
            // A white 1 by 1 GIF.
            static const unsigned char gif[]
                = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
                      ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';' };
            // Local to this branch: leaving it destroys the QFile, which flushes and closes it
            // before the form reads the picture.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char *>(gif), sizeof gif);
            size = QSize(1, 1);
        } else {
            QImage image(size, QImage::Format_ARGB32);
            image.fill(QColor(200, 30, 30));
            // The format is passed explicitly so that the result does not depend on Qt knowing the
            // suffix, as for "a.dib", which holds BMP data.
            QVERIFY(image.save(file, format.constData()));
        }
        main()->Panel10Click();
        choosePicture(file);
        QVERIFY2(host().messages.isEmpty(), qPrintable(host().lastText()));
        QCOMPARE(picture()->pictureSize(), size);
        QCOMPARE(picture()->pictureFile, file);
        // Stored and shown again at the next login.
        QTest::mouseClick(picture()->BitBtn1, Qt::LeftButton);
        logIn();
        // The windows are new, so this picture was loaded again through the stored path.
        QCOMPARE(main()->Image1()->pixmap().size(), size);
    }

    // The pictures that come with the program can all be shown.
    void shippedPictures()
    {
        const QString folder = QFINDTESTDATA("../resources/背景图");
        QVERIFY(!folder.isEmpty());
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
        QVERIFY(files.size() >= 2);
        for (const QFileInfo &f : files) {
            const QImage image(f.filePath());
            // Besides being readable, a picture must be at least 300 pixels wide, so a tiny
            // placeholder does not pass.
            QVERIFY2(!image.isNull() && image.width() >= 300, qPrintable(f.fileName()));
        }
    }

    void unreadablePictureChangesNothing()
    {
        main()->Panel10Click();
        const QString good = makePicture(QStringLiteral("good.bmp"), 120, 90);
        // A good picture comes first, so that there is something the failed load could wrongly
        // replace.
        choosePicture(good);
        const QString bad = m_folder->folder() + QStringLiteral("背景图/bad.jpg");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
        // Closed here so that the bytes are on disk when the form tries to read them.
        f.close();
        host().clear();
        choosePicture(bad);
        QCOMPARE(host().messages.size(), 1);
        QCOMPARE(host().messages[0].icon, Dialogs::Icon::Error);
        QVERIFY(host().lastText().contains(QStringLiteral("bad.jpg")));
        QCOMPARE(picture()->pictureFile, good);
        QCOMPARE(picture()->Edit1->text(), QStringLiteral("120"));
        QCOMPARE(picture()->pictureSize(), QSize(120, 90));
        // Cancelling the file dialog is no error and changes nothing either.
        host().clear();
        choosePicture(QString());
        QVERIFY(host().messages.isEmpty());
        QCOMPARE(picture()->pictureFile, good);
    }

    // ---- background picture: applying ----

    void okWithoutPictureStoresNothing()
    {
        // The row is compared with itself before and after, so the test needs no knowledge of its
        // initial values.
        const QStringList before = pictureRow();
        main()->Panel10Click();
        QTest::mouseClick(picture()->BitBtn1, Qt::LeftButton);
        QVERIFY(!picture()->isVisible());
        QCOMPARE(pictureRow(), before);
        QVERIFY(host().messages.isEmpty());
    }

    void cancelStoresNothingAndStateIsKept()
    {
        const QStringList before = pictureRow();
        main()->Panel10Click();
        const QString file = makePicture(QStringLiteral("c.bmp"), 160, 120);
        choosePicture(file);
        // Changes the mode as well, so that the reopened form has three things to prove: the file,
        // the size and the ticked box.
        QTest::mouseClick(picture()->CheckBox1, Qt::LeftButton);
        QTest::keyClick(picture()->Edit1, Qt::Key_Escape);
        QVERIFY(!picture()->isVisible());
        QCOMPARE(pictureRow(), before);
        QVERIFY(main()->Image1()->pixmap().isNull());
        main()->Panel10Click();
        // The form object lives on between openings within one login, which is why the cancelled
        // choice is still there.
        QCOMPARE(picture()->pictureFile, file);
        QCOMPARE(picture()->Edit1->text(), QStringLiteral("160"));
        QVERIFY(picture()->CheckBox1->isChecked());
    }

    void modeThreeStretchedUntilNextLogin()
    {
        main()->Panel10Click();
        const QString file = makePicture(QStringLiteral("m3.bmp"), 300, 200);
        choosePicture(file);
        // Ticked before the width is typed: in proportional mode 500 would pull the height along
        // to 333, whereas here it stays 200.
        QTest::mouseClick(picture()->CheckBox3, Qt::LeftButton);
        retype(picture()->Edit1, QStringLiteral("500"));
        const int aw = picture()->availableWidth(), ah = picture()->availableHeight();
        QTest::keyClick(picture()->Edit2, Qt::Key_Return); // Enter presses "确定"
        QVERIFY(!picture()->isVisible());

        QLabel *image = main()->Image1();
        QVERIFY(!image->pixmap().isNull());
        QVERIFY(image->hasScaledContents());
        // Centred in the available area and moved right by 100. With aw = 1000 and ah = 700 the
        // picture lies at x = 500 / 2 + 100 = 350 and y = 500 / 2 = 250.
        QCOMPARE(image->geometry(), QRect((aw - 500) / 2 + 100, (ah - 200) / 2, 500, 200));
        // The last field is the display mode, 3 for the box ticked above.
        QCOMPARE(pictureRow(), QStringList { file + QStringLiteral("|500|200|3") });

        logIn();
        // Fetched again, because the earlier label went away with the old windows.
        image = main()->Image1();
        QVERIFY(!image->pixmap().isNull());
        QVERIFY(!image->hasScaledContents());
        // The label keeps the stored 500 by 200, but the 300 by 200 picture is no longer stretched
        // to fill it.
        QCOMPARE(image->size(), QSize(500, 200));
    }

    void okWithEmptySizeBoxShowsButStoresNothing()
    {
        const QStringList before = pictureRow();
        main()->Panel10Click();
        choosePicture(makePicture(QStringLiteral("e.bmp"), 100, 80));
        picture()->Edit2->clear();
        host().clear();
        QTest::mouseClick(picture()->BitBtn1, Qt::LeftButton);
        QVERIFY(!picture()->isVisible());
        // Showing the picture and storing the row are separate: the main window takes the picture
        // although the empty height keeps the row as it was.
        QVERIFY(!main()->Image1()->pixmap().isNull());
        QCOMPARE(pictureRow(), before);
        QCOMPARE(messageTexts(), QStringList { QStringLiteral("“”不是有效的整数") });
    }

    // ---- input method ----

    void engineList_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("names");
        // The second row holds one example of what has to be cleaned up: an indented name, a
        // repeated name, blank lines and "xkb:" entries. Three names in alphabetical order remain.
        QTest::newRow("none") << QString() << QStringList {};
        QTest::newRow("sorted, no repeats, no layouts")
            << "rime\nxkb:us::eng\nlibpinyin\n  rime \n\nxkb:cn::chi\nanthy\n"
            << QStringList { "anthy", "libpinyin", "rime" };
    }
    void engineList()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, names);
        QCOMPARE(ibus::parseEngineList(output), names);
    }

    // The names come from the item sections: the group's own name and the keyboard entry stay out,
    // and "shuangpin", present in both groups, is reported once. "pinyin" comes first although its
    // item section follows.
    void fcitxProfile()
    {
        const QString profile = QStringLiteral("[Groups/0]\n# Group Name\nName=默认\n"
                                               "Default Layout=us\nDefaultIM=pinyin\n\n"
                                               "[Groups/0/Items/0]\n# Name\nName=keyboard-us\n"
                                               "Layout=\n\n[Groups/0/Items/1]\nName=shuangpin\n\n"
                                               "[Groups/1/Items/0]\nName=pinyin\n\n"
                                               "[Groups/1/Items/1]\nName=shuangpin\n\n"
                                               "[GroupOrder]\n0=默认\n");
        QCOMPARE(fcitx5::parseProfile(profile),
            (QStringList { QStringLiteral("pinyin"), QStringLiteral("shuangpin") }));
        QCOMPARE(fcitx5::parseProfile(QString()), QStringList {});
    }

    // The real client code against a stand-in "ibus" that keeps its engine in a file.
    void ibusClient()
    {
        const QString bin = m_folder->folder() + QStringLiteral("bin/");
        QVERIFY(QDir().mkpath(bin));
        QFile script(bin + QStringLiteral("ibus"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script answers list-engine only with --name-only and appends each switch to a log
        // beside the state file. Its short sleep keeps the first switch running while the second
        // is requested, so overlapping clients could show up as a wrong order.
        script.write("#!/bin/sh\n"
                     "state=\"$(dirname \"$0\")/engine\"\n"
                     "case \"$1\" in\n"
                     "list-engine) [ \"$2\" = --name-only ] && printf "
                     "'rime\\nxkb:us::eng\\nlibpinyin\\n' ;;\n"
                     "engine) if [ -n \"$2\" ]; then sleep 0.1; echo \"$2\" >> \"$state.log\"; "
                     "echo \"$2\" > \"$state\"; else cat \"$state\"; fi ;;\n"
                     "esac\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        QFile state(bin + QStringLiteral("engine"));
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write("xkb:us::eng\n");
        state.close();
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin));
        const auto framework = systemInputMethodFramework();
        qputenv("PATH", path);

        QCOMPARE(framework->installed(),
            (QStringList { QStringLiteral("libpinyin"), QStringLiteral("rime") }));
        QCOMPARE(framework->current(), QStringLiteral("xkb:us::eng"));
        // The second wish waits for the first client to end: they arrive in order.
        framework->activate(QStringLiteral("rime"));
        framework->activate(QStringLiteral("xkb:us::eng"));
        // Gives an empty string while the log does not exist yet, so the polling below just
        // carries on.
        auto log = [&] {
            QFile f(bin + QStringLiteral("engine.log"));
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        // Polls for up to ten seconds, since the clients may still be running when activate()
        // returns. The log is checked and not the state file, which would show the last switch but
        // not the order.
        QTRY_COMPARE_WITH_TIMEOUT(log(), QStringLiteral("rime\nxkb:us::eng\n"), 10000);
    }

    void settingWrittenAndReadBack_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("settings file") << true;
        QTest::newRow("no settings file") << false;
    }
    void settingWrittenAndReadBack()
    {
        QFETCH(bool, withFile);
        if (!withFile)
            QVERIFY(QFile::remove(m_folder->iniPath()));
        // A missing settings file and one without a choice must read alike.
        QCOMPARE(settings::inputMethod(), QString());
        FakeFramework framework;
        framework.list = { QStringLiteral("libpinyin"), QStringLiteral("rime") };
        TsrfForm form(framework);
        form.prepare();
        QCOMPARE(form.ComboBox1->count(), 2);
        // Nothing is stored yet, so the list is filled but no entry is preselected.
        QCOMPARE(form.ComboBox1->currentIndex(), -1);
        form.show();
        form.ComboBox1->setCurrentIndex(1);
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(settings::inputMethod(), QStringLiteral("rime"));
        // The running program keeps what it started with.
        QCOMPARE(inputMethodName(), QString());
        // The next opening shows the stored choice; the list is not made again.
        framework.list.clear();
        form.prepare();
        QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("rime"));
        // Nothing selected writes an empty value.
        form.ComboBox1->setCurrentIndex(-1);
        form.BitBtn1Click();
        QCOMPARE(settings::inputMethod(), QString());
    }

    void settingChangesOnlyItsLine()
    {
        // Built to catch a rewrite of the whole file: a comment, CRLF line ends, values containing
        // a comma and a semicolon, and a second section with the same key.
        const QByteArray before = "; 翠岭\r\n[vodaduz]\r\nInput=旧的,输入法\r\nOther=a;b\r\n"
                                  "\r\n[其他]\r\nInput=keep\r\n";
        QFile ini(m_folder->iniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(before);
        ini.close();
        QCOMPARE(settings::inputMethod(), QStringLiteral("旧的,输入法"));
        FakeFramework framework;
        framework.list = { QStringLiteral("rime") };
        TsrfForm form(framework);
        form.prepare();
        form.ComboBox1->setCurrentIndex(0);
        form.BitBtn1Click();
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The expected bytes are the original with one value exchanged, so a changed line end or a
        // touched "Input=keep" fails the comparison.
        QCOMPARE(ini.readAll(), QByteArray(before).replace("Input=旧的,输入法", "Input=rime"));
    }

    void switching_data()
    {
        // Each focus string is walked from left to right, and the switches it causes must match
        // exactly, in number and in order.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("defaultName");
        QTest::addColumn<QString>("focus"); // A, B: boxes taking the input method; P: a plain
                                            // box; 0: another program
        QTest::addColumn<QStringList>("switched");
        const QString us = QStringLiteral("xkb:us::eng");
        QTest::newRow("in and out") << "rime" << us << "AP" << QStringList { "rime", us };
        // Two rules at once: the setting matches regardless of case but is activated in the
        // framework's own spelling, and moving from A to B causes no second switch.
        QTest::newRow("box to box") << "RIME" << us << "ABP" << QStringList { "rime", us };
        // Leaving for another program restores the default, and coming back switches again.
        QTest::newRow("to another program")
            << "rime" << us << "A0A" << QStringList { "rime", us, "rime" };
        QTest::newRow("unknown name") << "sogou" << us << "APA" << QStringList {};
        // The wanted engine is already the current one, so there is nothing to switch or to
        // restore.
        QTest::newRow("the default itself") << "XKB:US::ENG" << us << "AP" << QStringList {};
        QTest::newRow("empty setting") << "" << us << "APA" << QStringList {};
        // An empty current engine stands for a missing framework, and the boxes then cause no
        // switching.
        QTest::newRow("no framework") << "rime"
                                      << ""
                                      << "AP" << QStringList {};
    }
    void switching()
    {
        QFETCH(QString, setting);
        QFETCH(QString, defaultName);
        QFETCH(QString, focus);
        QFETCH(QStringList, switched);
        FakeFramework framework;
        framework.list = { QStringLiteral("libpinyin"), QStringLiteral("rime") };
        framework.now = defaultName;
        // Boxes made before the setting is read get it at start-up.
        QWidget window;
        auto *a = new QLineEdit(&window);
        auto *b = new QLineEdit(&window);
        auto *plain = new QLineEdit(&window);
        applyInputMethod(a);
        applyInputMethod(b);
        setInputMethodName(setting);
        applyInputMethodToAllBoxes();
        QCOMPARE(b->property("inputMethod").toString(), setting);
        // The plain box was not registered with applyInputMethod(), so the later pass over the
        // boxes must leave it alone.
        QVERIFY(!plain->property("inputMethod").isValid());

        InputMethodSwitcher switcher(framework);
        QWidget *last = nullptr;
        for (const QChar c : focus) {
            QWidget *now = c == QLatin1Char('A') ? a
                : c == QLatin1Char('B')          ? b
                : c == QLatin1Char('P')          ? plain
                                                 : nullptr;
            // Called directly with the widget left and the one entered; a null pointer means that
            // the focus is outside the program.
            switcher.focusChanged(last, now);
            last = now;
        }
        QCOMPARE(framework.switched, switched);
        // Without a setting the framework is never even asked.
        if (setting.isEmpty())
            QCOMPARE(framework.asked, 0);
    }

    void windowsOpenFromTheMainWindow()
    {
        main()->N27Click();
        // Visible straight after the call: the recording host notes a modal window and returns,
        // where a real modal loop would hold up the test.
        QVERIFY(m_windows->srfForm()->isVisible());
        m_windows->srfForm()->close();
        main()->Panel10Click();
        QVERIFY(picture()->isVisible());
        picture()->close();
        QCOMPARE(host().modalShown.size(), 2);
    }
};

GDZC_TEST_MAIN(OrgInfoTest)
#include "tst_orginfo.moc"
