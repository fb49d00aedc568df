// The permission gate: super user, granted and refused functions, and fresh reads.
#include "fixture.h"

#include "access/permissiongate.h"
#include "store/errors.h"
#include "store/statement.h"

#include <QtTest>
#include <memory>

class GateTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestFolder> m_folder;
    QString m_operator;
    std::unique_ptr<PermissionGate> m_gate;

    void setPermission(const QString &who, const QString &function, bool allowed)
    {
        Statement clear(m_folder->connection(),
            QStringLiteral("delete from [工作人员操作权限] where [操作人员]=:czry and "
                           "[系统功能名称]=:gnmc"));
        clear.setParam(QStringLiteral("czry"), who);
        clear.setParam(QStringLiteral("gnmc"), function);
        clear.execSQL();
        Statement s(m_folder->connection(),
            QStringLiteral("insert into [工作人员操作权限] ([操作人员],"
                           "[系统功能类别],[系统功能名称],[操作权限]) values "
                           "(:czry,'类别',:gnmc,:czqx)"));
        s.setParam(QStringLiteral("czry"), who);
        s.setParam(QStringLiteral("gnmc"), function);
        s.setParam(QStringLiteral("czqx"), allowed);
        s.execSQL();
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        // The clerks the checks speak of are operators of the register (a deleted one is
        // refused whatever his permissions say).
        m_folder->exec(QStringLiteral("insert into [工作人员] ([操作人员],[操作密码]) values "
                                      "('李四',''),('王五',''),('赵六',''),('O''Brien','')"));
        m_gate = std::make_unique<PermissionGate>(
            m_folder->connection(), [this] { return m_operator; });
    }
    void cleanup()
    {
        m_gate.reset();
        m_folder.reset();
    }

    void refusedWithTheFunctionsOwnText_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("message");
        const char *const rows[][2] = {
            { "资产增加", "对不起，你无权进行资产增加管理！" },
            { "资产变更", "对不起，你无权进行资产变更管理！" },
            { "资产清理", "对不起，你无权进行资产清理管理！" },
            { "资产借出", "对不起，你无权进行资产借出管理！" },
            { "资产归还", "对不起，你无权进行资产归还管理！" },
            { "资产维修", "对不起，你无权进行资产维修管理！" },
            { "资产查询", "对不起，你无权进行资产查询！" },
            { "资产折旧", "对不起，你无权进行资产折旧管理！" },
            { "资产类别", "对不起，你无权进行资产类别设置！" },
            { "使用部门", "对不起，你无权进行使用部门设置！" },
            { "存放地点", "对不起，你无权进行存放地点设置！" },
            { "增加方式", "对不起，你无权进行增加方式设置！" },
            { "保管人员", "对不起，你无权进行保管人员设置！" },
            { "操作权限", "对不起，你无权进行操作权限设置！" },
            { "数据备份", "对不起，你无权进行数据备份！" },
            { "数据恢复", "对不起，你无权进行数据恢复！" },
            { "数据压缩", "对不起，你无权进行数据压缩！" },
            { "数据清理", "对不起，你无权进行数据清理！" },
        };
        for (const auto &r : rows)
            QTest::newRow(r[0]) << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1]);
    }
    // A "no" row and a missing row refuse alike, with the function's exact message;
    // a "yes" row admits silently.
    void refusedWithTheFunctionsOwnText()
    {
        QFETCH(QString, function);
        QFETCH(QString, message);
        setPermission(QStringLiteral("李四"), function, false);
        setPermission(QStringLiteral("赵六"), function, true);
        auto &host = m_folder->host();

        for (const QString &who : { QStringLiteral("李四"), QStringLiteral("王五") }) {
            host.clear();
            m_operator = who;
            QVERIFY2(!m_gate->check(function), qPrintable(who));
            QCOMPARE(host.messages.size(), 1);
            QCOMPARE(host.messages[0].icon, Dialogs::Icon::Error);
            QCOMPARE(host.messages[0].title, QStringLiteral("提示信息"));
            QCOMPARE(host.messages[0].text, message);
        }

        host.clear();
        m_operator = QStringLiteral("赵六");
        QVERIFY(m_gate->check(function));
        QVERIFY(host.messages.isEmpty());
    }

    // The super user passes every function without the database being read at all:
    // "no" rows are ignored and even an unreachable database does not matter.
    void superUserPassesWithoutReading()
    {
        m_operator = QStringLiteral("超级用户");
        for (const QString &f : PermissionGate::functionNames())
            setPermission(m_operator, f, false);
        for (const QString &f : PermissionGate::functionNames())
            QVERIFY2(m_gate->check(f), qPrintable(f));

        m_folder->connection().close();
        m_folder->connection().setConnectionString(
            connstr::working(m_folder->folder() + QStringLiteral("nowhere/"), QStringLiteral("x")));
        QVERIFY(m_gate->check(QStringLiteral("数据清理")));
        QVERIFY(m_folder->host().messages.isEmpty());
    }

    // Only the exact name is the super user; names are bound, never pasted into SQL.
    void operatorNameIsMatchedExactly_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("super user with a trailing blank") << QStringLiteral("超级用户 ") << false;
        QTest::newRow("quote in the name") << QStringLiteral("O'Brien") << true;
        QTest::newRow("sql in the name") << QStringLiteral("x' or '1'='1") << false;
    }
    void operatorNameIsMatchedExactly()
    {
        QFETCH(QString, who);
        QFETCH(bool, admitted);
        setPermission(QStringLiteral("O'Brien"), QStringLiteral("资产查询"), true);
        setPermission(QStringLiteral("李四"), QStringLiteral("资产查询"), true);
        m_operator = who;
        QCOMPARE(m_gate->check(QStringLiteral("资产查询")), admitted);
        QCOMPARE(m_folder->host().messages.size(), admitted ? 0 : 1);
    }

    // Every check reads the table again: a change counts at the next click, and a new
    // current operator at once.
    void changesCountAtTheNextCheck()
    {
        const QString f = QStringLiteral("资产查询");
        m_operator = QStringLiteral("李四");
        setPermission(m_operator, f, false);
        QVERIFY(!m_gate->check(f));
        setPermission(m_operator, f, true);
        QVERIFY(m_gate->check(f));
        setPermission(m_operator, f, false);
        QVERIFY(!m_gate->check(f));
        m_operator = QStringLiteral("超级用户");
        QVERIFY(m_gate->check(f));
        QCOMPARE(m_folder->host().messages.size(), 2);
    }

    // A failure to read the table is an error for the general report, not a silent pass.
    void readErrorIsThrown()
    {
        m_operator = QStringLiteral("李四");
        m_folder->exec(QStringLiteral("drop table [工作人员操作权限]"));
        QVERIFY_THROWS_EXCEPTION(DataError, m_gate->check(QStringLiteral("资产查询")));
    }
};

GDZC_TEST_MAIN(GateTest)
#include "tst_gate.moc"
