// Several clerks at once, as separate programs on one register: nothing lost or doubled, every
// refused write reported to its clerk, and the final register what their reports replay to.
#include "fixture.h"

#include "stocktake/stocktake.h"
#include "store/changelog.h"
#include "store/connection.h"

#include <QDate>
#include <QProcess>
#include <QTest>
#include <memory>
#include <vector>

class LoadTest : public QObject
{
    Q_OBJECT
private slots:
    void clerksAtOnce();
};

void LoadTest::clerksAtOnce()
{
#ifndef GDZC_LOADCLIENT
    QFAIL("the load client is not built");
#else
    TestFolder folder;
    // Eight clerks on a server; three programs on one file, as an office shares it.
    const int clients = folder.onServer() ? 8 : 3;
    const int operations = 200;
    QHash<QString, QString> initial; // shared asset 编号 -> name
    for (int i = 1; i <= 10; ++i) {
        const QString code = QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
        const qint64 bh = folder.addAsset({ { QStringLiteral("代码"), code },
            { QStringLiteral("名称"), QStringLiteral("共享") + code },
            { QStringLiteral("存放地点"), QStringLiteral("一号楼") } });
        initial.insert(QString::number(bh), QStringLiteral("共享") + code);
    }
    const qint64 count = stocktake::StockTake::start(folder.connection(),
        QStringLiteral("同时盘点"), QDate(2024, 6, 30), {}, QStringLiteral("超级用户"));
    folder.connection().close();

    std::vector<std::unique_ptr<QProcess>> running;
    for (int c = 0; c < clients; ++c) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(GDZC_LOADCLIENT),
            { folder.folder(), QString::number(c), QString::number(operations),
                QString::number(count) });
        running.push_back(std::move(p));
    }
    QList<QStringList> reports;
    for (auto &p : running) {
        QVERIFY2(p->waitForFinished(240000), "a clerk did not finish in time");
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
            p->readAllStandardError().constData());
        for (const QByteArray &line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                reports.append(QString::fromUtf8(line).split(QLatin1Char('\t')));
    }

    QHash<QString, QString> added; // 编号 -> tag
    QSet<QString> deleted, returned, conflictedNames;
    QHash<QString, QHash<QString, QString>> changes; // 编号 -> old -> new
    int lent = 0, counted = 0, conflicts = 0, runs = 0;
    for (const QStringList &r : reports) {
        const QString &kind = r[0];
        if (kind == QLatin1String("add")) {
            QVERIFY2(!added.contains(r[1]), "one key given twice");
            added.insert(r[1], r[2]);
        } else if (kind == QLatin1String("delete")) {
            QVERIFY2(!deleted.contains(r[1]), "one asset deleted by two clerks");
            deleted.insert(r[1]);
        } else if (kind == QLatin1String("change")) {
            // Each change names the value it replaced: two that replaced the same value would
            // mean one undid the other.
            QVERIFY2(!changes[r[1]].contains(r[2]), qPrintable(r.join(QLatin1Char(' '))));
            changes[r[1]].insert(r[2], r[3]);
        } else if (kind == QLatin1String("lend")) {
            ++lent;
        } else if (kind == QLatin1String("return")) {
            QVERIFY2(!returned.contains(r[1]), "one lending returned by two clerks");
            returned.insert(r[1]);
        } else if (kind == QLatin1String("scan")) {
            const auto outcome = stocktake::Outcome(r[2].toInt());
            if (outcome == stocktake::Outcome::Found
                || outcome == stocktake::Outcome::FoundElsewhere)
                ++counted;
        } else if (kind == QLatin1String("conflict")) {
            ++conflicts;
            if (r[1] == QLatin1String("change"))
                conflictedNames.insert(r[3]);
        } else if (kind == QLatin1String("depr")) {
            runs += r[1] == QLatin1String("ok");
        }
    }
    qInfo("%d clerks: %d reports, %lld adds, %lld deletes, %d conflicts, %d runs", clients,
        int(reports.size()), qlonglong(added.size()), qlonglong(deleted.size()), conflicts, runs);
    QVERIFY(!added.isEmpty());
    QVERIFY(runs >= 1);
    QVERIFY2(conflicts > 0, "the clerks never met: the test shows nothing");

    // Added assets: each committed one is there once unless a committed delete took it.
    const QStringList rows = folder.rows(QStringLiteral(
        "select [编号],[名称] from [固定资产] where [代码] like 'c%' order by [编号]"));
    QSet<QString> present;
    for (const QString &row : rows) {
        const QString bh = row.section(QLatin1Char('|'), 0, 0);
        QVERIFY2(added.value(bh) == row.section(QLatin1Char('|'), 1), qPrintable(row));
        QVERIFY2(!deleted.contains(bh), qPrintable(row));
        present.insert(bh);
    }
    QCOMPARE(present.size() + deleted.size(), added.size());

    // Shared assets: replaying the committed changes from the first name gives the stored one,
    // through every committed change; a refused change's name is nowhere.
    for (auto it = initial.cbegin(); it != initial.cend(); ++it) {
        QString name = it.value();
        const auto chain = changes.value(it.key());
        int steps = 0;
        while (chain.contains(name) && steps <= chain.size()) {
            name = chain.value(name);
            ++steps;
        }
        QCOMPARE(steps, chain.size());
        const QString stored
            = folder
                  .scalar(
                      QStringLiteral("select [名称] from [固定资产] where [编号]=%1").arg(it.key()))
                  .toString();
        QCOMPARE(stored, name);
        QVERIFY(!conflictedNames.contains(stored));
    }

    // Lendings: every one there, returned exactly by the returns reported.
    QCOMPARE(folder.scalar(QStringLiteral("select count(*) from [固定资产借出]")).toInt(), lent);
    const QStringList back = folder.rows(
        QStringLiteral("select [编号] from [固定资产借出] where [归还日期] is not null"));
    QCOMPARE(QSet<QString>(back.cbegin(), back.cend()), returned);

    // The count: each asset counted once, as often as the scanners were told it was counted.
    QCOMPARE(
        folder
            .scalar(QStringLiteral("select count(*) from [盘点扫描] where [资产编号] is not null"))
            .toInt(),
        counted);
    QCOMPARE(
        folder.scalar(QStringLiteral("select count(distinct [资产编号]) from [盘点扫描]")).toInt(),
        counted);

    // The change log: one record per asset added by a clerk, and its chain unbroken though
    // the clerks committed at once.
    QCOMPARE(folder
                 .scalar(QStringLiteral("select count(*) from [操作日志] where [表名]='固定资产' "
                                        "and [操作]='增加' and [资产代码] like 'c%'"))
                 .toInt(),
        int(added.size()));
    const changelog::Verdict log = changelog::verify(folder.connection());
    QVERIFY2(log.intact, qPrintable(log.text));
#endif
}

GDZC_TEST_MAIN(LoadTest)
#include "tst_load.moc"
