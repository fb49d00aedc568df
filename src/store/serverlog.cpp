// The change log on a database server: its functions, triggers, guards, chain head and sealing.
#include "store/serverlog.h"

#include "store/changelog.h"
#include "store/errors.h"
#include "store/serverengine.h"

#include <QStringList>

#include <string>
#include <vector>

namespace serverlog {

namespace {

QByteArray ident(const QString &name) { return '"' + QString(name).replace('"', "\"\"").toUtf8() + '"'; }

QByteArray literal(const QString &text)
{
    return '\'' + QString(text).replace('\'', "''").toUtf8() + '\'';
}

const QString kLog = QString::fromUtf8(changelog::logTable);
const char *const nullText = "（空）";

// A column's value as the file's log spells it: yes/no as 1/0, numbers to 15 digits and dates
// as YYYY-MM-DD (the trigger functions run with extra_float_digits 0 and ISO dates for this).
QByteArray valueText(const QByteArray &cell, ColumnKind kind)
{
    if (kind == ColumnKind::Boolean)
        return "case when " + cell + " then '1' else '0' end";
    return cell + "::text";
}

// The list of "列名=值" of the changed columns of one side of a row change, joined by "；".
// Only the columns whose value differs from the other side's are listed; a null shows as
// "（空）" where the other side has a value.
QByteArray changedValues(const changelog::TableShape &t, const char *side, const char *other)
{
    QByteArrayList parts;
    for (size_t i = 0; i < size_t(t.columns.size()); ++i) {
        const QString &c = t.columns.at(qsizetype(i));
        if (t.name == QStringLiteral("工作人员") && c == QStringLiteral("操作密码"))
            continue;
        const QByteArray mine = QByteArray(side) + '.' + ident(c);
        const QByteArray theirs = other ? QByteArray(other) + '.' + ident(c) : QByteArray("null");
        parts << "case when " + mine + " is distinct from " + theirs + " then " + literal(c)
                + " || '=' || coalesce(" + valueText(mine, t.kinds.at(i)) + ", '" + nullText
                + "') end";
    }
    if (parts.isEmpty())
        return "''";
    return "array_to_string(array[" + parts.join(", ") + "]::text[], '；')";
}

QByteArray keyOf(const changelog::TableShape &t, const char *row)
{
    if (t.key.isEmpty())
        return "null";
    QByteArrayList parts;
    for (const QString &k : t.key)
        parts << QByteArray(row) + '.' + ident(k) + "::text";
    return parts.join(" || '/' || ");
}

QByteArray codeOf(const changelog::TableShape &t, const char *row)
{
    return t.columns.contains(QStringLiteral("代码")) ? QByteArray(row) + ".\"代码\"" : "null";
}

// The note of a changed password: never its value.
QByteArray secretNote(const changelog::TableShape &t, const char *other)
{
    if (t.name != QStringLiteral("工作人员") || !t.columns.contains(QStringLiteral("操作密码")))
        return "null";
    const QByteArray old = other ? QByteArray(other) + ".\"操作密码\"" : QByteArray("null");
    return "case when new.\"操作密码\" is distinct from " + old + " then '操作密码 已更改' end";
}

QByteArray rowFunctionName(const QString &table) { return ident(QStringLiteral("gdzc_log_") + table); }

// The row trigger function of one table: one record per inserted, changed or deleted row, and
// none for an update that changes nothing.
QByteArray rowFunction(const changelog::TableShape &t)
{
    // gdzc_log_write(time, operator, function, table, key, kind, code, old, new, note)
    const auto write = [&t](const char *kind, const char *row, const QByteArray &old,
                           const QByteArray &now, const QByteArray &note) {
        return "perform gdzc_log_write(log_now(), log_operator(), log_function(), "
            + literal(t.name) + ", " + keyOf(t, row) + ", '" + kind + "', " + codeOf(t, row)
            + ", " + old + ", " + now + ", " + note + ");";
    };
    return "create or replace function " + rowFunctionName(t.name)
        + "() returns trigger language plpgsql set extra_float_digits = 0 "
          "set datestyle = 'ISO, YMD' as $gdzc$ begin "
          "if tg_op = 'INSERT' then "
        + write("增加", "new", "null", changedValues(t, "new", nullptr), secretNote(t, nullptr))
        + " elsif tg_op = 'UPDATE' then if new is not distinct from old then return null; "
          "end if; "
        + write("修改", "new", changedValues(t, "old", "new"), changedValues(t, "new", "old"),
            secretNote(t, "old"))
        + " else " + write("删除", "old", changedValues(t, "old", nullptr), "null", "null")
        + " end if; return null; end $gdzc$";
}

const char *const fixedStatements[] = {
    "create sequence if not exists gdzc_log_pending",
    "create table if not exists gdzc_log_head (last_number bigint not null, "
    "last_hash text not null)",
    // Who and what the records name: set by the program per connection.
    "create or replace function log_operator() returns text language sql stable as "
    "$$ select coalesce(current_setting('gdzc.log_operator', true), '') $$",
    "create or replace function log_function() returns text language sql stable as "
    "$$ select coalesce(current_setting('gdzc.log_function', true), '') $$",
    "create or replace function log_now() returns text language sql volatile as "
    "$$ select to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS') $$",
    // One unsealed record. The first provisional number of the transaction is kept in a
    // setting local to it: the seal then reads just the transaction's own range of numbers,
    // never the whole log nor the entries its earlier seals left behind.
    "create or replace function gdzc_log_write(p_time text, p_operator text, p_function text, "
    "p_table text, p_key text, p_kind text, p_code text, p_old text, p_new text, p_note text) "
    "returns void language plpgsql as $gdzc$ begin insert into \"操作日志\" (\"编号\",\"时间\","
    "\"操作人员\",\"功能\",\"表名\",\"主键\",\"操作\",\"资产代码\",\"原值\",\"新值\",\"说明\") "
    "values (-nextval('gdzc_log_pending'), p_time, p_operator, p_function, p_table, p_key, "
    "p_kind, p_code, p_old, p_new, p_note); "
    "if coalesce(current_setting('gdzc.log_first', true), '') = '' then "
    "perform set_config('gdzc.log_first', currval('gdzc_log_pending')::text, true); end if; "
    "end $gdzc$",
    "drop function if exists gdzc_log_unsealed()",
    "drop index if exists gdzc_log_unsealed",
    // The chain's head, locked until the commit, and the records between the transaction's
    // first provisional number and the session's last one that are still unsealed: this
    // transaction's own (others' are not visible to it). The seal's statements are small:
    // compiling them (JIT, which the planner's estimates for a large log would choose) costs
    // many times more than running them.
    "create or replace function gdzc_log_own_unsealed() returns table (head_number bigint, "
    "head_hash text, rec \"操作日志\") language plpgsql volatile set jit = off as $gdzc$ begin "
    "return query with f as materialized (select -currval('gdzc_log_pending') as lo, "
    "-x.first as hi from (select nullif(current_setting('gdzc.log_first', true), '')::bigint "
    "as first) x where x.first is not null), h as (select last_number, last_hash from "
    "gdzc_log_head for update) select h.last_number, h.last_hash, l from h left join "
    "(f join \"操作日志\" l on l.\"编号\" between f.lo and f.hi and l.\"校验值\" is null) on true "
    "order by l.\"编号\" desc; end $gdzc$",
    "create or replace function gdzc_log_seal(p_provisional int[], p_numbers int[], "
    "p_hashes text[], p_last bigint, p_last_hash text) returns void language plpgsql "
    "set enable_seqscan = off set enable_bitmapscan = off set jit = off as $gdzc$ begin "
    "update \"操作日志\" l set \"编号\" = s.n, \"校验值\" = s.h from unnest(p_provisional, "
    "p_numbers, p_hashes) as s(p, n, h) where l.\"编号\" = s.p and l.\"校验值\" is null; "
    "update gdzc_log_head set last_number = p_last, last_hash = p_last_hash; end $gdzc$",
    // The program's own records go through this view, as on the file.
    "create or replace view \"操作日志写入\" as select \"时间\",\"操作人员\",\"功能\",\"表名\","
    "\"主键\",\"操作\",\"资产代码\",\"原值\",\"新值\",\"说明\" from \"操作日志\"",
    "create or replace function gdzc_log_view_write() returns trigger language plpgsql as "
    "$gdzc$ begin perform gdzc_log_write(new.\"时间\", new.\"操作人员\", new.\"功能\", "
    "new.\"表名\", new.\"主键\", new.\"操作\", new.\"资产代码\", new.\"原值\", new.\"新值\", "
    "new.\"说明\"); return new; end $gdzc$",
    "create or replace trigger gdzc_log_write instead of insert on \"操作日志写入\" for each row "
    "execute function gdzc_log_view_write()",
    // Records are written unsealed, sealed once, and never changed or deleted after.
    "create or replace function gdzc_log_guard() returns trigger language plpgsql as $gdzc$ "
    "begin if tg_op = 'INSERT' then if new.\"编号\" >= 0 or new.\"校验值\" is not null then "
    "raise exception '操作日志的记录只能经校验链写入'; end if; return new; "
    "elsif tg_op = 'UPDATE' then if old.\"编号\" > 0 or old.\"校验值\" is not null or "
    "new.\"编号\" <= 0 or new.\"校验值\" is null then raise exception '操作日志不能修改'; "
    "end if; return new; end if; raise exception '操作日志不能删除'; end $gdzc$",
    "create or replace trigger gdzc_log_guard before insert or update or delete on \"操作日志\" "
    "for each row execute function gdzc_log_guard()",
    "create or replace trigger gdzc_log_keep before truncate on \"操作日志\" for each statement "
    "execute function gdzc_log_guard()",
    // The chain's head moves only with the seal: to the last sealed record, its number and
    // hash. A clerk's role, which may update rows, cannot set it elsewhere nor remove it.
    "create or replace function gdzc_log_head_guard() returns trigger language plpgsql as "
    "$gdzc$ begin if tg_op = 'INSERT' and not exists (select 1 from gdzc_log_head) then "
    "return new; end if; if tg_op = 'UPDATE' and new.last_number = (select max(\"编号\") from "
    "\"操作日志\") and new.last_hash = (select \"校验值\" from \"操作日志\" where \"编号\" = "
    "new.last_number) then return new; end if; "
    "raise exception '操作日志的链头只能由校验链封存时移动'; end $gdzc$",
    "create or replace trigger gdzc_log_head_guard before insert or update or delete on "
    "gdzc_log_head "
    "for each row execute function gdzc_log_head_guard()",
    "create or replace trigger gdzc_log_head_keep before truncate on gdzc_log_head for each "
    "statement execute function gdzc_log_head_guard()",
    // A record still unsealed at the commit refuses the commit.
    "create or replace function gdzc_log_sealed() returns trigger language plpgsql as $gdzc$ "
    "begin if exists (select 1 from \"操作日志\" where \"编号\" = new.\"编号\" and "
    "\"校验值\" is null) then "
    "raise exception '操作日志的记录未经校验链封存，修改未提交'; end if; return null; "
    "end $gdzc$",
    "drop trigger if exists gdzc_log_sealed on \"操作日志\"",
    "create constraint trigger gdzc_log_sealed after insert on \"操作日志\" deferrable "
    "initially deferred for each row execute function gdzc_log_sealed()",
    // The log is read by its own window: its writes move no change counter (they would make
    // every clerk's lists look changed by somebody else).
    "drop trigger if exists gdzc_changed on \"操作日志\"",
};

} // namespace

void install(server::ServerEngine &e)
{
    for (const char *sql : fixedStatements)
        e.run(sql);
    e.run("insert into gdzc_log_head (last_number, last_hash) select coalesce(max(\"编号\"), 0), "
          "coalesce((select \"校验值\" from \"操作日志\" where \"编号\" > 0 order by \"编号\" desc "
          "limit 1), '') from \"操作日志\" where \"编号\" > 0 and not exists (select 1 from "
          "gdzc_log_head)");
    for (const changelog::TableShape &t : changelog::loggedTables(e)) {
        e.run(rowFunction(t));
        // Rows put back by a restore or a copy are recorded by its one record; the condition
        // keeps their row events out of the trigger queue altogether.
        e.run("create or replace trigger gdzc_log after insert or update or delete on "
            + ident(t.name)
            + " for each row when (current_setting('gdzc.unlogged', true) is distinct from 'on') "
              "execute function "
            + rowFunctionName(t.name) + "()");
    }
    e.setLogged(true);
}

bool installed(server::ServerEngine &e)
{
    const auto r = e.query("select to_regclass('gdzc_log_head') is not null");
    return PQgetvalue(r.get(), 0, 0)[0] == 't';
}

const QByteArray &ownUnsealedStatement()
{
    // Sent with every sealed write: made once.
    static const QByteArray statement = [] {
        QStringList columns = changelog::recordColumns();
        columns.removeLast();
        QByteArray select = "select head_number, head_hash";
        for (const QString &c : columns)
            select += ", (rec)." + ident(c);
        return select + " from gdzc_log_own_unsealed()";
    }();
    return statement;
}

QByteArray sealStatement(server::ServerEngine &e)
{
    const auto pending = e.query(ownUnsealedStatement());
    return sealStatementFrom(pending.get());
}

QByteArray sealStatementFrom(const PGresult *r)
{
    QStringList columns = changelog::recordColumns();
    columns.removeLast();
    const int rows = PQntuples(r);
    if (rows == 0)
        throw DataError(QStringLiteral("操作日志的校验链缺少链头，修改未提交。"));
    if (PQgetisnull(r, 0, 2))
        return {}; // nothing of this transaction's to seal
    qint64 number = std::atoll(PQgetvalue(r, 0, 0));
    std::string previous = PQgetvalue(r, 0, 1);
    QByteArray provisional = "{", numbers = "{", hashes = "{";
    const int fieldCount = int(columns.size());
    for (int row = 0; row < rows; ++row) {
        ++number;
        const std::string numberText = std::to_string(number);
        const QString hash = changelog::chainHash(
            previous, fieldCount, [&](int i) -> std::optional<std::string_view> {
                if (i == 0)
                    return std::string_view(numberText);
                if (PQgetisnull(r, row, 2 + i))
                    return std::nullopt;
                return std::string_view(
                    PQgetvalue(r, row, 2 + i), size_t(PQgetlength(r, row, 2 + i)));
            });
        const char *sep = row ? "," : "";
        provisional += sep;
        provisional += PQgetvalue(r, row, 2);
        numbers += sep + QByteArray::fromStdString(numberText);
        hashes += sep + hash.toLatin1();
        previous = hash.toStdString();
    }
    provisional += '}';
    numbers += '}';
    hashes += '}';
    // Numbers and hexadecimal hashes only: written as literals, the statement goes to the
    // server together with the commit.
    return "select gdzc_log_seal('" + provisional + "'::int[], '" + numbers + "'::int[], '"
        + hashes + "'::text[], " + QByteArray::number(number) + ", '"
        + QByteArray::fromStdString(previous) + "')";
}

qint64 lastNumber(server::ServerEngine &e)
{
    const auto r = e.query("select last_number from gdzc_log_head");
    return PQntuples(r.get()) > 0 ? std::atoll(PQgetvalue(r.get(), 0, 0)) : 0;
}

void pauseRowRecords(engine::Engine &e)
{
    if (e.kind() == engine::Kind::Server)
        static_cast<server::ServerEngine &>(e).run("set local gdzc.unlogged = 'on'");
}

} // namespace serverlog
