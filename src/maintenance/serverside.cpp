// The server's backup (pg_dump, checked, renamed), restore (checked, one transaction) and
// compaction (VACUUM (ANALYZE)).
#include "maintenance/serverside.h"

#include "store/connection.h"
#include "store/engine.h"
#include "store/errors.h"
#include "store/changelog.h"
#include "store/schema.h"
#include "store/serverlog.h"
#include "store/sessions.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace maintenance {

namespace {

const QString binaries = QStringLiteral("/usr/lib/postgresql/15/bin/");

// Runs one of PostgreSQL's programs while the window keeps ticking; its own words follow ours.
QByteArray runTool(const QString &tool, const QStringList &args, const QString &sentence,
    const std::function<void()> &tick)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QFileInfo::exists(binaries + tool) ? binaries + tool : tool, args);
    if (!p.waitForStarted(10000))
        throw DataError(sentence + QStringLiteral("（无法启动 %1）").arg(tool));
    while (!p.waitForFinished(100))
        if (tick)
            tick();
    const QByteArray output = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw DataError(sentence + QStringLiteral("（")
            + QString::fromUtf8(p.readAllStandardError()).trimmed() + QStringLiteral("）"));
    return output;
}

// A dump that pg_restore cannot list is no backup; one that lacks a table of the register neither.
void checkDump(const QString &dump, const std::function<void()> &tick)
{
    const QString listing = QString::fromUtf8(runTool(QStringLiteral("pg_restore"),
        { QStringLiteral("--list"), dump }, QStringLiteral("备份文件检查未通过"), tick));
    for (const QString &table : schema::tableNames())
        if (!listing.contains(QStringLiteral("TABLE DATA public %1 ").arg(table)))
            throw DataError(QStringLiteral("备份文件检查未通过：缺少数据表“%1”").arg(table));
}

// The schema version a dump's script records in its bookkeeping table; 0 when it records none.
int dumpVersion(const QByteArray &script)
{
    static const QByteArray head = "COPY public.gdzc_schema (version) FROM stdin;\n";
    const qsizetype at = script.indexOf(head);
    if (at < 0)
        return 0;
    const qsizetype start = at + head.size();
    return script.mid(start, script.indexOf('\n', start) - start).toInt();
}

} // namespace

QString backupServer(Connection &db, const QString &folder, const std::function<void()> &tick)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.exists())
        throw DataError(QStringLiteral("备份目录“%1”不存在").arg(folder));
    if (!info.isDir())
        throw DataError(QStringLiteral("“%1”不是文件夹").arg(folder));
    if (db.inTransaction())
        throw DataError(QStringLiteral("有未完成的数据库操作，请稍后再备份。"));
    // The setting holds no password (refused at every connection); pg_dump finds it in the
    // same password or service file.
    const QString server = settings::value(QStringLiteral("Server")).trimmed();
    const QString target = QDir(folder).filePath(QString::fromLatin1(serverBackupFileName));
    const QString temp = target + QStringLiteral(".partial");
    QFile::remove(temp);
    try {
        runTool(QStringLiteral("pg_dump"),
            { QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
                QStringLiteral("--no-privileges"), QStringLiteral("--file=") + temp,
                QStringLiteral("--dbname=") + server },
            QStringLiteral("无法备份数据库服务器上的数据"), tick);
        checkDump(temp, tick);
        QFile::remove(target + QStringLiteral(".old"));
        if (QFile::exists(target) && !QFile::rename(target, target + QStringLiteral(".old")))
            throw DataError(QStringLiteral("无法替换原备份文件“%1”").arg(target));
        if (!QFile::rename(temp, target)) {
            QFile::rename(target + QStringLiteral(".old"), target);
            throw DataError(QStringLiteral("无法写入备份文件“%1”").arg(target));
        }
        QFile::remove(target + QStringLiteral(".old"));
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    return target;
}

void compactServer(Connection &db, const std::function<void()> &tick)
{
    if (db.inTransaction())
        throw DataError(QStringLiteral("有未完成的数据库操作，请稍后再压缩。"));
    for (const QString &table : schema::tableNames()) {
        db.execute(QStringLiteral("vacuum (analyze) [%1]").arg(table));
        if (tick)
            tick();
    }
}

void restoreServer(Connection &db, const QString &dump, const std::function<void()> &tick)
{
    if (dump.isEmpty() || !QFileInfo(dump).isFile())
        throw DataError(QStringLiteral("找不到备份文件“%1”").arg(dump));
    if (db.inTransaction())
        throw DataError(QStringLiteral("有未完成的数据库操作，请稍后再恢复。"));
    const auto others = sessions::others(db);
    if (!others.isEmpty())
        throw DataError(QStringLiteral("以下操作人员正在使用系统，请他们退出后再恢复数据：")
            + sessions::describe(others));
    checkDump(dump, tick);
    // The rows as SQL text, read back through this connection: the emptying and the loading
    // are one transaction, and the statement triggers tell the other clerks what changed.
    const QByteArray script = runTool(QStringLiteral("pg_restore"),
        { QStringLiteral("--data-only"), QStringLiteral("--file=-"), dump },
        QStringLiteral("无法读取备份文件"), tick);
    // The rows go into the register's tables as they are now: a dump of another version would
    // lose what the steps between the two versions added.
    const int version = dumpVersion(script), current = db.engine().schemaVersion();
    if (version != current)
        throw DataError(QStringLiteral("备份文件的数据库版本（%1）与服务器上的数据库（版本 %2）"
                                       "不同，不能恢复。")
                            .arg(version)
                            .arg(current));
    db.transaction([&] {
        // The log stays (its records are never deleted) and the rows put back are recorded
        // once, by the restore's own record, not row by row.
        serverlog::pauseRowRecords(db.engine());
        for (const QString &table : db.engine().tableNames()) {
            if (table.startsWith(QLatin1String("gdzc_"))
                || table == QString::fromUtf8(changelog::logTable))
                continue;
            db.engine().deleteAll(table);
            if (tick)
                tick();
        }
        db.loadRows(script);
    });
}

} // namespace maintenance
