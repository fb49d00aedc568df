// Benchmarks of the change log: what its records add to a save, and that a save does not slow
// down as the log grows.
#include "bench.h"

#include "assets/assetaddform.h"
#include "assets/asseteditor.h"
#include "store/changelog.h"
#include "store/fileengine.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/statement.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <sqlcipher/sqlite3.h>

#include <memory>

namespace {


// A copy of a demo folder, for writes that must not change the shared one.
struct FolderCopy
{
    QTemporaryDir dir;
    QString folder;
    explicit FolderCopy(const QString &from)
    {
        folder = dir.path() + QLatin1Char('/');
        QDir().mkpath(folder + QStringLiteral("data"));
        if (!QFile::copy(from + QStringLiteral("data/assets.qvd"), folder + QStringLiteral("data/assets.qvd"))
            || !QFile::copy(from + QStringLiteral("gdzc.INI"), folder + QStringLiteral("gdzc.INI")))
            qFatal("changelog bench: the copy failed");
    }
};

void exec(sqlite3 *db, const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
        qFatal("changelog bench: %s", message);
}

// The row triggers of every table dropped: the register as it was before the log.
void dropRowTriggers(const QString &folder)
{
    sqlite3 *db = bench::rawOpen(folder);
    engine::FileEngine file(db, false);
    for (const changelog::TableShape &t : changelog::loggedTables(file))
        for (const char *kind : { changelog::kindInsert, changelog::kindUpdate, changelog::kindDelete })
            exec(db, QStringLiteral("DROP TRIGGER IF EXISTS [日志_%1_%2]").arg(t.name, QString::fromUtf8(kind)));
    sqlite3_close(db);
}

// Grows the log to `records` records, each chained by the log's own trigger.
void growLog(const QString &folder, qint64 records)
{
    sqlite3 *db = bench::rawOpen(folder);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM [操作日志]", -1, &st, nullptr);
    sqlite3_step(st);
    const qint64 have = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (records > have)
        exec(db, QStringLiteral("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                                "WHERE i<%1) INSERT INTO [操作日志写入] ([时间],[操作人员],[功能],[表名],"
                                "[主键],[操作],[资产代码],[原值],[新值]) SELECT "
                                "'2024-01-01 08:00:00','基准','资产变更','固定资产',i,'修改',"
                                "'ZC'||i,'名称=旧的名称','名称=新的名称' FROM n; COMMIT")
                     .arg(records - have));
    sqlite3_close(db);
}

// The add window on one folder's connection, its saves counted.
struct Saver
{
    std::unique_ptr<Connection> db = std::make_unique<Connection>();
    std::unique_ptr<TgdzczjForm> form;
    explicit Saver(const QString &folder)
    {
        db->setConnectionString(bench::connectionString(folder));
        db->setKeepOpen(true);
        db->setLogContext(QStringLiteral("基准"), QStringLiteral("资产增加"));
        form = std::make_unique<TgdzczjForm>(*db);
        form->prepare();
    }
    ~Saver()
    {
        form->FormClose();
        form.reset();
        db->close();
    }
    void save()
    {
        bench::fillAssetEntry(form->editor(), QStringLiteral("LOG-1"));
        form->BitBtn1Click();
    }
};

} // namespace

// "保存" of the add window with its change-log record beside the same save on a copy of the
// file without the log's triggers.
GDZC_BENCH(asset_add_save_log)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        qFatal("asset_add_save_log needs the widget application object");
    Dialogs::RecordingHost host;
    Dialogs::setHost(&host);
    const QString demo = bench::demoFolder(assets);
    FolderCopy logged(demo);
    FolderCopy unlogged(demo);
    dropRowTriggers(unlogged.folder);
    {
        Saver ours(logged.folder);
        Saver base(unlogged.folder);
        bench::reportPaired("asset_add_save_log", assets, [&] { ours.save(); }, [&] { base.save(); }, 25);
    }
    if (!host.messages.isEmpty())
        qFatal("asset_add_save_log: the save reported \"%s\"", qPrintable(host.lastText()));
    Dialogs::setHost(nullptr);
}

// The same save on a file whose log holds 1,000,000 records beside one whose log holds 10,000:
// the ratio stays at 1 when the cost of a save does not grow with the log.
GDZC_BENCH(asset_add_save_log_size)
{
    if (assets != 1000)
        return;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        qFatal("asset_add_save_log_size needs the widget application object");
    Dialogs::RecordingHost host;
    Dialogs::setHost(&host);
    const QString demo = bench::demoFolder(assets);
    FolderCopy small(demo);
    FolderCopy large(demo);
    growLog(small.folder, 10000);
    growLog(large.folder, 1000000);
    {
        Saver ours(large.folder);
        Saver base(small.folder);
        bench::reportPaired("asset_add_save_log_size", assets, [&] { ours.save(); }, [&] { base.save(); }, 25);
    }
    if (!host.messages.isEmpty())
        qFatal("asset_add_save_log_size: the save reported \"%s\"", qPrintable(host.lastText()));
    Dialogs::setHost(nullptr);
}
