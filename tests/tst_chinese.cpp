// Chinese everywhere: Qt's own texts and the calendar, engine errors, message-box titles.
#include "fixture.h"

#include "store/engineerror.h"
#include "store/errors.h"
#include "store/fileaccess.h"
#include "store/statement.h"
#include "widgets/dialogs.h"

#include <sqlcipher/sqlite3.h>

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cerrno>

// Checks that the words a user meets are Chinese: Qt's own widget texts, the messages built from
// SQLite result codes and from errno values, and the width a message box needs for its title.
// Slots ending in _data fill a table, and QTest runs the slot of the same name once for each row.
// The tests share no members, so they may run in any order. No test installs a translator or sets
// the locale; both must be in place before the first one runs.
class ChineseTest : public QObject
{
    Q_OBJECT
private slots:
    void qtTextsAreChinese();
    void engineErrors_data();
    void engineErrors();
    void readOnlyFolderIsNamed();
    void fileAccessWords_data();
    void fileAccessWords();
    void messageBoxShowsWholeTitle_data();
    void messageBoxShowsWholeTitle();
};

// translate() hands back the English source when no catalogue has the text, so a catalogue that
// failed to load shows up here as a failed check.
void ChineseTest::qtTextsAreChinese()
{
    // The context menu of a text box, the standard buttons, the file dialog, the calendar.
    QVERIFY(QCoreApplication::translate("QLineEdit", "&Undo").startsWith(QStringLiteral("撤")));
    QVERIFY(
        QCoreApplication::translate("QLineEdit", "Select All").contains(QStringLiteral("全选")));
    QVERIFY(QCoreApplication::translate("QFileDialog", "Open").contains(QStringLiteral("打开")));
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示信息"), QStringLiteral("问"),
        QMessageBox::Ok | QMessageBox::Cancel);
    // A part is matched because a button's text may also carry a shortcut letter, as in (&C).
    QVERIFY(box.button(QMessageBox::Cancel)->text().contains(QStringLiteral("取消")));
    // The default locale is separate from the translations: the calendar takes its month names
    // from it.
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCalendarWidget calendar;
    QCOMPARE(calendar.locale().monthName(1), QStringLiteral("一月"));
}

void ChineseTest::engineErrors_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("starts");
    QTest::newRow("busy") << int(SQLITE_BUSY) << "数据库正被其他程序使用，请稍后再试。";
    // An extended code keeps its primary code in the low byte: 517 & 0xFF is 5, SQLITE_BUSY, so
    // both rows expect the same words.
    QTest::newRow("busy, snapshot")
        << int(SQLITE_BUSY_SNAPSHOT) << "数据库正被其他程序使用，请稍后再试。";
    QTest::newRow("locked") << int(SQLITE_LOCKED) << "数据库正被其他程序使用，请稍后再试。";
    QTest::newRow("disk full") << int(SQLITE_FULL) << "磁盘空间不足";
    QTest::newRow("read-only") << int(SQLITE_READONLY) << "数据库文件或其所在文件夹不可写";
    QTest::newRow("read-only, no lock")
        << int(SQLITE_READONLY_CANTLOCK) << "数据库文件或其所在文件夹不可写";
    QTest::newRow("i/o error") << int(SQLITE_IOERR_WRITE) << "读写数据库文件时出错";
    QTest::newRow("damaged") << int(SQLITE_CORRUPT) << "数据库文件已损坏";
    QTest::newRow("bad page") << int(SQLITE_NOTADB) << "数据库文件已损坏";
    QTest::newRow("cannot open") << int(SQLITE_CANTOPEN) << "无法打开数据库文件";
    QTest::newRow("constraint") << int(SQLITE_CONSTRAINT_UNIQUE) << "数据不符合数据库的约束";
    QTest::newRow("other") << int(SQLITE_ERROR) << "数据库操作失败";
}

void ChineseTest::engineErrors()
{
    QFETCH(int, code);
    QFETCH(QString, starts);
    const QString engineText = QString::fromUtf8(sqlite3_errstr(code));
    const QString text = engine::errorText(code, engineText);
    // Only the start and the end are fixed, so advice may stand between them. For SQLITE_FULL the
    // text begins with 磁盘空间不足 and ends with SQLite's own English message in full-width brackets.
    QVERIFY2(text.startsWith(starts), qPrintable(text));
    QVERIFY2(
        text.endsWith(QStringLiteral("（") + engineText + QStringLiteral("）")), qPrintable(text));
}

// A write into a data folder that cannot take the journal file.
void ChineseTest::readOnlyFolderIsNamed()
{
    TestFolder t;
    const QString data = t.folder() + QStringLiteral("data");
    QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner);
    // Declared after t, so it runs before t is destroyed, also when a check or the skip below
    // leaves early: the folder is writable again by then.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    // Root may write whatever the mode bits say, so the update would succeed and prove nothing.
    if (QFileInfo(data).isWritable())
        QSKIP("running with rights that ignore folder permissions");
    Statement s(t.connection(), QStringLiteral("update [用户信息] set [用户名称]=:yhmc"));
    s.setParam("yhmc", QStringLiteral("单位"));
    try {
        s.execSQL();
        // QFAIL records the failure and returns; it throws nothing, so the catch below does not
        // see it.
        QFAIL("the write was reported as done");
    } catch (const DataError &e) {
        QVERIFY2(e.text().startsWith(QStringLiteral("数据库文件或其所在文件夹不可写")),
            qPrintable(e.text()));
    }
}

void ChineseTest::fileAccessWords_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("inProgramFolder");
    // The enum travels as an int and is cast back in the test.
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("text");
    using P = fileaccess::Problem;
    QTest::newRow("missing") << ENOENT << true << int(P::Missing) << "找不到数据库文件“%1”";
    QTest::newRow("a part of the path is no folder")
        << ENOTDIR << true << int(P::Missing) << "找不到数据库文件“%1”";
    QTest::newRow("no search right, program folder")
        << EACCES << true << int(P::NoPermission)
        << "没有权限访问数据库文件“%1”，请确认已加入 gdzc 组并重新登录";
    // The same problem as the row above, but outside the program's folder the advice must not
    // mention the group.
    QTest::newRow("not permitted, elsewhere")
        << EPERM << false << int(P::NoPermission)
        << "没有权限访问数据库文件“%1”，请确认您可以读取该文件及其所在的文件夹";
    QTest::newRow("a folder") << EISDIR << true << int(P::NotAFile) << "“%1”不是数据库文件";
    QTest::newRow("read-only disk")
        << EROFS << true << int(P::Other) << "无法访问数据库文件“%1”：磁盘为只读";
    // The number is built from EMFILE itself, so the row holds whatever value the platform gives
    // it.
    QTest::newRow("other") << EMFILE << false << int(P::Other)
                           << "无法访问数据库文件“%1”：系统错误（代码 " + QString::number(EMFILE) + "）";
}

// A missing file and one that may not be reached are told apart, with what to do.
void ChineseTest::fileAccessWords()
{
    QFETCH(int, error);
    QFETCH(bool, inProgramFolder);
    QFETCH(int, problem);
    QFETCH(QString, text);
    TestFolder t;
    // problemText gets no flag, only the path, so the choice between the two pieces of advice has
    // to follow from it.
    const QString path = inProgramFolder ? t.databasePath() : QStringLiteral("/srv/别处/assets.qvd");
    QCOMPARE(int(fileaccess::classify(error)), problem);
    QCOMPARE(fileaccess::problemText(fileaccess::Problem(problem), QStringLiteral("数据库文件"),
                 path, error),
        text.arg(path));
}

void ChineseTest::messageBoxShowsWholeTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("提示信息") << "提示信息";
    QTest::newRow("application") << "翠岭固定资产管理系统";
}

void ChineseTest::messageBoxShowsWholeTitle()
{
    QFETCH(QString, title);
    // The message is kept short so that it alone would not make the box wide enough for the longer
    // title.
    QMessageBox box(QMessageBox::Critical, title, QStringLiteral("查无此人！"));
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    Dialogs::fitTitle(box);
    box.show(); // shown, not run: nothing waits on it
    // The width is read once the window is exposed, because a message box settles its size as it
    // is shown. A title 200 pixels wide needs 200 * 5 / 4 + 150 = 400.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Room for the title at a quarter larger than the box's font, and the title-bar buttons.
    QVERIFY2(box.width() >= box.fontMetrics().horizontalAdvance(title) * 5 / 4 + 150,
        qPrintable(QString::number(box.width())));
    box.close();
}

GDZC_TEST_MAIN(ChineseTest)
#include "tst_chinese.moc"
