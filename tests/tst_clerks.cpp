// Two clerks on one register file: edits that would undo the other's work are refused, lists
// show the other's commits, one depreciation run at a time, permissions count at the next check.
#include "fixture.h"
#include "windowtesting.h"

#include "access/permissioneditorform.h"
#include "access/permissiongate.h"
#include "assets/assetchangeform.h"
#include "assets/asseteditor.h"
#include "assets/depreciation.h"
#include "exchange/assetimport.h"
#include "maintenance/backupform.h"
#include "maintenance/maintenanceshared.h"
#include "maintenance/restoreform.h"
#include "stocktake/stocktake.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/rowguard.h"
#include "store/runlock.h"
#include "store/sessions.h"
#include "store/settings.h"
#include "widgets/datagrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>

namespace {

const QString conflictText = ConflictError().text();

} // namespace

class ClerksTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void changeWritesOnlyTheClerksFields();
    void changeAfterTheOthersChange_data();
    void changeAfterTheOthersChange();
    void assetDeleteAfterTheOthersChange();
    void datasetWritesAfterTheOthersChange_data();
    void datasetWritesAfterTheOthersChange();
    void guardedUpdateOfOneRow_data();
    void guardedUpdateOfOneRow();
    void reopenShowsTheOthersCommits();
    void openListFollowsTheOthersCommits();
    void oneDepreciationRunAtATime();
    void gateReadsTheOthersChanges();
    void twoScannersIntoOneCount();
    void maintenanceWaitsForTheOthers();
    void saveThatDeadlocksRunsAgain();
    void writesThatDeadlockRunAgain_data();
    void writesThatDeadlockRunAgain();
    void deadlockInsideAnOpenTransactionIsReported();
    void writersOfOneTableDoNotWait();

private:
    // The other clerk: a second program's connection to the same file.
    Connection &other() { return *m_other; }
    void otherExec(const QString &sql) { m_other->execute(sql); }

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<Connection> m_other;
};

void ClerksTest::init()
{
    m_folder = std::make_unique<TestFolder>();
    // Both stay open with their caches warm, as the program's own connection does.
    m_folder->connection().setKeepOpen(true);
    m_other = std::make_unique<Connection>();
    m_other->setConnectionString(m_folder->connection().connectionString());
    m_other->setKeepOpen(true);
    m_folder->exec(
        QStringLiteral("insert into [固定资产类别] ([固定资产类别]) values ('电子设备')"));
}

void ClerksTest::cleanup()
{
    m_other->close();
    m_other.reset();
    m_folder.reset();
}

void ClerksTest::changeWritesOnlyTheClerksFields()
{
    const qint64 bh = addNamedAsset(*m_folder, QStringLiteral("台式电脑"));
    TgdzcbgForm form(m_folder->connection());
    form.prepare();
    otherExec(QStringLiteral("update [固定资产] set [名称]='笔记本电脑' where [编号]=%1").arg(bh));

    form.editor()->Edit3->setText(QStringLiteral("T480"));
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);

    QVERIFY2(m_folder->host().messages.isEmpty(), qPrintable(m_folder->host().lastText()));
    QCOMPARE(m_folder->rows(QStringLiteral("select [名称],[型号] from [固定资产]")),
        QStringList { QStringLiteral("笔记本电脑|T480") });
    // The list shows both clerks' work.
    QCOMPARE(form.DBGrid1->model()->index(0, 2).data().toString(), QStringLiteral("笔记本电脑"));
}

void ClerksTest::changeAfterTheOthersChange_data()
{
    QTest::addColumn<QString>("others");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("listed");
    QTest::newRow("same field changed") << QStringLiteral("update [固定资产] set [型号]='X1'")
                                        << QStringList { QStringLiteral("X1") } << 1;
    QTest::newRow("asset deleted")
        << QStringLiteral("delete from [固定资产]") << QStringList {} << 0;
}

void ClerksTest::changeAfterTheOthersChange()
{
    QFETCH(QString, others);
    QFETCH(QStringList, stored);
    QFETCH(int, listed);
    addNamedAsset(*m_folder, QStringLiteral("台式电脑"));
    TgdzcbgForm form(m_folder->connection());
    form.prepare();
    otherExec(others);

    form.editor()->Edit3->setText(QStringLiteral("T480"));
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);

    QCOMPARE(m_folder->host().lastText(), conflictText);
    QCOMPARE(m_folder->rows(QStringLiteral("select [型号] from [固定资产]")), stored);
    QCOMPARE(form.DBGrid1->model()->rowCount(), listed);
    // The editor shows the asset as the other clerk left it, not the refused edit.
    QCOMPARE(form.editor()->Edit3->text(), listed ? stored.first() : QString());
}

void ClerksTest::assetDeleteAfterTheOthersChange()
{
    addNamedAsset(*m_folder, QStringLiteral("台式电脑"));
    TgdzcbgForm form(m_folder->connection());
    form.prepare();
    otherExec(QStringLiteral("update [固定资产] set [名称]='笔记本电脑'"));

    m_folder->host().confirmAnswers = { true };
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);

    QCOMPARE(m_folder->host().lastText(), conflictText);
    QCOMPARE(m_folder->rows(QStringLiteral("select [名称] from [固定资产]")),
        QStringList { QStringLiteral("笔记本电脑") });
    QCOMPARE(form.DBGrid1->model()->index(0, 2).data().toString(), QStringLiteral("笔记本电脑"));
}

void ClerksTest::datasetWritesAfterTheOthersChange_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("others");
    QTest::addColumn<QString>("action"); // edit column:value, mark, delete
    QTest::addColumn<QStringList>("after");
    const QString lookup = QStringLiteral("select * from [固定资产类别]");
    QTest::newRow("lookup edited, other edited")
        << lookup << QStringLiteral("update [固定资产类别] set [固定资产类别]='通用设备'")
        << QStringLiteral("edit 固定资产类别:电子仪器")
        << QStringList { QStringLiteral("通用设备") };
    QTest::newRow("lookup marked deleted, other edited")
        << lookup << QStringLiteral("update [固定资产类别] set [固定资产类别]='通用设备'")
        << QStringLiteral("mark") << QStringList { QStringLiteral("通用设备") };
    QTest::newRow("lookup edited, other deleted")
        << lookup << QStringLiteral("delete from [固定资产类别]")
        << QStringLiteral("edit 固定资产类别:电子仪器") << QStringList {};
    QTest::newRow("custodian deleted, other moved him")
        << QStringLiteral("select [编号],[保管员],[使用部门] from [保管人员]")
        << QStringLiteral("update [保管人员] set [使用部门]='技术部'") << QStringLiteral("delete")
        << QStringList { QStringLiteral("王伟") };
    QTest::newRow("lending record deleted, other returned it")
        << QStringLiteral("select * from [固定资产借出]")
        << QStringLiteral("update [固定资产借出] set [归还日期]='2024-03-01',[注销人]='张三'")
        << QStringLiteral("delete") << QStringList { QStringLiteral("台式电脑") };
    QTest::newRow("repair record deleted, other deleted it first")
        << QStringLiteral("select * from [固定资产维修]")
        << QStringLiteral("delete from [固定资产维修]") << QStringLiteral("delete")
        << QStringList {};
    QTest::newRow("permission switched, other switched it")
        << QStringLiteral(
               "select [操作人员],[系统功能类别],[系统功能名称],[操作权限] from "
               "[工作人员操作权限] where [操作人员]='张三' and [系统功能名称]='资产增加'")
        << QStringLiteral("update [工作人员操作权限] set [操作权限]='1' where [操作人员]='张三'")
        << QStringLiteral("edit 操作权限:true") << QStringList { QStringLiteral("张三") };
}

void ClerksTest::datasetWritesAfterTheOthersChange()
{
    QFETCH(QString, select);
    QFETCH(QString, others);
    QFETCH(QString, action);
    QFETCH(QStringList, after);
    for (const char *sql : {
             "insert into [保管人员] ([保管员],[使用部门]) values ('王伟','财务处')",
             "insert into [固定资产借出] ([名称],[借用日期],[借用人]) values "
             "('台式电脑','2024-01-05','李四')",
             "insert into [固定资产维修] ([名称],[送修日期]) values ('打印机','2024-02-01')",
             "insert into [工作人员] ([操作人员],[操作密码]) values ('张三','')",
             "insert into [工作人员操作权限] values ('张三','资产管理','资产增加','0')",
         })
        m_folder->exec(QString::fromUtf8(sql));
    Dataset list(m_folder->connection(), select);
    const bool batch = action != QStringLiteral("delete");
    list.setBatchMode(batch);
    list.open();
    QCOMPARE(list.recordCount(), 1);
    const QStringList before = m_folder->rows(select);
    otherExec(others);
    const QStringList others_ = m_folder->rows(select);

    bool refused = false;
    try {
        if (action.startsWith(QStringLiteral("edit "))) {
            const QStringList cv = action.mid(5).split(QLatin1Char(':'));
            list.setValue(
                cv[0], cv[1] == QStringLiteral("true") ? QVariant(true) : QVariant(cv[1]));
            list.updateBatch();
        } else if (action == QStringLiteral("mark")) {
            list.deleteRow();
            list.updateBatch();
        } else {
            list.deleteCurrent();
        }
    } catch (const ConflictError &e) {
        refused = true;
        QCOMPARE(e.text(), conflictText);
    }
    QVERIFY(refused);
    QVERIFY(before != others_);
    // Nothing of the refused write, and the list is read again: it shows the other's rows.
    QCOMPARE(m_folder->rows(select), others_);
    QCOMPARE(list.recordCount(), after.size());
    if (!after.isEmpty())
        QVERIFY(!list.hasPendingChanges());
    for (int r = 0; r < list.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list.columnCount(); ++c)
            cells << (list.valueAt(r, c).isValid() ? list.textAt(r, c) : QStringLiteral("<null>"));
        QCOMPARE(cells.join(QLatin1Char('|')), others_.value(r));
    }
}

void ClerksTest::guardedUpdateOfOneRow_data()
{
    QTest::addColumn<QString>("others");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("stored");
    const QString read = QStringLiteral("select [归还日期],[注销人] from [固定资产借出]");
    QTest::newRow("nobody else") << QString() << false << QStringLiteral("2024-04-01|王五");
    QTest::newRow("returned by the other")
        << QStringLiteral("update [固定资产借出] set [归还日期]='2024-03-01',[注销人]='张三'")
        << true << QStringLiteral("2024-03-01|张三");
    QTest::newRow("other changed another column")
        << QStringLiteral("update [固定资产借出] set [借用人]='赵六'") << false
        << QStringLiteral("2024-04-01|王五");
    QTest::newRow("deleted by the other")
        << QStringLiteral("delete from [固定资产借出]") << true << QString();
}

void ClerksTest::guardedUpdateOfOneRow()
{
    QFETCH(QString, others);
    QFETCH(bool, refused);
    QFETCH(QString, stored);
    m_folder->exec(QStringLiteral("insert into [固定资产借出] ([名称],[借用日期],[借用人]) values "
                                  "('台式电脑','2024-01-05','李四')"));
    Dataset list(m_folder->connection(), QStringLiteral("select * from [固定资产借出]"));
    list.open();
    const QVariant bh = list.value(QStringLiteral("编号"));
    const auto row = list.storedRow(QStringLiteral("编号"), bh);
    QCOMPARE(row.value(QStringLiteral("借用人")).toString(), QStringLiteral("李四"));
    if (!others.isEmpty())
        otherExec(others);
    bool conflict = false;
    try {
        rowguard::update(m_folder->connection(), QStringLiteral("固定资产借出"),
            QStringLiteral("编号"), bh,
            { { QStringLiteral("归还日期"), QDate(2024, 4, 1) },
                { QStringLiteral("注销人"), QStringLiteral("王五") },
                // Unchanged: neither written nor compared.
                { QStringLiteral("名称"), QStringLiteral("台式电脑") } },
            row);
    } catch (const ConflictError &) {
        conflict = true;
    }
    QCOMPARE(conflict, refused);
    const QStringList now
        = m_folder->rows(QStringLiteral("select [归还日期],[注销人] from [固定资产借出]"));
    QCOMPARE(now.value(0), stored);
}

void ClerksTest::reopenShowsTheOthersCommits()
{
    addNamedAsset(*m_folder, QStringLiteral("台式电脑"));
    Dataset list(m_folder->connection(), QStringLiteral("select * from [固定资产]"));
    list.open();
    list.close();
    const Connection::ReadMark before = m_folder->connection().readMark();
    // Each kind of commit by the other program, one after another: every one is seen.
    const QStringList others = {
        QStringLiteral("insert into [固定资产] ([名称]) values ('文件柜')"),
        QStringLiteral("update [固定资产] set [名称]='打印机' where [名称]='文件柜'"),
        QStringLiteral("delete from [固定资产] where [名称]='打印机'"),
    };
    const QList<int> counts = { 2, 2, 1 };
    const QStringList lastNames
        = { QStringLiteral("文件柜"), QStringLiteral("打印机"), QStringLiteral("台式电脑") };
    Connection::ReadMark mark = before;
    for (int i = 0; i < others.size(); ++i) {
        otherExec(others[i]);
        QVERIFY(!(m_folder->connection().readMark() == mark));
        mark = m_folder->connection().readMark();
        list.open();
        QCOMPARE(list.recordCount(), counts[i]);
        list.last();
        QCOMPARE(list.fieldText(QStringLiteral("名称")), lastNames[i]);
        list.close();
    }
}

void ClerksTest::openListFollowsTheOthersCommits()
{
    if (!m_folder->onServer())
        QSKIP("only a server tells the program of other clerks' commits");
    for (const char *name : { "台式电脑", "文件柜", "打印机", "投影仪" })
        addNamedAsset(*m_folder, QString::fromUtf8(name));
    TgdzcbgForm form(m_folder->connection());
    form.prepare();
    form.applySearchFilter(QStringLiteral("[名称]<>'投影仪'"));
    QCOMPARE(form.DBGrid1->model()->rowCount(), 3);
    clickCell(form.DBGrid1, 1, 2);
    const QVariant current = form.ADODS_gdzc->value(QStringLiteral("编号"));

    otherExec(QStringLiteral("insert into [固定资产] ([名称]) values ('扫描仪')"));
    otherExec(QStringLiteral("update [固定资产] set [型号]='A4' where [名称]='文件柜'"));
    otherExec(QStringLiteral("delete from [固定资产] where [名称]='台式电脑'"));

    // Within two seconds, without the clerk doing anything: the filter still applies and the
    // current row is still the asset the clerk was on.
    QTRY_VERIFY_WITH_TIMEOUT(form.DBGrid1->model()->rowCount() == 3
            && form.ADODS_gdzc->fieldText(QStringLiteral("型号")) == QStringLiteral("A4"),
        2000);
    QCOMPARE(form.ADODS_gdzc->value(QStringLiteral("编号")), current);
    QCOMPARE(form.DBGrid1->currentIndex().row(), form.ADODS_gdzc->recNo());
    QStringList names;
    for (int r = 0; r < form.DBGrid1->model()->rowCount(); ++r)
        names << form.DBGrid1->model()->index(r, 2).data().toString();
    names.sort(); // the server gives a changed row its place at the end
    QStringList expected { QStringLiteral("文件柜"), QStringLiteral("打印机"),
        QStringLiteral("扫描仪") };
    expected.sort();
    QCOMPARE(names, expected);
}

void ClerksTest::oneDepreciationRunAtATime()
{
    addNamedAsset(*m_folder, QStringLiteral("台式电脑"));
    {
        const RunLock othersRun(other(), QStringLiteral("depreciation"));
        QVERIFY(othersRun.held());
        QVERIFY(!RunLock(m_folder->connection(), QStringLiteral("depreciation")).held());
        try {
            depreciation::run(m_folder->connection(), 2024, 6);
            QFAIL("a second run went ahead");
        } catch (const DataError &e) {
            QCOMPARE(e.text(), QStringLiteral("另一位操作人员正在计提折旧，请稍后再试。"));
        }
        QCOMPARE(
            m_folder->scalar(QStringLiteral("select count(*) from [固定资产折旧]")).toInt(), 0);
    }
    // The other's run ended: this one goes ahead.
    QCOMPARE(depreciation::run(m_folder->connection(), 2024, 6).rows, 1);
}

void ClerksTest::gateReadsTheOthersChanges()
{
    m_folder->exec(QStringLiteral("insert into [工作人员] values ('张三','')"));
    m_folder->exec(
        QStringLiteral("insert into [工作人员操作权限] values ('张三','资产管理','资产增加','0')"));
    PermissionGate gate(m_folder->connection(), [] { return QStringLiteral("张三"); });
    QVERIFY(!gate.check(QStringLiteral("资产增加")));
    QCOMPARE(m_folder->host().lastText(), PermissionGate::refusalText(QStringLiteral("资产增加")));

    otherExec(QStringLiteral("update [工作人员操作权限] set [操作权限]='1'"));
    QVERIFY(gate.check(QStringLiteral("资产增加")));

    // Deleted by the other clerk, his permissions left behind: still refused, saying why.
    otherExec(QStringLiteral("delete from [工作人员]"));
    m_folder->host().clear();
    QVERIFY(!gate.check(QStringLiteral("资产增加")));
    QVERIFY(gate.operatorDeleted());
    QCOMPARE(m_folder->host().lastText(), PermissionGate::deletedText());
}

void ClerksTest::twoScannersIntoOneCount()
{
    using namespace stocktake;
    for (const char *code : { "ZC1", "ZC2", "ZC3" })
        m_folder->addAsset({ { QStringLiteral("代码"), QString::fromUtf8(code) },
            { QStringLiteral("存放地点"), QStringLiteral("一号楼") } });
    m_folder->connection().setOperator(QStringLiteral("张三"));
    other().setOperator(QStringLiteral("李四"));
    const qint64 id = StockTake::start(m_folder->connection(), QStringLiteral("年终盘点"),
        QDate(2024, 12, 31), {}, QStringLiteral("张三"));
    StockTake mine(m_folder->connection(), id);
    StockTake theirs(other(), id);
    QDateTime at(QDate(2024, 12, 31), QTime(9, 0));
    const auto scan = [&](StockTake &take, const char *code, const char *place) {
        at = at.addSecs(1);
        return take.scan(QString::fromUtf8(code), QString::fromUtf8(place), at, {});
    };

    QCOMPARE(scan(mine, "ZC1", "一号楼").outcome, Outcome::Found);
    const ScanAnswer again = scan(theirs, "ZC1", "仓库");
    QCOMPARE(again.outcome, Outcome::AlreadyFound);
    QVERIFY2(again.message.contains(QStringLiteral("张三"))
            && again.message.contains(QStringLiteral("一号楼")),
        qPrintable(again.message));
    QCOMPARE(scan(theirs, "ZC2", "仓库").outcome, Outcome::FoundElsewhere);
    QCOMPARE(scan(mine, "XX9", "一号楼").outcome, Outcome::Unknown);
    QCOMPARE(scan(theirs, "XX9", "仓库").outcome, Outcome::AlreadyUnknown);
    // This scanner's own repeat says nothing of another.
    QCOMPARE(
        scan(mine, "ZC1", "一号楼").message, QStringLiteral("ZC1 台式电脑 已经盘点过，不重复计数"));

    mine.catchUp();
    const Figures expected { 3, 2, 1, 1, 1 };
    QCOMPARE(mine.figures(), expected);
    QCOMPARE(theirs.figures(), expected);

    // One clerk ends the count: the other's next scan is refused and nothing more is written.
    mine.finish(at);
    QCOMPARE(scan(theirs, "ZC3", "一号楼").outcome, Outcome::Closed);
    QVERIFY(theirs.closed());
    QCOMPARE(theirs.figures(), expected);
    QCOMPARE(m_folder->scalar(QStringLiteral("select count(*) from [盘点扫描]")).toInt(), 3);
    // The result lists come from the register, the same for both.
    QCOMPARE(m_folder->rows(
                 StockTake::missingSql().replace(QStringLiteral(":pdbh"), QString::number(id))),
        QStringList { QStringLiteral("ZC3|台式电脑|电子设备|T1|财务处|一号楼") });
}

void ClerksTest::maintenanceWaitsForTheOthers()
{
    other().setOperator(QStringLiteral("李四"));
    other().open();
    QWidget window;
    if (!m_folder->onServer()) {
        // The file cannot tell who else has it open: nothing is claimed either way.
        QVERIFY(sessions::others(m_folder->connection()).isEmpty());
        QVERIFY(!maintenance::refuseWhileOthersWork(&window, m_folder->connection(),
            QStringLiteral("压缩数据")));
        QVERIFY(m_folder->host().messages.isEmpty());
        return;
    }
    const auto others = sessions::others(m_folder->connection());
    QCOMPARE(others.size(), 1);
    QCOMPARE(others.first().operatorName, QStringLiteral("李四"));
    QVERIFY(!others.first().machine.isEmpty());
    QVERIFY(maintenance::refuseWhileOthersWork(&window, m_folder->connection(),
        QStringLiteral("压缩数据")));
    QVERIFY2(m_folder->host().lastText().contains(QStringLiteral("李四")),
        qPrintable(m_folder->host().lastText()));
    // The maintenance windows name who is connected as they open.
    TbackupForm backup(m_folder->connection(), nullptr);
    TrestoreForm restore(m_folder->connection());
    backup.prepare();
    restore.prepare();
    for (QDialog *form : { static_cast<QDialog *>(&backup), static_cast<QDialog *>(&restore) }) {
        const auto *line = form->findChild<QLabel *>(QStringLiteral("sessionsLabel"));
        QVERIFY(line);
        QVERIFY2(line->text().contains(QStringLiteral("李四")), qPrintable(line->text()));
    }

    // Once the other clerk has gone, the work goes ahead.
    other().close();
    QTRY_VERIFY_WITH_TIMEOUT(sessions::others(m_folder->connection()).isEmpty(), 2000);
    m_folder->host().clear();
    QVERIFY(!maintenance::refuseWhileOthersWork(&window, m_folder->connection(),
        QStringLiteral("压缩数据")));
    QVERIFY(m_folder->host().messages.isEmpty());
}

namespace {

QString renaming(qint64 bh)
{
    return QStringLiteral("update [固定资产] set [名称]='他改' where [编号]=%1").arg(bh);
}

// The other clerk's transaction on a connection of its own, in a thread of its own: it runs
// `first` (changes 名称 of asset `first`), waits until somebody waits for its lock, then runs
// `second`, which needs a lock the waiting one holds, and commits. Its deadlock timer is long:
// the waiting one is the transaction the server turns back.
class CrossingClerk
{
public:
    CrossingClerk(const QString &connection, qint64 first, qint64 second)
        : CrossingClerk(connection, renaming(first), renaming(second))
    { }
    CrossingClerk(const QString &connection, const QString &first, const QString &second)
    {
        m_thread.reset(QThread::create([=, this] {
            Connection c;
            c.setConnectionString(connection);
            try {
                c.execute(QStringLiteral("set deadlock_timeout = '20s'"));
                c.beginTransaction();
                c.execute(first);
                m_holding.store(true);
                for (int i = 0; i < 500; ++i) {
                    Dataset waiting(c,
                        QStringLiteral("select count(*) as [n] from pg_locks where not granted"));
                    waiting.open();
                    if (waiting.value(QStringLiteral("n")).toInt() > 0)
                        break;
                    waiting.close();
                    QThread::msleep(10);
                }
                c.execute(second);
                c.commit();
            } catch (const DataError &e) {
                m_error = e.text();
            }
            c.close();
        }));
        m_thread->start();
        while (!m_holding.load())
            QThread::msleep(5);
    }
    ~CrossingClerk() { m_thread->wait(); }
    // Waits for the other clerk's commit; his error, if he had one.
    QString finish()
    {
        m_thread->wait();
        return m_error;
    }

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_holding { false };
    QString m_error;
};

} // namespace

void ClerksTest::saveThatDeadlocksRunsAgain()
{
    if (!m_folder->onServer())
        QSKIP("the file lets one writer at a time in: no two transactions wait for each other");
    const qint64 a = addNamedAsset(*m_folder, QStringLiteral("台式电脑"));
    const qint64 b = addNamedAsset(*m_folder, QStringLiteral("打印机"));
    // Ours finds the deadlock at once, and is the one turned back.
    m_folder->exec(QStringLiteral("set deadlock_timeout = '500ms'"));
    Dataset list(m_folder->connection(), QStringLiteral("select * from [固定资产]"));
    list.setBatchMode(true);
    list.open();
    list.first();
    list.setValue(QStringLiteral("型号"), QStringLiteral("新型号"));
    list.next();
    list.setValue(QStringLiteral("型号"), QStringLiteral("新型号"));

    // The save writes the first row, then waits for the second, which the other clerk holds
    // while he waits for the first.
    CrossingClerk other(m_folder->connection().connectionString(), b, a);
    try {
        list.updateBatch();
    } catch (const DataError &e) {
        QFAIL(qPrintable(e.text()));
    }

    QCOMPARE(other.finish(), QString());
    QVERIFY(!list.hasPendingChanges());
    // Both clerks' changes stand: the save ran again after the other's commit.
    QCOMPARE(m_folder->rows(QStringLiteral("select [名称],[型号] from [固定资产] order by [编号]")),
        (QStringList { QStringLiteral("他改|新型号"), QStringLiteral("他改|新型号") }));
}

// A transaction the server turns back runs again from its start, and both clerks' work stands.
// The operator delete crosses another clerk's transaction on the same two rows in the opposite
// order (a deadlock, of which ours is the one turned back). The import writes only new rows,
// which no other clerk's transaction waits on: the server turns its first try back as it would
// on a serialization failure.
void ClerksTest::writesThatDeadlockRunAgain_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("othersFirst");
    QTest::addColumn<QString>("othersSecond");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("rows");
    // The import stores the asset, then the new category, which the other clerk added first.
    // Read again, the file's category is no longer new, and is not added twice.
    // The import stores the asset, then its new category; run again, neither is stored twice.
    QTest::newRow("import")
        << "import" << QString() << QString()
        << "select [名称] from [固定资产] union all "
           "select [固定资产类别] from [固定资产类别] where [固定资产类别]='办公家具'"
        << QStringList { "办公家具", "台式电脑", "办公桌" };
    // The editor deletes 张三's permissions, then 张三; the other clerk changes 李四, then his
    // permissions.
    QTest::newRow("operator delete")
        << "operator delete"
        << "update [工作人员] set [操作密码]='2' where [操作人员]='李四'"
        << "update [工作人员操作权限] set [操作权限]=false where [操作人员]='李四'"
        << "select [操作人员],[操作密码] from [工作人员] where [操作人员]<>'超级用户' "
           "union all select distinct [操作人员],'权限' from [工作人员操作权限]"
        << QStringList { "李四|2", "李四|权限" };
}

void ClerksTest::writesThatDeadlockRunAgain()
{
    if (!m_folder->onServer())
        QSKIP("the file lets one writer at a time in: no two transactions wait for each other");
    QFETCH(QString, operation);
    QFETCH(QString, othersFirst);
    QFETCH(QString, othersSecond);
    QFETCH(QString, check);
    QFETCH(QStringList, rows);
    addNamedAsset(*m_folder, QStringLiteral("台式电脑"));
    Connection &db = m_folder->connection();
    std::function<void()> ours;
    const QString file = m_folder->folder() + QStringLiteral("家具.csv");
    exchange::ImportSummary imported;
    std::unique_ptr<TczszForm> editor;
    if (operation == u"import") {
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("代码,名称,类别,生产厂家,入帐日期,预计使用年限,原值,使用情况\n"
                  "J1,办公桌,办公家具,震旦,2026-11-02,10,1200,使用中\n");
        csv.close();
        ours = [&] {
            exchange::ImportOptions options;
            options.store = true;
            options.addLookups = true;
            imported = exchange::importAssets(db, file, options);
        };
    } else {
        for (const char *name : { "张三", "李四" }) {
            m_folder->exec(QStringLiteral("insert into [工作人员] ([操作人员],[操作密码]) "
                                          "values ('%1','1')")
                               .arg(QString::fromUtf8(name)));
            m_folder->exec(
                QStringLiteral("insert into [工作人员操作权限] select '%1',"
                               "[系统功能类别],[系统功能名称],true from [操作权限集合表]")
                    .arg(QString::fromUtf8(name)));
        }
        editor = std::make_unique<TczszForm>(db);
        editor->prepare();
        QCOMPARE(editor->ADODS_gzry->fieldText(QStringLiteral("操作人员")), QStringLiteral("张三"));
        m_folder->host().confirmAnswers = { true };
        ours = [&] { editor->BitBtn2Click(); };
    }
    // Ours finds the deadlock at once, and is the one turned back.
    m_folder->exec(QStringLiteral("set deadlock_timeout = '500ms'"));

    std::unique_ptr<CrossingClerk> other;
    if (othersFirst.isEmpty()) {
        m_folder->exec(QStringLiteral("create sequence gdzc_test_turn_back"));
        m_folder->exec(QStringLiteral(
            "create function gdzc_test_turn_back() returns trigger language plpgsql as $$ begin "
            "if nextval('gdzc_test_turn_back') = 1 then raise exception using errcode = "
            "'serialization_failure', message = 'could not serialize access'; end if; "
            "return null; end $$"));
        m_folder->exec(QStringLiteral("create trigger gdzc_test_turn_back after insert on "
                                      "[固定资产类别] for each statement execute function "
                                      "gdzc_test_turn_back()"));
    } else {
        other = std::make_unique<CrossingClerk>(db.connectionString(), othersFirst, othersSecond);
    }
    try {
        ours();
    } catch (const DataError &e) {
        QFAIL(qPrintable(e.text()));
    }
    QCOMPARE(other ? other->finish() : QString(), QString());
    QStringList stored = m_folder->rows(check);
    stored.sort();
    rows.sort();
    QCOMPARE(stored, rows);
    if (operation == u"import")
        QCOMPARE(imported.stored, qint64(1));
    else
        QCOMPARE(editor->ADODS_gzry->fieldText(QStringLiteral("操作人员")), QStringLiteral("李四"));
}

// Two clerks write the same table at once: neither waits for the other's commit (each counts
// its changes apart), and once the other has gone its count is kept.
void ClerksTest::writersOfOneTableDoNotWait()
{
    if (!m_folder->onServer())
        QSKIP("the file lets one writer at a time in");
    Connection &db = m_folder->connection();
    db.setKeepOpen(true);
    const auto others = [&] { return db.readMark().others; };
    const qint64 before = others();
    Connection other;
    other.setConnectionString(db.connectionString());
    other.setKeepOpen(true);
    other.beginTransaction();
    other.execute(QStringLiteral("insert into [固定资产] ([代码]) values ('长事务')"));
    db.execute(QStringLiteral("set lock_timeout = '2s'"));
    try {
        db.execute(QStringLiteral("insert into [固定资产] ([代码]) values ('不等')"));
    } catch (const DataError &e) {
        other.rollback();
        QFAIL(qPrintable(e.text()));
    }
    db.execute(QStringLiteral("set lock_timeout = 0"));
    other.commit();
    other.close();
    QCOMPARE(others(), before + 1);
    Connection next;
    next.setConnectionString(db.connectionString());
    next.open();
    next.close();
    QCOMPARE(others(), before + 1);
}

void ClerksTest::deadlockInsideAnOpenTransactionIsReported()
{
    if (!m_folder->onServer())
        QSKIP("the file lets one writer at a time in: no two transactions wait for each other");
    const qint64 a = addNamedAsset(*m_folder, QStringLiteral("台式电脑"));
    const qint64 b = addNamedAsset(*m_folder, QStringLiteral("打印机"));
    m_folder->exec(QStringLiteral("set deadlock_timeout = '500ms'"));
    Connection &db = m_folder->connection();
    // The unit is part of a transaction begun outside it: only the whole could run again, so
    // the deadlock goes to the caller, with nothing of the unit written.
    db.beginTransaction();
    int runs = 0;
    CrossingClerk other(db.connectionString(), b, a);
    try {
        db.transaction([&] {
            ++runs;
            db.execute(
                QStringLiteral("update [固定资产] set [型号]='新型号' where [编号]=%1").arg(a));
            db.execute(
                QStringLiteral("update [固定资产] set [型号]='新型号' where [编号]=%1").arg(b));
        });
        QFAIL("the deadlock was not reported");
    } catch (const DataError &e) {
        QVERIFY(e.gaveWay());
        QVERIFY2(
            e.text().startsWith(QStringLiteral("与其他用户的操作发生冲突（死锁或串行化失败）")),
            qPrintable(e.text()));
    }
    QCOMPARE(runs, 1);
    db.rollback();
    QCOMPARE(other.finish(), QString());
    QCOMPARE(m_folder->rows(QStringLiteral("select [名称],[型号] from [固定资产] order by [编号]")),
        (QStringList { QStringLiteral("他改|T1"), QStringLiteral("他改|T1") }));
}

GDZC_TEST_MAIN(ClerksTest)
#include "tst_clerks.moc"
