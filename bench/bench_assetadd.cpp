// Benchmark of "保存" in the asset-add window over a large register, beside a raw-engine baseline.
#include "bench.h"

#include "assets/assetaddform.h"
#include "assets/asseteditor.h"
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
#include <cstdio>
#include <sqlcipher/sqlite3.h>

namespace {

const char *const benchName = "基准测试资产";


void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        qFatal("asset_add_save: %s failed: %s", what, sqlite3_errmsg(db));
}

// The least a save can do on the engine: one insert of the nineteen columns and its commit
// (the engine's own transaction). Our save also brings the open list up to date; the new row
// is patched in, so nothing more is read.
void rawSave(sqlite3 *db)
{
    sqlite3_stmt *insert = nullptr;
    const QByteArray insertSql = QStringLiteral(
        "insert into [固定资产] ([代码],[名称],[类别],[型号],[生产厂家],[出厂日期],[国标编号],"
        "[入帐日期],[净残值率],[预计使用年限],[原值],[净值],[数量],[使用部门],[使用情况],"
        "[存放地点],[增加方式],[保管员],[备注]) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                                     .toUtf8();
    check(sqlite3_prepare_v2(db, insertSql.constData(), -1, &insert, nullptr), db, "prepare");
    const char *texts[] = { "BENCH-1", benchName, "电子设备", "B-100", "基准厂家", "2023-05-06",
        "GB-BENCH", "2024-02-29" };
    for (int i = 0; i < 8; ++i)
        sqlite3_bind_text(insert, i + 1, texts[i], -1, SQLITE_STATIC);
    sqlite3_bind_double(insert, 9, 0.05);
    sqlite3_bind_int64(insert, 10, 5);
    sqlite3_bind_double(insert, 11, 2.12);
    sqlite3_bind_double(insert, 12, 2.12);
    sqlite3_bind_double(insert, 13, 1);
    const char *lists[] = { "财务处", "使用中", "仓库", "购入", "", "benchmark" };
    for (int i = 0; i < 6; ++i)
        sqlite3_bind_text(insert, 14 + i, lists[i], -1, SQLITE_STATIC);
    check(sqlite3_step(insert), db, "insert");
    sqlite3_finalize(insert);
}

} // namespace

GDZC_BENCH(asset_add_save)
{
    if (assets < 100000)
        return;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        qFatal("asset_add_save needs the widget application object");

    const QString folder = bench::demoFolder(assets);
    Connection db;
    bench::programConnection(db, folder);
    // A save that fails would otherwise wait on a message box.
    Dialogs::RecordingHost host;
    Dialogs::setHost(&host);

    auto scalar = [&db](const QString &sql) {
        Dataset d(db, sql);
        d.open();
        const qint64 v = d.valueAt(0, 0).toLongLong();
        d.close();
        return v;
    };
    const qint64 lastKey = scalar(QStringLiteral("select max([编号]) from [固定资产]"));
    const qint64 count = scalar(QStringLiteral("select count(*) from [固定资产]"));

    {
        TgdzczjForm form(db);
        form.prepare();
        const int before = form.ADODS_gdzc->recordCount();
        int saves = 0;
        int rawSaves = 0;
        // The baseline writes into a copy of the file, of the same size and with the same page
        // cache: a write into the register itself would be another program's change, after
        // which ours must read everything again.
        QTemporaryDir copy;
        QDir().mkpath(copy.path() + QStringLiteral("/data"));
        if (!QFile::copy(folder + QStringLiteral("data/assets.qvd"),
                copy.path() + QStringLiteral("/data/assets.qvd")))
            qFatal("asset_add_save: the baseline copy failed");
        sqlite3 *raw = bench::rawOpen(copy.path() + QLatin1Char('/'));
        bench::reportPaired(
            "asset_add_save", assets,
            [&] {
                bench::fillAssetEntry(form.editor(), QStringLiteral("BENCH-1"));
                form.BitBtn1Click();
                ++saves;
            },
            [&] {
                rawSave(raw);
                ++rawSaves;
            });
        sqlite3_close(raw);
        if (!host.messages.isEmpty())
            qFatal("asset_add_save: the save reported \"%s\"", qPrintable(host.lastText()));
        if (form.ADODS_gdzc->recordCount() < before + saves)
            qFatal("asset_add_save: the register does not show the new assets");
        form.FormClose();
    }

    Dialogs::setHost(nullptr);

    // Leave the shared demo database as it was for the benchmarks that follow.
    Statement cleanup(db, QStringLiteral("delete from [固定资产] where [编号]>:bh"));
    cleanup.setParam(QStringLiteral("bh"), lastKey);
    cleanup.execSQL();
    if (scalar(QStringLiteral("select count(*) from [固定资产]")) != count)
        qFatal("asset_add_save: the demo register was not restored");
    db.close();
}
