// Benchmark of the asset query with three criteria beside a raw query with the same WHERE.
#include "bench.h"

#include "assets/assetqueryform.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/settings.h"
#include "widgets/datagrid.h"

#include <sqlcipher/sqlite3.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Any code but SQLITE_OK ends the whole run through qFatal, so a baseline whose statement did not
// compile is never timed.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK)
        qFatal("query_three_criteria baseline: %s", sqlite3_errmsg(db));
}

// Every column of every matching row read out, as a cached result set would hold them.
int rawQuery(sqlite3 *db)
{
    // Prepared and finalized on every call, so each timed baseline run includes compiling the SQL.
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db,
              "select * from [固定资产] where [净值]<>0 and [名称] like '%电%' "
              "and [原值]>1000 and [使用部门]=?",
              -1, &st, nullptr),
        db);
    // SQLITE_STATIC makes SQLite keep the pointer without copying; the literal outlives the
    // statement.
    sqlite3_bind_text(st, 1, "财务处", -1, SQLITE_STATIC);
    int rows = 0;
    // Volatile, so the compiler cannot drop the additions that use the column values.
    volatile size_t bytes = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                bytes = bytes + size_t(sqlite3_column_int64(st, c) & 1);
                break;
            case SQLITE_FLOAT:
                bytes = bytes + size_t(sqlite3_column_double(st, c) > 0);
                break;
            case SQLITE_TEXT:
                // The text is fetched before its length, so any conversion to UTF-8 is done when
                // the bytes are counted.
                sqlite3_column_text(st, c);
                bytes = bytes + size_t(sqlite3_column_bytes(st, c));
                break;
            // NULLs and blobs add nothing to the sum.
            default:
                break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

} // namespace

GDZC_BENCH(query_three_criteria)
{
    if (assets != 100000)
        return;
    const QString folder = bench::demoFolder(assets);
    Connection connection;
    bench::programConnection(connection, folder);

    TgdzccxForm form(connection);
    form.setAttribute(Qt::WA_DontShowOnScreen);
    form.prepare();
    form.show();
    // The entries mirror the baseline's WHERE: 电 for the like pattern, 1000 for the bound on 原值,
    // 财务处 for the bound parameter.
    form.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("电"));
    form.findChild<QLineEdit *>(QStringLiteral("Edit3"))->setText(QStringLiteral("1000"));
    form.findChild<QRadioButton *>(QStringLiteral("RadioButton4"))->setChecked(true);
    form.findChild<QComboBox *>(QStringLiteral("ComboBox5"))->setEditText(QStringLiteral("财务处"));
    // An untimed first query, which also gives the row count for the comparison at the end.
    form.BitBtn1Click();
    const int ourRows = form.DBGrid1()->model()->rowCount();

    // Both keep their handle open across runs, with the same page cache.
    sqlite3 *db = bench::rawOpen(folder);
    int rawRows = 0;
    bench::reportPaired(
        "query_three_criteria", assets, [&] { form.BitBtn1Click(); },
        [&] { rawRows = rawQuery(db); }, bench::readPairs);
    sqlite3_close(db);

    form.FormClose();
    // Equal counts show that both sides did the same work; zero is refused too, since two empty
    // results would also agree.
    if (ourRows != rawRows || ourRows == 0)
        qFatal("query_three_criteria: %d rows against %d in the baseline", ourRows, rawRows);
}
