// The change log on a database server: its functions, triggers, guards, queue and chain head.
#include "store/serverlog.h"

#include "store/changelog.h"
#include "store/errors.h"
#include "store/serverengine.h"

#include <QStringList>

namespace serverlog {

namespace {

QByteArray ident(const QString &name) { return '"' + QString(name).replace('"', "\"\"").toUtf8() + '"'; }

QByteArray literal(const QString &text)
{
    return '\'' + QString(text).replace('\'', "''").toUtf8() + '\'';
}

const char *const nullText = "（空）";

// A column's value as the file's log spells it: yes/no as 1/0, numbers to 15 digits (the
// trigger functions run with extra_float_digits 0 for this) and dates as YYYY-MM-DD.
QByteArray valueText(const QByteArray &cell, ColumnKind kind)
{
    if (kind == ColumnKind::Boolean)
        return "case when " + cell + " then '1' else '0' end";
    if (kind == ColumnKind::Date)
        return "to_char(" + cell + ", 'YYYY-MM-DD')";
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
        if (!other) {
            // A row added or deleted: the columns that have a value.
            parts << "case when " + mine + " is not null then "
                    + literal(c + QLatin1Char('=')) + " || " + valueText(mine, t.kinds.at(i))
                    + " end";
            continue;
        }
        const QByteArray theirs = QByteArray(other) + '.' + ident(c);
        parts << "case when " + mine + " is distinct from " + theirs + " then "
                + literal(c + QLatin1Char('=')) + " || coalesce(" + valueText(mine, t.kinds.at(i))
                + ", '" + nullText + "') end";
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

// The hash (BLAKE2b, 64 bytes, in hexadecimal) of the record after the chain's head (the
// columns last_number and last_hash of gdzc_log_head), its other fields the SQL expressions
// `fields` in the log's order of columns. What is hashed is the text of the array of the
// previous hash, the number and the fields, as the server writes an array of texts (the
// program's check writes the same: changelog::Chain::Server).
QByteArray recordHash(const QByteArray &digest, const QByteArrayList &fields)
{
    return "encode(" + digest + "(convert_to(array[last_hash, (last_number + 1)::text, "
        + fields.join(", ") + "]::text, 'UTF8'), 'blake2b512'), 'hex')";
}

// The log's columns that a record's fields fill (all but its number and its hash), quoted,
// each with `prefix` before it and `suffix` after it ("new." for a trigger's row, " text" for
// a table of the same columns).
QByteArrayList fieldNames(const QByteArray &prefix = {}, const QByteArray &suffix = {})
{
    QByteArrayList names;
    const QStringList columns = changelog::recordColumns();
    for (qsizetype i = 1; i + 1 < columns.size(); ++i)
        names << prefix + ident(columns.at(i)) + suffix;
    return names;
}

// PL/pgSQL (with a variable t text) that appends one record, its fields the SQL expressions
// `fields`, to the chain in one statement: the head moves on by one (its row stays locked
// until the commit, so that clerks committing at once are chained one after the other) and
// the record is written with the head's new number and hash. The head's place is kept in a
// setting local to the transaction, where the transaction's later records find it at once.
// Each of `fields` is evaluated twice (for the hash and for the record): none may read a clock.
QByteArray appendRecord(const QByteArray &digest, const QByteArrayList &fields)
{
    const auto statement = [&](const char *where) {
        return "with head as (update gdzc_log_head set last_number = last_number + 1, "
               "last_hash = "
            + recordHash(digest, fields) + where
            + " returning last_number, last_hash, ctid) insert into \"操作日志\" ("
            + ident(changelog::recordColumns().first()) + ',' + fieldNames().join(',') + ','
            + ident(changelog::recordColumns().last()) + ") select last_number, "
            + fields.join(", ")
            + ", last_hash from head returning (select ctid::text from head) into t;";
    };
    return "t := current_setting('gdzc.log_head_at', true); if coalesce(t, '') = '' then "
        + statement("") + " else " + statement(" where ctid = t::tid")
        + " end if; if t is null then raise exception "
          "'操作日志的校验链缺少链头，修改未提交'; end if; "
          "t := set_config('gdzc.log_head_at', t, true); ";
}

// The deferred row trigger function of one table: at the commit, one record per inserted,
// changed or deleted row (none for an update that changes nothing), in the order the changes
// were made.
QByteArray rowFunction(const changelog::TableShape &t, const QByteArray &digest)
{
    const auto values = [&t](const char *kind, const char *row, const QByteArray &old,
                            const QByteArray &now, const QByteArray &note) {
        return QByteArray("v_kind := '") + kind + "'; v_key := " + keyOf(t, row)
            + "; v_code := " + codeOf(t, row) + "; v_old := " + old + "; v_new := " + now
            + "; v_note := " + note + "; ";
    };
    return "create or replace function " + rowFunctionName(t.name)
        + "() returns trigger language plpgsql set extra_float_digits = 0 "
          "set plan_cache_mode = force_generic_plan as $gdzc$ "
          "declare t text; v_time text; v_key text; v_kind text; "
          "v_code text; v_old text; v_new text; v_note text; begin "
          "if tg_op = 'INSERT' then "
        + values("增加", "new", "null", changedValues(t, "new", nullptr), secretNote(t, nullptr))
        + " elsif tg_op = 'UPDATE' then if new is not distinct from old then return null; "
          "end if; "
        + values("修改", "new", changedValues(t, "old", "new"), changedValues(t, "new", "old"),
            secretNote(t, "old"))
        + " else " + values("删除", "old", changedValues(t, "old", nullptr), "null", "null")
        // The time is taken once: the record and its hash must have the same.
        + " end if; v_time := log_now(); "
        + appendRecord(digest,
            { "v_time", "log_operator()", "log_function()", literal(t.name), "v_key",
                "v_kind", "v_code", "v_old", "v_new", "v_note" })
        + "return null; end $gdzc$";
}

const char *const fixedStatements[] = {
    "create table if not exists gdzc_log_head (last_number bigint not null, "
    "last_hash text not null)",
    // The head is one row, updated by every commit that writes records: with its page kept
    // almost empty, the server prunes the row's old versions at once, and finding the row
    // stays a look at one or two versions instead of dozens.
    "alter table gdzc_log_head set (fillfactor = 10)",
    // Who and what the records name: set by the program per connection.
    "create or replace function log_operator() returns text language sql stable as "
    "$$ select coalesce(current_setting('gdzc.log_operator', true), '') $$",
    "create or replace function log_function() returns text language sql stable as "
    "$$ select coalesce(current_setting('gdzc.log_function', true), '') $$",
    "create or replace function log_now() returns text language sql volatile as "
    "$$ select to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS') $$",
    // What an earlier program's log kept for sealing the records itself.
    "drop sequence if exists gdzc_log_pending",
    "drop function if exists gdzc_log_own_unsealed()",
    "drop function if exists gdzc_log_seal(int[], int[], int[], bigint, text)",
    "drop function if exists gdzc_log_seal(int[], int[], text[], bigint, text)",
    "drop index if exists gdzc_log_unsealed",
    "drop function if exists gdzc_log_write(text, text, text, text, text, text, text, text, "
    "text, text)",
    "drop trigger if exists gdzc_log_sealed on \"操作日志\"",
    "drop function if exists gdzc_log_sealed()",
    // Records are written only by the log's own triggers, and never changed or deleted: a
    // statement of a client's own (outside those triggers) can do neither.
    "create or replace function gdzc_log_guard() returns trigger language plpgsql as $gdzc$ "
    "begin if tg_op = 'INSERT' then raise exception '操作日志的记录只能经校验链写入'; "
    "elsif tg_op = 'UPDATE' then raise exception '操作日志不能修改'; end if; "
    "raise exception '操作日志不能删除'; end $gdzc$",
    "create or replace trigger gdzc_log_guard before insert or update or delete on \"操作日志\" "
    "for each row when (pg_trigger_depth() < 1) execute function gdzc_log_guard()",
    "create or replace trigger gdzc_log_keep before truncate on \"操作日志\" for each statement "
    "execute function gdzc_log_guard()",
    // The chain's head moves only with the seal (inside the log's own trigger); a clerk's role,
    // which may update rows, can neither set it elsewhere nor remove it. Its first row is put
    // in when the log is installed.
    "create or replace function gdzc_log_head_guard() returns trigger language plpgsql as "
    "$gdzc$ begin if tg_op = 'INSERT' and not exists (select 1 from gdzc_log_head) then "
    "return new; end if; raise exception '操作日志的链头只能由校验链封存时移动'; end $gdzc$",
    "create or replace trigger gdzc_log_head_guard before insert or update or delete on "
    "gdzc_log_head for each row when (pg_trigger_depth() < 1) "
    "execute function gdzc_log_head_guard()",
    "create or replace trigger gdzc_log_head_keep before truncate on gdzc_log_head for each "
    "statement execute function gdzc_log_head_guard()",
    // The log is read by its own window: its writes move no change counter (they would make
    // every clerk's lists look changed by somebody else).
    "drop trigger if exists gdzc_changed on \"操作日志\"",
};

} // namespace

void install(server::ServerEngine &e)
{
    // Records are hashed with the BLAKE2b of the server's pgcrypto (64 bytes: libsodium's generic
    // hash at that size gives the same), named with the schema it is installed in.
    try {
        e.run("create extension if not exists pgcrypto");
    } catch (const DataError &error) {
        throw DataError(QStringLiteral("数据库服务器上无法启用 pgcrypto 扩展（操作日志的校验链"
                                       "要用它计算校验值）：")
            + error.text());
    }
    const auto schema = e.query("select quote_ident(n.nspname) from pg_extension x join "
                                "pg_namespace n on n.oid = x.extnamespace where x.extname = "
                                "'pgcrypto'");
    const QByteArray digest = QByteArray(PQgetvalue(schema.get(), 0, 0)) + ".digest";
    for (const char *sql : fixedStatements)
        e.run(sql);
    // The program's own records go through this view, as on the file, into the queue, where
    // they wait until the commit appends them to the chain in their turn.
    e.run("create table if not exists gdzc_log_queue (id bigint generated always as identity "
          "primary key, "
        + fieldNames({}, " text").join(", ") + ")");
    e.run("create or replace view \"操作日志写入\" as select " + fieldNames().join(',')
        + " from \"操作日志\"");
    e.run("create or replace function gdzc_log_view_write() returns trigger language plpgsql "
          "as $gdzc$ begin insert into gdzc_log_queue ("
        + fieldNames().join(',') + ") values (" + fieldNames("new.").join(", ")
        + "); return new; end $gdzc$");
    e.run("create or replace trigger gdzc_log_write instead of insert on \"操作日志写入\" for each "
          "row execute function gdzc_log_view_write()");
    e.run("create or replace function gdzc_log_queued() returns trigger language plpgsql set "
          "plan_cache_mode = force_generic_plan as $gdzc$ declare t text; begin "
        + appendRecord(digest, fieldNames("new."))
        + "delete from gdzc_log_queue where id = new.id; return null; end $gdzc$");
    e.run("drop trigger if exists gdzc_log_queued on gdzc_log_queue");
    e.run("create constraint trigger gdzc_log_queued after insert on gdzc_log_queue deferrable "
          "initially deferred for each row execute function gdzc_log_queued()");
    // The head's one row, when there is none: after the last record there is.
    e.run("insert into gdzc_log_head (last_number, last_hash) select n, h from (select "
          "coalesce(max(\"编号\"), 0) as n, coalesce((select \"校验值\" from \"操作日志\" where "
          "\"编号\" > 0 order by \"编号\" desc limit 1), '') as h from \"操作日志\" where "
          "\"编号\" > 0) last where not exists (select 1 from gdzc_log_head)");
    for (const changelog::TableShape &t : changelog::loggedTables(e)) {
        e.run(rowFunction(t, digest));
        // Rows put back by a restore or a copy are recorded by its one record; the condition
        // keeps their row events out of the trigger queue altogether. Only the table's owner
        // (or a superuser) may pause the records so: any role can make the setting, and a
        // clerk's rows are recorded one by one whatever it says.
        const auto owner = e.query(
            "select relowner from pg_class where oid = $1::regclass", { ident(t.name) });
        e.run("drop trigger if exists gdzc_log on " + ident(t.name));
        e.run("create constraint trigger gdzc_log after insert or update or delete on "
            + ident(t.name)
            + " deferrable initially deferred for each row when "
              "(current_setting('gdzc.unlogged', true) is distinct from 'on' or not "
              "pg_has_role("
            + QByteArray(PQgetvalue(owner.get(), 0, 0))
            + "::oid, 'MEMBER')) execute function " + rowFunctionName(t.name) + "()");
    }
    e.setLogged(true);
}

bool installed(server::ServerEngine &e) { return state(e) != State::None; }

State state(server::ServerEngine &e)
{
    const auto r = e.query("select to_regclass('gdzc_log_head') is not null, "
                           "to_regclass('gdzc_log_queue') is not null");
    if (PQgetvalue(r.get(), 0, 0)[0] != 't')
        return State::None;
    return PQgetvalue(r.get(), 0, 1)[0] == 't' ? State::Current : State::Earlier;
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
