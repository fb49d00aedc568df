// The database file held by another program: busy is reported as busy, and everything
// works again once the other program lets go, in the same run.
#include "fixture.h"
#include "windowtesting.h"

#include "assets/assetchangeform.h"
#include "masterdata/lookupeditorform.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/engineerror.h"
#include "store/errors.h"
#include "store/schema.h"
#include "store/settings.h"
#include "widgets/datagrid.h"

#include <sqlcipher/sqlite3.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

const QString busy = QString::fromUtf8(engine::busySentence);

// Another program's connection holding the whole file in an exclusive transaction.
class OtherProgram
{
public:
    // Just the last step's result is kept. BEGIN EXCLUSIVE has to read the file, so a failed open,
    // a wrong key or a wrong page size also ends with locked() being false.
    explicit OtherProgram(TestFolder &folder)
    {
        sqlite3_open_v2(QFile::encodeName(folder.databasePath()).constData(), &m_db,
            SQLITE_OPEN_READWRITE, nullptr);
        const QByteArray pw = settings::databasePassword(folder.iniPath()).toUtf8();
        sqlite3_key(m_db, pw.constData(), pw.size());
        // Must follow the key and come before the first read, and match the size the file was
        // created with, or SQLCipher can't decrypt it.
        const QByteArray pages = "PRAGMA cipher_page_size=" + QByteArray::number(schema::cipherPageSize);
        sqlite3_exec(m_db, pages.constData(), nullptr, nullptr, nullptr);
        m_locked = sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Closing rolls back a transaction that is still open, so a test that returns early leaves no
    // lock behind.
    ~OtherProgram() { sqlite3_close(m_db); }
    bool locked() const { return m_locked; }
    void letGo()
    {
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        m_locked = false;
    }

private:
    sqlite3 *m_db = nullptr;
    bool m_locked = false;
};

// The text of a busy report: the Chinese sentence first, the engine's words after it, and
// nothing that blames the password or the file.
bool isBusyReport(const QString &text)
{
    // "locked" comes from SQLite's own message for a busy file, "database is locked". The two
    // words ruled out mean "password" and "damaged".
    return text.startsWith(busy) && text.contains(QStringLiteral("locked"))
        && !text.contains(QStringLiteral("密码")) && !text.contains(QStringLiteral("损坏"));
}

// Typing into the grid's current cell: the first key opens the cell editor.
void typeIntoGrid(DataGrid *grid, const QString &text)
{
    typeText(grid, text.left(1));
    // The editor exists only after the first key, and the remaining text goes to it rather than to
    // the grid.
    QWidget *editor = grid->indexWidget(grid->currentIndex());
    QVERIFY2(editor, "no cell editor opened");
    typeText(editor, text.mid(1));
}

} // namespace

// init() gives every test a new folder, and cleanup() removes it even after a failure. In each
// test OtherProgram takes the file, the program's action fails as busy, and the same action is
// repeated after letGo().
class SharingTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void busyTimeoutIsSeveralSeconds();
    void openReportsBusy();
    void assetDeleteReportsBusy();
    void lookupEditorSaveReportsBusy();

private:
    std::unique_ptr<TestFolder> m_folder;
};

void SharingTest::init()
{
    m_folder = std::make_unique<TestFolder>();
    // Short, so that the test does not sit out the real wait.
    m_folder->connection().setBusyTimeout(100);
}

void SharingTest::cleanup() { m_folder.reset(); }

// Asks a new Connection, because init() has shortened the wait of the fixture's one.
void SharingTest::busyTimeoutIsSeveralSeconds() { QVERIFY(Connection().busyTimeout() >= 5000); }

void SharingTest::openReportsBusy()
{
    OtherProgram other(*m_folder);
    QVERIFY(other.locked());
    Dataset d(m_folder->connection(), QStringLiteral("select * from [工作人员]"));
    try {
        d.open();
        QFAIL("opened a file that another program holds");
    } catch (const DataError &e) {
        QVERIFY2(isBusyReport(e.text()), qPrintable(e.text()));
    }
    // The failed open must leave the connection closed, so that the same dataset can open it again
    // below.
    QVERIFY(!m_folder->connection().connected());
    other.letGo();
    d.open();
    QVERIFY(d.recordCount() > 0);
}

void SharingTest::assetDeleteReportsBusy()
{
    for (const char *name : { "甲", "乙" })
        addNamedAsset(*m_folder, QString::fromUtf8(name));
    TgdzcbgForm form(m_folder->connection());
    form.prepare();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString names = QStringLiteral("select [名称] from [固定资产] order by [编号]");

    // The row is picked before the file is locked, so that the delete is the step that meets the
    // lock.
    clickCell(form.DBGrid1, 0, 2);
    auto other = std::make_unique<OtherProgram>(*m_folder);
    QVERIFY(other->locked());
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    QCOMPARE(m_folder->host().messages.size(), 2); // the question, then the report
    QCOMPARE(m_folder->host().messages.last().icon, Dialogs::Icon::Error);
    QVERIFY2(isBusyReport(m_folder->host().lastText()), qPrintable(m_folder->host().lastText()));
    // The grid must not drop the row when the delete in the file has failed.
    QCOMPARE(form.DBGrid1->model()->rowCount(), 2);

    other->letGo();
    other.reset();
    QCOMPARE(m_folder->rows(names), (QStringList { "甲", "乙" }));
    m_folder->host().messages.clear();
    // The row is not picked again: after the failure 甲 must still be the current one, so that this
    // click deletes it and leaves 乙.
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    QCOMPARE(m_folder->host().messages.size(), 1); // only the question
    QCOMPARE(m_folder->rows(names), QStringList { "乙" });
}

void SharingTest::lookupEditorSaveReportsBusy()
{
    TdaszForm form(m_folder->connection());
    form.open(TdaszForm::Categories);
    // Each click adds a row, and the typed name stays in the window until it is saved.
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    typeIntoGrid(form.DBGrid1, QStringLiteral("家具"));
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    typeIntoGrid(form.DBGrid1, QStringLiteral("车辆"));
    const QString select = QStringLiteral("select [固定资产类别] from [固定资产类别]");

    auto other = std::make_unique<OtherProgram>(*m_folder);
    QVERIFY(other->locked());
    // Both ways out, the button and the window's close box, try to save. Neither may close the
    // window while the save fails, or the typed rows would be lost.
    for (bool byCloseBox : { false, true }) {
        if (byCloseBox)
            form.close();
        else
            QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
        QVERIFY(form.isVisible());
        QVERIFY2(
            isBusyReport(m_folder->host().lastText()), qPrintable(m_folder->host().lastText()));
    }
    other->letGo();
    other.reset();
    QCOMPARE(m_folder->rows(select), QStringList {});

    m_folder->host().messages.clear();
    // Nothing is typed again: the two rows that survived both failed saves are written now.
    QTest::mouseClick(form.BitBtn3, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QVERIFY(m_folder->host().messages.isEmpty());
    QCOMPARE(m_folder->rows(select), (QStringList { "家具", "车辆" }));
}

GDZC_TEST_MAIN(SharingTest)
#include "tst_sharing.moc"
