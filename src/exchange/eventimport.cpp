// Workloads, impairments and methods from a file: the header by caption, the asset by 编号 or
// unique 代码, each entry through the same checks as its window, stored all together or not.
#include "exchange/eventimport.h"

#include "assets/depreciation.h"
#include "assets/depreciationevents.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/money.h"

#include <QHash>
#include <QRegularExpression>
#include <array>
#include <functional>
#include <map>

namespace exchange {

namespace {

// The values index both the caption list below and the column array in importEvents(), so a new
// role needs its entry at the same position in that list and must stand before RoleCount.
enum Role { Key, Code, Month, Amount, Date, Reason, MethodName, TotalWork, Unit, RoleCount };

// The captions each role is known by, the first being the one messages name.
const QStringList &captionsOf(Role role)
{
    // The two empty entries are Amount and Date, whose captions depend on the kind. Those roles
    // must go through the overload that takes an EventKind, as first() on an empty list is not
    // allowed.
    static const std::array<QStringList, RoleCount> list = {
        QStringList { QStringLiteral("编号"), QStringLiteral("资产编号") },
        QStringList { QStringLiteral("代码") },
        QStringList { QStringLiteral("年月"), QStringLiteral("月份") },
        QStringList {},
        QStringList {},
        QStringList { QStringLiteral("原因"), QStringLiteral("减值原因") },
        QStringList { QStringLiteral("折旧方法") },
        QStringList { QStringLiteral("预计总工作量") },
        QStringList { QStringLiteral("工作量单位"), QStringLiteral("单位") },
    };
    return list[size_t(role)];
}

QStringList captionsOf(Role role, EventKind kind)
{
    switch (role) {
    case Amount:
        return kind == EventKind::Workload
            ? QStringList { QStringLiteral("工作量") }
            : QStringList { QStringLiteral("金额"), QStringLiteral("减值金额") };
    case Date:
        return kind == EventKind::Method
            ? QStringList { QStringLiteral("日期"), QStringLiteral("变更日期") }
            : QStringList { QStringLiteral("日期"), QStringLiteral("减值日期") };
    default:
        return captionsOf(role);
    }
}

// Key and Code are left out because either one is enough; importEvents() checks that pair
// separately.
QList<Role> requiredRoles(EventKind kind)
{
    switch (kind) {
    case EventKind::Workload:
        return { Month, Amount };
    case EventKind::Impairment:
        return { Date, Amount };
    case EventKind::Method:
        return { MethodName, Date };
    }
    return {};
}

// Only these columns are looked up in the header and read from the rows. A 原因 column in a workload
// file is therefore ignored, and a row filled only there counts as empty.
QList<Role> rolesOf(EventKind kind)
{
    switch (kind) {
    case EventKind::Workload:
        return { Key, Code, Month, Amount };
    case EventKind::Impairment:
        return { Key, Code, Date, Amount, Reason };
    case EventKind::Method:
        return { Key, Code, MethodName, Date, TotalWork, Unit };
    }
    return {};
}

QString cellText(const ImportCell &cell)
{
    return cell.kind == ImportCell::Empty ? QString() : cell.text.trimmed();
}

// A number of a cell; nothing for an empty cell, a DataError-free failure as ok = false.
double numberOf(const ImportCell &cell, bool *ok)
{
    return numberText(cell).trimmed().toDouble(ok);
}

// dateText() hands back a text it cannot read as it stands; the ISO parse then yields an invalid
// QDate, which callers must test for.
QDate dateOf(const ImportCell &cell)
{
    return QDate::fromString(dateText(cell).trimmed(), Qt::ISODate);
}

// 2026-05, 2026/5, 2026.5, 2026年5月, 202605, or a date (its month).
depreciation::YearMonth monthOf(const ImportCell &cell)
{
    if (cell.kind == ImportCell::Date)
        return { cell.date.year(), cell.date.month() };
    const QString t = cellText(cell);
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})(?:[-/.年](\\d{1,2})月?|(\\d{2}))$"));
    if (const auto m = re.match(t); m.hasMatch()) {
        // Group 2 holds the month after a separator, group 3 the last two of six digits: 2026.5
        // gives 5 through group 2, 202605 gives 5 through group 3.
        const int month = m.captured(m.capturedLength(2) > 0 ? 2 : 3).toInt();
        if (month >= 1 && month <= 12)
            return { m.captured(1).toInt(), month };
        // A text shaped like a month but out of range, such as 2026-13, ends here and is not tried
        // as a date.
        return {};
    }
    // The pattern is anchored at both ends, so a full date such as 2026/5/1 does not match it and
    // arrives here, giving May 2026.
    const QDate d = dateOf(cell);
    if (d.isValid())
        return { d.year(), d.month() };
    return {};
}

// The register's assets as the entries name them.
struct Asset
{
    qint64 key = 0;
    QString category;
    depreciation::AssetFigures figures;
    QString problem; // why its figures cannot be computed
};

// Reads the whole register once, so finding the asset of a row needs no query. The pointers find()
// returns stay valid as long as the object, because m_assets does not change after the
// constructor.
class Register
{
public:
    explicit Register(Connection &db)
    {
        // 编号 must stay first in the select, as it is read by position 0 below.
        Dataset ds(db,
            QStringLiteral("select [编号],[代码],[名称],[型号],[类别],[入帐日期],[净残值率],"
                           "[预计使用年限],[原值],[数量] from [固定资产]"));
        ds.open();
        const depreciation::FigureColumns c(ds);
        for (int r = 0; r < ds.recordCount(); ++r) {
            Asset a;
            a.key = ds.valueAt(r, 0).toLongLong();
            a.category = ds.textAt(r, c.category);
            // A failure is kept with its asset instead of ending the import. Only impairments need
            // the figures, so workloads and methods of such an asset can still be imported.
            try {
                a.figures = depreciation::figuresOf(ds, r, c);
            } catch (const DataError &e) {
                a.problem = e.text();
            }
            // Taken before the push_back, the size is the position the asset is about to get.
            m_byKey.insert(a.key, int(m_assets.size()));
            // Trimmed like the cell texts it is compared with. Assets sharing a 代码 all stay in the
            // multi-hash, which lets find() notice the ambiguity.
            m_byCode.insert(ds.textAt(r, c.code).trimmed(), int(m_assets.size()));
            m_assets.push_back(a);
        }
    }

    // The asset of a row, or the message why there is none.
    const Asset *find(const QString &key, const QString &code, QString *problem) const
    {
        // A given 编号 decides alone: when it is unknown or no whole number the row fails, even if
        // its 代码 would match an asset.
        if (!key.isEmpty()) {
            bool ok = false;
            const qint64 k = key.toLongLong(&ok);
            const auto it = ok ? m_byKey.constFind(k) : m_byKey.cend();
            if (it == m_byKey.cend()) {
                *problem = QStringLiteral("没有编号为“%1”的资产").arg(key);
                return nullptr;
            }
            return &m_assets[size_t(*it)];
        }
        if (code.isEmpty()) {
            *problem = QStringLiteral("编号和代码都为空");
            return nullptr;
        }
        const QList<int> rows = m_byCode.values(code);
        if (rows.isEmpty()) {
            *problem = QStringLiteral("没有代码为“%1”的资产").arg(code);
            return nullptr;
        }
        if (rows.size() > 1) {
            *problem
                = QStringLiteral("代码“%1”对应 %2 项资产，请改用编号").arg(code).arg(rows.size());
            return nullptr;
        }
        return &m_assets[size_t(rows.first())];
    }

private:
    std::vector<Asset> m_assets;
    // Both hashes hold positions in m_assets.
    QHash<qint64, int> m_byKey;
    QMultiHash<QString, int> m_byCode;
};

} // namespace

// Maps the header to roles, then checks each row and queues its write as a closure. Nothing is
// written while rows are being read, so an error in the last row still leaves the database
// untouched.
EventImportSummary importEvents(
    Connection &db, const QString &path, EventKind kind, const QString &op, bool store)
{
    EventImportSummary sum;
    auto reader = openTable(path);
    ImportRow row;
    if (!reader->next(row))
        throw DataError(QStringLiteral("文件中没有任何数据"));
    std::array<int, RoleCount> column;
    // -1 marks a role whose column the file does not have.
    column.fill(-1);
    for (int c = 0; c < row.cells.size(); ++c) {
        const QString caption = cellText(row.cells.at(c));
        for (Role role : rolesOf(kind)) {
            if (!captionsOf(role, kind).contains(caption))
                continue;
            // Two different captions of one role clash too, for example 编号 beside 资产编号.
            if (column[size_t(role)] >= 0)
                throw DataError(QStringLiteral("标题行中“%1”列出现了两次").arg(caption));
            column[size_t(role)] = c;
        }
    }
    QStringList missing;
    if (column[Key] < 0 && column[Code] < 0)
        missing << QStringLiteral("编号或代码");
    for (Role role : requiredRoles(kind))
        if (column[size_t(role)] < 0)
            missing << captionsOf(role, kind).first();
    if (!missing.isEmpty())
        throw DataError(QStringLiteral("第 %1 行的标题中缺少必需的列：%2")
                            .arg(row.line)
                            .arg(missing.join(QStringLiteral("、"))));

    const Register assets(db);
    // The entries of the file, stored only when every row passes.
    std::vector<std::function<void()>> writes;
    // Each asset's events as stored, with the file's earlier impairments added.
    QHash<qint64, depreciation::Events> events;
    std::map<std::pair<qint64, QString>, qint64> months; // (asset, 年月) -> first row
    // Errors beyond maxListed are counted but not listed. Whether anything is stored must
    // therefore depend on errorCount, not on the list.
    const auto problem = [&](qint64 line, Role role, const QString &message) {
        if (sum.errors.size() < ImportSummary::maxListed)
            sum.errors.append({ line, captionsOf(role, kind).first(), message });
        ++sum.errorCount;
    };

    while (reader->next(row)) {
        // A missing column and a row shorter than the header both give an empty cell; the CSV
        // reader drops trailing empty cells, so short rows are normal.
        const auto cell = [&](Role role) {
            const int c = column[size_t(role)];
            return c >= 0 && c < row.cells.size() ? row.cells.at(c) : ImportCell {};
        };
        bool any = false;
        for (Role role : rolesOf(kind))
            any = any || cell(role).kind != ImportCell::Empty;
        if (!any)
            continue;
        ++sum.rows;
        // Checking goes on after a cell error, so one row can add several problems; any of them
        // prevents storing.
        for (Role role : rolesOf(kind))
            if (cell(role).kind == ImportCell::Error)
                problem(row.line, role, cell(role).text);
        QString why;
        const Asset *asset = assets.find(cellText(cell(Key)), cellText(cell(Code)), &why);
        if (!asset) {
            // The problem goes to the column that was used for the search; with both cells empty
            // it is reported under 代码.
            problem(row.line, column[Key] >= 0 && !cellText(cell(Key)).isEmpty() ? Key : Code, why);
            continue;
        }
        const qint64 key = asset->key;
        const qint64 line = row.line;

        if (kind == EventKind::Workload) {
            const depreciation::YearMonth month = monthOf(cell(Month));
            bool ok = false;
            const double amount = numberOf(cell(Amount), &ok);
            // Month and amount are both checked before the row is given up, so a row with two
            // mistakes reports both.
            if (month.month == 0)
                problem(line, Month,
                    QStringLiteral("“%1”不是有效的年月（例如 2026-05）")
                        .arg(cellText(cell(Month))));
            if (!ok)
                problem(
                    line, Amount, QStringLiteral("“%1”不是有效的数值").arg(cellText(cell(Amount))));
            else if (amount < 0)
                problem(line, Amount, QStringLiteral("工作量不能为负数"));
            if (month.month == 0 || !ok || amount < 0)
                continue;
            // insert() leaves an existing entry alone, so it->second is the line of the first row.
            // If rows 3 and 7 both give 2026-05 for one asset, row 7 is refused and its message
            // names row 3.
            const auto [it, fresh]
                = months.insert({ { key, depreciation::monthKey(month) }, line });
            if (!fresh) {
                problem(
                    line, Month, QStringLiteral("与第 %1 行是同一资产的同一月份").arg(it->second));
                continue;
            }
            // The values are captured by copy because the closure runs after the loop, when this
            // row's variables are gone. Only db is held by reference, and it outlives the call.
            writes.push_back([&db, key, month, amount, op] {
                depreciation::setWorkload(db, key, month, amount, op);
            });
        } else if (kind == EventKind::Impairment) {
            const QDate date = dateOf(cell(Date));
            bool ok = false;
            const double amount = numberOf(cell(Amount), &ok);
            if (!date.isValid()) {
                problem(line, Date, QStringLiteral("“%1”不是有效的日期").arg(cellText(cell(Date))));
                continue;
            }
            if (!ok) {
                problem(
                    line, Amount, QStringLiteral("“%1”不是有效的数值").arg(cellText(cell(Amount))));
                continue;
            }
            if (!asset->problem.isEmpty()) {
                problem(line, Amount, QStringLiteral("资产的折旧无法计算：%1").arg(asset->problem));
                continue;
            }
            // Stored events are loaded once per asset and then kept in memory, where accepted rows
            // are added to them.
            auto e = events.find(key);
            if (e == events.end())
                e = events.insert(key, depreciation::eventsOf(db, key, asset->category));
            const QString refused = depreciation::checkImpairment(asset->figures, *e, date, amount);
            if (!refused.isEmpty()) {
                problem(line, Amount, refused);
                continue;
            }
            // Later rows of the same asset are checked with this one in place.
            const depreciation::Impairment entry { { date.year(), date.month() }, amount };
            // Keeps the list ordered by year, then month, with a new entry after those of the same
            // month. With 2026-03 and 2026-05 present, another 2026-03 goes between them.
            auto at = e->impairments.begin();
            while (at != e->impairments.end()
                && std::pair(at->month.year, at->month.month)
                    <= std::pair(entry.month.year, entry.month.month))
                ++at;
            e->impairments.insert(at, entry);
            const QString reason = cellText(cell(Reason));
            writes.push_back([&db, key, date, amount, reason, op] {
                depreciation::addImpairment(db, key, date, amount, reason, op);
            });
        } else {
            const auto method = depreciation::methodOf(cellText(cell(MethodName)));
            const QDate date = dateOf(cell(Date));
            if (!method) {
                problem(line, MethodName,
                    QStringLiteral("“%1”不是有效的折旧方法（应为%2之一）")
                        .arg(cellText(cell(MethodName)),
                            depreciation::methodNames().join(QStringLiteral("、"))));
                continue;
            }
            if (!date.isValid()) {
                problem(line, Date, QStringLiteral("“%1”不是有效的日期").arg(cellText(cell(Date))));
                continue;
            }
            depreciation::AssetMethod m;
            m.own = true;
            m.method = *method;
            m.from = date;
            // Only this method reads the total and the unit; for the others these columns are
            // ignored even when filled.
            if (*method == depreciation::Method::Workload) {
                bool ok = false;
                m.totalWork = numberOf(cell(TotalWork), &ok);
                // Written as a negated comparison so that NaN is refused too; a test for <= 0
                // would let it pass.
                if (!ok || !(m.totalWork > 0)) {
                    problem(
                        line, TotalWork, QStringLiteral("工作量法的预计总工作量应为大于0的数值"));
                    continue;
                }
                m.unit = cellText(cell(Unit));
            }
            writes.push_back([&db, key, m, op] { depreciation::setAssetMethod(db, key, m, op); });
        }
    }
    if (sum.rows == 0)
        throw DataError(QStringLiteral("文件只有标题行，没有数据"));
    // A dry run and a file with errors both return here with stored still 0; callers tell them
    // apart by errorCount.
    if (!store || sum.errorCount > 0)
        return sum;
    // The writes run in file order, the same order in which the impairments were checked against
    // each other.
    db.transaction([&] {
        for (const auto &write : writes)
            write();
    });
    // With no errors, each counted row has queued exactly one write, so this equals sum.rows.
    sum.stored = qint64(writes.size());
    return sum;
}

QStringList eventSummaryLines(const EventImportSummary &s)
{
    QStringList lines;
    lines << QStringLiteral("数据行数：%1").arg(s.rows);
    for (const ImportProblem &p : s.errors)
        lines << problemText(p);
    // With 1200 errors, 1000 are listed and this line reports the other 200.
    if (s.errorCount > s.errors.size())
        lines << QStringLiteral("……另有 %1 条错误未列出").arg(s.errorCount - s.errors.size());
    return lines;
}

} // namespace exchange
