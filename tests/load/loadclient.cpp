// One clerk of the load test: random operations on the register through the program's own data
// layer, each reported on standard output as it ended (committed, or refused as a conflict).
#include "assets/depreciation.h"
#include "stocktake/stocktake.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/rowguard.h"
#include "store/settings.h"
#include "store/statement.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>

namespace {

// Plays one clerk working on a shared register and prints a tab-separated line for what came of an
// operation. main opens one connection and loops over random operations: adding, renaming,
// lending, returning, scanning and deleting, with a depreciation run halfway for clients numbered
// below 2. For a rename or a return, randomRow supplies the row as read and rowguard::update gets
// it back with the new values, so a change made in between can surface as a ConflictError. Such
// conflicts are expected results and are printed; other exceptions end the process with code 1.
void say(const QStringList &fields)
{
    std::fputs((fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8().constData(), stdout);
    // Output to a pipe is buffered in blocks, so without the flush the lines of finished
    // operations would be lost if the process were killed.
    std::fflush(stdout);
}

// A random row of a query's result, by column, with its stored values; empty for none.
QHash<QString, QVariant> randomRow(Connection &db, const QString &sql, QRandomGenerator &random)
{
    Dataset rows(db, sql);
    rows.open();
    QHash<QString, QVariant> row;
    if (!rows.isEmpty()) {
        // bounded(n) gives 0 to n - 1, which are the valid record numbers here.
        rows.setRecNo(int(random.bounded(rows.recordCount())));
        row = rows.storedRow(QStringLiteral("编号"), rows.value(QStringLiteral("编号")));
    }
    rows.close();
    return row;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts as the first of the five.
    if (args.size() != 5) {
        std::fputs("用法：gdzc-loadclient 程序文件夹 客户编号 操作次数 盘点编号\n", stderr);
        return 1;
    }
    // Has to end in a slash, as the INI name is appended to it directly.
    const QString folder = args[1];
    const int client = args[2].toInt();
    const int operations = args[3].toInt();
    const qint64 countId = args[4].toLongLong();
    paths::setProgramFolderOverride(folder);
    Connection db;
    db.setConnectionString(
        connstr::working(folder, settings::databasePassword(folder + QStringLiteral("gdzc.INI"))));
    db.setKeepOpen(true);
    // The name is also written as 注销人 when this client returns a lending.
    const QString me = QStringLiteral("clerk%1").arg(client);
    db.setOperator(me);
    // The seed depends on the client number alone (17 for client 0, 7936 for client 1), so a
    // client draws the same numbers in each run while the clients differ from one another.
    QRandomGenerator random(quint32(client * 7919 + 17));
    try {
        stocktake::StockTake take(db, countId);
        for (int op = 0; op < operations; ++op) {
            // Client 3 in its operation 12 uses "c3-12". Added assets take the tag as their 代码,
            // and the leading c is how the delete case finds them apart from the shared S assets.
            const QString tag = QStringLiteral("c%1-%2").arg(client).arg(op);
            // With 100 operations clients 0 and 1 both come here at operation 50, so their runs
            // can overlap. The run takes the place of that turn's random operation.
            if (op == operations / 2 && client < 2) {
                try {
                    const auto sum = depreciation::run(db, 2024, 6);
                    say({ QStringLiteral("depr"), QStringLiteral("ok"),
                        QString::number(sum.rows) });
                } catch (const DataError &e) {
                    // Only the refusal because another run is under way is an expected result; it
                    // is told by its opening words, and other data errors are thrown on.
                    if (!e.text().startsWith(QStringLiteral("另一位操作人员正在计提折旧")))
                        throw;
                    say({ QStringLiteral("depr"), QStringLiteral("busy") });
                }
                continue;
            }
            // Six equally likely draws: two of them rename, and 5 falls to the default, the
            // delete.
            switch (random.bounded(6)) {
            case 0: {
                Statement add(db,
                    QStringLiteral("insert into [固定资产] ([代码],[名称],[使用情况],[原值],[净值],"
                                   "[净残值率],[预计使用年限],[数量],[入帐日期]) values "
                                   "(:dm,:mc,'使用中',1000,1000,0.05,5,1,'2023-01-01')"));
                add.setParam(u"dm", tag);
                add.setParam(u"mc", tag);
                add.execSQL();
                say({ QStringLiteral("add"), QString::number(add.lastInsertId()), tag });
                break;
            }
            case 1:
            case 2: {
                // Changes of the shared assets' names: read, think a moment, write.
                const auto row = randomRow(db,
                    QStringLiteral("select [编号],[名称] from [固定资产] where [代码] like 'S%'"),
                    random);
                // Up to 3 ms between read and write give other clients time to commit a change to
                // the same row.
                QThread::usleep(random.bounded(3000));
                const QVariant bh = row.value(QStringLiteral("编号"));
                try {
                    rowguard::update(db, QStringLiteral("固定资产"), QStringLiteral("编号"), bh,
                        { { QStringLiteral("名称"), tag } }, row);
                    // The old name goes out beside the new one, so successive changes of one asset
                    // can be followed through the output.
                    say({ QStringLiteral("change"), bh.toString(),
                        row.value(QStringLiteral("名称")).toString(), tag });
                } catch (const ConflictError &) {
                    say({ QStringLiteral("conflict"), QStringLiteral("change"), bh.toString(),
                        tag });
                }
                break;
            }
            case 3: {
                // Lends an asset, or returns a lending not yet returned.
                if (random.bounded(2) == 0) {
                    Statement lend(db,
                        QStringLiteral(
                            "insert into [固定资产借出] ([代码],[名称],[借用日期],[借用人],"
                            "[数量]) values ('S01','共享',:rq,:jyr,1)"));
                    lend.setParam(u"rq", QDate(2024, 5, 1));
                    lend.setParam(u"jyr", tag);
                    lend.execSQL();
                    say({ QStringLiteral("lend"), QString::number(lend.lastInsertId()) });
                    break;
                }
                const auto row = randomRow(db,
                    QStringLiteral("select * from [固定资产借出] where [归还日期] is null"),
                    random);
                // No lending is open, so the turn passes without an output line.
                if (row.isEmpty())
                    break;
                const QVariant bh = row.value(QStringLiteral("编号"));
                QThread::usleep(random.bounded(3000));
                try {
                    rowguard::update(db, QStringLiteral("固定资产借出"), QStringLiteral("编号"), bh,
                        { { QStringLiteral("归还日期"), QDate(2024, 6, 1) },
                            { QStringLiteral("注销人"), me } },
                        row);
                    say({ QStringLiteral("return"), bh.toString() });
                } catch (const ConflictError &) {
                    say({ QStringLiteral("conflict"), QStringLiteral("return"), bh.toString() });
                }
                break;
            }
            case 4: {
                // The upper bound is exclusive, so the codes run from S01 to S10.
                const QString code
                    = QStringLiteral("S%1").arg(random.bounded(1, 11), 2, 10, QLatin1Char('0'));
                const auto answer = take.scan(code, QStringLiteral("一号楼"),
                    QDateTime::currentDateTime(), [](const auto &) { return 0; });
                say({ QStringLiteral("scan"), code, QString::number(int(answer.outcome)) });
                break;
            }
            default: {
                // Delete of an asset added by anyone, named by all its values as read.
                Dataset rows(db,
                    QStringLiteral(
                        "select [编号],[代码],[名称] from [固定资产] where [代码] like 'c%'"));
                rows.open();
                if (rows.isEmpty())
                    break;
                rows.setRecNo(int(random.bounded(rows.recordCount())));
                // Read before the delete, after which the row is no longer there to ask.
                const QString bh = rows.fieldText(QStringLiteral("编号"));
                QThread::usleep(random.bounded(3000));
                try {
                    rows.deleteCurrent();
                    say({ QStringLiteral("delete"), bh });
                } catch (const ConflictError &) {
                    say({ QStringLiteral("conflict"), QStringLiteral("delete"), bh });
                }
                break;
            }
            }
        }
    } catch (const std::exception &e) {
        std::fputs((exceptionText(e) + QLatin1Char('\n')).toUtf8().constData(), stderr);
        return 1;
    }
    return 0;
}
