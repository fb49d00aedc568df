// The list of schema steps by version and the running of them.
#include "store/migration.h"

#include "store/changelog.h"
#include "store/engine.h"
#include "store/fileengine.h"
#include "store/errors.h"
#include "store/serverengine.h"
#include "store/serverlog.h"

namespace migration {

const std::vector<Step> &steps()
{
    static const std::vector<Step> list {
        // 2: the stock-take. A count, the assets it expects (copied when it starts, so that
        // later changes of the register leave it as it was) and every scan with time and place.
        { 2,
            {
                QStringLiteral("CREATE TABLE [盘点] ([编号] INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "[盘点名称] TEXT, [盘点日期] DATE, [盘点范围] TEXT, [范围值] TEXT, "
                               "[状态] TEXT, [操作人员] TEXT, [结束时间] TEXT)"),
                QStringLiteral("CREATE TABLE [盘点资产] ([盘点编号] INTEGER, [资产编号] INTEGER, "
                               "[代码] TEXT, [名称] TEXT, [类别] TEXT, [型号] TEXT, "
                               "[使用部门] TEXT, [存放地点] TEXT, "
                               "PRIMARY KEY ([盘点编号], [资产编号]))"),
                QStringLiteral("CREATE TABLE [盘点扫描] ([编号] INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "[盘点编号] INTEGER, [扫描时间] TEXT, [代码] TEXT, "
                               "[资产编号] INTEGER, [存放地点] TEXT, [说明] TEXT)"),
                QStringLiteral(
                    "CREATE INDEX [盘点扫描_资产] ON [盘点扫描] ([盘点编号], [资产编号])"),
            } },
        // 3: depreciation methods and impairment, beside the register. A category's default
        // method; each asset's methods with the month from which each counts (and, for 工作量法,
        // the work expected and its unit); the work of each month; every impairment entry.
        { 3,
            {
                QStringLiteral("CREATE TABLE [类别折旧方法] ([编号] INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "[固定资产类别] TEXT, [折旧方法] TEXT)"),
                QStringLiteral("CREATE TABLE [资产折旧方法] ([编号] INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "[资产编号] INTEGER, [变更日期] DATE, [折旧方法] TEXT, "
                               "[预计总工作量] DOUBLE, [工作量单位] TEXT, [操作人员] TEXT)"),
                QStringLiteral("CREATE TABLE [资产工作量] ([编号] INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "[资产编号] INTEGER, [年月] TEXT, [工作量] DOUBLE, [操作人员] TEXT)"),
                QStringLiteral("CREATE TABLE [资产减值准备] ([编号] INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "[资产编号] INTEGER, [减值日期] DATE, [减值金额] DOUBLE, "
                               "[减值原因] TEXT, [操作人员] TEXT)"),
                QStringLiteral("CREATE INDEX [资产折旧方法_资产] ON [资产折旧方法] ([资产编号])"),
                QStringLiteral("CREATE UNIQUE INDEX [资产工作量_月份] ON [资产工作量] ([资产编号], [年月])"),
                QStringLiteral("CREATE INDEX [资产减值准备_资产] ON [资产减值准备] ([资产编号])"),
            } },
        // The change log: its tables here, the row triggers of every table in afterStep.
        { changelog::schemaVersion, changelog::tableStatements() },
    };
    return list;
}

QStringList statementsFor(const Step &step, engine::Kind kind)
{
    // The log's view and chaining triggers are the file engine's; a server gets the log's
    // table and template row here and its functions and triggers in afterStep.
    if (kind == engine::Kind::Server && step.version == changelog::schemaVersion)
        return changelog::serverTableStatements();
    return step.statements;
}

void afterStep(engine::Engine &db, int stepVersion, int fromVersion, int toVersion)
{
    if (stepVersion < changelog::schemaVersion)
        return;
    if (db.kind() == engine::Kind::Server)
        serverlog::install(static_cast<server::ServerEngine &>(db));
    else
        changelog::installTriggers(static_cast<engine::FileEngine &>(db).handle());
    if (stepVersion == changelog::schemaVersion)
        db.execute(changelog::firstRecordStatement(fromVersion, toVersion));
}

void upgrade(engine::Engine &db, int fromVersion, int toVersion)
{
    for (const Step &step : steps()) {
        if (step.version <= fromVersion || step.version > toVersion)
            continue;
        db.begin();
        try {
            for (const QString &sql : statementsFor(step, db.kind()))
                db.execute(sql);
            afterStep(db, step.version, fromVersion, toVersion);
            db.setSchemaVersion(step.version);
            db.commit();
        } catch (...) {
            db.rollback();
            throw;
        }
    }
}

} // namespace migration
