// An asset's figures as the register holds them, the run that stores the results of all assets,
// and the reading of every asset's depreciation events for it.
#include "assets/depreciation.h"

#include "assets/depreciationevents.h"

#include "store/changelog.h"
#include "store/connection.h"
#include "store/convert.h"
#include "store/dataset.h"
#include "store/engine.h"
#include "store/engineerror.h"
#include "store/enginetick.h"
#include "store/errors.h"
#include "store/money.h"
#include "store/runlock.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace depreciation {

namespace {

const char *const selectSql = "select [代码],[名称],[型号],[类别],[入帐日期],[净残值率],"
                              "[预计使用年限],[原值],[净值],[数量],[编号] from [固定资产] "
                              "where [净值]>0 and [编号]>?1 order by [编号] limit ?2";

const char *const countSql = "select count(*) from [固定资产] where [净值]>0";
// Column positions in selectSql.
enum SelectColumn {
    Code,
    Name,
    Model,
    Category,
    Booked,
    Rate,
    Life,
    Cost,
    NetValue,
    Quantity,
    Key
};

// A column's text as the engine holds it (UTF-8, read in place until the next step);
// a null cell is the empty text.
struct Text
{
    const char *data = "";
    int size = 0;
};
Text textOf(const engine::Query &st, int column)
{
    if (st.isNull(column))
        return {};
    const std::string_view t = st.text(column);
    return Text { t.data(), int(t.size()) };
}

QString qtext(const Text &t) { return QString::fromUtf8(t.data, t.size); }

// A figure as read from a cell: missing, not a number or not finite each have their words.
double checkedFigure(bool present, bool numeric, double d, const char *name)
{
    if (!present)
        throw DataError(QStringLiteral("%1为空").arg(QString::fromUtf8(name)));
    if (!numeric || !std::isfinite(d))
        throw DataError(QStringLiteral("%1不是有效的数值").arg(QString::fromUtf8(name)));
    return d;
}

// A column of the register as a number: REAL columns as stored, INTEGER columns as whole
// numbers (a fraction in one is cut off, as the column's kind reads it).
double number(const Dataset &ds, int row, int column, const char *name)
{
    const QVariant v = ds.valueAt(row, column);
    const bool present = v.isValid() && !v.isNull();
    bool ok = false;
    const double d = present ? v.toDouble(&ok) : 0;
    return checkedFigure(present, ok, d, name);
}

double number(const engine::Query &st, int column, bool integer, const char *name)
{
    // A null cell reads as 0: only then is it asked whether the cell is null (one call of the
    // engine less per figure and row).
    const double d = integer ? double(st.integer(column)) : st.real(column);
    const bool present = d != 0 || !st.isNull(column);
    return checkedFigure(present, true, d, name);
}

// The year and month of a booking date; valid is false when the row holds no date.
struct BookedMonth
{
    bool valid = false;
    int year = 0;
    int month = 0;
};

// One asset's figures, checked alike whichever reader gives them: number(column, integer,
// name) reads a figure, bookedMonth() the booking date's year and month.
// A template, so that the run's loop calls the statement's reader directly.
enum Figure { CostFigure, RateFigure, QuantityFigure, LifeFigure };
template <typename Number, typename Booked>
AssetFigures figuresFrom(Number number, Booked bookedMonth)
{
    AssetFigures a;
    a.cost = number(CostFigure, false, "原值");
    a.residualRate = number(RateFigure, false, "净残值率");
    a.quantity = number(QuantityFigure, false, "数量");
    const double life = number(LifeFigure, true, "预计使用年限");
    if (life != std::trunc(life) || std::fabs(life) > 1e9)
        throw DataError(QStringLiteral("预计使用年限不是有效的整数"));
    a.lifeYears = qint64(life);
    const BookedMonth booked = bookedMonth();
    if (!booked.valid)
        throw DataError(QStringLiteral("入帐日期为空"));
    a.bookingYear = booked.year;
    a.bookingMonth = booked.month;
    return a;
}

// The booking month of a query's row, read straight from the stored text.
BookedMonth bookedMonth(const engine::Query &st, int column)
{
    // A null cell reads as no text, which is no date.
    BookedMonth b;
    int day = 0;
    const std::string_view t = st.text(column);
    b.valid = convert::storedDateParts(t.data(), int(t.size()), &b.year, &b.month, &day);
    return b;
}

AssetFigures figuresOf(const engine::Query &st)
{
    return depreciation::figuresOf(st, QueryColumns { Booked, Rate, Life, Cost, Quantity });
}

// Keeps the connection open while the run's own statements are prepared on it; after the
// run it closes or stays as it would have.
class HeldOpen
{
public:
    explicit HeldOpen(Connection &db)
        : m_db(db)
        , m_was(db.keepOpen())
    {
        db.setKeepOpen(true);
    }
    ~HeldOpen() { m_db.setKeepOpen(m_was); }
    HeldOpen(const HeldOpen &) = delete;
    HeldOpen &operator=(const HeldOpen &) = delete;

private:
    Connection &m_db;
    bool m_was;
};

// The result rows, written by the engine's writer of many rows (insert statements of several
// rows on the file, COPY on a server). flush() writes what it still holds, in order.
class ResultWriter
{
public:
    explicit ResultWriter(engine::Engine &db)
        : m_out(db.rowWriter(QStringLiteral("固定资产折旧"),
            { QStringLiteral("代码"), QStringLiteral("名称"), QStringLiteral("型号"),
                QStringLiteral("类别"), QStringLiteral("资产原值"), QStringLiteral("资产净值"),
                QStringLiteral("累计折旧"), QStringLiteral("本月折旧") }))
    { }

    void add(const engine::Query &row, const Result &r)
    {
        for (const SelectColumn c : { Code, Name, Model, Category }) {
            const Text t = textOf(row, c);
            m_out->text(t.data, t.size);
        }
        m_out->real(r.assetCost);
        m_out->real(r.netValue);
        m_out->real(r.accumulated);
        m_out->real(r.monthly);
        m_out->endRow();
    }
    void flush() { m_out->finish(); }

private:
    std::unique_ptr<engine::RowWriter> m_out;
};

// Rows between two progress reports.
constexpr int progressStep = 256;

// A stored method name, compared as the engine holds it; an unknown one throws the error
// naming what it belongs to.
template <class Owner> Method storedMethod(const Text &t, Owner owner)
{
    static const std::array<QByteArray, 4> names = [] {
        std::array<QByteArray, 4> list;
        for (int i = 0; i < 4; ++i)
            list[size_t(i)] = methodName(Method(i)).toUtf8();
        return list;
    }();
    for (size_t i = 0; i < names.size(); ++i)
        if (t.size == names[i].size()
            && std::memcmp(t.data, names[i].constData(), size_t(t.size)) == 0)
            return Method(i);
    if (const auto m = methodOf(qtext(t))) // stored with blanks around it
        return *m;
    throw DataError(QStringLiteral("%1的折旧方法“%2”无法识别").arg(owner(), qtext(t)));
}

// "2026-05" as stored; month 0 when the text is not one.
YearMonth storedMonth(const Text &t)
{
    const auto digits = [&](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (t.data[i] < '0' || t.data[i] > '9')
                return -1;
            v = v * 10 + (t.data[i] - '0');
        }
        return v;
    };
    if (t.size != 7 || t.data[4] != '-')
        return {};
    const int year = digits(0, 4);
    const int month = digits(5, 2);
    if (year < 1 || month < 1 || month > 12)
        return {};
    return { year, month };
}

YearMonth storedDateMonth(const engine::Query &st, int column)
{
    YearMonth m;
    int day = 0;
    if (st.isNull(column))
        return {};
    const std::string_view t = st.text(column);
    if (!convert::storedDateParts(t.data(), int(t.size()), &m.year, &m.month, &day))
        return {};
    return m;
}

} // namespace

FigureColumns::FigureColumns(const Dataset &ds)
    : code(ds.columnIndex(QStringLiteral("代码")))
    , name(ds.columnIndex(QStringLiteral("名称")))
    , model(ds.columnIndex(QStringLiteral("型号")))
    , category(ds.columnIndex(QStringLiteral("类别")))
    , booked(ds.columnIndex(QStringLiteral("入帐日期")))
    , rate(ds.columnIndex(QStringLiteral("净残值率")))
    , life(ds.columnIndex(QStringLiteral("预计使用年限")))
    , cost(ds.columnIndex(QStringLiteral("原值")))
    , quantity(ds.columnIndex(QStringLiteral("数量")))
{ }

AssetFigures figuresOf(const Dataset &ds, int row, const FigureColumns &c)
{
    const int columns[] = { c.cost, c.rate, c.quantity, c.life };
    const auto figure
        = [&](Figure f, bool, const char *name) { return number(ds, row, columns[f], name); };
    const auto booked = [&] {
        const QVariant v = ds.valueAt(row, c.booked);
        const QDate date = v.typeId() == QMetaType::QDate ? v.toDate() : QDate();
        BookedMonth b;
        b.valid = date.isValid();
        if (b.valid)
            date.getDate(&b.year, &b.month, nullptr);
        return b;
    };
    return figuresFrom(figure, booked);
}

AssetFigures figuresOf(const engine::Query &st, const QueryColumns &c)
{
    const int columns[] = { c.cost, c.rate, c.quantity, c.life };
    const auto figure = [&](Figure f, bool integer, const char *name) {
        return number(st, columns[f], integer, name);
    };
    return figuresFrom(figure, [&] { return bookedMonth(st, c.booked); });
}

DataError assetError(const QString &code, const QString &name, const DataError &cause)
{
    return DataError(QStringLiteral("资产（代码：%1，名称：%2）的折旧无法计算：%3")
                         .arg(code, name, cause.text()));
}

Result computeRow(const Dataset &ds, int row, const FigureColumns &c, qint64 year, int month)
{
    try {
        return compute(figuresOf(ds, row, c), year, month);
    } catch (const DataError &e) {
        throw assetError(ds.textAt(row, c.code), ds.textAt(row, c.name), e);
    }
}

EventBook readEventBook(Connection &db, const YearMonth &upTo)
{
    const HeldOpen held(db);
    engine::Engine &h = db.engine();
    EventBook book;
    {
        const auto q = h.prepare(
            QStringLiteral("select [固定资产类别],[折旧方法] from [类别折旧方法] order by [编号]"));
        engine::Query &st = *q;
        while (st.step()) {
            const QString category = qtext(textOf(st, 0));
            book.setCategory(category, storedMethod(textOf(st, 1), [&] {
                return QStringLiteral("类别“%1”").arg(category);
            }));
        }
    }
    {
        // Read in the order they were stored (no sort in the engine); put in date order below.
        const auto q = h.prepare(QStringLiteral(
            "select [资产编号],[变更日期],[折旧方法],[预计总工作量] from [资产折旧方法]"));
        engine::Query &st = *q;
        while (st.step()) {
            const qint64 key = st.integer(0);
            const YearMonth from = storedDateMonth(st, 1);
            if (from.month == 0)
                continue;
            const Method method = storedMethod(
                textOf(st, 2), [key] { return QStringLiteral("资产（编号：%1）").arg(key); });
            book.add(key, MethodChange { from, method, (st.isNull(3) ? 0.0 : st.real(3)) });
        }
    }
    {
        // Months after `upTo` change nothing up to it.
        const auto q = h.prepare(
            QStringLiteral("select [资产编号],[年月],[工作量] from [资产工作量] where [年月]<=?1"));
        engine::Query &st = *q;
        const QByteArray last = upTo.month == 0 ? QByteArray("9999-99") : monthKey(upTo).toUtf8();
        st.bindText(0, last.constData(), last.size());
        while (st.step()) {
            const YearMonth m = storedMonth(textOf(st, 1));
            if (m.month != 0)
                book.add(st.integer(0), Workload { m, (st.isNull(2) ? 0.0 : st.real(2)) });
        }
    }
    {
        const auto q = h.prepare(
            QStringLiteral("select [资产编号],[减值日期],[减值金额] from [资产减值准备]"));
        engine::Query &st = *q;
        while (st.step()) {
            const YearMonth m = storedDateMonth(st, 1);
            if (m.month != 0)
                book.add(st.integer(0), Impairment { m, (st.isNull(2) ? 0.0 : st.real(2)) });
        }
    }
    book.sortByDate();
    return book;
}

QString progressText(int done, int total)
{
    const QLocale numbers(QLocale::Chinese, QLocale::China);
    return QStringLiteral("正在计提折旧：已完成 %1 / %2")
        .arg(numbers.toString(done), numbers.toString(total));
}

int rowsToRun(Connection &db)
{
    return int(engine::firstValue(*db.engine().prepare(QString::fromUtf8(countSql))).toLongLong());
}

namespace {

// The text of the exception being handled.
QString runFailure()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return exceptionText(e);
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

// One record for the whole run (its result rows are not logged one by one), written in the
// run's last transaction; a run stopped by an error says why and what it left.
void recordRun(Connection &db, qint64 year, int month, const Summary &sum, const QString &failure)
{
    changelog::Event e;
    e.kind = QStringLiteral("折旧");
    e.table = QStringLiteral("固定资产折旧");
    e.note = QStringLiteral("月份 %1-%2，结果 %3 行，资产原值合计 %4，资产净值合计 %5，"
                            "累计折旧合计 %6，本月折旧合计 %7")
                 .arg(year)
                 .arg(month, 2, 10, QLatin1Char('0'))
                 .arg(sum.rows)
                 .arg(sum.assetCost, 0, 'f', 2)
                 .arg(sum.netValue, 0, 'f', 2)
                 .arg(sum.accumulated, 0, 'f', 2)
                 .arg(sum.monthly, 0, 'f', 2);
    if (!failure.isEmpty())
        e.note = QStringLiteral("未完成：") + failure + QStringLiteral("；已写入：") + e.note;
    changelog::record(db, e);
}

} // namespace

Summary run(Connection &db, qint64 year, int month, const Progress &progress,
    const std::function<void()> &busy)
{
    Summary sum;
    const HeldOpen held(db);
    // One run at a time across every clerk: a second one is turned away, not queued.
    const RunLock lock(db, QStringLiteral("depreciation"));
    if (!lock.held())
        throw DataError(QStringLiteral("另一位操作人员正在计提折旧，请稍后再试。"));
    // On a server the run is one transaction: the others see the previous results until it
    // commits. The file commits in batches, so that other programs can write in between.
    const bool oneTransaction = db.onServer();
    engine::Engine &h = db.engine();
    // The engine's progress handler calls `busy` inside long steps, until the run ends.
    EngineTicker ticker(busy);
    struct Uninstall
    {
        engine::Engine *db;
        ~Uninstall()
        {
            if (db)
                EngineTicker::uninstall(*db);
        }
    } uninstall { busy ? &h : nullptr };
    if (busy)
        ticker.install(h);
    // The methods, workloads and impairments, read before the run's write transaction.
    EventBook events = readEventBook(db, monthLimit(year, month));
    // The server's one transaction, when it gave way to another clerk's, runs again from its
    // start (the file's batches never do).
    db.retrying([&] {
        sum = {};
        db.beginTransaction();
        int total = 0;
        std::optional<ResultWriter> out;
        try {
            if (progress) {
                total = rowsToRun(db);
                progress(0, total);
            }
            // Freeing the old results is one step of the engine, which reports nothing while it
            // runs: with a window to repaint, it runs aside.
            if (busy)
                ticker.runAside([&h] { h.deleteAll(QStringLiteral("固定资产折旧")); });
            else
                h.deleteAll(QStringLiteral("固定资产折旧"));
            out.emplace(h);
            // The register is read in key order, one commit batch at a time: nothing of it is
            // held beyond the current row, and no read is pending when a batch commits.
            const std::unique_ptr<engine::Query> assets = h.prepare(QString::fromUtf8(selectSql));
            engine::Query &row = *assets;
            // Keys are whole numbers of 32 bits on the server; no key of the register is below.
            qint64 after = std::numeric_limits<qint32>::min();
            for (bool more = true; more;) {
                row.bindInt(0, after);
                row.bindInt(1, batchRows);
                int inBatch = 0;
                while (row.step()) {
                    ++inBatch;
                    after = row.integer(Key);
                    Result r;
                    try {
                        const Text category = textOf(row, Category);
                        r = compute(figuresOf(row), events.of(after, category.data, category.size),
                            year, month);
                    } catch (const DataError &e) {
                        throw assetError(qtext(textOf(row, Code)), qtext(textOf(row, Name)), e);
                    }
                    out->add(row, r);
                    ++sum.rows;
                    sum.assetCost += r.assetCost;
                    sum.netValue += r.netValue;
                    sum.accumulated += r.accumulated;
                    sum.monthly += r.monthly;
                    if (progress && sum.rows % progressStep == 0)
                        progress(sum.rows, std::max(total, sum.rows));
                }
                row.reset();
                out->flush();
                more = inBatch == batchRows;
                if (!more)
                    recordRun(db, year, month, sum, {});
                if (!oneTransaction || !more)
                    db.commit();
                if (more && !oneTransaction)
                    db.beginTransaction();
            }
        } catch (...) {
            if (oneTransaction) {
                // Never half a run: the previous results stay. A copy under way is abandoned first.
                out.reset();
                if (db.inTransaction())
                    db.rollback();
                throw;
            }
            // What was computed before the failing asset stays, as it would row by row; rows of
            // an insert that failed are not retried.
            if (db.inTransaction()) {
                // The original error is the one to report.
                try {
                    if (out)
                        out->flush();
                } catch (const DataError &) { }
                try {
                    recordRun(db, year, month, sum, runFailure());
                } catch (const DataError &) { }
                try {
                    db.commit();
                } catch (const DataError &) { }
            }
            throw;
        }
        if (progress)
            progress(sum.rows, std::max(total, sum.rows));
    });
    return sum;
}

MonthProblem checkRunMonth(const QString &yearText, const QString &monthText, RunMonth *out)
{
    const QString y = yearText.trimmed();
    const QString m = monthText.trimmed();
    if (y.isEmpty())
        return MonthProblem::YearEmpty;
    if (m.isEmpty())
        return MonthProblem::MonthEmpty;
    const qint64 month = convert::toInteger(m);
    if (month > 12 || month < 1)
        return MonthProblem::MonthOutOfRange;
    const qint64 year = convert::toInteger(y);
    if (out) {
        out->year = year;
        out->month = int(month);
    }
    return MonthProblem::None;
}

QString problemText(MonthProblem problem)
{
    switch (problem) {
    case MonthProblem::YearEmpty:
        return QStringLiteral("折旧年份不能为空！");
    case MonthProblem::MonthEmpty:
        return QStringLiteral("折旧月份不能为空！");
    case MonthProblem::MonthOutOfRange:
        return QStringLiteral("折旧月份输入不合法！");
    case MonthProblem::None:
        break;
    }
    return {};
}

} // namespace depreciation
