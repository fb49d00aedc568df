// The thirteen tables, their first rows, and the making of a new database file.
#include "store/schema.h"

#include "store/changelog.h"
#include "store/migration.h"
#include "store/settings.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "store/engineerror.h"
#include "store/errors.h"
#include "store/fileengine.h"
#include "store/serverengine.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace schema {

namespace {
// Builds a new register: its tables, its first rows and, for a file, the database file around
// them. createRegister picks the server or the file; both ways lead to fillNewDatabase, which
// works through the engine interface inside a transaction its caller has opened, so a failure
// leaves no partial register. It makes the version 1 tables, fills them, runs the migration steps
// up to the wanted version and records that version last. tableStatements and tableNames describe
// the same thirteen tables, and looksLikeOurs recognises a register by those names.
const char *const kAuto = "INTEGER PRIMARY KEY AUTOINCREMENT";

struct Function
{
    const char *group;
    const char *name;
    bool allowed;
};

// The permission template: every function with its main-window group and the value a
// new operator receives (yes for the asset and master-data functions).
const Function kFunctions[] = {
    { "资产管理", "资产增加", true },  { "资产管理", "资产变更", true },
    { "资产管理", "资产清理", true },  { "资产管理", "资产借出", true },
    { "资产管理", "资产归还", true },  { "资产管理", "资产维修", true },
    { "资产管理", "资产查询", true },  { "资产管理", "资产折旧", true },
    { "档案设置", "资产类别", true },  { "档案设置", "使用部门", true },
    { "档案设置", "存放地点", true },  { "档案设置", "增加方式", true },
    { "档案设置", "保管人员", true },  { "系统维护", "操作权限", false },
    { "系统维护", "数据备份", false }, { "系统维护", "数据恢复", false },
    { "系统维护", "数据压缩", false }, { "系统维护", "数据清理", false },
    { "系统维护", "操作日志", false },
};

void exec(sqlite3 *db, const QString &sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw engine::lastError(db);
}
} // namespace

// SQLCipher takes the page size after the key and before the first page is read, so the two calls
// keep this order and come first on a handle. SQLITE_OK does not prove the key right: a wrong one
// shows only when a page is read.
int keyHandle(sqlite3 *db, const QByteArray &key, int pageSize)
{
    sqlite3_key(db, key.constData(), key.size());
    const QByteArray pragma = "PRAGMA cipher_page_size=" + QByteArray::number(pageSize);
    return sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr);
}

// Written in the file's dialect; on a server, ServerEngine::execute passes each statement through
// server::rewrite, which looks for these spellings after a leading CREATE TABLE. There [编号]
// INTEGER PRIMARY KEY AUTOINCREMENT becomes "编号" integer generated by default as identity primary
// key, and DOUBLE becomes double precision.
QStringList tableStatements()
{
    const QString a = QString::fromLatin1(kAuto);
    return {
        QStringLiteral("CREATE TABLE [固定资产] ([编号] %1, [代码] TEXT, [名称] TEXT, [类别] TEXT, "
                       "[型号] TEXT, [生产厂家] TEXT, [出厂日期] DATE, [国标编号] TEXT, "
                       "[入帐日期] DATE, [净残值率] DOUBLE, [预计使用年限] INTEGER, [原值] DOUBLE, "
                       "[净值] DOUBLE, [数量] DOUBLE, [使用部门] TEXT, [使用情况] TEXT, "
                       "[存放地点] TEXT, [增加方式] TEXT, [保管员] TEXT, [备注] TEXT)")
                .arg(a),
        QStringLiteral("CREATE TABLE [固定资产借出] ([编号] %1, [类别] TEXT, [代码] TEXT, "
                       "[名称] TEXT, [型号] TEXT, [国标编号] TEXT, [借用日期] DATE, "
                       "[借用部门] TEXT, [借用人] TEXT, [数量] DOUBLE, [归还日期] DATE, "
                       "[注销人] TEXT)")
                .arg(a),
        QStringLiteral("CREATE TABLE [固定资产维修] ([编号] %1, [类别] TEXT, [代码] TEXT, "
                       "[名称] TEXT, [型号] TEXT, [国标编号] TEXT, [送修日期] DATE, "
                       "[配件名称] TEXT, [数量] DOUBLE, [单价] DOUBLE, [金额] DOUBLE, "
                       "[故障原因] TEXT, [维修日期] DATE, [维修状况] TEXT)")
                .arg(a),
        QStringLiteral("CREATE TABLE [固定资产折旧] ([代码] TEXT, [名称] TEXT, [型号] TEXT, "
                       "[类别] TEXT, [资产原值] DOUBLE, [资产净值] DOUBLE, [累计折旧] DOUBLE, "
                       "[本月折旧] DOUBLE)"),
        QStringLiteral("CREATE TABLE [固定资产类别] ([编号] %1, [固定资产类别] TEXT)").arg(a),
        QStringLiteral("CREATE TABLE [使用部门] ([编号] %1, [使用部门] TEXT)").arg(a),
        QStringLiteral("CREATE TABLE [存放地点] ([编号] %1, [存放地点名称] TEXT)").arg(a),
        QStringLiteral("CREATE TABLE [增加方式] ([编号] %1, [增加方式] TEXT)").arg(a),
        QStringLiteral("CREATE TABLE [保管人员] ([编号] %1, [保管员] TEXT, [使用部门] TEXT)").arg(a),
        QStringLiteral("CREATE TABLE [工作人员] ([操作人员] TEXT PRIMARY KEY, [操作密码] TEXT)"),
        QStringLiteral("CREATE TABLE [工作人员操作权限] ([操作人员] TEXT, [系统功能类别] TEXT, "
                       "[系统功能名称] TEXT, [操作权限] BOOLEAN, "
                       "PRIMARY KEY ([操作人员], [系统功能名称]))"),
        QStringLiteral("CREATE TABLE [操作权限集合表] ([系统功能类别] TEXT, "
                       "[系统功能名称] TEXT PRIMARY KEY, [操作权限] BOOLEAN)"),
        QStringLiteral("CREATE TABLE [用户信息] ([用户名称] TEXT, [联系地址] TEXT, [联系电话] TEXT, "
                       "[邮政编码] TEXT, [Email] TEXT, [图片路径] TEXT, [图片宽度] INTEGER, "
                       "[图片高度] INTEGER, [显示方式] INTEGER, [备注] TEXT)"),
    };
}

// Holds the version 1 tables only. A table that a later migration step adds does not belong here,
// since looksLikeOurs would then turn away files of earlier versions.
QStringList tableNames()
{
    return { QStringLiteral("固定资产"),     QStringLiteral("固定资产借出"),
             QStringLiteral("固定资产维修"), QStringLiteral("固定资产折旧"),
             QStringLiteral("固定资产类别"), QStringLiteral("使用部门"),
             QStringLiteral("存放地点"),     QStringLiteral("增加方式"),
             QStringLiteral("保管人员"),     QStringLiteral("工作人员"),
             QStringLiteral("工作人员操作权限"), QStringLiteral("操作权限集合表"),
             QStringLiteral("用户信息") };
}

void createDatabase(const QString &path, const QString &password, int version)
{
    if (QFileInfo::exists(path))
        throw DataError(QStringLiteral("数据库文件“%1”已经存在，不会覆盖").arg(path));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Built under a temporary name and renamed at the end, so a failure leaves nothing
    // half-made under the real name.
    const QString temp = path + QStringLiteral(".new");
    // A .new file left by an interrupted run could still hold tables, and CREATE TABLE would fail
    // on them.
    QFile::remove(temp);
    sqlite3 *db = nullptr;
    const QByteArray native = QFile::encodeName(temp);
    const int rc = sqlite3_open_v2(native.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails; it holds the message, so the text
        // is taken before the close. It is null only when memory ran out, and closing null does
        // nothing.
        const QString msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw DataError(QStringLiteral("无法建立数据库文件“%1”：").arg(path)
                        + engine::errorText(rc, msg, temp));
    }
    try {
        const QByteArray pw = password.toUtf8();
        // Without a password the handle is never keyed, and the file is written as plain SQLite.
        if (!pw.isEmpty()) {
            // 4 KiB cipher pages: a quarter of the page decryptions of the 1 KiB default.
            if (keyHandle(db, pw, cipherPageSize) != SQLITE_OK)
                throw engine::lastError(db);
        }
        // Set before BEGIN, as the journal mode cannot change inside a transaction. In this mode
        // the journal is gone after the commit, so the one renamed file is the whole database.
        exec(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        exec(db, QStringLiteral("BEGIN"));
        // The log's triggers record the new register's first rows as made by its creation.
        static const changelog::Context creating { QString(), QStringLiteral("建立数据库") };
        // The context is static because its address is handed over here, so it outlives the
        // handle.
        changelog::registerFunctions(db, &creating);
        engine::FileEngine file(db, false);
        fillNewDatabase(file, version);
        exec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        // Closing the handle drops the uncommitted transaction. It comes before the removal
        // because some systems do not delete an open file.
        sqlite3_close(db);
        QFile::remove(temp);
        throw;
    }
    sqlite3_close(db);
    // QFile::rename does not replace an existing file, so one that appeared under path since the
    // check at the top is kept.
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        throw DataError(QStringLiteral("数据库文件“%1”已经存在，不会覆盖").arg(path));
    }
}

void createRegister()
{
    const QString server = settings::value(QStringLiteral("Server")).trimmed();
    if (!server.isEmpty())
        server::createDatabase(server);
    else
        createDatabase(paths::databaseFile(), settings::databasePassword());
}

// The order matters: tables before rows, and the migration steps after both, so that they meet a
// filled version 1 register.
void fillNewDatabase(engine::Engine &db, int version)
{
    for (const QString &sql : tableStatements())
        db.execute(sql);
    {
        // The password comes from the settings file: bound, never pasted into the SQL.
        const auto q = db.prepare(
            QStringLiteral("INSERT INTO [工作人员] ([操作人员],[操作密码]) VALUES (?,?)"));
        const QByteArray user = QByteArray(superUser);
        const QByteArray pw = initialPassword().toUtf8();
        q->bindTextCopy(0, user.constData(), user.size());
        q->bindTextCopy(1, pw.constData(), pw.size());
        q->step();
    }
    const auto function = db.prepare(QStringLiteral(
        "INSERT INTO [操作权限集合表] ([系统功能类别],[系统功能名称],[操作权限]) VALUES (?,?,?)"));
    for (const Function &f : kFunctions) {
        // One prepared statement serves all nineteen rows; it has to be reset before it can take
        // new values and run again.
        function->reset();
        // Lengths are in UTF-8 bytes, not characters: 资产增加 is 4 characters but 12 bytes.
        function->bindTextCopy(0, f.group, qsizetype(std::strlen(f.group)));
        function->bindTextCopy(1, f.name, qsizetype(std::strlen(f.name)));
        function->bindBool(2, f.allowed);
        function->step();
    }
    db.execute(QStringLiteral("INSERT INTO [用户信息] ([用户名称],[联系地址],[联系电话],[邮政编码],"
                              "[Email],[图片路径],[图片宽度],[图片高度],[显示方式],[备注]) "
                              "VALUES ('','','','','','',450,300,2,'')"));
    // Version 1 is the tables above; each later version adds its step, as a migration would.
    for (const migration::Step &step : migration::steps()) {
        // At version 1 the later steps are all skipped. Each chosen step finishes with its
        // afterStep before the next one starts.
        if (step.version <= version) {
            for (const QString &sql : migration::statementsFor(step, db.kind()))
                db.execute(sql);
            migration::afterStep(db, step.version, 0, version);
        }
    }
    // On a server this updates the gdzc_schema row that server::createDatabase inserts with
    // version 0 beforehand; without that row nothing would be recorded.
    db.setSchemaVersion(version);
}

QString initialPassword()
{
    return settings::value(QStringLiteral("InitialPassword"),
                           QString::fromLatin1(initialSuperUserPassword));
}

// Further tables do not matter, and columns are not looked at. The connection is released on the
// failing path as well as the normal one.
bool looksLikeOurs(Connection &connection)
{
    QStringList present;
    try {
        present = connection.engine().tableNames();
    } catch (const DataError &) {
        connection.releaseIfIdle();
        throw;
    }
    connection.releaseIfIdle();
    for (const QString &t : tableNames())
        if (!present.contains(t))
            return false;
    return true;
}

} // namespace schema
