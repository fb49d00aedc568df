// The summary and the forecast: the register read once, every asset's figures by the
// depreciation function, added up per group in whole cents.
#include "accounting/accounting.h"

#include "assets/depreciation.h"
#include "assets/depreciationevents.h"
#include "store/errors.h"
#include "store/money.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace accounting {

namespace {

// The assets the depreciation run takes, with the grouping column (one of two fixed names).
// Code and name are only read for an asset that cannot be computed: copying them, or the
// other grouping column, for every asset costs a third of the time. The category is read
// besides only when some category names a default method.
QString assetsSql(Grouping grouping, const depreciation::EventBook &events)
{
    const bool category = grouping != Grouping::Category && events.hasCategoryDefaults();
    return QStringLiteral("select [编号],[%1]%2,[入帐日期],[净残值率],[预计使用年限],[原值],[数量] "
                          "from [固定资产] where [净值]>0")
        .arg(groupingColumn(grouping), category ? QStringLiteral(",[类别]") : QString());
}

// The events of the asset of `row`, with its category's default method.
const depreciation::Events &eventsOf(depreciation::EventBook &events, const Dataset &assets,
    int row, int keyColumn, int categoryColumn)
{
    return events.of(assets.valueAt(row, keyColumn).toLongLong(),
        categoryColumn < 0 ? QString() : assets.textAt(row, categoryColumn));
}

// The run's error for the asset of `row`, named by its 代码 and 名称.
DataError assetError(Dataset &assets, int row, const DataError &cause)
{
    Dataset named(assets.connection(),
        QStringLiteral("select [代码],[名称] from [固定资产] where [编号]=:bh"));
    named.setParam(
        QStringLiteral("bh"), assets.valueAt(row, assets.columnIndex(QStringLiteral("编号"))));
    named.open();
    const DataError error = depreciation::assetError(
        named.fieldText(QStringLiteral("代码")), named.fieldText(QStringLiteral("名称")), cause);
    named.close();
    return error;
}

// The asset's figures, or the run's error naming it.
depreciation::AssetFigures figuresOf(Dataset &assets, int row, const depreciation::FigureColumns &c)
{
    try {
        return depreciation::figuresOf(assets, row, c);
    } catch (const DataError &e) {
        throw assetError(assets, row, e);
    }
}

depreciation::Result compute(Dataset &assets, int row, const depreciation::AssetFigures &a,
    const depreciation::Events &events, qint64 year, int month)
{
    try {
        return depreciation::compute(a, events, year, month);
    } catch (const DataError &e) {
        throw assetError(assets, row, e);
    }
}

qint64 cents(double amount) { return qint64(std::llround(amount * 100.0)); }
double amount(qint64 cents) { return double(cents) / 100.0; }

QString groupName(const QString &stored)
{
    return stored.isEmpty() ? QString::fromUtf8(emptyGroup) : stored;
}

// Calls `each(groupName, row, events)` for every asset of the selection.
template <class Each>
void forEachAsset(Dataset &assets, Grouping grouping, depreciation::EventBook &events, Each each)
{
    const int groupColumn = assets.columnIndex(groupingColumn(grouping));
    const int keyColumn = assets.columnIndex(QStringLiteral("编号"));
    const int categoryColumn = assets.columnIndex(QStringLiteral("类别"));
    const int count = assets.recordCount();
    for (int row = 0; row < count; ++row) {
        const depreciation::Events &e = eventsOf(events, assets, row, keyColumn, categoryColumn);
        each(assets.textAt(row, groupColumn), row, e);
    }
}

// Group names sorted, and the index of each.
QStringList sortedGroups(const QHash<QString, int> &index)
{
    QStringList names = index.keys();
    std::sort(names.begin(), names.end());
    return names;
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
    Dataset assets(db, assetsSql(grouping, events));
    assets.open();
    const depreciation::FigureColumns c(assets);
    QHash<QString, int> index;
    std::vector<GroupFigures> figures;
    forEachAsset(assets, grouping, events,
        [&](const QString &group, int row, const depreciation::Events &e) {
            const depreciation::Result r
                = compute(assets, row, figuresOf(assets, row, c), e, year, month);
            auto it = index.constFind(group);
            if (it == index.constEnd()) {
                it = index.insert(group, int(figures.size()));
                figures.emplace_back();
                figures.back().group = groupName(group);
            }
            GroupFigures &g = figures[size_t(*it)];
            ++g.assets;
            g.cost += cents(r.assetCost);
            g.accumulated += cents(r.accumulated);
            g.net += cents(r.netValue);
            g.monthly += cents(r.monthly);
        });
    assets.close();

    Summary s;
    s.total.group = QStringLiteral("合计");
    for (const QString &name : sortedGroups(index)) {
        const GroupFigures &g = figures[size_t(index.value(name))];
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
    Dataset assets(db, assetsSql(grouping, events));
    assets.open();
    const depreciation::FigureColumns c(assets);
    QHash<QString, int> index;
    std::vector<std::vector<qint64>> byGroup;
    forEachAsset(assets, grouping, events,
        [&](const QString &group, int row, const depreciation::Events &e) {
            const depreciation::AssetFigures a = figuresOf(assets, row, c);
            auto it = index.constFind(group);
            if (it == index.constEnd()) {
                it = index.insert(group, int(byGroup.size()));
                byGroup.emplace_back(size_t(months), 0);
            }
            std::vector<qint64> &line = byGroup[size_t(*it)];
            for (int i = 0; i < months; ++i) {
                const auto &[y, m] = when[size_t(i)];
                line[size_t(i)] += cents(compute(assets, row, a, e, y, m).monthly);
            }
        });
    assets.close();

    for (const QString &name : sortedGroups(index)) {
        f.groups << groupName(name);
        f.cents.push_back(byGroup[size_t(index.value(name))]);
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
