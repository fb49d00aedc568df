// Operators and their permissions, re-login and password change, driven through the
// program's own windows over a new database.
#include "fixture.h"
#include "windowtesting.h"

#include "access/operatoraddform.h"
#include "access/passwordchangeform.h"
#include "access/passwords.h"
#include "access/permissioneditorform.h"
#include "access/permissiongate.h"
#include "access/reloginform.h"
#include "app/loginform.h"
#include "app/windows.h"
#include "mainwindow/mainform.h"
#include "store/dataset.h"
#include "store/statement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {
// Name of the operator row that a new database already holds: the tests use it without adding it,
// and deletingTheLastOperatorCloses() expects it to be the one row left at the end.
const QString superUser = QStringLiteral("超级用户");
// Title expected on the refusal messages. The delete question has a title of its own and is
// compared separately.
const QString title = QStringLiteral("提示信息");
}

// Each test follows one pattern: seed rows with SQL, call start() to build the windows, act on the
// widgets, then check three things: the recorded messages, what the widgets show and what the
// database holds. Seeding comes before start(), so the windows first see a finished database. A
// test that needs another state of the windows calls start() again over the same folder.
class OperatorsTest : public QObject
{
    Q_OBJECT

private:
    // Holds the database of the running test and the recording message host. init() makes a new
    // one for each test function and each data row, so no rows or messages carry over.
    std::unique_ptr<TestFolder> m_folder;
    // Declared after the folder, so it is also destroyed before it if cleanup() has not run.
    // Widget pointers taken from it are valid only until the next reset or start().
    std::unique_ptr<Windows> m_windows;

    // Message boxes end up here instead of waiting for a user: the tests read what was said from
    // messages and put the answers to questions into confirmAnswers beforehand. It belongs to the
    // folder, so each test begins with an empty record.
    Dialogs::RecordingHost &host() { return m_folder->host(); }

    // An operator with a stored password and, when given, every template function set
    // to one value.
    void addOperator(const QString &name, const QVariant &stored, const QVariant &allowed = {})
    {
        // The stored value goes in exactly as given. Most tests pass plain text, one passes a
        // hash, and an invalid QVariant stands for an operator who has no stored password.
        Statement op(m_folder->connection(),
            QStringLiteral("insert into [工作人员] ([操作人员],[操作密码]) values (:czry,:czmm)"));
        op.setParam(QStringLiteral("czry"), name);
        op.setParam(QStringLiteral("czmm"), stored);
        op.execSQL();
        // Validity decides, not truth: QVariant(false) is valid and writes rows that refuse each
        // function, while leaving the argument out writes no permission rows at all.
        if (!allowed.isValid())
            return;
        // One statement creates the whole set: the select yields one row per template row, keeps
        // its category and function name, and replaces the template's own value with :qx.
        Statement rights(m_folder->connection(),
            QStringLiteral("insert into [工作人员操作权限] select :czry,[系统功能类别],"
                           "[系统功能名称],:qx from [操作权限集合表]"));
        rights.setParam(QStringLiteral("czry"), name);
        rights.setParam(QStringLiteral("qx"), allowed);
        rights.execSQL();
    }
    // Reads from the database and not from the editor's grid, which is how the tests tell a
    // switched permission from a written one. An invalid result means there is no such row, as
    // distinct from a stored no.
    QVariant permission(const QString &who, const QString &function)
    {
        Dataset d(m_folder->connection(),
            QStringLiteral("select [操作权限] from [工作人员操作权限] where [操作人员]=:czry "
                           "and [系统功能名称]=:gnmc"));
        d.setParam(QStringLiteral("czry"), who);
        d.setParam(QStringLiteral("gnmc"), function);
        d.open();
        return d.isEmpty() ? QVariant() : d.value(QStringLiteral("操作权限"));
    }
    // Gives the raw stored text, either plain or a hash, so callers check it with
    // passwords::verify(). It is empty when the operator does not exist.
    QString storedPassword(const QString &who)
    {
        Dataset d(m_folder->connection(),
            QStringLiteral("select [操作密码] from [工作人员] where [操作人员]=:czry"));
        d.setParam(QStringLiteral("czry"), who);
        d.open();
        return d.isEmpty() ? QString() : d.fieldText(QStringLiteral("操作密码"));
    }
    // The windows are made after the rows are in place, as at start-up.
    void start()
    {
        // Ends the seeding before the windows are made. This is not final: the helpers above run
        // further queries through the same connection object while the windows are open.
        m_folder->connection().close();
        m_windows = std::make_unique<Windows>();
        // Sets the operator directly and so skips the login window. The status bar is not filled
        // in by this, so tests that compare its text set it themselves.
        m_windows->loginForm()->currentOperator = superUser;
    }
    TLoginForm *login() const { return m_windows->loginForm(); }
    TmainForm *mainForm() const { return m_windows->mainForm(); }
    // Windows are looked up by class name, and the cast gives null if the name leads to another
    // type or to nothing. openEditor() checks for that before it uses the pointer.
    TczszForm *editor() const
    {
        return qobject_cast<TczszForm *>(m_windows->window(QStringLiteral("TczszForm")));
    }
    TgzrysingleForm *addDialog() const
    {
        return qobject_cast<TgzrysingleForm *>(
            m_windows->window(QStringLiteral("TgzrysingleForm")));
    }
    // The window object outlives its closing: tests ask it for isVisible() after the login has
    // gone through. Only replacing m_windows ends it.
    TreloginForm *relogin() const
    {
        return qobject_cast<TreloginForm *>(m_windows->window(QStringLiteral("TreloginForm")));
    }
    // "操作权限" on the main window, as the super user.
    TczszForm *openEditor()
    {
        // Calls the handler directly, so the permission check behind the button runs as well. This
        // opens the editor only while the current operator is allowed in, which holds for the
        // super user that start() sets.
        mainForm()->BitBtn14Click();
        TczszForm *e = editor();
        // QVERIFY expands to a plain return and cannot stand in a function that returns a pointer.
        // qFatal ends the run instead, so callers need not test the result for null.
        if (!e || !e->isVisible())
            qFatal("the permission editor did not open");
        return e;
    }
    // Reads the grid's model and not the dataset behind it, so the result is what the user sees,
    // in the order shown.
    QStringList shownOperators(TczszForm *e) const
    {
        QStringList out;
        for (int r = 0; r < e->DBGrid1->model()->rowCount(); ++r)
            out << e->DBGrid1->model()->index(r, 0).data().toString();
        return out;
    }
    // The operator whose permissions the right grid holds.
    QString shownPermissionsOf(TczszForm *e) const
    {
        // The first column of each permission row holds the operator's name, so the first row is
        // enough to tell whose rows these are. A closed or empty query gives an empty string, as
        // when nobody is listed.
        return e->ADOQ_czqx->isOpen() && !e->ADOQ_czqx->isEmpty() ? e->ADOQ_czqx->textAt(0, 0)
                                                                  : QString();
    }
    // Columns of the permission query: 0 operator, 1 category, 2 function, 3 permission. The row
    // found here is also used as the row of DBGrid2, so the grid has to show the records in query
    // order.
    int rowOf(TczszForm *e, const QString &function) const
    {
        for (int r = 0; r < e->ADOQ_czqx->recordCount(); ++r) {
            if (e->ADOQ_czqx->textAt(r, 2) == function)
                return r;
        }
        return -1;
    }
    // Focuses the permission cell of one function and switches it with the space bar.
    void switchWithSpaceBar(TczszForm *e, const QString &function)
    {
        // A failed QVERIFY in this helper marks the test as failed but returns only from the
        // helper, and the calling test goes on with its next line.
        const int row = rowOf(e, function);
        QVERIFY(row >= 0);
        clickCell(e->DBGrid2, row, 3);
        QVERIFY(e->DBCheckBox1->isVisible());
        // The key goes to the grid and not to the check box lying over the cell, so this also
        // proves that the grid passes the space bar on. One press turns the value over: a stored
        // no becomes a tick, a stored yes loses it.
        QTest::keyClick(e->DBGrid2, Qt::Key_Space);
    }
    // Only fills the boxes of a dialog that is already open; the caller presses the button. The
    // texts are set without trimming, so blanks in them reach the dialog's own checks.
    void fillAddDialog(const QString &name, const QString &password, const QString &repeat)
    {
        TgzrysingleForm *d = addDialog();
        d->Edit1->setText(name);
        d->Edit2->setText(password);
        d->Edit3->setText(repeat);
    }
    // "重新登陆" on the main window with an operator and a password.
    void reloginAs(const QString &name, const QString &password)
    {
        mainForm()->Panel8Click();
        TreloginForm *r = relogin();
        QVERIFY(r->isVisible());
        // The list has to hold the name. Without the check, findText's -1 would clear the
        // selection and the login would be refused for the wrong reason.
        const int index = r->ComboBox1->findText(name);
        QVERIFY2(index >= 0, qPrintable(name));
        r->ComboBox1->setCurrentIndex(index);
        r->Edit1->setText(password);
        QTest::mouseClick(r->BitBtn1, Qt::LeftButton);
    }
    // The login window's verdict on a password typed for an operator (a fresh start).
    bool loginAdmits(const QString &name, const QString &password)
    {
        // The windows are thrown away and rebuilt, so pointers to forms fetched before this call
        // must not be used after it. The database stays, which is what makes this a restart over
        // the same data.
        m_windows.reset();
        start();
        host().clear();
        const int index = login()->ComboBox1()->findText(name);
        login()->ComboBox1()->setCurrentIndex(index);
        // Setting the index from code does not emit activated(), which Qt sends only for a choice
        // made by the user. It is emitted by hand so that the form reacts as it does to a real
        // choice.
        emit login()->ComboBox1()->activated(index);
        login()->Edit1()->setText(password);
        login()->BitBtn1Click();
        // The visible main window is the verdict. currentOperator would not do, because start()
        // has already filled it with the super user.
        const bool admitted = mainForm()->isVisible();
        // Messages of a refused login are dropped, so a caller can go on to check that no messages
        // are recorded.
        host().clear();
        return admitted;
    }

private slots:
    void init() { m_folder = std::make_unique<TestFolder>(); }
    // Runs after a failed test too. The windows go first because they work on the database inside
    // the folder.
    void cleanup()
    {
        m_windows.reset();
        m_folder.reset();
    }

    // --- New operator ---------------------------------------------------------------

    // The checks in their order: the first failing one speaks, puts the focus on its box,
    // empties what it empties, and nothing is written.
    void newOperatorChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        // The icon travels as an int, a type Qt Test can store without registering the enum; the
        // test casts the recorded icon the same way before comparing.
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // A list of object names in one string, tested with contains(): "Edit2 Edit3" means that
        // those two must be empty and Edit1 must not. A box holding only blanks counts as not
        // empty, so an empty string proves that the check left all three alone.
        QTest::addColumn<QString>("emptied"); // boxes emptied by the check
        const int error = int(Dialogs::Icon::Error);
        const int warning = int(Dialogs::Icon::Warning);
        // Two faults at once show which check comes first: the name is blank and "abc" differs
        // from "abd", yet the message is about the name.
        QTest::newRow("name blank, the repetition differs too")
            << "  "
            << "abc"
            << "abd" << error << "操作人员不能为空！"
            << "Edit1"
            << "";
        // Three blanks also differ from "x", so this row puts the blank password check before the
        // comparison of the two passwords.
        QTest::newRow("password blanks only") << "王五"
                                              << "   "
                                              << "x" << error << "操作密码不能为空！"
                                              << "Edit2"
                                              << "";
        QTest::newRow("repetition differs") << "王五"
                                            << "abc"
                                            << "abd" << warning << "两次密码不同,请重新输入！"
                                            << "Edit2"
                                            << "Edit2 Edit3";
        // The name exists and the passwords differ; the passwords are reported. With the rows
        // above, the order is blank name, blank password, repetition, name taken.
        QTest::newRow("name taken, the repetition differs too")
            << "张三"
            << "abc"
            << "abd" << warning << "两次密码不同,请重新输入！"
            << "Edit2"
            << "Edit2 Edit3";
        // The blanks around the name must be removed before the lookup; otherwise the name would
        // pass as a new operator next to the one already stored.
        QTest::newRow("name taken")
            << " 张三 "
            << "abc"
            << "abc" << error << "该操作人员已存在，请录入不同名称的操作人员！"
            << "Edit1"
            << "Edit1 Edit2 Edit3";
        // This operator is missing from the editor's list but still counts as taken, so the check
        // has to look at the operator table and not at the rows shown.
        QTest::newRow("the super user's name")
            << "超级用户"
            << "abc"
            << "abc" << error << "该操作人员已存在，请录入不同名称的操作人员！"
            << "Edit1"
            << "Edit1 Edit2 Edit3";
    }
    void newOperatorChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(int, icon);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(QString, emptied);
        addOperator(QStringLiteral("张三"), QStringLiteral("1"), true);
        start();
        TczszForm *e = openEditor();
        QTest::mouseClick(e->BitBtn1, Qt::LeftButton);
        TgzrysingleForm *d = addDialog();
        QVERIFY(d->isVisible());
        // Focus is part of what is checked below, and QApplication::focusWidget() is dependable
        // only once the dialog is the active window.
        QVERIFY(QTest::qWaitForWindowActive(d));
        // Whole rows are compared, not just their number, so a changed password or name would show
        // up as well as an added operator.
        const QStringList before
            = m_folder->rows(QStringLiteral("select * from [工作人员] order by 1"));
        const QVariant rightsBefore
            = m_folder->scalar(QStringLiteral("select count(*) from [工作人员操作权限]"));
        fillAddDialog(name, password, repeat);
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);

        QCOMPARE(host().messages.size(), 1);
        QCOMPARE(int(host().messages[0].icon), icon);
        QCOMPARE(host().messages[0].title, title);
        QCOMPARE(host().messages[0].text, message);
        // The data row names the box by its object name, so the object names in the form have to
        // stay equal to "Edit1" and "Edit2".
        QCOMPARE(QApplication::focusWidget(), d->findChild<QWidget *>(focus));
        for (QLineEdit *box : { d->Edit1, d->Edit2, d->Edit3 })
            QCOMPARE(box->text().isEmpty(), emptied.contains(box->objectName()));
        QVERIFY(d->isVisible());
        QCOMPARE(m_folder->rows(QStringLiteral("select * from [工作人员] order by 1")), before);
        QCOMPARE(m_folder->scalar(QStringLiteral("select count(*) from [工作人员操作权限]")),
            rightsBefore);
    }

    // One permission row per template row with its category, name and value; the password
    // stored as the hash of its trimmed text; the editor then shows the first operator.
    void newOperatorStored()
    {
        // This operator makes the list non-empty beforehand, so the end of the test can tell
        // "shows the first operator" from "shows the one just added".
        addOperator(QStringLiteral("张三"), QStringLiteral("1"), false);
        // A template value the new database does not ship, to see it copied.
        m_folder->exec(QStringLiteral(
            "update [操作权限集合表] set [操作权限]='1' where [系统功能名称]='数据清理'"));
        start();
        TczszForm *e = openEditor();
        QTest::mouseClick(e->BitBtn1, Qt::LeftButton);
        // The two passwords differ as typed but are equal once trimmed, so acceptance proves that
        // trimming comes before the comparison. The blank in the middle belongs to the password
        // and must survive.
        fillAddDialog(
            QStringLiteral(" 李四 "), QStringLiteral("  秘 密 "), QStringLiteral("秘 密"));
        QTest::mouseClick(addDialog()->BitBtn1, Qt::LeftButton);

        QVERIFY(host().messages.isEmpty());
        QVERIFY(!addDialog()->isVisible());
        // Both sides are sorted by function name, so this compares content only. The order of the
        // rows is the subject of permissionsInTemplateOrder().
        QCOMPARE(m_folder->rows(QStringLiteral(
                     "select [系统功能类别],[系统功能名称],[操作权限] from [工作人员操作权限] "
                     "where [操作人员]='李四' order by 2")),
            m_folder->rows(QStringLiteral("select [系统功能类别],[系统功能名称],[操作权限] "
                                          "from [操作权限集合表] order by 2")));
        // Guards the comparison above, which two empty lists would also pass.
        QVERIFY(m_folder->rows(QStringLiteral("select * from [操作权限集合表]")).size() >= 18);

        const QString stored = storedPassword(QStringLiteral("李四"));
        QVERIFY(passwords::isHash(stored));
        QVERIFY(!stored.contains(QStringLiteral("秘")));
        QVERIFY(passwords::verify(QStringLiteral("秘 密"), stored));
        // The text with its outer blanks must fail and, on the next line, the text without its
        // inner blank too. Together they pin down exactly which characters were hashed.
        QVERIFY(!passwords::verify(QStringLiteral("  秘 密 "), stored));
        QVERIFY(!passwords::verify(QStringLiteral("秘密"), stored));

        QCOMPARE(
            shownOperators(e), QStringList({ QStringLiteral("张三"), QStringLiteral("李四") }));
        QCOMPARE(shownPermissionsOf(e), QStringLiteral("张三"));
        QVERIFY(!e->DBCheckBox1->isVisible());
    }

    // Permission rows left under a name whose operator row was removed elsewhere give way
    // to the template's rows when the name is added again.
    void newOperatorOverLeftoverPermissions()
    {
        // One leftover row names a function the template also has, under an old category, and the
        // other a function it lacks. Adding to the old rows or updating matching ones would each
        // leave something that the comparison below catches.
        m_folder->exec(
            QStringLiteral("insert into [工作人员操作权限] values ('王五','旧类别','资产查询','1'),"
                           "('王五','旧类别','旧功能','1')"));
        start();
        openEditor();
        editor()->BitBtn1Click();
        fillAddDialog(QStringLiteral("王五"), QStringLiteral("pw"), QStringLiteral("pw"));
        addDialog()->BitBtn1Click();
        QVERIFY(host().messages.isEmpty());
        QCOMPARE(m_folder->rows(QStringLiteral(
                     "select [系统功能类别],[系统功能名称],[操作权限] from [工作人员操作权限] "
                     "where [操作人员]='王五' order by 2")),
            m_folder->rows(QStringLiteral("select [系统功能类别],[系统功能名称],[操作权限] "
                                          "from [操作权限集合表] order by 2")));
    }

    // --- Permission editor --------------------------------------------------------------

    // A permission switched with the space bar is written when another operator is
    // clicked; the super user is not listed; Enter walks the columns.
    void spaceBarThenClickStores()
    {
        addOperator(QStringLiteral("张三"), QStringLiteral("1"), false);
        addOperator(QStringLiteral("李四"), QStringLiteral("1"), false);
        start();
        TczszForm *e = openEditor();
        QCOMPARE(
            shownOperators(e), QStringList({ QStringLiteral("张三"), QStringLiteral("李四") }));
        QCOMPARE(shownPermissionsOf(e), QStringLiteral("张三"));
        QVERIFY(!e->DBCheckBox1->isVisible());

        switchWithSpaceBar(e, QStringLiteral("资产查询"));
        // The tick is on while the database still says no: the change is only pending in the
        // editor until the operator is left, which the next line confirms.
        QVERIFY(e->DBCheckBox1->isChecked());
        QCOMPARE(permission(QStringLiteral("张三"), QStringLiteral("资产查询")), QVariant(false));

        // Row 1 is the second operator. Clicking it has to write the pending rows of the first
        // before the right grid is filled again, or the switch would be lost.
        clickCell(e->DBGrid1, 1, 0);
        QCOMPARE(shownPermissionsOf(e), QStringLiteral("李四"));
        QVERIFY(!e->DBCheckBox1->isVisible());
        QCOMPARE(permission(QStringLiteral("张三"), QStringLiteral("资产查询")), QVariant(true));
        // The second operator started with the same value, so this shows that the write was
        // limited to the rows of the operator being left.
        QCOMPARE(permission(QStringLiteral("李四"), QStringLiteral("资产查询")), QVariant(false));

        // Enter: next shown column, from the last the first; leaving the permission
        // column hides the check box.
        clickCell(e->DBGrid2, 0, 2);
        QTest::keyClick(e->DBGrid2, Qt::Key_Return);
        // The walk goes from column 2 to 3 and then to 1, not 0: the operator's name in column 0
        // is part of the query but is not a shown column.
        QCOMPARE(e->DBGrid2->currentIndex().column(), 3);
        QVERIFY(e->DBCheckBox1->isVisible());
        QTest::keyClick(e->DBGrid2, Qt::Key_Return);
        QCOMPARE(e->DBGrid2->currentIndex().column(), 1);
        QVERIFY(!e->DBCheckBox1->isVisible());
        QVERIFY(host().messages.isEmpty());
    }

    // Closing by the close box writes the switched permissions; the editor can be
    // opened again from the database.
    void closeBoxStores()
    {
        addOperator(QStringLiteral("张三"), QStringLiteral("1"), true);
        start();
        TczszForm *e = openEditor();
        // Two switches for the same operator stay pending together. Both must be written on
        // closing, and an untouched function must keep its yes.
        switchWithSpaceBar(e, QStringLiteral("数据备份"));
        switchWithSpaceBar(e, QStringLiteral("资产增加"));
        QVERIFY(e->close());
        QVERIFY(!e->isVisible());
        QCOMPARE(permission(QStringLiteral("张三"), QStringLiteral("数据备份")), QVariant(false));
        QCOMPARE(permission(QStringLiteral("张三"), QStringLiteral("资产增加")), QVariant(false));
        QCOMPARE(permission(QStringLiteral("张三"), QStringLiteral("资产查询")), QVariant(true));

        // The gate reads the change at the next click.
        login()->currentOperator = QStringLiteral("张三");
        // Uses the main window that was built before the change. A gate that kept permissions from
        // start-up would still admit the first function.
        QVERIFY(!mainForm()->gate().admits(QStringLiteral("数据备份")));
        QVERIFY(mainForm()->gate().admits(QStringLiteral("资产查询")));
    }

    // The arrow keys move the operator grid's selection but not the shown permissions;
    // "删除" then deletes the selected operator, and a switched permission of the shown
    // one is kept.
    void arrowKeysDoNotSwitchOperator()
    {
        addOperator(QStringLiteral("张三"), QStringLiteral("1"), false);
        addOperator(QStringLiteral("李四"), QStringLiteral("1"), false);
        start();
        TczszForm *e = openEditor();
        // Leaves an unwritten change on the first operator before the selection moves, so that the
        // deletion below happens with a change pending on somebody else.
        switchWithSpaceBar(e, QStringLiteral("资产折旧"));
        e->DBGrid1->setFocus();
        QTest::keyClick(e->DBGrid1, Qt::Key_Down);
        // The two grids now stand on different operators: the dataset cursor is on the second one
        // while the right grid still holds the first one's rows. Deleting must follow the cursor.
        QCOMPARE(e->ADODS_gzry->fieldText(QStringLiteral("操作人员")), QStringLiteral("李四"));
        QCOMPARE(shownPermissionsOf(e), QStringLiteral("张三"));

        // The answer has to be in place before the click, because the question is put while the
        // click is being handled.
        host().confirmAnswers = { true };
        QTest::mouseClick(e->BitBtn2, Qt::LeftButton);
        QCOMPARE(host().messages.size(), 1);
        QCOMPARE(host().messages[0].icon, Dialogs::Icon::Question);
        QCOMPARE(host().messages[0].title, QStringLiteral("删除"));
        QCOMPARE(host().messages[0].text, QStringLiteral("您确定删除本记录吗？"));
        QCOMPARE(m_folder->scalar(QStringLiteral("select count(*) from [工作人员] where "
                                                 "[操作人员]='李四'")),
            QVariant(0));
        QCOMPARE(m_folder->scalar(QStringLiteral("select count(*) from [工作人员操作权限] "
                                                 "where [操作人员]='李四'")),
            QVariant(0));
        // The pending switch from no to yes has reached the database, although the deletion
        // reloaded the grids and concerned the other operator.
        QCOMPARE(permission(QStringLiteral("张三"), QStringLiteral("资产折旧")), QVariant(true));
        QCOMPARE(shownOperators(e), QStringList({ QStringLiteral("张三") }));
        QCOMPARE(shownPermissionsOf(e), QStringLiteral("张三"));
        QVERIFY(e->isVisible());
    }

    // Cancel deletes nothing; deleting the last listed operator closes the editor, the
    // super user staying.
    void deletingTheLastOperatorCloses()
    {
        addOperator(QStringLiteral("张三"), QStringLiteral("1"), true);
        start();
        TczszForm *e = openEditor();
        host().confirmAnswers = { false };
        QTest::mouseClick(e->BitBtn2, Qt::LeftButton);
        // One operator has one row per template row, so equal counts mean that none was deleted.
        QCOMPARE(m_folder->scalar(QStringLiteral("select count(*) from [工作人员操作权限]")),
            m_folder->scalar(QStringLiteral("select count(*) from [操作权限集合表]")));
        QVERIFY(e->isVisible());

        host().confirmAnswers = { true };
        QTest::mouseClick(e->BitBtn2, Qt::LeftButton);
        QVERIFY(!e->isVisible());
        QCOMPARE(m_folder->rows(QStringLiteral("select [操作人员] from [工作人员]")),
            QStringList({ superUser }));
        // Zero is reachable because the super user has no permission rows in a new database; the
        // rows counted earlier were all those of the deleted operator.
        QCOMPARE(m_folder->scalar(QStringLiteral("select count(*) from [工作人员操作权限]")),
            QVariant(0));

        // Opened again with nobody to list: both grids empty; an operator added there is
        // listed and shown.
        e = openEditor();
        // With nobody listed the editor must still open, since it is the way to the dialog that
        // adds the first operator.
        QCOMPARE(e->DBGrid1->model()->rowCount(), 0);
        QCOMPARE(e->DBGrid2->model()->rowCount(), 0);
        e->BitBtn1Click();
        fillAddDialog(QStringLiteral("王五"), QStringLiteral("pw"), QStringLiteral("pw"));
        addDialog()->BitBtn1Click();
        QCOMPARE(shownPermissionsOf(e), QStringLiteral("王五"));
    }

    // An operator's functions are listed in the template's order, groups together, whatever
    // order the rows were written in.
    void permissionsInTemplateOrder()
    {
        // No permission value is given, so no permission rows are written here; the loop below
        // writes them one at a time, in an order of its own.
        addOperator(QStringLiteral("张三"), QStringLiteral("pw"));
        const QStringList names = PermissionGate::functionNames();
        // Goes through the names backwards, so the rows are stored in the reverse of
        // functionNames(). An editor that simply showed stored order would fail the comparison at
        // the end.
        for (auto it = names.crbegin(); it != names.crend(); ++it) {
            Statement row(m_folder->connection(),
                QStringLiteral("insert into [工作人员操作权限] select '张三',[系统功能类别],"
                               "[系统功能名称],'1' from [操作权限集合表] where [系统功能名称]=:mc"));
            row.setParam(QStringLiteral("mc"), *it);
            row.execSQL();
        }
        // The template as the new-operator dialog reads it: its rows in the order they come.
        QStringList templateOrder;
        // rows() joins the fields of a record with "|". Section 1, counted from zero, is the
        // function name: "a|b|c" gives "b".
        for (const QString &row : m_folder->rows(QStringLiteral("select * from [操作权限集合表]")))
            templateOrder << row.section(QLatin1Char('|'), 1, 1);
        // Ensures that the gate's list and the template have the same length, so the rows inserted
        // above can cover the whole template.
        QCOMPARE(templateOrder.size(), names.size());
        start();
        TczszForm *e = openEditor();
        QStringList shown;
        for (int r = 0; r < e->ADOQ_czqx->recordCount(); ++r)
            shown << e->ADOQ_czqx->textAt(r, 2);
        QCOMPARE(shown, templateOrder);
        QCOMPARE(e->ADOQ_czqx->textAt(0, 1), QStringLiteral("资产管理"));
    }

    // The check box over a permission cell shows its whole caption, and an unticked box
    // shows on the red: the box is light, the ground red.
    void checkBoxReadableOnRed()
    {
        addOperator(QStringLiteral("张三"), QStringLiteral("pw"), false);
        start();
        TczszForm *e = openEditor();
        QVERIFY(QTest::qWaitForWindowActive(e));
        clickCell(e->DBGrid2, 1, 3);
        QCheckBox *box = e->DBCheckBox1;
        QVERIFY(box->isVisible());
        QVERIFY(!box->isChecked());
        // sizeHint() is the room that the indicator and the full caption need in the current style
        // and font, so no fixed number of pixels is assumed.
        QVERIFY2(box->width() >= box->sizeHint().width(), "the caption is cut");
        const QImage shot = box->grab().toImage();
        QStyleOptionButton option;
        option.initFrom(box);
        // The style is asked where it draws the indicator, so the sampled pixel lies inside the
        // box whatever style the test runs under.
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QColor inside = shot.pixelColor(indicator.center());
        // Lightness runs from 0 to 255. Pure red has about 127, so an indicator that let the
        // ground show through would fall short of 200.
        QVERIFY2(inside.lightness() > 200, qPrintable(inside.name()));
        // Samples the ground close to the right edge at mid-height, away from the indicator and
        // the edge itself.
        QCOMPARE(shot.pixelColor(shot.width() - 2, shot.height() / 2), QColor(255, 0, 0));
        QCOMPARE(box->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    }

    // --- Re-login -------------------------------------------------------------------

    // The password is taken without blanks around it here (at the login window the same
    // input fails); the operator and the status bar change, the panel looks plain, and
    // nothing else changes.
    void reloginTrimsThePassword()
    {
        addOperator(QStringLiteral("张三"), QStringLiteral("pw"), true);
        start();
        // The title, the third status text and the highlight are set to known values first;
        // otherwise "unchanged" and "looks plain" could pass without anything having been looked
        // after.
        mainForm()->setWindowTitle(QStringLiteral("标题"));
        mainForm()->setStatusText(2, QStringLiteral(" 本软件使用单位：林场"));
        mainForm()->panel(8)->setHighlighted(true);
        reloginAs(QStringLiteral("张三"), QStringLiteral(" pw "));
        QVERIFY(host().messages.isEmpty());
        QVERIFY(!relogin()->isVisible());
        QCOMPARE(login()->currentOperator, QStringLiteral("张三"));
        QCOMPARE(mainForm()->statusText(1), QStringLiteral(" 操作人员：张三"));
        QCOMPARE(mainForm()->statusText(2), QStringLiteral(" 本软件使用单位：林场"));
        QCOMPARE(mainForm()->windowTitle(), QStringLiteral("标题"));
        QVERIFY(!mainForm()->panel(8)->highlighted());
        // The list holds everybody, the super user included.
        QCOMPARE(relogin()->ComboBox1->count(), 2);

        // The same input that re-login accepted is refused here, and the trimmed one is admitted
        // next. This rules out that the stored password itself is at fault.
        QVERIFY(!loginAdmits(QStringLiteral("张三"), QStringLiteral(" pw ")));
        QVERIFY(loginAdmits(QStringLiteral("张三"), QStringLiteral("pw")));
    }

    // Refusals leave the current operator as it was and keep the window open; cancelling
    // does too.
    void reloginRefusedOrCancelled_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("vanished");
        QTest::addColumn<QString>("message");
        // The wrong password and the one in another case differ from the stored "pw" in a single
        // respect each. The other two rows use the right password, so their outcome has another
        // cause.
        QTest::newRow("wrong password") << "px" << false << "您输入的密码不对，不能登陆！";
        QTest::newRow("other case") << "PW" << false << "您输入的密码不对，不能登陆！";
        QTest::newRow("operator gone") << "pw" << true << "查无此人！";
        QTest::newRow("cancelled") << "pw" << false << "";
    }
    void reloginRefusedOrCancelled()
    {
        QFETCH(QString, password);
        QFETCH(bool, vanished);
        QFETCH(QString, message);
        addOperator(QStringLiteral("张三"), QStringLiteral("pw"), true);
        start();
        mainForm()->setStatusText(1, QStringLiteral(" 操作人员：超级用户"));
        mainForm()->Panel8Click();
        TreloginForm *r = relogin();
        // The operator is chosen while the row still exists. The deletion comes afterwards, so the
        // window holds a name that is found missing only when the button is pressed.
        r->ComboBox1->setCurrentIndex(r->ComboBox1->findText(QStringLiteral("张三")));
        r->Edit1->setText(password);
        if (vanished)
            m_folder->exec(QStringLiteral("delete from [工作人员] where [操作人员]='张三'"));
        // An empty message marks the cancelled row, which presses the other button; the remaining
        // rows press the login button.
        if (message.isEmpty()) {
            mainForm()->panel(8)->setHighlighted(true);
            QTest::mouseClick(r->BitBtn2, Qt::LeftButton);
            QVERIFY(host().messages.isEmpty());
            QVERIFY(!r->isVisible());
            QVERIFY(!mainForm()->panel(8)->highlighted());
        } else {
            QTest::mouseClick(r->BitBtn1, Qt::LeftButton);
            QCOMPARE(host().messages.size(), 1);
            QCOMPARE(host().messages[0].icon, Dialogs::Icon::Error);
            QCOMPARE(host().messages[0].title, title);
            QCOMPARE(host().messages[0].text, message);
            QVERIFY(r->isVisible());
            // What is reset depends on the refusal: a missing operator clears the selection in the
            // list, a wrong password empties the password box for another try.
            if (vanished)
                QCOMPARE(r->ComboBox1->currentIndex(), -1);
            else
                QVERIFY(r->Edit1->text().isEmpty());
        }
        QCOMPARE(login()->currentOperator, superUser);
        QCOMPARE(mainForm()->statusText(1), QStringLiteral(" 操作人员：超级用户"));
    }

    // After a re-login the gate checks the new operator; the super user passes every gate
    // even against rows that say no.
    void reloginAsSuperUserPassesEveryGate()
    {
        addOperator(QStringLiteral("张三"), QStringLiteral("pw"), false);
        // "x and not x" is false for a yes as well as for a no, so each row written for the super
        // user refuses, whatever value the template has.
        m_folder->exec(QStringLiteral("insert into [工作人员操作权限] select '超级用户',"
                                      "[系统功能类别],[系统功能名称],[操作权限] and not [操作权限] from [操作权限集合表]"));
        start();
        login()->currentOperator = QStringLiteral("张三");
        // First shows that the gate does refuse somebody, so that the admissions below mean
        // something.
        QVERIFY(!mainForm()->gate().admits(QStringLiteral("资产增加")));

        reloginAs(superUser, QStringLiteral("2963"));
        QCOMPARE(login()->currentOperator, superUser);
        for (const QString &function : PermissionGate::functionNames())
            QVERIFY2(mainForm()->gate().admits(function), qPrintable(function));
        mainForm()->BitBtn14Click();
        QVERIFY(host().messages.isEmpty());
        QVERIFY(editor()->isVisible());
        // Has to be closed here: the test ends by checking that the editor is not visible after
        // the refusal.
        editor()->close();

        reloginAs(QStringLiteral("张三"), QStringLiteral("pw"));
        mainForm()->BitBtn14Click();
        QCOMPARE(host().lastText(), QStringLiteral("对不起，你无权进行操作权限设置！"));
        QVERIFY(!editor()->isVisible());
    }

    // Each of the three small windows is finished from the keyboard alone: the text typed
    // box by box with Enter after each, Enter then stands on the first button and presses it.
    void finishedFromTheKeyboard_data()
    {
        // The window's class name selects the way of opening it and the final check. The list
        // holds one text for each line edit, in the order in which Enter reaches them.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("typed");
        QTest::newRow("re-login") << "TreloginForm" << QStringList { "pw" };
        QTest::newRow("password change") << "TchangemmForm" << QStringList { "pw", "新密码" };
        QTest::newRow("new operator") << "TgzrysingleForm" << QStringList { "王五", "wp", "wp" };
    }
    void finishedFromTheKeyboard()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, typed);
        // Here the stored password is a hash, while the other tests seed plain text, so re-login
        // and password change are also run against a hashed value.
        addOperator(QStringLiteral("张三"), passwords::hash(QStringLiteral("pw")), true);
        start();
        QWidget *w = m_windows->window(window);
        if (window == QLatin1String("TreloginForm")) {
            mainForm()->Panel8Click();
            relogin()->ComboBox1->setCurrentIndex(relogin()->ComboBox1->findText("张三"));
            // Setting the index does not run the handler, so it is called directly. The loop below
            // needs a line edit with the focus to begin with.
            relogin()->ComboBox1Click();
        } else if (window == QLatin1String("TchangemmForm")) {
            // The operator has to be set before the window is used, as the dialog has no box for
            // the name. showModal() comes back while the window is still open, so the test can go
            // on typing.
            m_windows->changemmForm()->targetOperator = QStringLiteral("张三");
            Dialogs::showModal(m_windows->changemmForm());
            m_windows->changemmForm()->Edit1->setFocus();
        } else {
            openEditor()->BitBtn1Click();
            addDialog()->Edit1->setFocus();
        }
        QVERIFY(w->isVisible());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        for (const QString &text : std::as_const(typed)) {
            // The focus is asked for again before each text. If Enter failed to move it, the next
            // text would land in the same box and the check for the button below would fail.
            QWidget *box = QApplication::focusWidget();
            QVERIFY(qobject_cast<QLineEdit *>(box));
            typeText(box, text);
            QTest::keyClick(box, Qt::Key_Return);
        }
        // For the new operator, three texts and three Enters lead from Edit1 through Edit2 and
        // Edit3 to the button; the last Enter, after this check, presses it.
        auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
        QVERIFY(button);
        QCOMPARE(button->objectName(), QStringLiteral("BitBtn1"));
        QTest::keyClick(button, Qt::Key_Return);
        QVERIFY2(host().messages.isEmpty(), qPrintable(host().lastText()));
        QVERIFY(!w->isVisible());
        if (window == QLatin1String("TreloginForm"))
            QCOMPARE(login()->currentOperator, QStringLiteral("张三"));
        else if (window == QLatin1String("TchangemmForm"))
            QVERIFY(passwords::verify(QStringLiteral("新密码"), storedPassword("张三")));
        else
            QVERIFY(passwords::verify(QStringLiteral("wp"), storedPassword("王五")));
    }

    // --- Password change ------------------------------------------------------------

    // Refusals: a blank new password first, then an old password that does not verify
    // (trimmed), or no stored value at all. Nothing is written; the window stays.
    void passwordChangeRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("new password blanks only") << "张三"
                                                  << "old"
                                                  << "   "
                                                  << "操作密码不能为空！"
                                                  << "Edit2";
        // Both entries are bad, and the message about the new password shows that it is checked
        // before the old one is verified.
        QTest::newRow("new blank before old wrong") << "张三"
                                                    << "wrong"
                                                    << ""
                                                    << "操作密码不能为空！"
                                                    << "Edit2";
        QTest::newRow("old password wrong") << "张三"
                                            << "olx"
                                            << "new"
                                            << "您输入的原密码不正确，不能登陆！"
                                            << "Edit1";
        QTest::newRow("old password in another case") << "张三"
                                                      << "OLD"
                                                      << "new"
                                                      << "您输入的原密码不正确，不能登陆！"
                                                      << "Edit1";
        // This operator's stored value is null. An empty old password must not count as matching
        // it, or anyone could set the first password.
        QTest::newRow("no stored password, empty old") << "王五"
                                                       << ""
                                                       << "new"
                                                       << "您输入的原密码不正确，不能登陆！"
                                                       << "Edit1";
        // No operator of this name is added. The refusal is worded like that for a wrong password
        // and does not tell the two cases apart.
        QTest::newRow("operator gone") << "赵六"
                                       << ""
                                       << "new"
                                       << "您输入的原密码不正确，不能登陆！"
                                       << "Edit1";
    }
    void passwordChangeRefused()
    {
        QFETCH(QString, target);
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        addOperator(QStringLiteral("张三"), QStringLiteral("old"));
        // The invalid QVariant stores null as the password, which the "no stored password" row
        // depends on.
        addOperator(QStringLiteral("王五"), QVariant());
        start();
        TchangemmForm *c = m_windows->changemmForm();
        c->targetOperator = target;
        Dialogs::showModal(c);
        QVERIFY(QTest::qWaitForWindowActive(c));
        c->Edit1->setText(oldPassword);
        c->Edit2->setText(newPassword);
        const QStringList before
            = m_folder->rows(QStringLiteral("select * from [工作人员] order by 1"));
        QTest::mouseClick(c->BitBtn1, Qt::LeftButton);

        QCOMPARE(host().messages.size(), 1);
        QCOMPARE(host().messages[0].icon, Dialogs::Icon::Error);
        QCOMPARE(host().messages[0].title, title);
        QCOMPARE(host().messages[0].text, message);
        QCOMPARE(QApplication::focusWidget(), c->findChild<QWidget *>(focus));
        // The old password's box is emptied only when that password is refused: "olx" disappears,
        // while "wrong" stays because the blank new password was reported first. The second
        // condition covers rows in which the box was empty from the start.
        QCOMPARE(
            c->Edit1->text().isEmpty(), focus == QLatin1String("Edit1") || oldPassword.isEmpty());
        QVERIFY(c->isVisible());
        QCOMPARE(m_folder->rows(QStringLiteral("select * from [工作人员] order by 1")), before);
    }

    // From the login window's "密码更改": the old password (trimmed) verifies, the trimmed
    // new one is stored as a hash; the old one then fails and the new one admits at the
    // login window and at re-login. A new password equal to the old is accepted.
    void passwordChangeThenLogins()
    {
        addOperator(QStringLiteral("张三"), QStringLiteral("old"), true);
        start();
        const int index = login()->ComboBox1()->findText(QStringLiteral("张三"));
        login()->ComboBox1()->setCurrentIndex(index);
        // The choice has to be announced by hand, since the password button works for the operator
        // chosen in this window.
        emit login()->ComboBox1()->activated(index);
        QTest::mouseClick(login()->BitBtn3(), Qt::LeftButton);
        TchangemmForm *c = m_windows->changemmForm();
        QVERIFY(c->isVisible());
        c->Edit1->setText(QStringLiteral(" old "));
        c->Edit2->setText(QStringLiteral(" 新 pw "));
        QTest::mouseClick(c->BitBtn1, Qt::LeftButton);
        QVERIFY(host().messages.isEmpty());
        QVERIFY(!c->isVisible());
        const QString stored = storedPassword(QStringLiteral("张三"));
        QVERIFY(passwords::isHash(stored));
        QVERIFY(passwords::verify(QStringLiteral("新 pw"), stored));

        // Each call rebuilds the windows, so c no longer points to a live form from here on and is
        // fetched again before its next use.
        QVERIFY(!loginAdmits(QStringLiteral("张三"), QStringLiteral("old")));
        QVERIFY(!loginAdmits(QStringLiteral("张三"), QStringLiteral(" 新 pw ")));
        QVERIFY(loginAdmits(QStringLiteral("张三"), QStringLiteral("新 pw")));

        // The last login left its own operator behind. New windows put the super user back, so the
        // re-login below starts from somebody else and a change can be seen.
        m_windows.reset();
        start();
        reloginAs(QStringLiteral("张三"), QStringLiteral("old"));
        QCOMPARE(host().lastText(), QStringLiteral("您输入的密码不对，不能登陆！"));
        // A refused re-login leaves the window open, so it is closed, and the message record
        // cleared, before the second attempt.
        relogin()->close();
        host().clear();
        reloginAs(QStringLiteral("张三"), QStringLiteral("新 pw"));
        QVERIFY(host().messages.isEmpty());
        QCOMPARE(login()->currentOperator, QStringLiteral("张三"));

        // The same password again: accepted, stored as a new hash.
        c = m_windows->changemmForm();
        c->targetOperator = QStringLiteral("张三");
        Dialogs::showModal(c);
        c->Edit1->setText(QStringLiteral("新 pw"));
        c->Edit2->setText(QStringLiteral("新 pw"));
        c->BitBtn1Click();
        QVERIFY(host().messages.isEmpty());
        QVERIFY(!c->isVisible());
        // The same password gives a different stored text the second time, so stored values must
        // be compared through verify() and never by equality with a fresh hash.
        QVERIFY(storedPassword(QStringLiteral("张三")) != stored);
        QVERIFY(passwords::verify(QStringLiteral("新 pw"), storedPassword(QStringLiteral("张三"))));
    }
};

// The class with Q_OBJECT is declared in this .cpp file, so its moc output has to be included at
// the end, after the class is complete.
GDZC_TEST_MAIN(OperatorsTest)
#include "tst_operators.moc"
