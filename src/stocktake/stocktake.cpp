// Starting, loading and scanning a count; its figures follow every scan in memory.
#include "stocktake/stocktake.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/statement.h"

#include <algorithm>

namespace stocktake {

// Runs a stock-take against the database. `start` copies the register rows in scope into the
// count's own table; the constructor loads that copy into memory and replays the stored scans
// through `catchUp`. `scan` catches up first and decides from memory, then `record` checks again
// and writes under the count's lock; the found marks change only after that, so figures and tables
// agree. `finish` takes the same lock to end the count. m_expected, m_found and m_foundBy share
// one index, which m_index and m_byCode look up.
QString scopeKindText(ScopeKind kind)
{
    switch (kind) {
    case ScopeKind::Department:
        return QStringLiteral("使用部门");
    case ScopeKind::Location:
        return QStringLiteral("存放地点");
    case ScopeKind::All:
        break;
    }
    return QStringLiteral("全部资产");
}

// Reads back what scopeKindText stored, so both functions must keep the same texts. Anything else,
// an empty text included, counts as the whole register.
ScopeKind scopeKindFromText(const QString &text)
{
    if (text == QStringLiteral("使用部门"))
        return ScopeKind::Department;
    if (text == QStringLiteral("存放地点"))
        return ScopeKind::Location;
    return ScopeKind::All;
}

// Writes the count's row and its copied assets in one transaction, the row first because the
// copies carry its id.
qint64 StockTake::start(Connection &db, const QString &name, const QDate &date, const Scope &scope,
    const QString &operatorName)
{
    static const char *const copyAll
        = "insert into [盘点资产] ([盘点编号],[资产编号],[代码],[名称],[类别],[型号],[使用部门],"
          "[存放地点]) select :pdbh,[编号],[代码],[名称],[类别],[型号],[使用部门],[存放地点] "
          "from [固定资产] where [净值]<>0";
    // The statement ends in a where clause, so a scope is added as one more condition with the
    // parameter :fw.
    QString copy = QString::fromUtf8(copyAll);
    if (scope.kind == ScopeKind::Department)
        copy += QStringLiteral(" and [使用部门]=:fw");
    else if (scope.kind == ScopeKind::Location)
        copy += QStringLiteral(" and [存放地点]=:fw");

    qint64 id = 0;
    db.transaction([&] {
        Statement insert(db,
            QStringLiteral("insert into [盘点] ([盘点名称],[盘点日期],[盘点范围],[范围值],[状态],"
                           "[操作人员],[结束时间]) values (:pdmc,:pdrq,:pdfw,:fwz,:zt,:czry,'')"));
        insert.setParam(u"pdmc", name);
        insert.setParam(u"pdrq", date);
        insert.setParam(u"pdfw", scopeKindText(scope.kind));
        insert.setParam(u"fwz", scope.kind == ScopeKind::All ? QString() : scope.value);
        insert.setParam(u"zt", QString::fromUtf8(stateOpen));
        insert.setParam(u"czry", operatorName);
        insert.execSQL();
        id = insert.lastInsertId();
        Statement expected(db, copy);
        expected.setParam(u"pdbh", id);
        if (scope.kind != ScopeKind::All)
            expected.setParam(u"fw", scope.value);
        expected.execSQL();
    });
    return id;
}

// The vectors and m_index must be complete before catchUp runs, because markFound writes into
// m_found and m_foundBy by index.
StockTake::StockTake(Connection &db, qint64 id)
    : m_db(db)
    , m_id(id)
{
    // The count's own row stays open while it is loaded: the file is then not reopened for
    // every scan.
    m_head
        = std::make_unique<Dataset>(db, QStringLiteral("select * from [盘点] where [编号]=:pdbh"));
    Dataset &head = *m_head;
    head.setParam(QStringLiteral("pdbh"), id);
    head.open();
    if (head.isEmpty())
        throw DataError(QStringLiteral("找不到编号为 %1 的盘点").arg(id));
    m_name = head.fieldText(QStringLiteral("盘点名称"));
    m_date = head.value(QStringLiteral("盘点日期")).toDate();
    m_scope.kind = scopeKindFromText(head.fieldText(QStringLiteral("盘点范围")));
    m_scope.value = head.fieldText(QStringLiteral("范围值"));
    m_closed = head.fieldText(QStringLiteral("状态")) == QString::fromUtf8(stateClosed);

    Dataset expected(db,
        QStringLiteral("select [资产编号],[代码],[名称],[类别],[型号],[使用部门],[存放地点] "
                       "from [盘点资产] where [盘点编号]=:pdbh order by [资产编号]"));
    expected.setParam(QStringLiteral("pdbh"), id);
    expected.open();
    const int n = expected.recordCount();
    m_expected.reserve(size_t(n));
    m_byCode.reserve(n);
    // One asset is pushed per row, so the row number is also its index. Codes need not be unique:
    // if rows 0 and 3 both hold code A1, m_byCode gives [0, 3] for it, and `scan` has to ask which
    // one is meant.
    for (int row = 0; row < n; ++row) {
        ExpectedAsset a;
        a.id = expected.valueAt(row, 0).toLongLong();
        a.code = expected.textAt(row, 1);
        a.name = expected.textAt(row, 2);
        a.category = expected.textAt(row, 3);
        a.model = expected.textAt(row, 4);
        a.department = expected.textAt(row, 5);
        a.location = expected.textAt(row, 6);
        m_byCode[a.code].append(row);
        m_expected.push_back(std::move(a));
    }
    expected.close();
    m_found.assign(m_expected.size(), false);

    // Read without the net-value condition of `start`, so an asset no longer in the books is
    // answered as out of scope, not as unknown.
    Dataset codes(db, QStringLiteral("select [代码] from [固定资产]"));
    codes.open();
    m_registerCodes.reserve(codes.recordCount());
    for (int row = 0; row < codes.recordCount(); ++row)
        m_registerCodes.insert(codes.textAt(row, 0));
    codes.close();

    for (int i = 0; i < int(m_expected.size()); ++i)
        m_index.insert(m_expected[size_t(i)].id, i);
    m_foundBy.assign(m_expected.size(), {});
    // The scans so far, replayed in their order.
    catchUp();
}

// Reads the scans after m_lastScan, which starts at 0: the constructor's call gets the whole
// history, later calls just the new rows. After scan 41, the next call begins with 42 or higher.
// The result is true even if the new rows are this object's own scans, which change no figure.
bool StockTake::catchUp()
{
    bool changed = false;
    if (!m_closed) {
        // The state is read before the scans: `record` writes nothing once the count is closed, so
        // when the end is seen here, the query below gets the last of its scans.
        m_head->reopen();
        if (!m_head->isEmpty()
            && m_head->fieldText(QStringLiteral("状态")) == QString::fromUtf8(stateClosed)) {
            m_closed = true;
            changed = true;
        }
    }
    Dataset scans(m_db,
        QStringLiteral("select [编号],[代码],[资产编号],[存放地点],[说明] from [盘点扫描] "
                       "where [盘点编号]=:pdbh and [编号]>:after order by [编号]"));
    scans.setParam(QStringLiteral("pdbh"), m_id);
    scans.setParam(QStringLiteral("after"), m_lastScan);
    scans.open();
    for (int row = 0; row < scans.recordCount(); ++row) {
        m_lastScan = std::max(m_lastScan, scans.valueAt(row, 0).toLongLong());
        changed = true;
        const QVariant asset = scans.valueAt(row, 2);
        if (!asset.isValid()) {
            m_surplus.insert(scans.textAt(row, 1));
            continue;
        }
        const int index = m_index.value(asset.toLongLong(), -1);
        // An asset found already keeps the place and scanner of its first scan. This also passes
        // over this object's own scans when they are read back.
        if (index < 0 || m_found[size_t(index)])
            continue;
        markFound(index, scans.textAt(row, 3), scannerOf(scans.textAt(row, 4)));
    }
    scans.close();
    return changed;
}

// The caller must have checked m_found, as the counters rise here without a look at it. An asset
// scanned with no place given is found but never counted as elsewhere.
void StockTake::markFound(int index, const QString &place, const QString &by)
{
    m_found[size_t(index)] = true;
    m_foundBy[size_t(index)] = { by, place };
    ++m_foundCount;
    if (!place.isEmpty() && place != m_expected[size_t(index)].location)
        ++m_elsewhereCount;
}

// For 盘点人：张三 it returns 张三. Any other note gives an empty text, and `scan` then names nobody in
// its answer.
QString StockTake::scannerOf(const QString &note)
{
    const QString prefix = QStringLiteral("盘点人：");
    return note.startsWith(prefix) ? note.mid(prefix.size()) : QString();
}

StockTake::~StockTake() = default;

// `missing` is derived: 120 expected and 45 found make 75. It does not fall below 0, as markFound
// runs at most once per expected asset.
Figures StockTake::figures() const
{
    Figures f;
    f.expected = int(m_expected.size());
    f.found = m_foundCount;
    f.missing = f.expected - f.found;
    f.unknown = int(m_surplus.size());
    f.elsewhere = m_elsewhereCount;
    return f;
}

// An assetId of 0 stands for a surplus code and is stored as null, by which catchUp, surplusSql
// and the check below recognise such scans. False means counted already or closed; the caller runs
// catchUp to learn which.
bool StockTake::record(const QString &code, qint64 assetId, const QString &place,
    const QString &note, const QDateTime &at)
{
    if (!m_insert) {
        m_insert = std::make_unique<Statement>(m_db,
            QStringLiteral("insert into [盘点扫描] ([盘点编号],[扫描时间],[代码],[资产编号],"
                           "[存放地点],[说明]) values (:pdbh,:smsj,:dm,:zcbh,:cfdd,:sm)"));
    }
    // Several scanners write into one count: whether the asset (or the 盘盈 code) is counted
    // already and whether the count is still open are asked and the scan written in one
    // transaction, which on a server holds the count's lock, so that each is counted once.
    bool written = false;
    m_db.transaction([&] {
        written = false;
        // The lock comes before the two queries: if it were taken after them, two scanners could
        // both find the asset uncounted and both write it.
        lockCount();
        Dataset taken(m_db,
            assetId > 0 ? QStringLiteral("select [编号] from [盘点扫描] where [盘点编号]=:pdbh and "
                                         "[资产编号]=:zcbh")
                        : QStringLiteral("select [编号] from [盘点扫描] where [盘点编号]=:pdbh and "
                                         "[资产编号] is null and [代码]=:dm"));
        taken.setParam(QStringLiteral("pdbh"), m_id);
        taken.setParam(QStringLiteral("zcbh"), assetId);
        taken.setParam(QStringLiteral("dm"), code);
        taken.open();
        const bool counted = !taken.isEmpty();
        taken.close();
        Dataset state(m_db, QStringLiteral("select [状态] from [盘点] where [编号]=:pdbh"));
        state.setParam(QStringLiteral("pdbh"), m_id);
        state.open();
        const bool closed
            = state.fieldText(QStringLiteral("状态")) == QString::fromUtf8(stateClosed);
        state.close();
        if (counted || closed)
            return;
        m_insert->setParam(u"pdbh", m_id);
        m_insert->setParam(u"smsj", at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        m_insert->setParam(u"dm", code);
        m_insert->setParam(u"zcbh", assetId > 0 ? QVariant(assetId) : QVariant());
        m_insert->setParam(u"cfdd", place);
        m_insert->setParam(u"sm", note);
        m_insert->execSQL();
        written = true;
    });
    // The next catching up reads this scan back too, and finds it counted already.
    return written;
}

// Must run inside a transaction: PostgreSQL holds this kind of lock until the transaction ends, so
// there is no unlock to call. The count's id is the second key, so scanners of different counts do
// not wait for one another.
void StockTake::lockCount()
{
    if (!m_db.onServer())
        return; // the file's write transaction serves alone
    Dataset lock(m_db, QStringLiteral("select pg_advisory_xact_lock(72411, :pdbh)"));
    lock.setParam(QStringLiteral("pdbh"), int(m_id));
    lock.open();
    lock.close();
}

// A scan is written first and marked in memory after, so a failed write leaves the figures as they
// were.
ScanAnswer StockTake::scan(
    const QString &typed, const QString &place, const QDateTime &at, const Chooser &choose)
{
    // What the other scanners did meanwhile counts first.
    catchUp();
    if (m_closed)
        return { Outcome::Closed, QStringLiteral("本次盘点已经结束，不能再扫描") };
    const QString code = typed.trimmed();
    if (code.isEmpty())
        return { Outcome::Empty, QStringLiteral("请扫描或输入资产代码") };
    // A scanner that sends one code twice in quick succession: the second is not a scan.
    const bool repeat = code == m_lastCode && m_lastAt.isValid() && m_lastAt.msecsTo(at) >= 0
        && m_lastAt.msecsTo(at) < repeatWindowMs;
    // Updated on a repeat too, so the window moves along: sends at 0, 60 and 140 ms are one scan,
    // the third being 80 ms after the second. A time before the last one, as after the clock is
    // set back, is not a repeat.
    m_lastCode = code;
    m_lastAt = at;
    if (repeat)
        return { Outcome::Repeat, QString() };

    const auto hit = m_byCode.constFind(code);
    if (hit == m_byCode.cend()) {
        if (m_surplus.contains(code))
            return { Outcome::AlreadyUnknown,
                QStringLiteral("“%1”已记为盘盈，不重复计数").arg(code) };
        const bool inRegister = m_registerCodes.contains(code);
        const QString note
            = inRegister ? QStringLiteral("不在盘点范围") : QStringLiteral("帐上无此代码");
        if (!record(code, 0, place, note, at)) {
            // Another scanner recorded it a moment ago, or ended the count.
            catchUp();
            if (m_closed)
                return { Outcome::Closed, QStringLiteral("本次盘点已经结束，不能再扫描") };
            // The count is still open, so the write was refused because the code is stored
            // already.
            m_surplus.insert(code);
            return { Outcome::AlreadyUnknown,
                QStringLiteral("“%1”已记为盘盈，不重复计数").arg(code) };
        }
        m_surplus.insert(code);
        if (inRegister)
            return { Outcome::OutOfScope,
                QStringLiteral("盘盈：“%1”不在本次盘点范围内").arg(code) };
        return { Outcome::Unknown, QStringLiteral("盘盈：帐上无此代码“%1”").arg(code) };
    }

    int index = hit->first();
    if (hit->size() > 1) {
        QList<ExpectedAsset> candidates;
        for (int i : *hit)
            candidates.append(m_expected[size_t(i)]);
        // Candidates keep the order of the index list, so with [0, 3] a choice of 1 means asset 3.
        // Without a chooser an ambiguous code is cancelled. m_byCode does not change after
        // loading, so `hit` stays valid even if catchUp runs while the chooser is open.
        const int chosen = choose ? choose(candidates) : -1;
        if (chosen < 0 || chosen >= hit->size()) {
            // Otherwise the same code scanned again at once could pass for a double send.
            m_lastCode.clear();
            return { Outcome::Cancelled, QStringLiteral("已取消，本次扫描未计入") };
        }
        index = hit->at(chosen);
    }
    const ExpectedAsset &asset = m_expected[size_t(index)];
    // Reads m_foundBy when called, so after the catchUp below it names the scanner who came first.
    const auto alreadyFound = [&]() -> ScanAnswer {
        const auto &[by, where] = m_foundBy[size_t(index)];
        if (by.isEmpty() || by == m_db.operatorName())
            return { Outcome::AlreadyFound,
                QStringLiteral("%1 %2 已经盘点过，不重复计数").arg(asset.code, asset.name) };
        // Counted by another scanner: who and where.
        return { Outcome::AlreadyFound,
            QStringLiteral("%1 %2 已由 %3 %4盘点过，不重复计数")
                .arg(asset.code, asset.name, by,
                    where.isEmpty() ? QString() : QStringLiteral("在“%1”").arg(where)) };
    };
    if (m_found[size_t(index)])
        return alreadyFound();
    const QString me = m_db.operatorName();
    if (!record(code, asset.id, place, me.isEmpty() ? QString() : QStringLiteral("盘点人：") + me,
            at)) {
        // Nothing was written: this fetches either the end of the count or the other scanner's
        // mark for alreadyFound to report.
        catchUp();
        if (m_closed)
            return { Outcome::Closed, QStringLiteral("本次盘点已经结束，不能再扫描") };
        return alreadyFound();
    }
    markFound(index, place, me);
    if (!place.isEmpty() && place != asset.location) {
        return { Outcome::FoundElsewhere,
            QStringLiteral("已盘点：%1 %2（帐面存放地点：%3）")
                .arg(asset.code, asset.name, asset.location) };
    }
    return { Outcome::Found, QStringLiteral("已盘点：%1 %2").arg(asset.code, asset.name) };
}

void StockTake::finish(const QDateTime &at)
{
    if (m_closed)
        return;
    // One clerk ends it: under the count's lock, so that no scan lands after the end, and only
    // while it is still open (a count another clerk ended keeps his end time).
    m_db.transaction([&] {
        lockCount();
        Statement close(m_db,
            QStringLiteral("update [盘点] set [状态]=:zt, [结束时间]=:jssj where [编号]=:pdbh "
                           "and [状态]<>:zt"));
        close.setParam(u"zt", QString::fromUtf8(stateClosed));
        close.setParam(u"jssj", at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        close.setParam(u"pdbh", m_id);
        close.execSQL();
    });
    // Set whether or not the update touched the row, since the count is closed either way. catchUp
    // then skips the state and reads just the scans.
    m_closed = true;
    // The scans that came in before the end count in the figures.
    catchUp();
}

// Works from the stored scans, not from memory. The column aliases are also the field names in
// TzcpdForm::resultLayout, so the two must be renamed together.
QString StockTake::missingSql()
{
    return QStringLiteral(
        "select e.[代码] as [代码], e.[名称] as [名称], e.[类别] as [类别], e.[型号] as [型号], "
        "e.[使用部门] as [使用部门], e.[存放地点] as [存放地点] from [盘点资产] e "
        "where e.[盘点编号]=:pdbh and not exists (select 1 from [盘点扫描] s "
        "where s.[盘点编号]=e.[盘点编号] and s.[资产编号]=e.[资产编号]) order by e.[代码]");
}

// 说明 tells whether the code was out of scope or not in the register at all.
QString StockTake::surplusSql()
{
    return QStringLiteral("select [代码], [存放地点] as [扫描地点], [说明], [扫描时间] "
                          "from [盘点扫描] where [盘点编号]=:pdbh and [资产编号] is null "
                          "order by [编号]");
}

// Keeps the rule of markFound that a scan without a place is no mismatch. The join compares the
// count's id too, because one asset can be expected by several counts.
QString StockTake::elsewhereSql()
{
    // The first scan of an asset is its place; later scans of it were not counted.
    return QStringLiteral(
        "select e.[代码] as [代码], e.[名称] as [名称], e.[使用部门] as [使用部门], "
        "e.[存放地点] as [帐面存放地点], s.[存放地点] as [盘点地点], s.[扫描时间] as [扫描时间] "
        "from [盘点扫描] s join [盘点资产] e on e.[盘点编号]=s.[盘点编号] "
        "and e.[资产编号]=s.[资产编号] where s.[盘点编号]=:pdbh and s.[存放地点]<>'' "
        "and s.[存放地点]<>e.[存放地点] order by s.[编号]");
}

// Descending ids put the newest count first; TzcpdForm::prepare relies on this when it resumes the
// first open one it meets.
QList<CountSummary> counts(Connection &db)
{
    Dataset list(db,
        QStringLiteral("select [编号],[盘点名称],[盘点日期],[状态] from [盘点] "
                       "order by [编号] desc"));
    list.open();
    QList<CountSummary> result;
    for (int row = 0; row < list.recordCount(); ++row)
        result.append({ list.valueAt(row, 0).toLongLong(), list.textAt(row, 1),
            list.valueAt(row, 2).toDate(), list.textAt(row, 3) });
    list.close();
    return result;
}

} // namespace stocktake
