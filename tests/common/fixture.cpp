// The temporary program folder every window test runs on.
#include "fixture.h"

#include "store/dataset.h"
#include "store/schema.h"
#include "store/serverengine.h"
#include "store/settings.h"
#include "store/statement.h"
#include "testserver.h"

#include <QDir>

// Sets up a disposable program environment for a test and gives it short ways to run SQL on the
// register. Construction goes in a fixed order: folders and settings, then the database in a file
// or on the test server, then the connection made from them, and last the recording dialog host.
// Destruction withdraws the process-wide host and folder override and drops a server database. An
// empty m_server is what tells the other methods that the register is the file.
TestFolder::TestFolder()
{
    const QString f = folder();
    QDir().mkpath(f + QStringLiteral("data"));
    QDir().mkpath(f + QStringLiteral("backup"));
    QDir().mkpath(f + QStringLiteral("背景图"));
    settings::setValueIn(iniPath(), QStringLiteral("Input"), QString());
    paths::setProgramFolderOverride(f);
    if (testserver::wanted()) {
        // The same folder and settings; the register lives on the run's server.
        m_server = testserver::newDatabase();
        // connstr::working below is handed the folder and a password but no server string, so the
        // Server entry has to be in the INI before the connection is made.
        settings::setValueIn(iniPath(), QStringLiteral("Server"), m_server);
        server::createDatabase(m_server);
    } else {
        schema::createDatabase(databasePath(), settings::databasePassword(iniPath()));
    }
    m_connection = std::make_unique<Connection>();
    m_connection->setConnectionString(connstr::working(f, settings::databasePassword(iniPath())));
    Dialogs::setHost(&m_host);
}

TestFolder::~TestFolder()
{
    // The host registered in the constructor is a member of this object, so its address must be
    // withdrawn before the member is destroyed.
    Dialogs::setHost(nullptr);
    // Closed before the database is dropped, and before m_dir removes the folder; m_dir is the
    // first member declared and so the last destroyed.
    m_connection->close();
    paths::setProgramFolderOverride(QString());
    if (!m_server.isEmpty()) {
        // Destructors are noexcept, so an exception leaving this one would end the whole test
        // program.
        try {
            testserver::dropDatabase(m_server);
        } catch (const std::exception &) {
            // The whole server goes at the end of the run.
        }
    }
}

QString TestFolder::folder() const { return m_dir.path() + QLatin1Char('/'); }

QString TestFolder::databasePath() const { return folder() + QStringLiteral("data/assets.qvd"); }

QString TestFolder::iniPath() const { return folder() + QStringLiteral("gdzc.INI"); }

void TestFolder::exec(const QString &sql) { m_connection->execute(sql); }

QVariant TestFolder::scalar(const QString &sql)
{
    Dataset d(*m_connection, sql);
    d.open();
    const QVariant v = d.isEmpty() ? QVariant() : d.valueAt(0, 0);
    d.close();
    return v;
}

QStringList TestFolder::rows(const QString &sql)
{
    Dataset d(*m_connection, sql);
    d.open();
    QStringList out;
    for (int r = 0; r < d.recordCount(); ++r) {
        QStringList cells;
        // An invalid value is written as <null> to tell it from a stored empty text: 1, null and
        // an empty text read "1|<null>|".
        for (int c = 0; c < d.columnCount(); ++c)
            cells.append(d.valueAt(r, c).isValid() ? d.textAt(r, c) : QStringLiteral("<null>"));
        out.append(cells.join(QLatin1Char('|')));
    }
    d.close();
    return out;
}

void TestFolder::refuseWrites(
    const QString &event, const QString &table, const QString &message, const QString &when)
{
    // Doubling the quotes keeps the message one SQL literal: can't becomes 'can''t'.
    const QString quoted = QLatin1Char('\'')
        + QString(message).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    if (!onServer()) {
        exec(QStringLiteral("create trigger refuse before %1 on [%2] %3 begin select "
                            "raise(abort, %4); end")
                 .arg(event, table, when.isEmpty() ? QString() : QStringLiteral("when ") + when,
                     quoted));
        return;
    }
    // PostgreSQL triggers call a function, so the condition moves into its body. Returning new
    // lets the other rows through; a null from a before trigger would skip them silently. A
    // percent sign in the message would be read by raise as a placeholder.
    exec(QStringLiteral("create function refuse_%1() returns trigger language plpgsql as $$ "
                        "begin if %2 then raise exception %3; end if; return new; end $$")
             .arg(event, when.isEmpty() ? QStringLiteral("true") : when, quoted));
    exec(QStringLiteral("create trigger refuse before %1 on [%2] for each row execute function "
                        "refuse_%1()")
             .arg(event, table));
}

qint64 TestFolder::addAsset(const QVariantMap &columns)
{
    QVariantMap row = {
        { QStringLiteral("代码"), QStringLiteral("ZC001") },
        { QStringLiteral("名称"), QStringLiteral("台式电脑") },
        { QStringLiteral("类别"), QStringLiteral("电子设备") },
        { QStringLiteral("型号"), QStringLiteral("T1") },
        { QStringLiteral("生产厂家"), QStringLiteral("联想集团") },
        { QStringLiteral("出厂日期"), QDate(2022, 12, 1) },
        { QStringLiteral("国标编号"), QStringLiteral("GB1") },
        { QStringLiteral("入帐日期"), QDate(2023, 1, 15) },
        { QStringLiteral("净残值率"), 0.05 },
        { QStringLiteral("预计使用年限"), 5 },
        { QStringLiteral("原值"), 10000.0 },
        { QStringLiteral("净值"), 10000.0 },
        { QStringLiteral("数量"), 1.0 },
        { QStringLiteral("使用部门"), QStringLiteral("财务处") },
        { QStringLiteral("使用情况"), QStringLiteral("使用中") },
        { QStringLiteral("存放地点"), QStringLiteral("一号楼101室") },
        { QStringLiteral("增加方式"), QStringLiteral("购入") },
        { QStringLiteral("保管员"), QStringLiteral("王伟") },
        { QStringLiteral("备注"), QString() },
    };
    // insert replaces the value of a key already there, so a caller's column wins over the
    // default.
    for (auto it = columns.begin(); it != columns.end(); ++it)
        row.insert(it.key(), it.value());
    QStringList names, marks;
    int i = 0;
    // QVariantMap iterates in key order, and the map is not changed between the two loops, so :p0,
    // :p1 and so on meet the same columns when the values are set.
    for (auto it = row.begin(); it != row.end(); ++it, ++i) {
        names.append(QLatin1Char('[') + it.key() + QLatin1Char(']'));
        marks.append(QStringLiteral(":p%1").arg(i));
    }
    Statement s(*m_connection,
        QStringLiteral("insert into [固定资产] (%1) values (%2)")
            .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    i = 0;
    for (auto it = row.begin(); it != row.end(); ++it, ++i)
        s.setParam(QStringLiteral("p%1").arg(i), it.value());
    s.execSQL();
    return s.lastInsertId();
}
