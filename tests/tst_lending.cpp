// Tests of the lending, return and repair windows and their asset-identification cascade.
#include "fixture.h"
#include "windowtesting.h"

#include "lending/assetcascade.h"
#include "lending/lendingform.h"
#include "lending/lendingshared.h"
#include "lending/repairform.h"
#include "lending/returnform.h"
#include "store/dataset.h"
#include "store/statement.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Taken once at program start, so the records a test adds and the dates it expects come from the
// same day.
const QDate today = QDate::currentDate();
// Relies on `today` being defined above it: constants in one source file are initialised in the
// order they are written. On the first of a month both are the same day.
const QDate firstOfMonth(today.year(), today.month(), 1);
// A date that is certain to lie outside the range from the first of this month to today. For 29
// February, addYears gives 28 February.
const QDate lastYear = today.addYears(-1);

// Gives the text form the date boxes show and TestFolder::rows prints, so expected strings can be
// built from a QDate.
QString iso(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Reads the items in list order and keeps repeats, so a comparison also checks the sorting and the
// duplicates. The text typed into the box is not part of the result.
QStringList itemsOf(const QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The widget that holds the keyboard focus when `w` has it.
QWidget *focusTarget(QWidget *w)
{
    // A DateEdit passes the focus to its inner line edit, so QApplication::focusWidget() returns
    // that editor and never equals the DateEdit itself.
    if (auto *date = qobject_cast<DateEdit *>(w))
        return date->lineEdit();
    return w;
}

// Unscoped, so the values convert to the int column `which` of the data tables. window(), list()
// and grid() turn the number back into the matching object.
enum Window { Lending, Return, Repair };

} // namespace

// Each private slot except init, cleanup and the _data functions is a test that Qt Test runs by
// itself. A _data function fills the table once, before init has run for its rows, so it must not
// touch m_folder or the windows. init and cleanup then enclose each row, which therefore starts
// with a new folder, the same six assets and four new windows, and no row can depend on what an
// earlier one stored.
class TestLending : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cascadeRequirements_data();
    void cascadeRequirements();
    void cascadeCategoriesAndTypedText();

    void lendingOpensOnThisMonth();
    void enterRunsThroughTheEntryArea_data();
    void enterRunsThroughTheEntryArea();
    void lendingSaveChecks_data();
    void lendingSaveChecks();
    void lendingSaveStoresAnOpenRecord();
    void lendingUnconvertibleEntryStoresNothing_data();
    void lendingUnconvertibleEntryStoresNothing();
    void longTextsAreStoredAndShownExactly();
    void borrowerListHasNoRepeatsOrEmptyItems();

    void criteria_data();
    void criteria();
    void invalidDateRangeLeavesTheListClosed_data();
    void invalidDateRangeLeavesTheListClosed();
    void deleteAsksThenDeletes_data();
    void deleteAsksThenDeletes();
    void closingSwitchesTheFilterOff();
    void printButtonsRunTheirHooks();

    void returnOfAnOpenRecord();
    void returnOfAReturnedRecordShowsAndOverwrites();
    void returnChecks_data();
    void returnChecks();
    void returnWithUnconvertibleDateWritesNothing();
    void returnCancelAndEmptyListChangeNothing();
    void returnWidthsOnOpeningAndAfterAQuery();

    void repairAmountRule();
    void repairSaveNumbers_data();
    void repairSaveNumbers();
    void repairSaveChecksAndStoredRow();
    void repairOpensOnThisMonthAndQueriesAll();

private:
    void openWindow(QDialog *w);
    QDialog *window(int which) const;
    Dataset *list(int which) const;
    DataGrid *grid(int which) const;
    // Never returns null: a wrong button name ends the whole run through qFatal, so callers click
    // the result without a check.
    QPushButton *button(QWidget *w, const char *name) const
    {
        auto *b = w->findChild<QPushButton *>(QString::fromLatin1(name));
        if (!b)
            qFatal("no button %s", name);
        return b;
    }
    // 代码 of the listed records, in list order; empty when the list is closed.
    static QStringList shownCodes(Dataset *rows);
    // `more` replaces or adds columns of a default open record, keyed by column name. The result
    // is the new row's 编号.
    qint64 addLending(const QString &code, const QDate &lent, const QVariantMap &more = {});
    qint64 addRepair(const QString &code, const QDate &sent);
    void fillLending();
    // The name is put between brackets because identifiers cannot be bound as parameters. It must
    // be UTF-8, as the Chinese literals in this source are.
    int count(const char *table)
    {
        return m_folder
            ->scalar(QStringLiteral("select count(*) from [%1]").arg(QString::fromUtf8(table)))
            .toInt();
    }

    // Declared first, so that even without cleanup() the folder, and with it the connection the
    // windows were built on, would be destroyed last.
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<TgdzcjcForm> m_lending;
    // Declared before m_return, which is given a plain pointer to this dialog and does not own it.
    std::unique_ptr<TghsingleForm> m_dialog;
    std::unique_ptr<TgdzcghForm> m_return;
    std::unique_ptr<TgdzcwxForm> m_repair;
};

// Builds the data that the expected lists of the cascade tests are written against. A change to an
// asset here changes those lists too.
void TestLending::init()
{
    m_folder = std::make_unique<TestFolder>();
    TestFolder &t = *m_folder;
    // A doubled quote inside an SQL literal is one quote, so the third category is O'Brien's. It
    // breaks any query that pastes values into its text instead of binding them.
    t.exec(
        QStringLiteral("insert into [固定资产类别] ([固定资产类别]) values ('电子设备'),('家具'),"
                       "('O''Brien''s')"));
    t.exec(QStringLiteral("insert into [使用部门] ([使用部门]) values ('财务处'),('总务处')"));
    // A1 and A2 share category, name and model, which gives repeated models. A4 has the common
    // name in another category, so a list that ignores the category would show it. A6 has a quote
    // in category, name, model and number.
    const struct
    {
        const char *code, *category, *name, *model, *number;
    } assets[] = {
        { "A1", "电子设备", "台式电脑", "T1", "GB1" },
        { "A2", "电子设备", "台式电脑", "T1", "GB2" },
        { "A3", "电子设备", "笔记本", "T2", "GB3" },
        { "A4", "家具", "台式电脑", "T9", "GB4" },
        { "A5", "电子设备", "台式电脑", "T2", "GB5" },
        { "A6", "O'Brien's", "O'Brien 台", "X'1", "GB'6" },
    };
    for (const auto &a : assets)
        t.addAsset({ { QStringLiteral("代码"), QString::fromUtf8(a.code) },
            { QStringLiteral("类别"), QString::fromUtf8(a.category) },
            { QStringLiteral("名称"), QString::fromUtf8(a.name) },
            { QStringLiteral("型号"), QString::fromUtf8(a.model) },
            { QStringLiteral("国标编号"), QString::fromUtf8(a.number) } });

    // The four windows share this one connection, so what a test writes through m_folder is
    // visible to them without a second connection.
    Connection &db = t.connection();
    m_lending = std::make_unique<TgdzcjcForm>(db);
    m_dialog = std::make_unique<TghsingleForm>(db);
    // The dialog must exist already, because the return window receives its address and shows it
    // when a row is clicked.
    m_return = std::make_unique<TgdzcghForm>(db, m_dialog.get());
    m_repair = std::make_unique<TgdzcwxForm>(db);
}

// Goes backwards through init(): the return window before the dialog it points to, and the folder
// with its connection last, after the windows that refer to it.
void TestLending::cleanup()
{
    m_repair.reset();
    m_return.reset();
    m_dialog.reset();
    m_lending.reset();
    m_folder.reset();
}

// Opens through the window's own open() and not show(), since open() also sets the entries and the
// month's filter. A failed QVERIFY leaves this helper only; the calling test runs on, though it
// already counts as failed.
void TestLending::openWindow(QDialog *w)
{
    if (w == m_lending.get())
        m_lending->open();
    else if (w == m_return.get())
        m_return->open();
    else
        m_repair->open();
    // Focus checks need an active window: QApplication::focusWidget() is null while none of the
    // program's windows has the keyboard focus.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Drops the messages and modal windows recorded so far, so a test counts just what happens
    // after opening. Tests that open a window twice rely on this too.
    m_folder->host().clear();
}

// The casts give the three branches one common type, which the conditional operator needs. Any
// number other than Lending or Return gives the repair window.
QDialog *TestLending::window(int which) const
{
    return which == Lending ? static_cast<QDialog *>(m_lending.get())
        : which == Return   ? static_cast<QDialog *>(m_return.get())
                            : static_cast<QDialog *>(m_repair.get());
}

// Lending and return each have their own dataset under the same member name; the repair window's
// is named after its own table.
Dataset *TestLending::list(int which) const
{
    return which == Lending ? m_lending->ADODS_gdzcjc
        : which == Return   ? m_return->ADODS_gdzcjc
                            : m_repair->ADODS_gdzcwx;
}

DataGrid *TestLending::grid(int which) const
{
    return which == Lending ? m_lending->DBGrid1
        : which == Return   ? m_return->DBGrid1
                            : m_repair->DBGrid1;
}

// A closed list and an open list without rows both give an empty result, so a test that must tell
// them apart checks isOpen() as well.
QStringList TestLending::shownCodes(Dataset *rows)
{
    QStringList codes;
    if (!rows->isOpen())
        return codes;
    // Looked up by name, because the position of 代码 differs from table to table and the id column
    // comes first.
    const int column = rows->columnIndex(QStringLiteral("代码"));
    for (int r = 0; r < rows->recordCount(); ++r)
        codes << rows->textAt(r, column);
    return codes;
}

// Writes straight to the table and bypasses the window's checks, so tests can create records the
// form would refuse, such as one without a borrower. The names, marks and values come from three
// passes over the same map.
qint64 TestLending::addLending(const QString &code, const QDate &lent, const QVariantMap &more)
{
    // The defaults describe an open record as the lending window stores it: 归还日期 is null and 注销人
    // is empty text, not null.
    QVariantMap row = { { QStringLiteral("类别"), QStringLiteral("电子设备") },
        { QStringLiteral("代码"), code }, { QStringLiteral("名称"), QStringLiteral("台式电脑") },
        { QStringLiteral("型号"), QStringLiteral("T1") },
        { QStringLiteral("国标编号"), QStringLiteral("GB1") }, { QStringLiteral("借用日期"), lent },
        { QStringLiteral("借用部门"), QStringLiteral("财务处") },
        { QStringLiteral("借用人"), QStringLiteral("王伟") }, { QStringLiteral("数量"), 1.0 },
        { QStringLiteral("归还日期"), QVariant() }, { QStringLiteral("注销人"), QString() } };
    // insert() overwrites an existing key, so a caller's value wins over the default.
    for (auto it = more.begin(); it != more.end(); ++it)
        row.insert(it.key(), it.value());
    QStringList names, marks;
    // QVariantMap iterates in key order, and the map is not changed after this point, so this loop
    // and the binding loop below meet the columns in the same order.
    for (auto it = row.begin(); it != row.end(); ++it) {
        names << QLatin1Char('[') + it.key() + QLatin1Char(']');
        // The size before the append is the index of the new mark: the first column gets :p0, the
        // second :p1. The binding loop counts from 0 in the same way.
        marks << QStringLiteral(":p%1").arg(marks.size());
    }
    Statement s(m_folder->connection(),
        QStringLiteral("insert into [固定资产借出] (%1) values (%2)")
            .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    int i = 0;
    for (auto it = row.begin(); it != row.end(); ++it)
        s.setParam(QStringLiteral("p%1").arg(i++), it.value());
    s.execSQL();
    return s.lastInsertId();
}

// Stores quantity 1, price 2 and amount 2. Model, 国标编号 and the other columns are left out, so a
// search by number finds none of these records.
qint64 TestLending::addRepair(const QString &code, const QDate &sent)
{
    Statement s(m_folder->connection(),
        QStringLiteral("insert into [固定资产维修] ([类别],[代码],[名称],[送修日期],[数量],[单价],"
                       "[金额]) values ('电子设备',:dm,'台式电脑',:sxrq,1,2,2)"));
    s.setParam("dm", code);
    s.setParam("sxrq", sent);
    s.execSQL();
    return s.lastInsertId();
}

// A complete lending entry; each test changes what it is about.
void TestLending::fillLending()
{
    // Fills just the five entries the save insists on. DateEdit1 is left as it stands, so a test
    // that needs a certain lending date sets it after this call.
    m_lending->ComboBox1->setEditText(QStringLiteral("财务处"));
    m_lending->Edit1->setText(QStringLiteral("王伟"));
    m_lending->Edit6->setText(QStringLiteral("2"));
    m_lending->ComboBox2->setEditText(QStringLiteral("电子设备"));
    m_lending->ComboBox3->setEditText(QStringLiteral("台式电脑"));
}

// Each list of the cascade with each missing requirement, in both windows that use it.
void TestLending::cascadeRequirements_data()
{
    // `level` is also the index of the dropped list in the array the test builds, where 0 is the
    // category. `focus` uses the same numbering, and -1 marks rows in which the focus is not
    // checked.
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("level"); // 1 name, 2 code, 3 model, 4 national standard number
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("message"); // empty: the list is refilled
    QTest::addColumn<int>("focus"); // the level the focus goes to
    QTest::addColumn<QStringList>("items");

    const QString noCategory = QStringLiteral("请首先选择固定资产类别！");
    const QString noName = QStringLiteral("请首先选择固定资产名称！");
    const QString noModel = QStringLiteral("请首先选择固定资产型号！");
    // The test puts this item into the list before the drop-down. If it is still there afterwards
    // the list was not touched; a refill has to remove it.
    const QStringList old { QStringLiteral("旧项") };
    // The expected items follow from the assets in init(). 电子设备 with 台式电脑 gives A1, A2 and A5: A3
    // has another name and A4 another category. Adding model T1 leaves A1 and A2, hence GB1 and
    // GB2. Names are listed once each, while models repeat per asset, so the same pair gives T1,
    // T1, T2.
    const struct
    {
        const char *tag;
        int level;
        const char *category, *name, *model;
        QString message;
        int focus;
        QStringList items;
    } rows[] = {
        { "name, no category", 1, "", "", "", noCategory, 0, old },
        { "name, blank category", 1, "  ", "", "", noCategory, 0, old },
        { "name: distinct", 1, "电子设备", "", "", {}, -1, { "台式电脑", "笔记本" } },
        { "name: quoted category", 1, "O'Brien's", "", "", {}, -1, { "O'Brien 台" } },
        { "code, no category", 2, "", "台式电脑", "T1", noCategory, 0, old },
        { "code, no name", 2, "电子设备", "", "T1", noName, 1, old },
        { "code: one per asset", 2, "电子设备", "台式电脑", "", {}, -1, { "A1", "A2", "A5" } },
        { "model, no name", 3, "电子设备", " ", "", noName, 1, old },
        { "model: repeats kept", 3, "电子设备", "台式电脑", "", {}, -1, { "T1", "T1", "T2" } },
        { "number, no category", 4, "", "台式电脑", "T1", noCategory, 0, old },
        { "number, no name", 4, "电子设备", "", "T1", noName, 1, old },
        { "number, no model", 4, "电子设备", "台式电脑", "", noModel, 3, old },
        { "number: trimmed values", 4, " 电子设备 ", " 台式电脑", "T1  ", {}, -1,
            { "GB1", "GB2" } },
        { "number: quotes bound", 4, "O'Brien's", "O'Brien 台", "X'1", {}, -1, { "GB'6" } },
    };
    // Both windows use the cascade, so the 14 cases run twice and make 28 rows. The prefix keeps
    // the row names distinct.
    for (int which : { Lending, Repair }) {
        for (const auto &r : rows) {
            QTest::addRow("%s: %s", which == Lending ? "lending" : "repair", r.tag)
                << which << r.level << QString::fromUtf8(r.category) << QString::fromUtf8(r.name)
                << QString::fromUtf8(r.model) << r.message << r.focus << r.items;
        }
    }
}

void TestLending::cascadeRequirements()
{
    QFETCH(int, which);
    QFETCH(int, level);
    QFETCH(QString, category);
    QFETCH(QString, name);
    QFETCH(QString, model);
    QFETCH(QString, message);
    QFETCH(int, focus);
    QFETCH(QStringList, items);

    // Opening comes first because it resets the entries; texts set before it would be lost.
    openWindow(window(which));
    AssetCascade *cascade = which == Lending ? m_lending->cascade() : m_repair->cascade();
    // Brings both windows to one order: category, name, code, model, number. The lending window's
    // lists start at ComboBox2, since its ComboBox1 holds the department.
    const QList<QComboBox *> lists = which == Lending
        ? QList<QComboBox *> { m_lending->ComboBox2, m_lending->ComboBox3, m_lending->ComboBox4,
              m_lending->ComboBox5, m_lending->ComboBox6 }
        : QList<QComboBox *> { m_repair->ComboBox1, m_repair->ComboBox2, m_repair->ComboBox3,
              m_repair->ComboBox4, m_repair->ComboBox5 };
    QComboBox *dropped = lists.at(level);
    // Without this leftover item, a refused drop-down and a refill that found nothing would look
    // the same.
    dropped->addItem(QStringLiteral("旧项"));
    lists.at(0)->setEditText(category);
    lists.at(1)->setEditText(name);
    lists.at(3)->setEditText(model);
    // Moves the focus away from the lists, so the later focus check can pass only if the handler
    // itself moved it.
    window(which)->findChild<QPushButton *>(QStringLiteral("BitBtn2"))->setFocus();

    // A lambda called on the spot, so the result can be const although a switch chooses it. Level
    // 4 takes the default branch.
    const bool loaded = [&] {
        switch (level) {
        case 1:
            return cascade->nameDropDown();
        case 2:
            return cascade->codeDropDown();
        case 3:
            return cascade->modelDropDown();
        default:
            return cascade->numberDropDown();
        }
    }();

    // The handler's result has to agree with what it did: true when the list was refilled, false
    // when a message was shown instead.
    QCOMPARE(loaded, message.isEmpty());
    QCOMPARE(itemsOf(dropped), items);
    if (message.isEmpty()) {
        QVERIFY(m_folder->host().messages.isEmpty());
    } else {
        // Exactly one message: where both category and name are missing, only the first missing
        // one may be reported.
        QCOMPARE(m_folder->host().messages.size(), 1);
        QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Warning);
        QCOMPARE(m_folder->host().messages.first().title, QStringLiteral("提示信息"));
        QCOMPARE(m_folder->host().messages.first().text, message);
        QCOMPARE(QApplication::focusWidget(), lists.at(focus));
    }
    // The typed texts are never changed by a drop-down.
    QCOMPARE(lists.at(0)->currentText(), category);
    QCOMPARE(lists.at(3)->currentText(), model);
}

// Covers what the table above leaves out: the category list, which has no requirement, and the
// path through the widget's own popup instead of a direct call to the cascade.
void TestLending::cascadeCategoriesAndTypedText()
{
    openWindow(m_lending.get());
    QComboBox *category = m_lending->ComboBox2;
    QComboBox *model = m_lending->ComboBox5;
    category->setEditText(QStringLiteral("电子设备"));
    m_lending->ComboBox3->setEditText(QStringLiteral("台式电脑"));
    // A model that none of the assets has. Refilling the list must not replace it with an item.
    model->setEditText(QStringLiteral("自编型号"));

    // Dropping down through the widget runs the handler and opens the list.
    category->showPopup();
    // Closes the popup again, so that it does not hold the keyboard and mouse while the next list
    // is opened.
    category->hidePopup();
    QCOMPARE(itemsOf(category), (QStringList { "电子设备", "家具", "O'Brien's" }));
    model->showPopup();
    model->hidePopup();
    // The self-made model does not narrow its own list: category and name alone decide the three
    // items.
    QCOMPARE(itemsOf(model), (QStringList { "T1", "T1", "T2" }));
    // Typed text that is not among the items stays.
    QCOMPARE(category->currentText(), QStringLiteral("电子设备"));
    QCOMPARE(model->currentText(), QStringLiteral("自编型号"));
    QVERIFY(m_folder->host().messages.isEmpty());
}

void TestLending::lendingOpensOnThisMonth()
{
    // Four records around the edges of the range: today and the first of the month lie inside, the
    // day before the first and tomorrow lie outside. Both ends of the range therefore count as
    // inside.
    addLending(QStringLiteral("THIS"), today);
    // Already returned, yet expected in the list: opening filters by lending date and not by
    // whether the asset is back.
    addLending(QStringLiteral("FIRST"), firstOfMonth,
        { { QStringLiteral("归还日期"), today },
            { QStringLiteral("注销人"), QStringLiteral("李娜") } });
    addLending(QStringLiteral("OLD"), firstOfMonth.addDays(-1));
    // Left out even when tomorrow is in the same month, because the range ends today and not on
    // the last of the month.
    addLending(QStringLiteral("NEXT"), today.addDays(1));
    // Set before opening to stand for what was left from an earlier use of the window; opening has
    // to clear both the entry and the criterion.
    m_lending->Edit1->setText(QStringLiteral("上次的借用人"));
    m_lending->Edit2->setText(QStringLiteral("上次的条件"));

    openWindow(m_lending.get());

    QCOMPARE(m_folder->host().modalShown.size(), 0); // cleared by openWindow
    QCOMPARE(shownCodes(m_lending->ADODS_gdzcjc), (QStringList { "THIS", "FIRST" }));
    QVERIFY(m_lending->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked());
    // CheckBox1 is the date criterion and the only one ticked. CheckBox2 to CheckBox8 belong to
    // the seven value criteria.
    for (int i = 2; i <= 8; ++i)
        QVERIFY(
            !m_lending->findChild<QCheckBox *>(QStringLiteral("CheckBox%1").arg(i))->isChecked());
    QCOMPARE(m_lending->DateEdit1->text(), iso(today));
    // The digits 01 are no format letters, so they are copied as they are and the result is the
    // first day of the current month.
    QCOMPARE(m_lending->findChild<DateEdit *>(QStringLiteral("DateEdit2"))->text(),
        today.toString(QStringLiteral("yyyy-MM-01")));
    QCOMPARE(m_lending->findChild<DateEdit *>(QStringLiteral("DateEdit3"))->text(), iso(today));
    QVERIFY(m_lending->Edit1->text().isEmpty());
    QVERIFY(m_lending->Edit2->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), m_lending->DateEdit1->lineEdit());
    // One entry per grid column. 0 stands for a hidden column, here the record id, which is tested
    // with isColumnHidden and not by its width.
    const QList<int> widths = { 0, 100, 100, 150, 100, 80, 80, 100, 120, 80, 100, 80 };
    for (int c = 0; c < widths.size(); ++c) {
        if (widths.at(c) == 0)
            QVERIFY(m_lending->DBGrid1->isColumnHidden(c));
        else
            QCOMPARE(m_lending->DBGrid1->columnWidth(c), widths.at(c));
    }
}

void TestLending::enterRunsThroughTheEntryArea_data()
{
    // `order` holds the object names in the order Enter must visit them: the first gets the focus
    // from the test, the last is the button where the walk ends.
    QTest::addColumn<int>("which");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("lending") << int(Lending)
                             << QStringList { "DateEdit1", "ComboBox1", "Edit1", "Edit6",
                                    "ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5", "ComboBox6",
                                    "BitBtn2" };
    QTest::newRow("repair") << int(Repair)
                            << QStringList { "DateEdit1", "ComboBox1", "ComboBox2", "ComboBox3",
                                   "ComboBox4", "ComboBox5", "Edit1", "DateEdit2", "Edit2", "Edit3",
                                   "Edit4", "Edit5", "Edit6", "BitBtn2" };
    // Return stands here for the small dialog behind the return window, not for the return window
    // itself.
    QTest::newRow("return dialog") << int(Return) << QStringList { "DateEdit1", "Edit1", "BitBtn1" };
}

void TestLending::enterRunsThroughTheEntryArea()
{
    QFETCH(int, which);
    QFETCH(QStringList, order);
    QDialog *w = window(which);
    // The dialog is reached only through a click on a listed record, so one is stored before the
    // window opens. The click comes back while the dialog is still showing, which lets the test go
    // on with it.
    if (which == Return) {
        addLending(QStringLiteral("A1"), today);
        openWindow(m_return.get());
        clickCell(m_return->DBGrid1, 0, 1);
        w = m_dialog.get();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    } else {
        openWindow(w);
    }
    focusTarget(w->findChild<QWidget *>(order.first()))->setFocus();
    for (int i = 1; i < order.size(); ++i) {
        // The key goes to whatever holds the focus, as with a real keyboard. If one step goes
        // wrong, the comparison below names the control that got the focus instead.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), focusTarget(w->findChild<QWidget *>(order.at(i))));
    }
    // Enter in the boxes and lists saved or confirmed nothing.
    QVERIFY(m_folder->host().messages.isEmpty());
    // The 1 is the record this test stored itself for the return dialog; the walk must not add
    // another.
    QCOMPARE(count("固定资产借出"), which == Return ? 1 : 0);
    QCOMPARE(count("固定资产维修"), 0);
    QVERIFY(which != Return || w->isVisible());
    // The walk ends on the window's first button, which Enter then presses.
    auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    QVERIFY(button);
    // Watches the press and not the outcome, because what follows differs: with these incomplete
    // entries the save or confirmation is refused.
    QSignalSpy pressed(button, &QAbstractButton::pressed);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(pressed.size(), 1);
}

void TestLending::lendingSaveChecks_data()
{
    // `field` is the object name of the control to blank, which is also the one that must get the
    // focus after the message.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");

    QTest::newRow("department") << "ComboBox1"
                                << "借用部门名称不能为空！";
    QTest::newRow("borrower") << "Edit1"
                              << "借用人不能为空！";
    QTest::newRow("category") << "ComboBox2"
                              << "固定资产类别不能为空！";
    QTest::newRow("name") << "ComboBox3"
                          << "固定资产名称不能为空！";
    QTest::newRow("quantity") << "Edit6"
                              << "借用数量不能为空！";
}

// One entry of an otherwise complete record is blanked per row, and the save has to name that
// entry, focus it and store nothing.
void TestLending::lendingSaveChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, message);
    openWindow(m_lending.get());
    fillLending();
    // Blanks count as empty. The name is emptied too where its check comes later, so the
    // order of the checks shows.
    QWidget *w = m_lending->findChild<QWidget *>(field);
    if (auto *box = qobject_cast<QLineEdit *>(w))
        box->setText(QStringLiteral("   "));
    else
        static_cast<QComboBox *>(w)->setEditText(QStringLiteral("  "));
    // In the borrower row, for example, both borrower and name are blank and the borrower message
    // is expected. The quantity is checked after the name, so in that row the name must stay
    // filled.
    if (field != QLatin1String("Edit6") && field != QLatin1String("ComboBox3"))
        m_lending->ComboBox3->setEditText(QString());
    // Puts the focus on another button first, so that it can be on the blanked control only
    // because the refused save moved it there.
    m_lending->BitBtn4->setFocus();

    QTest::mouseClick(m_lending->BitBtn2, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    QCOMPARE(m_folder->host().messages.first().title, QStringLiteral("提示信息"));
    QCOMPARE(m_folder->host().messages.first().text, message);
    QCOMPARE(QApplication::focusWidget(), w);
    QCOMPARE(count("固定资产借出"), 0);
    // A refused check leaves the list as it was, unlike a failed conversion, which closes it.
    QVERIFY(m_lending->ADODS_gdzcjc->isOpen());
    // The other entries survive the refusal: the department is blank just in the row that blanked
    // it.
    QCOMPARE(m_lending->ComboBox1->currentText().trimmed().isEmpty(),
        field == QLatin1String("ComboBox1"));
}

void TestLending::lendingSaveStoresAnOpenRecord()
{
    openWindow(m_lending.get());
    // A picture of the asset register before the saves. Lending an asset must not change its entry
    // there.
    const QStringList registerBefore = m_folder->rows(QStringLiteral("select * from [固定资产]"));
    fillLending();
    // The blanks around the department must be gone in the stored row below, which expects plain
    // 财务处.
    m_lending->ComboBox1->setEditText(QStringLiteral("  财务处 "));
    m_lending->Edit6->setText(QStringLiteral("2.5"));

    QTest::mouseClick(m_lending->BitBtn2, Qt::LeftButton);
    // A record dated outside the list's range is stored but not shown.
    fillLending();
    // Set after fillLending(), which does not touch the date. The save keeps the box's date, so
    // the third record has to empty it explicitly.
    m_lending->DateEdit1->setDate(lastYear);
    QTest::mouseClick(m_lending->BitBtn2, Qt::LeftButton);
    // A lending date is not required; the same asset may be lent again.
    fillLending();
    m_lending->DateEdit1->setText(QString());
    QTest::mouseClick(m_lending->BitBtn2, Qt::LeftButton);

    QVERIFY(m_folder->host().messages.isEmpty());
    const QStringList stored = m_folder->rows(QStringLiteral("select * from [固定资产借出]"));
    // The columns are 编号, 类别, 代码, 名称, 型号, 国标编号, 借用日期, 借用部门, 借用人, 数量, 归还日期 and 注销人. rows() prints a
    // null as <null> and an empty text as nothing, so an empty date must arrive as null and the
    // empty codes as text.
    QCOMPARE(stored,
        (QStringList {
            QStringLiteral("1|电子设备||台式电脑|||%1|财务处|王伟|2.5|<null>|").arg(iso(today)),
            QStringLiteral("2|电子设备||台式电脑|||%1|财务处|王伟|2|<null>|").arg(iso(lastYear)),
            QStringLiteral("3|电子设备||台式电脑|||<null>|财务处|王伟|2|<null>|") }));
    // In SQL a null does not equal '', so a count of 3 proves that 注销人 was stored as empty text in
    // each record.
    QCOMPARE(
        m_folder->scalar(QStringLiteral("select count(*) from [固定资产借出] where [注销人]=''")),
        QVariant(3));
    QCOMPARE(m_folder->rows(QStringLiteral("select * from [固定资产]")), registerBefore);

    // Only the first is listed; the entries are empty again, the lending date stays.
    QCOMPARE(m_lending->ADODS_gdzcjc->recordCount(), 1);
    QCOMPARE(m_lending->ADODS_gdzcjc->fieldText(QStringLiteral("借用日期")), iso(today));
    // Empty because the third step emptied it: the save neither clears the lending date nor sets
    // it back to today.
    QVERIFY(m_lending->DateEdit1->text().isEmpty());
    for (QComboBox *list : { static_cast<QComboBox *>(m_lending->ComboBox1),
             static_cast<QComboBox *>(m_lending->ComboBox2),
             static_cast<QComboBox *>(m_lending->ComboBox3) })
        QVERIFY(list->currentText().isEmpty());
    QVERIFY(m_lending->Edit1->text().isEmpty());
    QVERIFY(m_lending->Edit6->text().isEmpty());
}

void TestLending::lendingUnconvertibleEntryStoresNothing_data()
{
    // These values pass the check for empty entries and fail only when they are converted, which
    // is a different path from lendingSaveChecks.
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("date");
    QTest::newRow("lone decimal point") << "." << iso(today);
    QTest::newRow("two decimal points") << "1.2.3" << iso(today);
    // February 2024 has 29 days, so the text has the right form but names no date.
    QTest::newRow("no such date") << "2"
                                  << "2024-02-30";
}

void TestLending::lendingUnconvertibleEntryStoresNothing()
{
    QFETCH(QString, quantity);
    QFETCH(QString, date);
    openWindow(m_lending.get());
    fillLending();
    m_lending->Edit6->setText(quantity);
    m_lending->DateEdit1->setText(date);

    QTest::mouseClick(m_lending->BitBtn2, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    // One value per row is wrong. If the date is today's, the quantity is the culprit and must
    // appear in the message; otherwise the date must.
    QVERIFY(m_folder->host().lastText().contains(date == iso(today) ? quantity : date));
    QCOMPARE(count("固定资产借出"), 0);
    // A conversion that fails during the save leaves the list closed. The query at the end of the
    // test has to open it again without the entry being corrected first.
    QVERIFY(!m_lending->ADODS_gdzcjc->isOpen());
    // The entry is kept, so the clerk can correct it.
    QCOMPARE(m_lending->Edit1->text(), QStringLiteral("王伟"));
    m_lending->BitBtn1Click();
    QVERIFY(m_lending->ADODS_gdzcjc->isOpen());
}

void TestLending::longTextsAreStoredAndShownExactly()
{
    // 200 characters with quotes and characters outside the basic plane.
    QString text;
    // 6, 4, 2 and 7 characters, 19 per round. The third piece lies outside the basic plane and
    // takes two UTF-16 units per character. The last has characters that are wildcards or brackets
    // in filters and SQL patterns.
    const QString pieces[] = { QStringLiteral("O'Neil"), QStringLiteral("\"引号\""),
        QString::fromUcs4(U"\U0001F600\U00020000"), QStringLiteral(" *%[x] ") };
    // Counts characters with toUcs4(), since size() counts UTF-16 units. Ten rounds give 190, then
    // O'Neil makes 196 and the quoted piece exactly 200, which is 220 units.
    for (int i = 0; text.toUcs4().size() < 200; ++i)
        text += pieces[i % 4];
    // Matters when the pieces are changed and overshoot 200. Cutting a single unit from a
    // surrogate pair would leave half a character, so a pair goes as a whole.
    while (text.toUcs4().size() > 200)
        text.chop(text.back().isLowSurrogate() ? 2 : 1);
    QCOMPARE(text.toUcs4().size(), 200);

    // The text begins with a letter and ends with a quotation mark, so removing outer blanks on
    // saving cannot shorten it.
    openWindow(m_lending.get());
    fillLending();
    m_lending->Edit1->setText(text);
    QTest::mouseClick(m_lending->BitBtn2, Qt::LeftButton);
    openWindow(m_repair.get());
    m_repair->ComboBox1->setEditText(QStringLiteral("电子设备"));
    m_repair->ComboBox2->setEditText(QStringLiteral("台式电脑"));
    m_repair->Edit1->setText(text);
    QTest::mouseClick(m_repair->BitBtn2, Qt::LeftButton);
    QVERIFY(m_folder->host().messages.isEmpty());

    QCOMPARE(
        m_folder->scalar(QStringLiteral("select [借用人] from [固定资产借出]")).toString(), text);
    QCOMPARE(
        m_folder->scalar(QStringLiteral("select [故障原因] from [固定资产维修]")).toString(), text);
    // The grid model uses the dataset's column numbers, so an index found by name in the dataset
    // also addresses the cell shown.
    const int borrower = m_lending->ADODS_gdzcjc->columnIndex(QStringLiteral("借用人"));
    QCOMPARE(m_lending->DBGrid1->model()->index(0, borrower).data().toString(), text);
    const int fault = m_repair->ADODS_gdzcwx->columnIndex(QStringLiteral("故障原因"));
    QCOMPARE(m_repair->DBGrid1->model()->index(0, fault).data().toString(), text);

    // And found again by it as a criterion, matched literally.
    openWindow(m_return.get());
    // The day's record is already inside the default range. The typed value ticks its own box, so
    // no check box needs to be set.
    m_return->ComboBox2->setEditText(text);
    QTest::mouseClick(m_return->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_return->ADODS_gdzcjc->recordCount(), 1);
}

void TestLending::borrowerListHasNoRepeatsOrEmptyItems()
{
    // Together with the null below, seven records with three different names: the repeats, the
    // empty texts and the null must not reach the list.
    for (const char *borrower : { "王伟", "", "李娜", "王伟", "O'Neil", "" })
        addLending(QStringLiteral("X"), today,
            { { QStringLiteral("借用人"), QString::fromUtf8(borrower) } });
    addLending(QStringLiteral("N"), today, { { QStringLiteral("借用人"), QVariant() } });
    // Sorted for reading: by pinyin (李 li before 王 wang), Latin names after.
    const QStringList expected { "李娜", "王伟", "O'Neil" };

    openWindow(m_lending.get());
    // Calls the drop-down handler directly, which fills the items without opening a popup.
    m_lending->ComboBox8DropDown();
    QCOMPARE(itemsOf(m_lending->ComboBox8), expected);
    openWindow(m_return.get());
    m_return->ComboBox2DropDown();
    QCOMPARE(itemsOf(m_return->ComboBox2), expected);
    // The department and category lists come from their tables.
    m_return->ComboBox1DropDown();
    // In the order the rows were inserted by init(), unlike the borrowers, which are sorted.
    QCOMPARE(itemsOf(m_return->ComboBox1), (QStringList { "财务处", "总务处" }));
    m_return->ComboBox3DropDown();
    QCOMPARE(itemsOf(m_return->ComboBox3), (QStringList { "电子设备", "家具", "O'Brien's" }));
}

// The eight criteria of the lending and return windows; values are matched as literal text.
void TestLending::criteria_data()
{
    // `criterion` is 0 for a row that tests just the date range. Otherwise it picks the control
    // from the name arrays in the test, and its check box is the one numbered one higher.
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("criterion"); // 1 借用部门 … 7 国标编号; 0 none
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("dateTicked");
    QTest::addColumn<QStringList>("codes");

    // Read against the four records of the test: D4 is a year old, so it shows only in rows
    // without the date tick. 财务处 matches A1, C3 and D4, and the date tick cuts that to A1 and C3.
    // The rows with 办公*, % and 台式 would each find something if the filter used wildcards or
    // containment, so they must come back empty.
    const struct
    {
        const char *tag;
        int criterion;
        const char *value;
        bool dateTicked;
        QStringList codes;
    } rows[] = {
        { "this month", 0, "", true, { "A1", "B'2", "C3" } },
        { "nothing ticked lists all", 0, "", false, { "A1", "B'2", "C3", "D4" } },
        { "department", 1, "财务处", true, { "A1", "C3" } },
        { "department, any date", 1, "财务处", false, { "A1", "C3", "D4" } },
        { "borrower with a quote", 2, "O'Neil", true, { "B'2" } },
        { "borrower trimmed", 2, "  王伟 ", false, { "A1", "D4" } },
        { "category", 3, "家具", true, { "B'2" } },
        { "name with *", 4, "办公*桌", true, { "B'2" } },
        { "* is no wildcard", 4, "办公*", true, {} },
        { "code with a quote", 5, "B'2", true, { "B'2" } },
        { "model with %", 6, "T%", true, { "B'2" } },
        { "% is no wildcard", 6, "%", true, {} },
        { "number", 7, "GB4", false, { "D4" } },
        { "equality, not containment", 4, "台式", true, {} },
    };
    // The lending and return windows offer the same criteria under different control names, so one
    // table serves both.
    for (int which : { Lending, Return }) {
        for (const auto &r : rows)
            QTest::addRow("%s: %s", which == Lending ? "lending" : "return", r.tag)
                << which << r.criterion << QString::fromUtf8(r.value) << r.dateTicked << r.codes;
    }
}

void TestLending::criteria()
{
    QFETCH(int, which);
    QFETCH(int, criterion);
    QFETCH(QString, value);
    QFETCH(bool, dateTicked);
    QFETCH(QStringList, codes);

    // A1 keeps the defaults and the other three differ from it where a criterion needs it. B'2
    // differs in nearly all columns and is already returned, so the rows also show that returned
    // records stay listed.
    addLending(QStringLiteral("A1"), today);
    addLending(QStringLiteral("B'2"), firstOfMonth,
        { { QStringLiteral("借用部门"), QStringLiteral("总务处") },
            { QStringLiteral("借用人"), QStringLiteral("O'Neil") },
            { QStringLiteral("类别"), QStringLiteral("家具") },
            { QStringLiteral("名称"), QStringLiteral("办公*桌") },
            { QStringLiteral("型号"), QStringLiteral("T%") }, { QStringLiteral("归还日期"), today },
            { QStringLiteral("注销人"), QStringLiteral("李娜") } });
    addLending(
        QStringLiteral("C3"), today, { { QStringLiteral("借用人"), QStringLiteral("李娜") } });
    addLending(
        QStringLiteral("D4"), lastYear, { { QStringLiteral("国标编号"), QStringLiteral("GB4") } });

    QDialog *w = window(which);
    openWindow(w);
    // Both arrays follow the criterion numbers, shifted by one: criterion 5, the code, is element
    // 4 and so Edit3 in the lending window and Edit2 in the return window.
    static const char *const lendingNames[]
        = { "ComboBox7", "ComboBox8", "ComboBox9", "Edit2", "Edit3", "Edit4", "Edit5" };
    static const char *const returnNames[]
        = { "ComboBox1", "ComboBox2", "ComboBox3", "Edit1", "Edit2", "Edit3", "Edit4" };
    // Criterion 0 has no control and would index in front of the array.
    if (criterion > 0) {
        const char *name = (which == Lending ? lendingNames : returnNames)[criterion - 1];
        QWidget *control = w->findChild<QWidget *>(QString::fromLatin1(name));
        if (auto *box = qobject_cast<QLineEdit *>(control))
            box->setText(value);
        else
            static_cast<QComboBox *>(control)->setEditText(value);
        // The value ticked its own box.
        QVERIFY(w->findChild<QCheckBox *>(QStringLiteral("CheckBox%1").arg(criterion + 1))
                    ->isChecked());
    }
    // Opening ticked the date box, so rows for any date have to untick it here, before the query.
    w->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(dateTicked);

    QTest::mouseClick(button(w, "BitBtn1"), Qt::LeftButton);

    QVERIFY(m_folder->host().messages.isEmpty());
    QCOMPARE(shownCodes(list(which)), codes);
}

void TestLending::invalidDateRangeLeavesTheListClosed_data()
{
    // The first box of the range has another name in each window, because the entry areas use up a
    // different number of date boxes.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("box"); // the range's first date box
    QTest::addColumn<QString>("from");
    QTest::newRow("lending") << int(Lending) << "DateEdit2"
                             << "2024-02-30";
    QTest::newRow("return") << int(Return) << "DateEdit1"
                            << "2024-13-01";
    QTest::newRow("repair") << int(Repair) << "DateEdit3"
                            << "yesterday";
    QTest::newRow("repair, empty") << int(Repair) << "DateEdit3"
                                   << "";
}

void TestLending::invalidDateRangeLeavesTheListClosed()
{
    QFETCH(int, which);
    QFETCH(QString, box);
    QFETCH(QString, from);
    // A record in both tables, so that the window under test lists exactly one whichever it is.
    addLending(QStringLiteral("A1"), today);
    addRepair(QStringLiteral("A1"), today);
    QDialog *w = window(which);
    openWindow(w);
    QCOMPARE(list(which)->recordCount(), 1);
    DateEdit *fromBox = w->findChild<DateEdit *>(box);
    // Remembered to show that putting the right text back is enough to make the next query work.
    const QString good = fromBox->text();
    fromBox->setText(from);

    QTest::mouseClick(button(w, "BitBtn1"), Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    // The clerk is told which value is wrong (an empty box: the filter names its column).
    QVERIFY(
        m_folder->host().lastText().contains(from.isEmpty() ? QStringLiteral("送修日期") : from));
    // The old rows must not stay on screen after a failed query, where they could be taken for its
    // result.
    QCOMPARE(grid(which)->model()->rowCount(), 0);
    fromBox->setText(good);
    QTest::mouseClick(button(w, "BitBtn1"), Qt::LeftButton);
    QCOMPARE(grid(which)->model()->rowCount(), 1);
}

void TestLending::deleteAsksThenDeletes_data()
{
    // `answer` is the reply given to the confirmation: false cancels, true deletes.
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("answer");
    for (int which : { Lending, Repair }) {
        const char *name = which == Lending ? "lending" : "repair";
        QTest::addRow("%s: cancel", name) << which << false;
        QTest::addRow("%s: ok", name) << which << true;
    }
}

void TestLending::deleteAsksThenDeletes()
{
    QFETCH(int, which);
    QFETCH(bool, answer);
    const char *table = which == Lending ? "固定资产借出" : "固定资产维修";
    QDialog *w = window(which);

    // On an empty list nothing is asked.
    openWindow(w);
    // With no current record there is nothing to confirm, so not even the question may appear.
    QTest::mouseClick(button(w, "BitBtn4"), Qt::LeftButton);
    QVERIFY(m_folder->host().messages.isEmpty());

    // Both tables get the same three codes, so the expected results are the same for either
    // window.
    for (const char *code : { "A1", "A2", "A3" }) {
        addLending(QString::fromLatin1(code), today);
        addRepair(QString::fromLatin1(code), today);
    }
    const QStringList registerBefore = m_folder->rows(QStringLiteral("select * from [固定资产]"));
    // The records were written past the window, so it is opened again to load them.
    openWindow(w);
    // Rows count from 0, so this makes A2 the current record. Taking the middle one shows that the
    // chosen row is deleted, not the first or last.
    clickCell(grid(which), 1, 2);
    // The reply the host gives to the next question in place of a clerk.
    m_folder->host().confirmAnswers = { answer };

    QTest::mouseClick(button(w, "BitBtn4"), Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Question);
    QCOMPARE(m_folder->host().messages.first().title, QStringLiteral("删除"));
    QCOMPARE(m_folder->host().messages.first().text, QStringLiteral("您确定删除本记录吗？"));
    const QStringList left = answer ? QStringList { "A1", "A3" } : QStringList { "A1", "A2", "A3" };
    // Checked in the list and in the table, so a row that only vanished from the screen would be
    // noticed.
    QCOMPARE(shownCodes(list(which)), left);
    QCOMPARE(
        m_folder->rows(QStringLiteral("select [代码] from [%1]").arg(QString::fromUtf8(table))),
        left);
    // Deleting a lending or repair record of A2 leaves the asset A2 itself in the register.
    QCOMPARE(m_folder->rows(QStringLiteral("select * from [固定资产]")), registerBefore);
}

void TestLending::closingSwitchesTheFilterOff()
{
    for (int which : { Lending, Return, Repair }) {
        QDialog *w = window(which);
        openWindow(w);
        // Opening sets the filter for the current month; without this check the test could pass
        // with a filter that was never on.
        QVERIFY(list(which)->filtered());
        w->close();
        QVERIFY(!list(which)->filtered());
        QVERIFY(!list(which)->isOpen());
    }
}

void TestLending::printButtonsRunTheirHooks()
{
    QStringList printed;
    // The hooks refer to the local list by reference, while the windows live until cleanup(). No
    // hook may run after this test has returned.
    m_lending->setPrintHook([&] { printed << QStringLiteral("借出"); });
    m_return->setPrintHook([&] { printed << QStringLiteral("归还"); });
    m_repair->setPrintHook([&] { printed << QStringLiteral("维修"); });
    // None of the windows has been opened here: the print button works through its hook alone. It
    // is BitBtn2 in the return window and BitBtn3 in the other two.
    QTest::mouseClick(m_lending->BitBtn3, Qt::LeftButton);
    QTest::mouseClick(m_return->BitBtn2, Qt::LeftButton);
    QTest::mouseClick(m_repair->BitBtn3, Qt::LeftButton);
    // Each hook ran once, in the order of the clicks.
    QCOMPARE(printed, (QStringList { "借出", "归还", "维修" }));
    QCOMPARE(m_lending->BitBtn3->text(), QStringLiteral("打印"));
    QCOMPARE(m_return->BitBtn2->text(), QStringLiteral("打印"));
    QCOMPARE(m_repair->BitBtn3->text(), QStringLiteral("打印"));
}

void TestLending::returnOfAnOpenRecord()
{
    addLending(QStringLiteral("A1"), today);
    // The id of the second record, which the dialog must receive. A1 stays open as a control that
    // must not change.
    const qint64 open = addLending(QStringLiteral("A2"), today);
    const QStringList registerBefore = m_folder->rows(QStringLiteral("select * from [固定资产]"));
    openWindow(m_return.get());

    clickCell(m_return->DBGrid1, 1, 3);

    QCOMPARE(m_folder->host().modalShown, (QList<QWidget *> { m_dialog.get() }));
    // The dialog knows its record by this id, so a wrong value here would write the return to
    // another row.
    QCOMPARE(m_dialog->bh, open);
    // Empty for an open record: the dialog suggests neither today nor a name.
    QVERIFY(m_dialog->DateEdit1->text().isEmpty());
    QVERIFY(m_dialog->Edit1->text().isEmpty());
    // A return date before the lending date is accepted.
    m_dialog->DateEdit1->setDate(today.addDays(-40));
    m_dialog->Edit1->setText(QStringLiteral("  张三 "));
    QTest::mouseClick(m_dialog->BitBtn1, Qt::LeftButton);

    QVERIFY(m_folder->host().messages.isEmpty());
    QVERIFY(!m_dialog->isVisible());
    // Just the clicked record is changed. The blanks around 张三 are gone, and A1 still has a null
    // date and an empty 注销人.
    QCOMPARE(
        m_folder->rows(QStringLiteral("select [代码],[归还日期],[注销人] from [固定资产借出]")),
        (QStringList { "A1|<null>|", QStringLiteral("A2|%1|张三").arg(iso(today.addDays(-40))) }));
    QCOMPARE(m_folder->rows(QStringLiteral("select * from [固定资产]")), registerBefore);
    // The list keeps its criteria and shows the return.
    QVERIFY(m_return->ADODS_gdzcjc->filtered());
    QCOMPARE(shownCodes(m_return->ADODS_gdzcjc), (QStringList { "A1", "A2" }));
    // Record numbers count from 0, so this is the second row, A2.
    m_return->ADODS_gdzcjc->setRecNo(1);
    QCOMPARE(m_return->ADODS_gdzcjc->fieldText(QStringLiteral("注销人")), QStringLiteral("张三"));
}

void TestLending::returnOfAReturnedRecordShowsAndOverwrites()
{
    // A leap day, which shows that the stored date comes back unchanged. It also differs from
    // today, so a dialog that filled in the current date would be noticed.
    const QDate returned(2024, 2, 29);
    const qint64 bh = addLending(QStringLiteral("A1"), today,
        { { QStringLiteral("归还日期"), returned },
            { QStringLiteral("注销人"), QStringLiteral("O'Neil") } });
    openWindow(m_return.get());

    clickCell(m_return->DBGrid1, 0, 1);

    QCOMPARE(m_dialog->DateEdit1->text(), QStringLiteral("2024-02-29"));
    QCOMPARE(m_dialog->Edit1->text(), QStringLiteral("O'Neil"));
    m_dialog->DateEdit1->setDate(today);
    m_dialog->Edit1->setText(QStringLiteral("李娜"));
    QTest::mouseClick(m_dialog->BitBtn1, Qt::LeftButton);
    // Selected by 编号, so the check fails if the confirmation added a second record instead of
    // overwriting this one.
    QCOMPARE(m_folder->rows(
                 QStringLiteral("select [归还日期],[注销人] from [固定资产借出] where [编号]=%1")
                     .arg(bh)),
        (QStringList { QStringLiteral("%1|李娜").arg(iso(today)) }));
}

void TestLending::returnChecks_data()
{
    // `focus` names the control the dialog must move to; focusTarget() turns it into the widget
    // that really holds the focus.
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("both empty: the date first") << ""
                                                << ""
                                                << "归还日期不能为空！"
                                                << "DateEdit1";
    QTest::newRow("blank date") << "  "
                                << "张三"
                                << "归还日期不能为空！"
                                << "DateEdit1";
    QTest::newRow("blank person") << "2024-01-01"
                                  << "  "
                                  << "注销人不能为空！"
                                  << "Edit1";
}

// A refused confirmation must keep the dialog open, point at the missing entry and leave the
// record open.
void TestLending::returnChecks()
{
    QFETCH(QString, date);
    QFETCH(QString, person);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    addLending(QStringLiteral("A1"), today);
    openWindow(m_return.get());
    clickCell(m_return->DBGrid1, 0, 1);
    // Opening the return window activated that window, so the dialog needs its own activation
    // before the focus can be tested.
    m_dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    m_dialog->DateEdit1->setText(date);
    m_dialog->Edit1->setText(person);
    // Starts on the cancel button, so the focus found later is the work of the check.
    m_dialog->BitBtn2->setFocus();

    QTest::mouseClick(m_dialog->BitBtn1, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    QCOMPARE(m_folder->host().messages.first().title, QStringLiteral("提示信息"));
    QCOMPARE(m_folder->host().messages.first().text, message);
    QCOMPARE(QApplication::focusWidget(), focusTarget(m_dialog->findChild<QWidget *>(focus)));
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_folder->rows(QStringLiteral("select [归还日期],[注销人] from [固定资产借出]")),
        (QStringList { "<null>|" }));
}

// Thirteen is no month, so the date passes the empty check and fails on conversion, after the
// dialog has accepted both entries as filled.
void TestLending::returnWithUnconvertibleDateWritesNothing()
{
    addLending(QStringLiteral("A1"), today);
    openWindow(m_return.get());
    clickCell(m_return->DBGrid1, 0, 1);
    m_dialog->DateEdit1->setText(QStringLiteral("2024-13-01"));
    m_dialog->Edit1->setText(QStringLiteral("张三"));

    QTest::mouseClick(m_dialog->BitBtn1, Qt::LeftButton);

    QCOMPARE(m_folder->host().messages.size(), 1);
    QCOMPARE(m_folder->host().messages.first().icon, Dialogs::Icon::Error);
    QVERIFY(m_folder->host().lastText().contains(QStringLiteral("2024-13-01")));
    // The dialog stays open with the failed entry, while the list behind it is closed, as after a
    // failed save in the lending window.
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_folder->rows(QStringLiteral("select [归还日期],[注销人] from [固定资产借出]")),
        (QStringList { "<null>|" }));
    QVERIFY(!m_return->ADODS_gdzcjc->isOpen());
}

void TestLending::returnCancelAndEmptyListChangeNothing()
{
    // A click on an empty list opens nothing.
    openWindow(m_return.get());
    // The list is open but has no row 0, so there is no record to pass to the dialog.
    clickCell(m_return->DBGrid1, 0, 1);
    QVERIFY(m_folder->host().modalShown.isEmpty());

    addLending(QStringLiteral("A1"), today);
    // Opened again to load the record that was added directly to the table.
    openWindow(m_return.get());
    clickCell(m_return->DBGrid1, 0, 1);
    // Both entries are complete and would be accepted, so an unchanged record is owed to the
    // cancel button alone.
    m_dialog->DateEdit1->setDate(today);
    m_dialog->Edit1->setText(QStringLiteral("张三"));
    QTest::mouseClick(m_dialog->BitBtn2, Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_folder->rows(QStringLiteral("select [归还日期],[注销人] from [固定资产借出]")),
        (QStringList { "<null>|" }));
    QVERIFY(m_folder->host().messages.isEmpty());
}

void TestLending::returnWidthsOnOpeningAndAfterAQuery()
{
    addLending(QStringLiteral("A1"), today);
    openWindow(m_return.get());
    DataGrid *g = m_return->DBGrid1;
    // Read from the header, because the value depends on the style. Column 11 keeps it, as neither
    // opening nor a query sets its width.
    const int defaultWidth = g->horizontalHeader()->defaultSectionSize();
    QVERIFY(g->isColumnHidden(0));
    // Opening and querying set different widths. Column 5 has 100 after opening and 80 after a
    // query, although the columns shown are the same.
    QCOMPARE(g->columnWidth(5), 100);
    QCOMPARE(g->columnWidth(8), 80);
    QCOMPARE(g->columnWidth(11), defaultWidth);
    QTest::mouseClick(m_return->BitBtn1, Qt::LeftButton);
    QCOMPARE(g->columnWidth(5), 80);
    QCOMPARE(g->columnWidth(6), 100);
    QCOMPARE(g->columnWidth(11), defaultWidth);
    QVERIFY(g->isColumnHidden(0));
}

// One sequence of typing into 数量, 单价 and 金额, with 金额 after each step.
void TestLending::repairAmountRule()
{
    openWindow(m_repair.get());
    // Each step builds on the texts left by the one before. 2 alone gives no amount; with 3.5 it
    // gives 7.00, and 3 × 3.5 gives 10.50. Emptying the quantity keeps 10.50. After 99 by hand,
    // the next change computes again: 0.125 × 3.5 is 0.4375, so 0.44. The price 1. counts as 1.
    const struct
    {
        QLineEdit *box;
        const char *text;
        const char *amount;
        bool error;
    } steps[] = {
        { m_repair->Edit4, "2", "", false }, { m_repair->Edit5, "3.5", "7.00", false },
        { m_repair->Edit4, "3", "10.50", false }, { m_repair->Edit4, "", "10.50", false },
        { m_repair->Edit6, "99", "99", false }, // typed by hand
        { m_repair->Edit4, "0.125", "0.44", false }, // 0.4375 rounded to cents
        { m_repair->Edit5, "1.", "0.12", false }, // 0.125: the exact half goes to the even cent
        { m_repair->Edit4, ".", "0.12", true }, // not a number: 金额 keeps its text
    };
    for (const auto &s : steps) {
        // Cleared per step, so the one message expected for the lone point is not hidden among
        // earlier ones.
        m_folder->host().clear();
        s.box->setText(QString::fromLatin1(s.text));
        QCOMPARE(m_repair->Edit6->text(), QString::fromLatin1(s.amount));
        QCOMPARE(m_folder->host().messages.size(), s.error ? 1 : 0);
    }
    // Letters typed into the number boxes are dropped.
    m_repair->Edit5->clear();
    // Sent as key presses, because the box filters what is typed: of a2b.5 the two letters are
    // dropped and 2.5 remains.
    typeText(m_repair->Edit5, QStringLiteral("a2b.5"));
    QCOMPARE(m_repair->Edit5->text(), QStringLiteral("2.5"));
}

void TestLending::repairSaveNumbers_data()
{
    // An empty number is stored as 0. If quantity or price is missing, the amount becomes 0 even
    // when one was typed: no quantity, 3.5 and 100 give 0|3.5|0. With both present the text in the
    // amount box counts, whether computed or typed over.
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("stored"); // 数量|单价|金额

    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << "0|0|0";
    QTest::newRow("no quantity, amount typed") << ""
                                               << "3.5"
                                               << "100"
                                               << "0|3.5|0";
    QTest::newRow("no price, amount typed") << "2"
                                            << ""
                                            << "100"
                                            << "2|0|0";
    QTest::newRow("only an amount") << ""
                                    << ""
                                    << "5"
                                    << "0|0|0";
    QTest::newRow("computed") << "2"
                              << "3.5"
                              << ""
                              << "2|3.5|7";
    QTest::newRow("typed over") << "2"
                                << "3.5"
                                << "8"
                                << "2|3.5|8";
}

void TestLending::repairSaveNumbers()
{
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, amount);
    QFETCH(QString, stored);
    openWindow(m_repair.get());
    m_repair->ComboBox1->setEditText(QStringLiteral("电子设备"));
    m_repair->ComboBox2->setEditText(QStringLiteral("台式电脑"));
    // Quantity and price come before the amount, since a change to either computes the amount
    // again and would overwrite a typed one.
    m_repair->Edit4->setText(quantity);
    m_repair->Edit5->setText(price);
    // Skipped only in the computed row, where writing the empty text would wipe the 7.00 the box
    // has just worked out. In the other rows the box gets exactly the text of the table.
    if (!amount.isEmpty() || quantity.isEmpty() || price.isEmpty())
        m_repair->Edit6->setText(amount);

    QTest::mouseClick(m_repair->BitBtn2, Qt::LeftButton);

    QVERIFY(m_folder->host().messages.isEmpty());
    QCOMPARE(m_folder->rows(QStringLiteral("select [数量],[单价],[金额] from [固定资产维修]")),
        (QStringList { stored }));
}

void TestLending::repairSaveChecksAndStoredRow()
{
    openWindow(m_repair.get());
    const QStringList registerBefore = m_folder->rows(QStringLiteral("select * from [固定资产]"));
    // The category is still empty, so the first save stops there. The second has a category but a
    // blank name, which must count as empty.
    m_repair->ComboBox2->setEditText(QStringLiteral("台式电脑"));
    QTest::mouseClick(m_repair->BitBtn2, Qt::LeftButton);
    m_repair->ComboBox1->setEditText(QStringLiteral("电子设备"));
    m_repair->ComboBox2->setEditText(QStringLiteral(" "));
    QTest::mouseClick(m_repair->BitBtn2, Qt::LeftButton);
    // Both refusals are checked together, in the order they happened.
    QCOMPARE(m_folder->host().messages.size(), 2);
    QCOMPARE(m_folder->host().messages.at(0).text, QStringLiteral("固定资产类别不能为空！"));
    QCOMPARE(m_folder->host().messages.at(1).text, QStringLiteral("固定资产名称不能为空！"));
    QCOMPARE(m_folder->host().messages.at(1).icon, Dialogs::Icon::Error);
    QCOMPARE(QApplication::focusWidget(), m_repair->ComboBox2);
    QCOMPARE(count("固定资产维修"), 0);

    m_folder->host().clear();
    // The trailing blank has to be gone in the stored row.
    m_repair->ComboBox2->setEditText(QStringLiteral("台式电脑 "));
    m_repair->ComboBox3->setEditText(QStringLiteral("A1"));
    m_repair->Edit1->setText(QStringLiteral("无法开机"));
    // Opening put today into this box as well. Emptied, it must be stored as null and does not
    // block the save.
    m_repair->DateEdit2->setText(QString());
    m_repair->Edit2->setText(QStringLiteral("已修复"));
    m_repair->Edit3->setText(QStringLiteral("电源"));
    m_repair->Edit4->setText(QStringLiteral("2"));
    m_repair->Edit5->setText(QStringLiteral("3.5"));
    QTest::mouseClick(m_repair->BitBtn2, Qt::LeftButton);

    QVERIFY(m_folder->host().messages.isEmpty());
    // The order is that of the table, not of the window: 电源 follows the sending date, and the
    // fault stands after the three numbers. The 7 was not typed but computed from 2 × 3.5.
    QCOMPARE(m_folder->rows(QStringLiteral("select * from [固定资产维修]")),
        (QStringList {
            QStringLiteral("1|电子设备|A1|台式电脑|||%1|电源|2|3.5|7|无法开机|<null>|已修复")
                .arg(iso(today)) }));
    QCOMPARE(m_folder->rows(QStringLiteral("select * from [固定资产]")), registerBefore);
    QCOMPARE(shownCodes(m_repair->ADODS_gdzcwx), (QStringList { "A1" }));
    // The dates stay; every other entry is empty.
    QCOMPARE(m_repair->DateEdit1->text(), iso(today));
    QVERIFY(m_repair->DateEdit2->text().isEmpty());
    // Takes each combo box in the window, so the lists used as criteria must be empty too.
    for (QComboBox *list : m_repair->findChildren<QComboBox *>())
        QVERIFY2(list->currentText().isEmpty(), qPrintable(list->objectName()));
    for (QLineEdit *box : { m_repair->Edit1, m_repair->Edit2, m_repair->Edit3, m_repair->Edit4,
             m_repair->Edit5, m_repair->Edit6 })
        QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
}

void TestLending::repairOpensOnThisMonthAndQueriesAll()
{
    // Two records inside the month and two before it. The quote in the last code is for the search
    // by code further down.
    addRepair(QStringLiteral("THIS"), today);
    addRepair(QStringLiteral("FIRST"), firstOfMonth);
    addRepair(QStringLiteral("OLD"), firstOfMonth.addDays(-1));
    addRepair(QStringLiteral("O'K"), lastYear);
    openWindow(m_repair.get());
    QCOMPARE(shownCodes(m_repair->ADODS_gdzcwx), (QStringList { "THIS", "FIRST" }));
    QVERIFY(m_repair->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked());
    QCOMPARE(m_repair->DateEdit1->text(), iso(today));
    QCOMPARE(m_repair->DateEdit2->text(), iso(today));
    QCOMPARE(QApplication::focusWidget(), m_repair->DateEdit1->lineEdit());

    // With the date unticked and no value given there is no criterion left, so the query has to
    // switch the filter off instead of filtering by an empty condition.
    m_repair->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false);
    QTest::mouseClick(m_repair->BitBtn1, Qt::LeftButton);
    QCOMPARE(shownCodes(m_repair->ADODS_gdzcwx), (QStringList { "THIS", "FIRST", "OLD", "O'K" }));
    QVERIFY(!m_repair->ADODS_gdzcwx->filtered());

    // The code criterion with a quote, and the 国标号 box naming 国标编号.
    m_repair->Edit8->setText(QStringLiteral("O'K"));
    // Finds a record from last year, so the date range must still be off.
    QTest::mouseClick(m_repair->BitBtn1, Qt::LeftButton);
    QCOMPARE(shownCodes(m_repair->ADODS_gdzcwx), (QStringList { "O'K" }));
    m_repair->Edit8->clear();
    m_repair->Edit10->setText(QStringLiteral("GB1"));
    QTest::mouseClick(m_repair->BitBtn1, Qt::LeftButton);
    // The repair records were stored without a 国标编号, so GB1 matches none. The check for messages
    // below tells this empty result from a query that failed.
    QCOMPARE(shownCodes(m_repair->ADODS_gdzcwx), QStringList());
    QVERIFY(m_folder->host().messages.isEmpty());
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc code for it must be included here,
// after the class definition.
GDZC_TEST_MAIN(TestLending)
#include "tst_lending.moc"
