// The summary and the forecast: the register read once, every asset's figures by the
// depreciation function, added up per group in whole cents.
#include "accounting/accounting.h"

#include "assets/depreciation.h"
#include "assets/depreciationevents.h"
#include "store/connection.h"
#include "store/engine.h"
#include "store/errors.h"
#include "store/money.h"
#include "widgets/collation.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <optional>

namespace accounting {

namespace {

// The columns of the assets' rows (assetsSql): the category comes last, and only when some
// category names a default method and the grouping is not by category already.
enum AssetColumn {
    KeyColumn,
    GroupColumn,
    BookedColumn,
    RateColumn,
    LifeColumn,
    CostColumn,
    QuantityColumn,
    CategoryColumn
};

// The assets the depreciation run takes, with the grouping column (one of two fixed names).
// Code and name are only read for an asset that cannot be computed.
QString assetsSql(Grouping grouping, bool withCategory)
{
    return QStringLiteral("select [编号],[%1],[入帐日期],[净残值率],[预计使用年限],[原值],[数量]%2 "
                          "from [固定资产] where [净值]>0")
        .arg(groupingColumn(grouping), withCategory ? QStringLiteral(",[类别]") : QString());
}

// The run's error for the asset with key `key`, named by its 代码 and 名称.
DataError assetError(Connection &db, qint64 key, const DataError &cause)
{
    Dataset named(db, QStringLiteral("select [代码],[名称] from [固定资产] where [编号]=:bh"));
    named.setParam(QStringLiteral("bh"), key);
    named.open();
    const DataError error = depreciation::assetError(
        named.fieldText(QStringLiteral("代码")), named.fieldText(QStringLiteral("名称")), cause);
    named.close();
    return error;
}

// A text cell of the engine's row as UTF-8 bytes read in place (a null cell reads as none).
QByteArray cellBytes(const engine::Query &q, int column)
{
    const std::string_view t = q.text(column);
    return QByteArray::fromRawData(t.data(), qsizetype(t.size()));
}

// Reads the assets of the selection straight from the engine's rows, once, keeping none of
// them, and calls `each(group, figures, events)` for each, where `group` numbers the distinct
// stored group texts from 0 in the order first met. Returns those texts. An asset whose
// figures cannot be read, or whose `each` throws DataError, stops the read; the error then
// names the asset.
template <class Each>
std::vector<QByteArray> forEachAsset(
    Connection &db, Grouping grouping, depreciation::EventBook &events, Each each)
{
    const bool withCategory = grouping != Grouping::Category && events.hasCategoryDefaults();
    const bool byCategory = grouping == Grouping::Category;
    static constexpr depreciation::QueryColumns figureColumns { BookedColumn, RateColumn,
        LifeColumn, CostColumn, QuantityColumn };
    std::vector<QByteArray> groups;
    QHash<QByteArray, int> index;
    // Without any event every asset's are the same: looked up once, and no key read per row.
    const depreciation::Events *none = events.isEmpty() ? &events.of(0, "", 0) : nullptr;
    qint64 failedKey = 0;
    std::optional<DataError> failure;
    try {
        const std::unique_ptr<engine::Query> query
            = db.engine().prepare(assetsSql(grouping, withCategory));
        engine::Query &q = *query;
        while (q.step()) {
            const QByteArray group = cellBytes(q, GroupColumn);
            auto it = index.constFind(group);
            if (it == index.constEnd()) {
                it = index.insert(QByteArray(group.constData(), group.size()), int(groups.size()));
                groups.push_back(it.key());
            }
            const int place = *it;
            try {
                const depreciation::Events *e = none;
                if (!e) {
                    const QByteArray category = byCategory
                        ? group
                        : (withCategory ? cellBytes(q, CategoryColumn) : QByteArray());
                    e = &events.of(
                        q.integer(KeyColumn), category.constData(), int(category.size()));
                }
                each(place, depreciation::figuresOf(q, figureColumns), *e);
            } catch (const DataError &error) {
                // Named once the read is over: no other statement runs while it is pending.
                failedKey = q.integer(KeyColumn);
                failure = error;
                break;
            }
        }
    } catch (const DataError &) {
        db.releaseIfIdle();
        throw;
    }
    if (failure) {
        const DataError named = assetError(db, failedKey, *failure);
        db.releaseIfIdle();
        throw named;
    }
    db.releaseIfIdle();
    return groups;
}

qint64 cents(double amount) { return qint64(std::llround(amount * 100.0)); }
double amount(qint64 cents) { return double(cents) / 100.0; }

QString groupName(const QString &stored)
{
    return stored.isEmpty() ? QString::fromUtf8(emptyGroup) : stored;
}

// The groups by name, sorted by pinyin, each with the places (in the order met) of the stored
// texts that read as that name: a null and an empty text are one group.
std::vector<std::pair<QString, std::vector<int>>> sortedGroups(
    const std::vector<QByteArray> &stored)
{
    QHash<QString, std::vector<int>> byName;
    for (int i = 0; i < int(stored.size()); ++i)
        byName[QString::fromUtf8(stored[size_t(i)])].push_back(i);
    QStringList names = byName.keys();
    sortForReading(names);
    std::vector<std::pair<QString, std::vector<int>>> sorted;
    for (const QString &name : std::as_const(names))
        sorted.emplace_back(name, byName.value(name));
    return sorted;
}

// The month `offset` (0 or more) months after (year, month), without multiplying the year,
// so that no typed year can overflow.
void addMonths(qint64 year, int month, int offset, qint64 *outYear, int *outMonth)
{
    const int m = month - 1 + offset;
    *outYear = year + m / 12;
    *outMonth = m % 12 + 1;
}

} // namespace

QString groupingColumn(Grouping grouping)
{
    return grouping == Grouping::Category ? QStringLiteral("类别") : QStringLiteral("使用部门");
}

Grouping groupingOf(const QString &text)
{
    const QString t = text.trimmed();
    if (t == groupingColumn(Grouping::Category))
        return Grouping::Category;
    if (t == groupingColumn(Grouping::Department))
        return Grouping::Department;
    throw DataError(QStringLiteral("“%1”不是有效的分组（应为“类别”或“使用部门”）").arg(text));
}

QString monthText(qint64 year, int month)
{
    return QStringLiteral("%1年%2月").arg(year).arg(month);
}

QString cellText(const Table &table, int row, int column)
{
    const QVariant v = table.rows.at(row).value(column);
    if (!v.isValid())
        return {};
    if (table.kinds.value(column) == ColumnKind::Real)
        return formatCents(v.toDouble());
    return v.toString();
}

QString tableText(const Table &table)
{
    QString text = table.captions.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int row = 0; row < table.rows.size(); ++row) {
        QStringList cells;
        for (int c = 0; c < table.captions.size(); ++c)
            cells << cellText(table, row, c);
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

Summary summarize(Connection &db, qint64 year, int month, Grouping grouping)
{
    depreciation::EventBook events
        = depreciation::readEventBook(db, depreciation::monthLimit(year, month));
    std::vector<GroupFigures> figures;
    const std::vector<QByteArray> stored = forEachAsset(db, grouping, events,
        [&](int group, const depreciation::AssetFigures &a, const depreciation::Events &e) {
            const depreciation::Result r = depreciation::compute(a, e, year, month);
            if (size_t(group) >= figures.size())
                figures.resize(size_t(group) + 1);
            GroupFigures &g = figures[size_t(group)];
            ++g.assets;
            g.cost += cents(r.assetCost);
            g.accumulated += cents(r.accumulated);
            g.net += cents(r.netValue);
            g.monthly += cents(r.monthly);
        });

    Summary s;
    s.total.group = QStringLiteral("合计");
    for (const auto &[name, places] : sortedGroups(stored)) {
        GroupFigures g;
        g.group = groupName(name);
        for (int place : places) {
            const GroupFigures &part = figures[size_t(place)];
            g.assets += part.assets;
            g.cost += part.cost;
            g.accumulated += part.accumulated;
            g.net += part.net;
            g.monthly += part.monthly;
        }
        s.groups.append(g);
        s.total.assets += g.assets;
        s.total.cost += g.cost;
        s.total.accumulated += g.accumulated;
        s.total.net += g.net;
        s.total.monthly += g.monthly;
    }
    return s;
}

Table summaryTable(const Summary &summary, Grouping grouping)
{
    Table t;
    t.captions = { groupingColumn(grouping), QStringLiteral("资产数"),
        QStringLiteral("资产原值合计"), QStringLiteral("累计折旧合计"),
        QStringLiteral("资产净值合计"), QStringLiteral("本月折旧合计") };
    t.kinds = { ColumnKind::Text, ColumnKind::Integer, ColumnKind::Real, ColumnKind::Real,
        ColumnKind::Real, ColumnKind::Real };
    auto add = [&](const GroupFigures &g) {
        t.rows.append({ g.group, g.assets, amount(g.cost), amount(g.accumulated), amount(g.net),
            amount(g.monthly) });
    };
    for (const GroupFigures &g : summary.groups)
        add(g);
    add(summary.total);
    return t;
}

QString checkForecastMonths(const QString &text, int *months)
{
    const QString t = text.trimmed();
    const QString message = QStringLiteral("预测月数应为1到%1之间的整数！").arg(maxForecastMonths);
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok || n < 1 || n > maxForecastMonths)
        return message;
    if (months)
        *months = n;
    return {};
}

qint64 Forecast::groupTotal(int group) const
{
    qint64 sum = 0;
    for (qint64 v : cents.at(size_t(group)))
        sum += v;
    return sum;
}

qint64 Forecast::monthTotal(int month) const
{
    qint64 sum = 0;
    for (const auto &row : cents)
        sum += row.at(size_t(month));
    return sum;
}

qint64 Forecast::total() const
{
    qint64 sum = 0;
    for (int g = 0; g < int(cents.size()); ++g)
        sum += groupTotal(g);
    return sum;
}

Forecast forecast(Connection &db, qint64 year, int month, int months, Grouping grouping)
{
    Forecast f;
    f.firstYear = year;
    f.firstMonth = month;
    std::vector<std::pair<qint64, int>> when(static_cast<size_t>(months));
    for (int i = 0; i < months; ++i) {
        addMonths(year, month, i, &when[size_t(i)].first, &when[size_t(i)].second);
        f.monthCaptions << QStringLiteral("%1-%2")
                               .arg(when[size_t(i)].first)
                               .arg(when[size_t(i)].second, 2, 10, QLatin1Char('0'));
    }

    // Work recorded after the last month forecast changes none of its months.
    const std::pair<qint64, int> last = when.empty() ? std::pair(year, month) : when.back();
    depreciation::EventBook events
        = depreciation::readEventBook(db, depreciation::monthLimit(last.first, last.second));
    std::vector<std::vector<qint64>> byGroup;
    const std::vector<QByteArray> stored = forEachAsset(db, grouping, events,
        [&](int group, const depreciation::AssetFigures &a, const depreciation::Events &e) {
            if (size_t(group) >= byGroup.size())
                byGroup.resize(size_t(group) + 1, std::vector<qint64>(size_t(months), 0));
            std::vector<qint64> &line = byGroup[size_t(group)];
            for (int i = 0; i < months; ++i) {
                const auto &[y, m] = when[size_t(i)];
                line[size_t(i)] += cents(depreciation::compute(a, e, y, m).monthly);
            }
        });

    for (const auto &[name, places] : sortedGroups(stored)) {
        std::vector<qint64> line(size_t(months), 0);
        for (int place : places)
            for (int i = 0; i < months; ++i)
                line[size_t(i)] += byGroup[size_t(place)][size_t(i)];
        f.groups << groupName(name);
        f.cents.push_back(std::move(line));
    }
    return f;
}

Table forecastTable(const Forecast &f, Grouping grouping)
{
    Table t;
    t.captions << groupingColumn(grouping) << f.monthCaptions << QStringLiteral("合计");
    t.kinds << ColumnKind::Text;
    for (int i = 0; i <= f.monthCaptions.size(); ++i)
        t.kinds << ColumnKind::Real;
    for (int g = 0; g < f.groups.size(); ++g) {
        QVariantList row { f.groups.at(g) };
        for (qint64 v : f.cents.at(size_t(g)))
            row << amount(v);
        row << amount(f.groupTotal(g));
        t.rows.append(row);
    }
    QVariantList totals { QStringLiteral("合计") };
    for (int m = 0; m < f.monthCaptions.size(); ++m)
        totals << amount(f.monthTotal(m));
    totals << amount(f.total());
    t.rows.append(totals);
    return t;
}

} // namespace accounting
