// Reading and writing what the depreciation methods keep beside the register: category default
// methods, each asset's methods with their dates, monthly workloads and impairment entries.
#pragma once

#include "assets/depreciationmethod.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <string>
#include <unordered_map>

class Connection;

namespace depreciation {

// Every asset's events, read once for a run over the whole register (readEventBook). Entries
// are kept in flat lists by asset key, so that a run asking in key order finds each asset's
// entries next to the previous one's, and nothing is allocated per asset.
class EventBook
{
public:
    // The events of the asset with key 编号 `key` in category `category` (UTF-8 as stored).
    // The reference stays valid until the next call.
    const Events &of(qint64 key, const char *category, int size);
    const Events &of(qint64 key, const QString &category);
    bool hasCategoryDefaults() const { return !m_categories.empty(); }
    // No category default and no event of any asset: every asset's events are alike.
    bool isEmpty() const
    {
        return m_categories.empty() && m_changes.items.empty() && m_workloads.items.empty()
            && m_impairments.items.empty();
    }

    // Filling, in any order; then sortByDate, before the first of().
    void setCategory(const QString &category, Method method);
    void add(qint64 key, const MethodChange &change) { m_changes.items.push_back({ key, change }); }
    void add(qint64 key, const Workload &work) { m_workloads.items.push_back({ key, work }); }
    void add(qint64 key, const Impairment &entry) { m_impairments.items.push_back({ key, entry }); }
    // Puts the entries in key order, each asset's in date order (those of one month in the
    // order recorded).
    void sortByDate();

private:
    template <class T> struct Keyed
    {
        qint64 key;
        T entry;
    };
    template <class T> struct List
    {
        std::vector<Keyed<T>> items;
        size_t cursor = 0;
        // Copies the entries of `key` into `out`.
        void fill(qint64 key, std::vector<T> &out);
    };
    List<MethodChange> m_changes;
    List<Workload> m_workloads;
    List<Impairment> m_impairments;
    std::unordered_map<std::string, Method> m_categories;
    std::string m_key;
    Events m_events;
};

// Every category default and asset event, workloads up to the month `upTo` only (all of them
// when it is null). Defined beside the run, which reads them through its own statements.
EventBook readEventBook(Connection &db, const YearMonth &upTo = {});
// A run month as such a limit: years held within those a stored month can have.
inline YearMonth monthLimit(qint64 year, int month)
{
    return { int(year < 1 ? 1 : year > 9999 ? 9999 : year), month };
}

// One asset of the register as the entry windows show it.
struct AssetOnFile
{
    QString code;
    QString name;
    QString category;
    AssetFigures figures;
    QString problem; // why its figures cannot be computed; empty when they can
};
// Throws DataError when no asset has the key.
AssetOnFile assetOnFile(Connection &db, qint64 key);

// The events of one asset, read for it alone (the card, the entry windows).
Events eventsOf(Connection &db, qint64 key, const QString &category);

// The default method of a category; 年限平均法 when it names none.
Method categoryMethod(Connection &db, const QString &category);
// Sets a category's default method (replacing the one it had).
void setCategoryMethod(Connection &db, const QString &category, Method method);

// An asset's own method as last set, with the date it counts from.
struct AssetMethod
{
    bool own = false; // false: the category's default applies
    Method method = Method::StraightLine;
    QDate from;
    double totalWork = 0;
    QString unit;
};
AssetMethod currentMethod(Connection &db, qint64 key);
// Records a method for the asset from `from` on (in or before the booking month: from the
// start). Throws DataError for 工作量法 without a positive total work.
void setAssetMethod(Connection &db, qint64 key, const AssetMethod &method, const QString &op);

// One month's work of an asset, replacing what was recorded for that month; throws DataError
// for a negative amount.
void setWorkload(
    Connection &db, qint64 key, const YearMonth &month, double amount, const QString &op);
// Removes what was recorded for the asset in that month.
void clearWorkload(Connection &db, qint64 key, const YearMonth &month);
// The work recorded for the asset in a month; a negative value when none is recorded.
double workloadOf(Connection &db, qint64 key, const YearMonth &month);

// The checks an impairment entry must pass for the asset: a positive amount no larger than the
// carrying amount less the residual value at its month, with every other entry still sound.
// Returns the message to show, empty when it may be stored.
QString checkImpairment(
    const AssetFigures &asset, const Events &events, const QDate &date, double amount);
void addImpairment(Connection &db, qint64 key, const QDate &date, double amount,
    const QString &reason, const QString &op);

// "2026-05" and back; an invalid text gives a month of 0.
QString monthKey(const YearMonth &month);
YearMonth parseMonthKey(const QString &text);

} // namespace depreciation
