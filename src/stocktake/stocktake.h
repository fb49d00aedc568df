// The stock-take (资产盘点): a count of the register's assets, its scans and its figures.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class Connection;
class Dataset;
class Statement;

namespace stocktake {

// Which assets a count expects: every asset still in the books, or those of one 使用部门 or
// one 存放地点.
enum class ScopeKind { All, Department, Location };
struct Scope
{
    ScopeKind kind = ScopeKind::All;
    QString value;
};
// The scope as stored in [盘点].[盘点范围]: "全部资产", "使用部门", "存放地点".
QString scopeKindText(ScopeKind kind);
ScopeKind scopeKindFromText(const QString &text);

inline const char *const stateOpen = "进行中";
inline const char *const stateClosed = "已结束";

// An asset the count expects, as the register held it when the count started.
struct ExpectedAsset
{
    qint64 id = 0; // [固定资产].[编号]
    QString code;
    QString name;
    QString category;
    QString model;
    QString department;
    QString location;
};

struct Figures
{
    int expected = 0;
    int found = 0;
    int missing = 0;
    int unknown = 0; // 盘盈: codes not in the register or not in the scope, each once
    int elsewhere = 0; // found at another 存放地点 than registered
    bool operator==(const Figures &) const = default;
};

enum class Outcome {
    Found, // an expected asset, first scan
    FoundElsewhere, // the same, at another place than registered
    AlreadyFound, // scanned before: counted once
    Unknown, // not in the register (盘盈)
    OutOfScope, // in the register but not expected by this count (盘盈)
    AlreadyUnknown, // that 盘盈 code was scanned before: counted once
    Repeat, // the same code again within a scanner's double send: ignored silently
    Empty, // nothing to look up
    Cancelled, // an ambiguous code whose choice was cancelled: nothing recorded
    Closed, // the count is closed: nothing recorded
};

struct ScanAnswer
{
    Outcome outcome;
    QString message; // what the window says; empty for a silent repeat
};

// Scans within this time of the same code are one scan sent twice.
constexpr qint64 repeatWindowMs = 100;

// One count, loaded from the database: its expected assets and its scans so far. A scan is
// written at once (its own transaction), so a count interrupted at any moment resumes from
// every scan made before. The register itself is only read, when the count starts.
class StockTake
{
public:
    // Starts a count: its row and its expected assets, copied from the register in one
    // transaction (assets still in the books, 净值 not 0, within the scope). Returns its 编号.
    static qint64 start(Connection &db, const QString &name, const QDate &date, const Scope &scope,
        const QString &operatorName);

    // Loads a count; throws DataError when there is none with this 编号.
    StockTake(Connection &db, qint64 id);
    ~StockTake();

    qint64 id() const { return m_id; }
    QString name() const { return m_name; }
    QDate date() const { return m_date; }
    Scope scope() const { return m_scope; }
    bool closed() const { return m_closed; }
    Figures figures() const;

    // Asked when a code names several expected assets; returns the index of the one meant,
    // or -1 for none (the scan is then dropped).
    using Chooser = std::function<int(const QList<ExpectedAsset> &candidates)>;
    // One scan of `code` (trimmed) at `place` (the current 存放地点; empty for none) at time
    // `at`. Records it and updates the figures. Throws DataError when it cannot be written.
    ScanAnswer scan(
        const QString &code, const QString &place, const QDateTime &at, const Chooser &choose);

    // Reads what other scanners recorded since (and whether one of them ended the count);
    // true when anything changed.
    bool catchUp();

    // 结束盘点: the count is closed and kept; its results stay as they are.
    void finish(const QDateTime &at);

    // The three result lists, each a SELECT with parameter :pdbh (the count's 编号).
    static QString missingSql(); // 盘亏
    static QString surplusSql(); // 盘盈
    static QString elsewhereSql(); // 地点不符

private:
    // Writes a scan unless that asset (or 盘盈 code) is counted already or the count has ended;
    // false when it wrote nothing.
    bool record(const QString &code, qint64 assetId, const QString &place, const QString &note,
        const QDateTime &at);
    void lockCount();
    void markFound(int index, const QString &place, const QString &by);
    // The scanning operator kept in a found asset's scan note ("盘点人：张三").
    static QString scannerOf(const QString &note);

    Connection &m_db;
    qint64 m_id;
    QString m_name;
    QDate m_date;
    Scope m_scope;
    bool m_closed = false;
    std::vector<ExpectedAsset> m_expected;
    std::vector<bool> m_found;
    std::vector<std::pair<QString, QString>> m_foundBy; // who scanned it, and where
    QHash<qint64, int> m_index; // asset 编号 -> index into m_expected
    qint64 m_lastScan = 0; // the last scan read or written
    QHash<QString, QList<int>> m_byCode; // code -> indexes into m_expected
    QSet<QString> m_registerCodes; // every code of the register, for 盘盈 out of scope
    QSet<QString> m_surplus; // 盘盈 codes scanned
    int m_foundCount = 0;
    int m_elsewhereCount = 0;
    QString m_lastCode;
    QDateTime m_lastAt;
    std::unique_ptr<Statement> m_insert;
    std::unique_ptr<Dataset> m_head;
};

// The counts kept, newest first: 编号, 盘点名称, 盘点日期, 状态 (for the window's chooser).
struct CountSummary
{
    qint64 id;
    QString name;
    QDate date;
    QString state;
};
QList<CountSummary> counts(Connection &db);

} // namespace stocktake
