// The change log: every write path leaves exactly its records, the chain shows tampering, a
// killed save leaves change and record together, old files are brought up, the window and the
// command-line runs show it.
#include "windowtesting.h"

#include "access/passwordchangeform.h"
#include "access/permissiongate.h"
#include "accounting/assetcard.h"
#include "app/commands.h"
#include "assets/assetaddform.h"
#include "assets/assetchangeform.h"
#include "assets/assetdisposalform.h"
#include "assets/asseteditor.h"
#include "maintenance/changelogform.h"
#include "maintenance/cleanupform.h"
#include "maintenance/filesafety.h"
#include "maintenance/progressform.h"
#include "stocktake/stocktake.h"
#include "store/changelog.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/schema.h"
#include "store/serverengine.h"
#include "store/serverlog.h"
#include "store/settings.h"
#include "store/statement.h"
#include "widgets/dateedit.h"

#include <sqlcipher/sqlite3.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Operator name used for the command-line runs and wherever a test needs one who may do everything
// the gate checks here.
const QString superUser = QString::fromUtf8(schema::superUser);

// The records after `after`, as "操作人员|功能|表名|操作|原值|新值|说明".
QStringList recordsAfter(TestFolder &t, qint64 after)
{
    // NULL becomes an empty text, so a pattern can ask for it with an empty field. Seven columns
    // make seven fields; a value holding "|" itself would shift them.
    return t.rows(
        QStringLiteral("select [操作人员],[功能],ifnull([表名],''),[操作],ifnull([原值],''),"
                       "ifnull([新值],''),ifnull([说明],'') from [操作日志] where "
                       "[编号]>%1 order by [编号]")
            .arg(after));
}

// Gives 0 for an empty log, so recordsAfter() would then start with the first record.
qint64 lastRecord(TestFolder &t)
{
    return t.scalar(QStringLiteral("select ifnull(max([编号]),0) from [操作日志]")).toLongLong();
}

// A line matches a pattern whose fields are either equal or, starting with "~", contained.
bool matches(const QString &line, const QString &pattern)
{
    // Both sides are cut at "|" with empty fields kept: "张三|资产增加|固定资产|增加||~名称=笔记本电脑|" has seven,
    // the fifth and the last empty.
    const QStringList got = line.split(QLatin1Char('|'));
    const QStringList want = pattern.split(QLatin1Char('|'));
    // Different field counts are no match; this also keeps at(i) below within both lists.
    if (got.size() != want.size())
        return false;
    for (int i = 0; i < want.size(); ++i) {
        const QString &w = want.at(i);
        // "~" is cut off before the search, so "~名称=甲" finds 名称=甲 anywhere in the field, and "~"
        // alone matches anything. An empty field matches only an empty one.
        if (w.startsWith(QLatin1Char('~')) ? !got.at(i).contains(w.mid(1)) : got.at(i) != w)
            return false;
    }
    return true;
}

// Runs a command inside the test process. The password is handed over as the first input line, the
// output is caught in strings, and the exit code is returned.
int runCli(const QStringList &args, const QString &password, QString *out = nullptr,
    QString *err = nullptr)
{
    // The streams work directly on these strings, which are declared first and so outlive them.
    QString input = password + QLatin1Char('\n'), o, e;
    QTextStream in(&input), outStream(&o), errStream(&e);
    const int code = cli::runCommand(args, in, outStream, errStream);
    // The caller's text is replaced, not added to, so one variable can serve several runs.
    if (out)
        *out = o;
    if (err)
        *err = e;
    return code;
}

// A raw handle on the database file, keyed as the program keys it; with the log's functions
// only when asked (another program has none).
sqlite3 *rawOpen(TestFolder &t)
{
    // The program's own connection lets go of the file first; the next use through the folder
    // opens it again.
    t.connection().close();
    sqlite3 *db = nullptr;
    // Without the create flag a missing file is an error and not a new, empty database.
    sqlite3_open_v2(
        QFile::encodeName(t.databasePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The key comes from the folder's ini file, as does the program's. The caller closes the
    // returned handle.
    const QByteArray key = settings::databasePassword(t.iniPath()).toUtf8();
    schema::keyHandle(db, key, schema::cipherPageSize);
    return db;
}

void rawExec(TestFolder &t, const QString &sql)
{
    // sqlite3_exec takes several statements in one text, runs them in order and stops at the first
    // that fails; behindTheBack() relies on this for its trigger drops.
    sqlite3 *db = rawOpen(t);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // Copied before the engine's buffer is freed; on success there is no message and the pointer
    // stays null.
    const QString text = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    // Closed before the check, because a failing QVERIFY2 returns from this function and would
    // leave the handle open. It returns from here only, not from the calling test.
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(text));
}

// Changes the database behind the program's back, as another program would: on the file
// through the engine's C API with the log's guards dropped first (the sqlcipher tool can do
// so), on a server on a connection of its own with every trigger off (the superuser's
// session_replication_role).
void behindTheBack(TestFolder &t, const QString &sql)
{
    if (!t.onServer()) {
        // The guards must go in the same text and before the change, since they would otherwise
        // refuse it. "IF EXISTS" lets this run on a file of an older version that has none.
        rawExec(t,
            QStringLiteral("DROP TRIGGER IF EXISTS [操作日志_不改]; DROP TRIGGER IF EXISTS "
                           "[操作日志_不删]; DROP TRIGGER IF EXISTS [操作日志_不绕过]; ")
                + sql);
        return;
    }
    t.connection().close();
    Connection other;
    other.setConnectionString(t.connection().connectionString());
    // The setting lasts for this session only, so the program's own connection keeps its triggers.
    other.engine().execute(QStringLiteral("set session_replication_role = replica"));
    other.engine().execute(sql);
    other.close();
}

// One row in each lookup table, so that index 0 in a window's list is a known value. These inserts
// leave records themselves, which the tests skip by counting from a later number.
void seedLookups(TestFolder &t)
{
    for (const char *sql : {
             "insert into [固定资产类别] ([固定资产类别]) values ('电子设备')",
             "insert into [使用部门] ([使用部门]) values ('财务处')",
             "insert into [存放地点] ([存放地点名称]) values ('仓库')",
             "insert into [增加方式] ([增加方式]) values ('购入')",
         })
        t.exec(QString::fromUtf8(sql));
}

} // namespace

// Holds no shared state: each test makes its own TestFolder, whose log begins with the single
// record 建立, and the record numbers the tests name count from there.
class TestChangeLog : public QObject
{
    Q_OBJECT

private slots:
    void writePaths_data();
    void writePaths();
    void everyTableIsLogged();
    void passwordHashNeverRecorded();
    void recordsRefuseChange();
    void awkwardTextsChain();
    void clerkCannotPauseRecords();
    void failedWriteRecordsNothing();
    void tampering_data();
    void tampering();
    void killedSaveLeavesChangeAndRecordTogether();
    void oldFileIsBroughtUp();
    void windowListsNarrowsAndShowsTheVerdict();
    void gateGuardsTheWindow();
    void cardShowsHistoryNewestFirst();
    void logRunPrintsAndWrites();
};

// Each write path in a folder holding one asset (代码 A1, 名称 甲) made as 张三 in 准备,
// after which the path runs with its own operator and function; then exactly its records.
void TestChangeLog::writePaths_data()
{
    // `path` chooses the branch in writePaths(). `expected` has one seven-field pattern for each
    // record, in the order they must appear.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("asset add window")
        << "add" << QStringList { "张三|资产增加|固定资产|增加||~名称=笔记本电脑|" };
    QTest::newRow("asset change window")
        << "change" << QStringList { "张三|资产变更|固定资产|修改|~名称=甲|~名称=乙|" };
    QTest::newRow("asset change delete")
        << "delete" << QStringList { "张三|资产变更|固定资产|删除|~名称=甲||" };
    QTest::newRow("disposal") << "dispose"
                              << QStringList {
                                     "张三|资产清理|固定资产|修改|~使用情况=使用中|~使用情况=报废|"
                                 };
    // Neither old nor new value is given; the note alone says that the password was changed.
    QTest::newRow("password change")
        << "password" << QStringList { "超级用户|更改密码|工作人员|修改|||操作密码 已更改" };
    // The run first records the login and then one summary. The folder's one asset has an original
    // value of 1000, hence 1 row and 1000.00.
    QTest::newRow("depreciation run") << "depreciation"
                                      << QStringList { "超级用户|--depreciation||登录|||~机器：",
                                             "超级用户|--depreciation|固定资产折旧|折旧|||~月份 "
                                             "2024-06，结果 1 行，资产原值合计 1000.00" };
    // Each imported row is recorded on its own, in the order of the file, and a summary with the
    // file's name and row count closes the run.
    QTest::newRow("import run")
        << "import"
        << QStringList { "超级用户|--import||登录|||~机器：",
               "超级用户|--import|固定资产|增加||~名称=椅子|",
               "超级用户|--import|固定资产|增加||~名称=桌子|",
               "超级用户|--import|固定资产|导入|||文件 新资产.csv，导入 2 行" };
    QTest::newRow("backup run") << "backup"
                                << QStringList { "超级用户|--backup||登录|||~机器：",
                                       "超级用户|--backup||备份|||~新建备份文件" };
    // A refused login is the run's only record: no depreciation record may follow it.
    QTest::newRow("failed login") << "badlogin"
                                  << QStringList {
                                         "超级用户|--depreciation||登录失败|||~密码不对"
                                     };
    // The name is recorded as it was given, though the register has no such operator.
    QTest::newRow("unknown operator")
        << "nobody" << QStringList { "无名氏|--depreciation||登录失败|||~查无此人" };
    // Ending the count shows as a change of 状态 on the stock-take's own row.
    QTest::newRow("stock-take start, scan, end")
        << "stocktake"
        << QStringList { "张三|资产盘点|盘点|增加||~盘点名称=年终盘点|",
               "张三|资产盘点|盘点扫描|增加||~代码=A1|", "张三|资产盘点|盘点|修改|~状态=|~状态=|" };
    // The deleted asset's row record comes first, then the summary, which names the tables without
    // rows as 0. The records themselves survive the cleanup.
    QTest::newRow("cleanup")
        << "cleanup"
        << QStringList { "张三|数据清理|固定资产|删除|~名称=甲||",
               "张三|数据清理||清理|||清理完毕：[固定资产] 删除 1 行，[固定资产借出] 删除 0 行，"
               "[固定资产维修] 删除 0 行；操作日志保留" };
    QTest::newRow("compaction") << "compact" << QStringList { "张三|数据压缩||压缩|||~压缩完成" };
    QTest::newRow("restore") << "restore"
                             << QStringList { "张三|数据恢复||恢复|||~替换了原数据库（" };
    // The restore throws, yet the attempt must still be recorded in the database that stays in
    // place.
    QTest::newRow("restore of a bad file")
        << "badrestore" << QStringList { "张三|数据恢复||恢复|||~恢复失败：" };
}

// Builds the folder, notes the last record number, runs one branch, and then compares each later
// record with its pattern and checks the chain.
void TestChangeLog::writePaths()
{
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    TestFolder t;
    seedLookups(t);
    Connection &db = t.connection();
    // The preparation gets a function name of its own, so a stray record from it would show up in
    // a comparison.
    db.setLogContext(QStringLiteral("张三"), QStringLiteral("准备"));
    t.addAsset({ { "代码", "A1" }, { "名称", "甲" }, { "类别", "电子设备" },
        { "使用情况", "使用中" }, { "入帐日期", QDate(2024, 1, 15) }, { "原值", 1000.0 },
        { "净值", 1000.0 }, { "数量", 1.0 }, { "预计使用年限", 5 }, { "净残值率", 0.05 },
        { "使用部门", "财务处" }, { "存放地点", "仓库" } });
    const QString backup = t.folder() + QStringLiteral("backup");
    // The backup is taken before `before` is read, so its record is not counted as the path's. The
    // bad restore needs it too, since its file is put into the same folder.
    if (path == QLatin1String("restore") || path == QLatin1String("badrestore"))
        maintenance::backupDatabase(db, backup);
    // Everything up to this number belongs to the preparation.
    const qint64 before = lastRecord(t);
    const QString password = QStringLiteral("2963");
    // What the main window's opener does before it shows a function's window.
    const auto as = [&](const char *function) {
        db.setLogContext(QStringLiteral("张三"), QString::fromUtf8(function));
    };

    if (path == QLatin1String("add")) {
        as("资产增加");
        TgdzczjForm form(db);
        // Has to come before the indexes below are set, which count on the lists being loaded.
        form.prepare();
        AssetEditor *ed = form.editor();
        ed->Edit1->setText(QStringLiteral("ZC-02"));
        ed->Edit2->setText(QStringLiteral("笔记本电脑"));
        ed->ComboBox1->setCurrentIndex(0);
        ed->Edit4->setText(QStringLiteral("联想"));
        ed->DateEdit2->setText(QStringLiteral("2024-02-29"));
        ed->Edit7->setText(QStringLiteral("5"));
        ed->Edit8->setText(QStringLiteral("8000"));
        ed->Edit10->setText(QStringLiteral("1"));
        ed->ComboBox3->setCurrentIndex(0);
        form.BitBtn1Click();
        // A message would mean that the window refused the entry; its text is then shown as the
        // reason.
        QVERIFY2(t.host().messages.isEmpty(), qPrintable(t.host().lastText()));
    } else if (path == QLatin1String("change") || path == QLatin1String("delete")) {
        as("资产变更");
        TgdzcbgForm form(db);
        form.prepare();
        form.show();
        // The grid is clicked with the mouse, so the window must really be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Picks the one asset listed, on which the buttons then act.
        clickCell(form.DBGrid1, 0, 2);
        if (path == QLatin1String("change")) {
            form.editor()->Edit2->setText(QStringLiteral("乙"));
            // A second field is set too, so 原值 and 新值 may hold more than the name; the patterns
            // look for the name inside them.
            form.editor()->Edit4->setText(QStringLiteral("厂家"));
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        } else {
            // The answer is laid ready before the click, since the question comes up while the
            // click is being handled.
            t.host().confirmAnswers = { true };
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        }
        form.close();
    } else if (path == QLatin1String("dispose")) {
        as("资产清理");
        TgdzcqlForm form(db);
        form.prepare();
        // Looked up by its text, so the test does not depend on where 报废 stands in the list.
        form.ComboBox7->setCurrentIndex(form.ComboBox7->findText(QStringLiteral("报废")));
        form.BitBtn1Click();
    } else if (path == QLatin1String("password")) {
        // No as() here: the context is still 张三 and 准备, so the expected 超级用户 and 更改密码 must be set
        // by the form itself.
        TchangemmForm form(db);
        form.targetOperator = superUser;
        form.Edit1->setText(password);
        form.Edit2->setText(QStringLiteral("新的密码"));
        form.BitBtn1Click();
    } else if (path == QLatin1String("depreciation") || path == QLatin1String("badlogin")
        || path == QLatin1String("nobody")) {
        // Three cases share this branch: the right password, a wrong one, and an operator who does
        // not exist. The last two must both end with exit code 2.
        const QString who = path == QLatin1String("nobody") ? QStringLiteral("无名氏") : superUser;
        const int code = runCli({ "--depreciation", "2024-06", "--operator", who },
            path == QLatin1String("depreciation") ? password : QStringLiteral("错"));
        QCOMPARE(code, path == QLatin1String("depreciation") ? 0 : 2);
    } else if (path == QLatin1String("import")) {
        const QString file = t.folder() + QStringLiteral("新资产.csv");
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write(QStringLiteral("名称,类别,生产厂家,入帐日期,原值,预计使用年限,使用情况\n"
                                 "椅子,电子设备,某厂,2024-01-02,100,5,使用中\n"
                                 "桌子,电子设备,某厂,2024-01-03,200,5,使用中\n")
                      .toUtf8());
        // Closed so that all bytes are in the file before the import reads it.
        csv.close();
        QString err;
        const int code
            = runCli({ "--import", file, "--operator", superUser }, password, nullptr, &err);
        QVERIFY2(code == 0, qPrintable(err));
    } else if (path == QLatin1String("backup")) {
        QCOMPARE(runCli({ "--backup", backup, "--operator", superUser }, password), 0);
    } else if (path == QLatin1String("stocktake")) {
        as("资产盘点");
        // Returns the new stock-take's number, with which the object below is made to scan and
        // finish it.
        const qint64 id = stocktake::StockTake::start(
            db, QStringLiteral("年终盘点"), QDate(2024, 12, 31), {}, QStringLiteral("张三"));
        stocktake::StockTake count(db, id);
        // The callback answers 0 to whatever list of assets it is handed, so nobody has to choose.
        count.scan(QStringLiteral("A1"), QStringLiteral("仓库"), QDateTime::currentDateTime(),
            [](const QList<stocktake::ExpectedAsset> &) { return 0; });
        count.finish(QDateTime::currentDateTime());
    } else if (path == QLatin1String("cleanup")) {
        as("数据清理");
        // Declared before the form that holds a pointer to it, and so destroyed after it.
        TysgcForm progress;
        TsjqlForm form(db, &progress);
        form.BitBtn1Click();
    } else if (path == QLatin1String("compact")) {
        as("数据压缩");
        maintenance::compactDatabase(db);
    } else if (path == QLatin1String("restore")) {
        as("数据恢复");
        // The backup's file name depends on the engine that wrote it.
        maintenance::restoreDatabase(db,
            backup + (t.onServer() ? QStringLiteral("/assets.pgdump") : QStringLiteral("/assets.qvb")));
    } else if (path == QLatin1String("badrestore")) {
        as("数据恢复");
        const QString bad = backup + QStringLiteral("/bad.qvb");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Plain text, so the restore must reject the file; the DataError is expected and the test
        // goes on to read the record it left.
        f.write("not a database");
        f.close();
        QVERIFY_THROWS_EXCEPTION(DataError, maintenance::restoreDatabase(db, bad));
    }

    // The restored file's log is the backup's, continued by the restore's own record; a
    // server's log stays, continued by it.
    const qint64 from = path == QLatin1String("restore") && !t.onServer()
        ? t.scalar(QStringLiteral("select max([编号]) from [操作日志] where [操作]='备份'"))
              .toLongLong()
        : before;
    const QStringList got = recordsAfter(t, from);
    // Comparing the counts first makes an additional record a failure and lets the loop index both
    // lists.
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(matches(got.at(i), expected.at(i)),
            qPrintable(QStringLiteral("%1\n  expected %2").arg(got.at(i), expected.at(i))));
    // The chain must hold after each path, the refused and failed ones included.
    QVERIFY2(changelog::verify(db).intact, qPrintable(changelog::verify(db).text));
}

// Every table of the register but the derived copies logs its inserts, updates and deletes,
// with the key and the changed columns only; an update that changes nothing is no record.
void TestChangeLog::everyTableIsLogged()
{
    TestFolder t;
    Connection &db = t.connection();
    db.setLogContext(QStringLiteral("李四"), QStringLiteral("测试"));
    // The shapes (name, columns, kinds, key) come from the engine, so a table added later is
    // tested here without a change to this test.
    const std::vector<changelog::TableShape> tables = changelog::loggedTables(db.engine());
    QStringList names;
    for (const auto &s : tables)
        names << s.name;
    // Membership must be exactly the opposite of being the depreciation table: a missing table
    // fails as much as a wrongly logged one.
    for (const QString &table : schema::tableNames())
        QCOMPARE(names.contains(table), table != QStringLiteral("固定资产折旧"));
    // Checked separately, as it cannot be among tableNames(): the loop above would have failed on
    // it.
    QVERIFY(!names.contains(QStringLiteral("盘点资产")));
    QVERIFY(names.contains(QStringLiteral("盘点扫描")));

    for (const changelog::TableShape &s : tables) {
        // A text column that is not the key, to change.
        QString column;
        for (qsizetype i = 0; i < s.columns.size(); ++i) {
            const QString &c = s.columns.at(i);
            // A later match overwrites an earlier one, so the last suitable column is taken. The
            // password is left out because its values are not written to the log.
            if (!s.key.contains(c) && c != QStringLiteral("操作密码")
                && s.kinds.at(size_t(i)) == ColumnKind::Text)
                column = c;
        }
        if (column.isEmpty())
            continue; // the operators: their one column besides the key is the password, below
        const qint64 before = lastRecord(t);
        QStringList keyValues;
        QStringList keyCols = s.key;
        // 编号 is left for the engine to fill in; the remaining key columns get the value 'k'.
        keyCols.removeAll(QStringLiteral("编号"));
        for (qsizetype k = 0; k < keyCols.size(); ++k)
            keyValues << QStringLiteral("'k'");
        // The outer brackets stand in the insert's text. A key K and a column C give "K],[C" here,
        // hence ([K],[C]) values ('k','旧').
        const QString cols = (keyCols + QStringList { column }).join(QStringLiteral("],["));
        t.exec(QStringLiteral("insert into [%1] ([%2]) values (%3)")
                   .arg(s.name, cols, (keyValues + QStringList { "'旧'" }).join(',')));
        const QString where = QStringLiteral("[%1]='旧'").arg(column);
        t.exec(QStringLiteral("update [%1] set [%2]='新' where %3").arg(s.name, column, where));
        // Sets the value the row already has. This must leave no record, which the count of 3
        // below proves.
        t.exec(QStringLiteral("update [%1] set [%2]='新' where [%2]='新'").arg(s.name, column));
        t.exec(QStringLiteral("delete from [%1] where [%2]='新'").arg(s.name, column));
        const QStringList got = t.rows(QStringLiteral("select [表名],[操作],ifnull([原值],''),"
                                                      "ifnull([新值],''),[操作人员],[功能] from "
                                                      "[操作日志] where [编号]>%1 order by [编号]")
                                           .arg(before));
        QCOMPARE(got.size(), 3);
        // An insert records the key columns as well, so the changed column is looked for inside
        // 新值.
        QVERIFY2(matches(got[0], QStringLiteral("%1|增加||~%2=旧|李四|测试").arg(s.name, column)),
            qPrintable(got[0]));
        // Compared as a whole, not by a pattern: only the changed column may appear, once old and
        // once new.
        QCOMPARE(got[1], QStringLiteral("%1|修改|%2=旧|%2=新|李四|测试").arg(s.name, column));
        QVERIFY2(matches(got[2], QStringLiteral("%1|删除|~%2=新||李四|测试").arg(s.name, column)),
            qPrintable(got[2]));
    }
    // One statement changing several rows leaves a record per row, each numbered and chained.
    const qint64 beforeMany = lastRecord(t);
    t.exec(QStringLiteral("insert into [使用部门] ([使用部门]) values ('一'),('二'),('三')"));
    t.exec(QStringLiteral("update [使用部门] set [使用部门]=[使用部门]||'部'"));
    // Three rows inserted and the same three updated make six records, though only two statements
    // ran.
    QCOMPARE(lastRecord(t), beforeMany + 6);
    QVERIFY(changelog::verify(db).intact);
    // The depreciation results are one record per run, never per row.
    const qint64 before = lastRecord(t);
    t.exec(QStringLiteral("insert into [固定资产折旧] ([代码]) values ('X')"));
    // A row written straight into the results leaves nothing; the run's one record is checked in
    // writePaths().
    QCOMPARE(lastRecord(t), before);
}

void TestChangeLog::passwordHashNeverRecorded()
{
    TestFolder t;
    t.connection().setLogContext(superUser, QStringLiteral("操作权限"));
    // The value has the form of a password hash, with a word in it that the search below can find.
    t.exec(QStringLiteral(
        "insert into [工作人员] ([操作人员],[操作密码]) values ('王五','$argon2id$v=19$secret')"));
    t.exec(QStringLiteral(
        "update [工作人员] set [操作密码]='$argon2id$v=19$other' where [操作人员]='王五'"));
    t.exec(QStringLiteral("delete from [工作人员] where [操作人员]='王五'"));
    // Looks through all three text columns of the log, since the hash could slip into the old
    // value, the new value or the note.
    QCOMPARE(
        t.scalar(QStringLiteral("select count(*) from [操作日志] where [原值] like '%argon%' or "
                                "[新值] like '%argon%' or [说明] like '%argon%'"))
            .toInt(),
        0);
    // The insert names the operator and notes the password, the update has only the note, and the
    // delete gives just the name.
    QCOMPARE(
        t.rows(QStringLiteral("select [操作],ifnull([原值],''),ifnull([新值],''),ifnull([说明],'') "
                              "from [操作日志] where [表名]='工作人员'")),
        (QStringList { "增加||操作人员=王五|操作密码 已更改", "修改|||操作密码 已更改",
            "删除|操作人员=王五||" }));
}

// Values the server's hash writes in a special way (quoted, escaped, or read as NULL) are
// hashed by the check as the server hashes them: the chain stays intact.
void TestChangeLog::awkwardTextsChain()
{
    TestFolder t;
    // Covers the empty text, the word NULL in two spellings, quotes, backslashes, braces, commas,
    // tab, line breaks and other control characters, Chinese text and a lone blank.
    const QStringList texts { "", "NULL", "null", "a b", "a\"b", "a\\b", "{x}", "a,b", "a\tb",
        "a\nb", "a\rb", "a\vb", "a\fb", "台式电脑 （旧）", "\\\"", " " };
    for (const QString &text : texts)
        t.addAsset({ { "名称", text }, { "备注", text + QStringLiteral("；") } });
    // Copies each text into a second column, which puts it through the update's record too.
    t.exec(QStringLiteral("update [固定资产] set [型号]=[名称]"));
    const changelog::Verdict v = changelog::verify(t.connection());
    QVERIFY2(v.intact, qPrintable(v.text));
    // The first record, 16 inserts and 16 updates make 33, just over 2 * 16; so each insert and
    // each update must have been recorded.
    QVERIFY(v.records > 2 * texts.size());
}

// On a server any role can make the setting that pauses the row records (a restore and a copy
// use it, as the tables' owner): a clerk's role that makes it still has its rows recorded, and
// the chain stays whole.
void TestChangeLog::clerkCannotPauseRecords()
{
    TestFolder t;
    // Roles and this setting exist only on a server; on a file there is nothing to test.
    if (!t.onServer())
        return;
    // Roles belong to the whole server and not to one database, so one left behind by a broken run
    // would stop the next create.
    t.exec(QStringLiteral("drop role if exists gdzc_log_clerk"));
    t.exec(QStringLiteral("create role gdzc_log_clerk login"));
    t.exec(QStringLiteral("grant select, insert, update, delete on all tables in schema public "
                          "to gdzc_log_clerk"));
    // Inserting draws the row number from a sequence, which needs a right of its own.
    t.exec(QStringLiteral("grant usage on all sequences in schema public to gdzc_log_clerk"));
    QString clerk = settings::valueIn(t.iniPath(), QStringLiteral("Server"), QString());
    // The same server and database, with only the user exchanged.
    clerk.replace(QLatin1String("user=postgres"), QLatin1String("user=gdzc_log_clerk"));
    {
        // Lives in a block of its own, so the clerk's session has ended before the role is
        // dropped.
        const auto e = server::connect(clerk, QString());
        e->execute(QStringLiteral("begin"));
        // "set local" holds until the end of the transaction, so it must stand between begin and
        // commit, ahead of the insert.
        e->execute(QStringLiteral("set local gdzc.unlogged = 'on'"));
        e->execute(QStringLiteral("insert into [固定资产] ([代码],[名称]) values ('Q1','悄悄')"));
        e->execute(QStringLiteral("commit"));
    }
    // The row is recorded in spite of the setting, with its asset code.
    QCOMPARE(t.rows(QStringLiteral("select [操作],[资产代码] from [操作日志] where [表名]='固定资产'")),
        QStringList { "增加|Q1" });
    QVERIFY(changelog::verify(t.connection()).intact);
    // The owner's pause holds: a restore's rows are not recorded one by one.
    t.connection().transaction([&] {
        // Called inside the transaction and before the insert it is to cover.
        serverlog::pauseRowRecords(t.connection().engine());
        t.connection().execute(
            QStringLiteral("insert into [固定资产] ([代码],[名称]) values ('Q2','恢复的')"));
    });
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [操作日志] where [资产代码]='Q2'")).toInt(),
        0);
    // The program's session is ended before the clean-up, which runs on a newly opened one.
    t.connection().close();
    // A role that still holds rights cannot be dropped, so its grants are removed first.
    t.exec(QStringLiteral("drop owned by gdzc_log_clerk"));
    t.exec(QStringLiteral("drop role gdzc_log_clerk"));
}

// The program cannot rewrite its log: an update or delete of a record, a record written with
// no hash, each is refused and changes nothing.
void TestChangeLog::recordsRefuseChange()
{
    TestFolder t;
    t.addAsset({ { "名称", "甲" } });
    // The text includes the number of records, so comparing it later also reveals a record added
    // or lost.
    const QString verdictBefore = changelog::verify(t.connection()).text;
    // Tries a change of an ordinary column, a change of the hash, a delete, and an insert that
    // brings no hash.
    QStringList refused { "update [操作日志] set [说明]='x' where [编号]=1",
        "update [操作日志] set [校验值]='00' where [编号]=1", "delete from [操作日志] where [编号]=1",
        "insert into [操作日志] ([操作],[说明]) values ('绕过','没有校验值')" };
    // A server's chain head, which the clerks' role may write, moves only with a seal.
    if (t.onServer())
        refused << "update gdzc_log_head set last_number = last_number + 1"
                << "update gdzc_log_head set last_hash = '00'" << "delete from gdzc_log_head"
                << "insert into gdzc_log_head values (0, '')";
    for (const QString &sql : refused) {
        // Each attempt goes through the program's own Statement, the way its windows write, and
        // must throw.
        Statement st(t.connection(), sql);
        QVERIFY_THROWS_EXCEPTION(DataError, st.execSQL());
    }
    const changelog::Verdict v = changelog::verify(t.connection());
    QVERIFY(v.intact);
    QCOMPARE(v.text, verdictBefore);
}

// A write the engine refuses leaves no record, and the connection's next write is recorded
// and chained after the last one.
void TestChangeLog::failedWriteRecordsNothing()
{
    TestFolder t;
    t.addAsset({ { "名称", "甲" } });
    Connection &db = t.connection();
    // Counts over the connection under test, so it sees what that connection sees right after the
    // refused write.
    const auto records = [&] {
        Dataset d(db, QStringLiteral("select count(*) from [操作日志]"));
        d.open();
        return d.valueAt(0, 0).toInt();
    };
    const int before = records();
    // Fetches the key of the existing asset, to be used a second time.
    Dataset key(db, QStringLiteral("select max([编号]) from [固定资产]"));
    key.open();
    Statement twice(db, QStringLiteral("insert into [固定资产] ([编号],[名称]) values (:k,'重复')"));
    twice.setParam(QStringLiteral(":k"), key.valueAt(0, 0));
    // The repeated primary key makes the engine refuse the insert after the write has begun.
    QVERIFY_THROWS_EXCEPTION(DataError, twice.execSQL());
    QCOMPARE(records(), before);
    Statement next(db, QStringLiteral("insert into [固定资产] ([名称]) values ('乙')"));
    next.execSQL();
    // Exactly one more: the refused insert left neither a record nor a gap.
    QCOMPARE(records(), before + 1);
    QVERIFY(changelog::verify(db).intact);
}

// Changes made behind the program's back (the engine's C API, the guards dropped first, as
// the sqlcipher tool would) are found and named, by the check and by the command line.
void TestChangeLog::tampering_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<qint64>("broken");
    QTest::addColumn<QString>("says");
    // In tampering() the numbers are: 1 建立, 2 to 5 the assets 甲 to 丁, and 6 the login of the first
    // check. Number 3 is therefore 乙.
    QTest::newRow("value changed") << "update [操作日志] set [新值]='名称=丁' where [编号]=3"
                                   << qint64(3) << "第 3 条记录已被改动";
    QTest::newRow("operator changed") << "update [操作日志] set [操作人员]='别人' where [编号]=2"
                                      << qint64(2) << "第 2 条记录已被改动";
    // Number 4 now follows 2, so the check can name the missing one.
    QTest::newRow("record deleted")
        << "delete from [操作日志] where [编号]=3" << qint64(3) << "第 3 条记录已被删除";
    // Takes away 4, 5 and 6. What remains is a whole chain in itself, so the check must know from
    // elsewhere how far the log had reached.
    QTest::newRow("last records deleted")
        << "delete from [操作日志] where [编号]>=4" << qint64(4) << "第 4 条及以后的记录已被删除";
    QTest::newRow("last record changed")
        << "update [操作日志] set [说明]='x' where [编号]=5" << qint64(5) << "第 5 条记录已被改动";
    // Closes the gap: the old 4, 5 and 6 become 3, 4 and 5. No number is missing any more, but the
    // record now numbered 3 does not fit its hash.
    QTest::newRow("numbers shifted down")
        << "delete from [操作日志] where [编号]=3; update [操作日志] set [编号]=[编号]-1 where [编号]>3"
        << qint64(3) << "第 3 条记录已被改动";
}

void TestChangeLog::tampering()
{
    QFETCH(QString, sql);
    QFETCH(qint64, broken);
    QFETCH(QString, says);
    TestFolder t;
    for (const char *name : { "甲", "乙", "丙", "丁" })
        t.addAsset({ { "名称", QString::fromUtf8(name) } });
    QString out;
    // The run records its own login before it checks: 1 + 4 assets + 1 login = 6 records. An
    // intact log gives exit code 0.
    QCOMPARE(runCli({ "--verify-log", "--operator", superUser }, QStringLiteral("2963"), &out), 0);
    QVERIFY2(out.contains(QStringLiteral("记录数：6")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("完好")), qPrintable(out));
    // Closes the program's connection and makes the change; the check below opens the register
    // anew.
    behindTheBack(t, sql);

    const changelog::Verdict v = changelog::verify(t.connection());
    QVERIFY(!v.intact);
    // The first record that does not fit is named, not the last or the number of bad ones.
    QCOMPARE(v.brokenRecord, broken);
    QVERIFY2(v.text.contains(says), qPrintable(v.text));
    QString err;
    // A broken chain is exit code 1, apart from the 2 of a refused login.
    QCOMPARE(
        runCli({ "--verify-log", "--operator", superUser }, QStringLiteral("2963"), &out, &err), 1);
    QVERIFY2(out.contains(QStringLiteral("第一条不符的记录：%1").arg(broken)), qPrintable(out));
    // The run's own login record follows the cut, so the run names the first missing record.
    QVERIFY2(out.contains(QStringLiteral("第 %1 条").arg(broken)), qPrintable(out + err));
}

// A program killed in the middle of its saves leaves each saved asset with its record, and no
// record without its asset; the chain holds.
void TestChangeLog::killedSaveLeavesChangeAndRecordTogether()
{
    TestFolder t;
    // An open database connection must not be carried across a fork, so it is closed here and the
    // child opens its own.
    t.connection().close();
    // Taken before the fork, so the child needs nothing further from the folder object.
    const QString connection = t.connection().connectionString();
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        Connection db;
        db.setConnectionString(connection);
        db.setKeepOpen(true);
        db.setLogContext(QStringLiteral("张三"), QStringLiteral("资产增加"));
        Statement add(
            db, QStringLiteral("insert into [固定资产] ([名称],[备注]) values (:mc,:bz)"));
        // Has no end: the child leaves only by being killed and so cannot run on into the test's
        // own code.
        for (int i = 0;; ++i) {
            add.setParam(QStringLiteral(":mc"), QStringLiteral("资产%1").arg(i));
            // A long note makes each save write more, which makes the file grow sooner.
            add.setParam(QStringLiteral(":bz"), QString(200, QChar(u'备')));
            add.execSQL();
        }
    }
    // Until some saves have committed, then in the middle of one.
    const auto saved = [&t] {
        // On a file, progress is read from its size in KiB, without opening the database the child
        // is writing. On a server the rows are counted over a separate connection.
        if (!t.onServer())
            return QFile(t.databasePath()).size() / 1024;
        Connection look;
        look.setConnectionString(t.connection().connectionString());
        Dataset n(look, QStringLiteral("select count(*) as [n] from [固定资产]"));
        n.open();
        return n.value(QStringLiteral("n")).toLongLong();
    };
    // The starting point, as an empty register already has a size.
    const qint64 empty = saved();
    // Waits for 200 KiB of growth or 100 rows, looking every 20 ms and giving up after 500 looks,
    // about ten seconds.
    for (int i = 0; i < 500 && saved() < empty + (t.onServer() ? 100 : 200); ++i)
        QTest::qSleep(20);
    ::kill(child, SIGKILL);
    // Collects the child, so that it is surely gone before the register is opened below.
    int status = 0;
    ::waitpid(child, &status, 0);

    const int assets = t.scalar(QStringLiteral("select count(*) from [固定资产]")).toInt();
    // Without this, a child that saved nothing would pass all the comparisons below.
    QVERIFY(assets > 0);
    // As many insert records as assets. With the next check, that each asset has its own record,
    // no record can be left over without its asset.
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [操作日志] where [表名]='固定资产' and "
                                     "[操作]='增加'"))
                 .toInt(),
        assets);
    // The log keeps the key as text, hence the cast.
    QCOMPARE(t.scalar(QStringLiteral("select count(*) from [固定资产] a where not exists (select 1 "
                                     "from [操作日志] l where l.[表名]='固定资产' and "
                                     "l.[主键]=cast(a.[编号] as text))"))
                 .toInt(),
        0);
    QVERIFY(changelog::verify(t.connection()).intact);
}

// A file of version 2 opens at the current version with its data, the log's template row and
// a first record saying so; from then on its changes are recorded. A new file says it is new.
void TestChangeLog::oldFileIsBroughtUp()
{
    TestFolder t;
    // A new register has this one record and no other, which gives the other tests their
    // numbering.
    QCOMPARE(t.rows(QStringLiteral("select [功能],[操作] from [操作日志]")),
        QStringList { "建立数据库|建立" });
    if (t.onServer()) {
        // A server register of version 3 (no log) is brought up; one of version 4 made before
        // the server kept the log starts it.
        QString rowTriggers;
        // The row triggers write to the log, so each logged table loses its own before the log is
        // dropped.
        for (const changelog::TableShape &s : changelog::loggedTables(t.connection().engine()))
            rowTriggers += QStringLiteral("drop trigger gdzc_log on [%1]; ").arg(s.name);
        // Takes a current register back to version 3 by removing the log, its chain head and its
        // permission row and setting the version number. The asset is put in with triggers off.
        behindTheBack(t,
            rowTriggers
                + QStringLiteral("drop view [操作日志写入]; drop table [操作日志] cascade; drop table gdzc_log_head; "
                           "delete from [操作权限集合表] where [系统功能名称]='操作日志'; "
                           "update gdzc_schema set version=3; "
                           "insert into [固定资产] ([代码],[名称]) values ('A1','旧资产')"));
        // The first use after the connection was closed opens the register and so brings it up.
        // The old asset gets no record of its own; the upgrade's record is number 1.
        QCOMPARE(t.rows(QStringLiteral("select [编号],[功能],[操作],[说明] from [操作日志]")),
            QStringList { QStringLiteral("1|升级数据库|升级|数据库从版本 3 升级到版本 %1，自此记录"
                                         "操作日志；升级以前的更改没有记录")
                              .arg(schema::currentVersion) });
        QCOMPARE(t.scalar(QStringLiteral("select version from gdzc_schema")).toInt(),
            schema::currentVersion);
        // The new function starts out as not permitted in the template.
        QCOMPARE(t.rows(QStringLiteral("select [系统功能类别],[操作权限] from [操作权限集合表] "
                                       "where [系统功能名称]='操作日志'")),
            QStringList { "系统维护|False" });
        t.exec(QStringLiteral("update [固定资产] set [名称]='新名称'"));
        QCOMPARE(t.rows(QStringLiteral("select [操作],[原值],[新值] from [操作日志] where [编号]=2")),
            QStringList { "修改|名称=旧资产|名称=新名称" });
        QVERIFY(changelog::verify(t.connection()).intact);
        // Only the chain head is taken away; the records stay. The next opening starts the log
        // again and goes on with number 3 after the two present.
        behindTheBack(t, QStringLiteral("drop table gdzc_log_head"));
        QCOMPARE(t.rows(QStringLiteral("select [编号],[说明] from [操作日志] where [编号]>2")),
            QStringList { "3|服务器上的登记簿自此记录操作日志；此前的更改没有记录" });
        QVERIFY(changelog::verify(t.connection()).intact);
        // The log of an earlier program (no queue for the program's records) is set up anew
        // at the next start, and the records go on in the chain.
        // That program hashed its records itself, as the file does: such a record still
        // verifies, and the server's records go on after it.
        const qint64 n = t.scalar(QStringLiteral("select last_number from gdzc_log_head")).toLongLong();
        // Number and hash of the chain's end, on which the hand-made record below is built.
        const std::string last
            = t.scalar(QStringLiteral("select last_hash from gdzc_log_head")).toString().toStdString();
        const std::string number = std::to_string(n + 1);
        // The columns in the order in which they are hashed: number, time, operator, function,
        // table, key, operation, asset code, old value, new value, note. The missing note is
        // nullopt, and the insert below leaves 说明 out to match.
        const std::vector<std::optional<std::string>> fields { number, "2024-01-01 08:00:00",
            "旧程序", "资产变更", "固定资产", "1", "修改", "A1", "名称=旧资产", "名称=新名称",
            std::nullopt };
        // The callback returns views into `fields`, which must therefore stay unchanged until the
        // hash is made; nullopt keeps NULL apart from an empty text.
        const QString hash = changelog::chainHash(last, int(fields.size()),
            [&](int i) -> std::optional<std::string_view> {
                if (!fields[size_t(i)])
                    return std::nullopt;
                return std::string_view(*fields[size_t(i)]);
            });
        // Writes the record with the very values that were hashed and moves the chain head to it.
        // A difference in one field, or a head left behind, would break the chain.
        behindTheBack(t,
            QStringLiteral("drop table gdzc_log_queue cascade; insert into [操作日志] ([编号],[时间],"
                           "[操作人员],[功能],[表名],[主键],[操作],[资产代码],[原值],[新值],[校验值]) "
                           "values (%1, '2024-01-01 08:00:00', '旧程序', '资产变更', '固定资产', '1', "
                           "'修改', 'A1', '名称=旧资产', '名称=新名称', '%2'); update gdzc_log_head "
                           "set last_number = %1, last_hash = '%2'")
                .arg(n + 1)
                .arg(hash));
        QVERIFY(changelog::verify(t.connection()).intact);
        t.exec(QStringLiteral("update [固定资产] set [名称]='第三个名称'"));
        QCOMPARE(t.rows(QStringLiteral("select [操作],[原值],[新值] from [操作日志] where "
                                       "[表名]='固定资产' and [新值]='名称=第三个名称'")),
            QStringList { "修改|名称=新名称|名称=第三个名称" });
        // The server's record after the hand-made one has to join on to its hash.
        QVERIFY(changelog::verify(t.connection()).intact);
        // The rest rebuilds a database file, which a server register does not have.
        return;
    }
    t.connection().close();
    // The current file makes way for one made by createDatabase() in the form of version 2.
    QFile::remove(t.databasePath());
    const QString pw = settings::databasePassword(t.iniPath());
    schema::createDatabase(t.databasePath(), pw, 2);
    // Written on a raw handle, so the file is still at version 2 when the program first opens it.
    rawExec(t, QStringLiteral("INSERT INTO [固定资产] ([代码],[名称]) VALUES ('A1','旧资产')"));
    t.connection().open();
    // SQLite's own version field in the file's header, where the file keeps its schema version.
    QCOMPARE(t.scalar(QStringLiteral("PRAGMA user_version")).toInt(), schema::currentVersion);
    QCOMPARE(t.rows(QStringLiteral("select [编号],[功能],[操作],[说明] from [操作日志]")),
        QStringList { QStringLiteral("1|升级数据库|升级|数据库从版本 2 升级到版本 %1，自此记录操作"
                                     "日志；升级以前的更改没有记录")
                          .arg(schema::currentVersion) });
    QCOMPARE(t.rows(QStringLiteral("select [系统功能类别],[操作权限] from [操作权限集合表] where "
                                   "[系统功能名称]='操作日志'")),
        QStringList { "系统维护|False" });
    // The asset written before the upgrade is still there unchanged.
    QCOMPARE(t.rows(QStringLiteral("select [名称] from [固定资产]")), QStringList { "旧资产" });
    t.exec(QStringLiteral("update [固定资产] set [名称]='新名称'"));
    QCOMPARE(t.rows(QStringLiteral("select [操作],[原值],[新值] from [操作日志] where [编号]=2")),
        QStringList { "修改|名称=旧资产|名称=新名称" });
    QVERIFY(changelog::verify(t.connection()).intact);
}

// Two operators write to one register; the window must then list everything, narrow it by
// operator, asset code and date, hand the list to the printout, and report a changed record.
void TestChangeLog::windowListsNarrowsAndShowsTheVerdict()
{
    TestFolder t;
    t.connection().setLogContext(QStringLiteral("张三"), QStringLiteral("资产增加"));
    t.addAsset({ { "代码", "A1" }, { "名称", "甲" } });
    t.connection().setLogContext(QStringLiteral("李四"), QStringLiteral("资产变更"));
    t.exec(QStringLiteral("update [固定资产] set [名称]='乙'"));
    t.addAsset({ { "代码", "B2" }, { "名称", "丙" } });

    TczrzForm form(t.connection());
    form.prepare();
    Dataset *list = form.ADODS_czrz();
    QCOMPARE(list->recordCount(), 4); // 建立, 增加, 修改, 增加: all of today
    // The verdict is there as soon as the window is prepared, before a button is pressed.
    QVERIFY2(form.Label1()->text().contains(QStringLiteral("完好，共 4 条记录")),
        qPrintable(form.Label1()->text()));
    // Above 0 means found and not in the first place; a missing name would give -1.
    QVERIFY(form.ComboBox1()->findText(QStringLiteral("李四")) > 0);

    form.ComboBox1()->setCurrentText(QStringLiteral("李四"));
    form.BitBtn1Click();
    // 李四 made the change to A1 and added B2.
    QCOMPARE(list->recordCount(), 2);
    form.ComboBox1()->setCurrentText(QString());
    form.Edit1()->setText(QStringLiteral("A1"));
    form.BitBtn1Click();
    // A1 was added by 张三 and changed by 李四. The change counts although it touched only the name,
    // since a record carries its asset's code.
    QCOMPARE(list->recordCount(), 2);
    list->first();
    QCOMPARE(list->fieldText(QStringLiteral("操作")), QStringLiteral("增加")); // time order
    list->next();
    QCOMPARE(list->fieldText(QStringLiteral("原值")), QStringLiteral("名称=甲"));
    QCOMPARE(list->fieldText(QStringLiteral("新值")), QStringLiteral("名称=乙"));
    form.Edit1()->clear();
    // Starts tomorrow with no end date, so none of today's records fits.
    form.DateEdit1()->setText(QDate::currentDate().addDays(1).toString(Qt::ISODate));
    form.DateEdit2()->setText(QString());
    form.BitBtn1Click();
    QCOMPARE(list->recordCount(), 0);
    // With both dates empty there is no limit, and the whole list returns.
    form.DateEdit1()->setText(QString());
    form.BitBtn1Click();
    // The document is built from the list as it is narrowed at this moment, here all four records.
    const reports::ReportDocument printed = changelogview::document(*list);
    QCOMPARE(printed.rows().rowCount(), 4);
    QVERIFY(printed.pageCount() >= 1);
    form.FormClose();

    behindTheBack(t, QStringLiteral("UPDATE [操作日志] SET [操作人员]='王五' WHERE [编号]=3"));
    // Runs the check again on the changed log; record 3 is 李四's update.
    form.BitBtn3Click();
    QVERIFY2(form.Label1()->text().contains(QStringLiteral("第 3 条记录已被改动")),
        qPrintable(form.Label1()->text()));
}

void TestChangeLog::gateGuardsTheWindow()
{
    TestFolder t;
    // Gives 张三 a copy of the permission template, in which 操作日志 is "False", so the gate has a row
    // that refuses him.
    t.exec(
        QStringLiteral("insert into [工作人员操作权限] select '张三',[系统功能类别],[系统功能名称],"
                       "[操作权限] from [操作权限集合表]"));
    // 张三 is an operator of the register (the gate refuses one who is not).
    t.exec(QStringLiteral("insert into [工作人员] values ('张三','pw')"));
    QString name = QStringLiteral("张三");
    // The gate asks for the name through a function, so changing `name` is enough to switch
    // operators.
    PermissionGate gate(t.connection(), [&name] { return name; });
    QVERIFY(!gate.check(QStringLiteral("操作日志")));
    QCOMPARE(t.host().lastText(), QStringLiteral("对不起，你无权查看操作日志！"));
    name = superUser;
    QVERIFY(gate.check(QStringLiteral("操作日志")));
    QString err;
    QCOMPARE(runCli({ "--log", "--operator", superUser }, QStringLiteral("2963")), 0);
    // The command line goes by the same permission as the window: 张三 gets past the login, is then
    // refused with the gate's message, and the run ends with 2.
    QCOMPARE(
        runCli({ "--verify-log", "--operator", "张三" }, QStringLiteral("pw"), nullptr, &err), 2);
    QVERIFY2(err.contains(QStringLiteral("对不起，你无权查看操作日志！")), qPrintable(err));
}

void TestChangeLog::cardShowsHistoryNewestFirst()
{
    TestFolder t;
    t.connection().setLogContext(QStringLiteral("张三"), QStringLiteral("资产增加"));
    // The new asset's 编号, by which the update and the card find it.
    const qint64 key
        = t.addAsset({ { "代码", "K1" }, { "名称", "甲" }, { "入帐日期", QDate(2024, 1, 1) } });
    t.connection().setLogContext(QStringLiteral("李四"), QStringLiteral("资产借出"));
    // A row in another table, tied to the asset by its code alone; it has to count in the asset's
    // history.
    t.exec(QStringLiteral("insert into [固定资产借出] ([代码],[借用人]) values ('K1','王五')"));
    t.exec(QStringLiteral("update [固定资产] set [名称]='乙' where [编号]=%1").arg(key));
    // A second asset, whose record must not be added to the first one's count.
    t.addAsset({ { "代码", "K2" }, { "名称", "别的" } });
    QStringList texts;
    // Collects the texts of all pages in the order in which they are laid out, so position in the
    // list stands for position on the card.
    for (const auto &page : accounting::cardPages(t.connection(), key, 2024, 6))
        for (const reports::Item &item : page)
            if (item.kind == reports::Item::Text)
                texts << item.text;
    // Three records for K1: added, lent and changed.
    const int heading = texts.indexOf(QStringLiteral("操作记录（3条）"));
    QVERIFY(heading > 0);
    // Positions are counted from the heading, which itself is 0, so a text found after it has an
    // index above 0.
    const QStringList history = texts.mid(heading);
    const int changed = history.indexOf(QStringLiteral("名称=乙"));
    const int lent = history.indexOf(QStringLiteral("固定资产借出"));
    const int added = history.indexOf(QStringLiteral("资产增加"));
    // The newest record comes first. A missing text would give -1 and fail one of these
    // comparisons.
    QVERIFY(changed > 0 && lent > changed && added > lent);
    QVERIFY(!history.contains(QStringLiteral("~名称=别的")));
}

void TestChangeLog::logRunPrintsAndWrites()
{
    TestFolder t;
    t.connection().setLogContext(QStringLiteral("张三"), QStringLiteral("资产增加"));
    // The tab is put in on purpose, since the printed list separates its columns with tabs.
    t.addAsset({ { "代码", "A1" }, { "名称", "甲\t乙" } });
    QString out, err;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The same day as start and end still lists that day's records, so both limits are included.
    QCOMPARE(runCli({ "--log", "--from", today, "--to", today, "--operator", superUser },
                 QStringLiteral("2963"), &out, &err),
        0);
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4); // header, 建立, 增加, 登录
    QCOMPARE(lines[0].split(QLatin1Char('\t')).size(), 11);
    // Left as it was, the tab in the name would make twelve fields here and shift the ones after
    // it.
    QCOMPARE(lines[2].split(QLatin1Char('\t')).size(), 11);
    QVERIFY(lines[2].contains(QStringLiteral("名称=甲 乙")));
    // No record is that old, so only the heading line is printed and the run still succeeds.
    QCOMPARE(runCli({ "--log", "--to", "2000-01-01", "--operator", superUser },
                 QStringLiteral("2963"), &out),
        0);
    QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 1);
    // There is no month 13: the run ends with 1 and names the form a date must have.
    QCOMPARE(runCli({ "--log", "--from", "2024-13-01", "--operator", superUser },
                 QStringLiteral("2963"), nullptr, &err),
        1);
    QVERIFY2(err.contains(QStringLiteral("YYYY-MM-DD")), qPrintable(err));
    const QString file = t.folder() + QStringLiteral("日志.xlsx");
    // With a file named, the output reports the number of rows exported, and the workbook must not
    // be empty.
    QCOMPARE(
        runCli({ "--log", "--out", file, "--operator", superUser }, QStringLiteral("2963"), &out),
        0);
    QVERIFY2(out.contains(QStringLiteral("导出行数：")), qPrintable(out));
    QVERIFY(QFile(file).size() > 0);
}

GDZC_TEST_MAIN(TestChangeLog)
#include "tst_changelog.moc"
