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
// The insert of one unsealed record, its values given as SQL expressions: a provisional
// negative number and no hash. The first provisional number of the transaction is kept in a
// setting local to it: the seal then reads just the transaction's own range of numbers, never
// the whole log nor the entries its earlier seals left behind.
QByteArray writeRecord(const QByteArrayList &values)
{
    return "insert into \"操作日志\" (\"编号\",\"时间\",\"操作人员\",\"功能\",\"表名\",\"主键\","
           "\"操作\",\"资产代码\",\"原值\",\"新值\",\"说明\") values (-nextval('gdzc_log_pending'), "
        + values.join(", ")
        + "); if coalesce(current_setting('gdzc.log_first', true), '') = '' then perform "
          "set_config('gdzc.log_first', currval('gdzc_log_pending')::text, true); end if;";
}

// The row trigger function of one table: one record per inserted, changed or deleted row, and
// none for an update that changes nothing.
QByteArray rowFunction(const changelog::TableShape &t)
{
    const auto write = [&t](const char *kind, const char *row, const QByteArray &old,
                           const QByteArray &now, const QByteArray &note) {
        return writeRecord({ "log_now()", "log_operator()", "log_function()", literal(t.name),
            keyOf(t, row), QByteArray("'") + kind + "'", codeOf(t, row), old, now, note });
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

// One field of a record's hash as the program's chain hashes it (changelog::chainHash): its
// length in eight bytes, least significant first (all ones for null), then its UTF-8 bytes.
QByteArray hashedField(const QByteArray &value)
{
    const QByteArray length = "octet_length(" + value + ")";
    return "coalesce(set_byte(set_byte(set_byte(set_byte('\\x0000000000000000'::bytea, 0, "
        + length + " & 255), 1, (" + length + " >> 8) & 255), 2, (" + length
        + " >> 16) & 255), 3, " + length + " >> 24) || convert_to(" + value
        + ", 'UTF8'), '\\xffffffffffffffff'::bytea)";
}

// The hash of a record after the previous record's hash `previous`, numbered `number`, its
// other fields the columns of `row`: BLAKE2b with 64 bytes, in hexadecimal.
QByteArray recordHash(const QByteArray &digest, const QByteArray &previous,
    const QByteArray &number, const QByteArray &row)
{
    QByteArrayList parts { hashedField(previous), hashedField(number) };
    const QStringList columns = changelog::recordColumns();
    for (qsizetype i = 1; i + 1 < columns.size(); ++i)
        parts << hashedField(row + '.' + ident(columns.at(i)));
    return "encode(" + digest + "(" + parts.join(" || ") + ", 'blake2b512'), 'hex')";
}

// The seal, run by the deferred check of the transaction's first record when it commits: the
// chain's head is locked until the commit (clerks committing at once are chained one after the
// other), the transaction's records are numbered after it and hashed, and the head moves to the
// last. The records the seal has seen are marked in a setting local to the transaction; the
// checks of the others find theirs sealed and return.
QByteArray sealFunction(const QByteArray &digest)
{
    QStringList columns = changelog::recordColumns();
    columns.removeFirst();
    columns.removeLast();
    QByteArrayList fields;
    for (const QString &c : columns)
        fields << "l." + ident(c);
    return "create or replace function gdzc_log_sealed() returns trigger language plpgsql as "
           "$gdzc$ declare first bigint; lo bigint; n bigint; h text; r record; "
           "ps int[] := '{}'; ns int[] := '{}'; hs text[] := '{}'; begin "
           "if new.\"编号\" >= coalesce(nullif(current_setting('gdzc.log_sealed_to', true), "
           "'')::bigint, 0) then return null; end if; "
           "first := nullif(current_setting('gdzc.log_first', true), '')::bigint; "
           "lo := -currval('gdzc_log_pending'); "
           "select last_number, last_hash into n, h from gdzc_log_head for update; "
           "if not found then raise exception '操作日志的校验链缺少链头，修改未提交'; end if; "
           // One record (a single row changed): sealed where it stands.
           "if lo = -first then update \"操作日志\" l set \"编号\" = n + 1, \"校验值\" = "
        + recordHash(digest, "h", "(n + 1)::text", "l")
        + " where l.\"编号\" = lo and l.\"校验值\" is null returning l.\"编号\", l.\"校验值\" "
          "into n, h; else "
          "for r in select l.\"编号\" as p, "
        + fields.join(", ")
        + " from \"操作日志\" l where l.\"编号\" between lo and -first and l.\"校验值\" is null "
          "order by l.\"编号\" desc loop n := n + 1; h := "
        + recordHash(digest, "h", "n::text", "r")
        + "; ps := ps || r.p::int; ns := ns || n::int; hs := hs || h; end loop; "
          "perform gdzc_log_seal_many(ps, ns, hs); end if; "
          "update gdzc_log_head set last_number = n, last_hash = h; "
          "perform set_config('gdzc.log_sealed_to', lo::text, true); "
          "return null; end $gdzc$";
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
    "drop function if exists gdzc_log_own_unsealed()",
    "drop function if exists gdzc_log_seal(int[], int[], int[], bigint, text)",
    "drop function if exists gdzc_log_seal(int[], int[], text[], bigint, text)",
    "drop index if exists gdzc_log_unsealed",
    // Many records sealed at once (an import, a cleanup): one statement, each found by its
    // provisional number. The statement is small: compiling it (JIT, which the planner's
    // estimates for a large log would choose) costs many times more than running it.
    "create or replace function gdzc_log_seal_many(p_provisional int[], p_numbers int[], "
    "p_hashes text[]) returns void language plpgsql "
    "set enable_seqscan = off set enable_bitmapscan = off set jit = off as $gdzc$ begin "
    "update \"操作日志\" l set \"编号\" = s.n, \"校验值\" = s.h from unnest(p_provisional, "
    "p_numbers, p_hashes) as s(p, n, h) where l.\"编号\" = s.p and l.\"校验值\" is null; "
    "end $gdzc$",
    // The program's own records go through this view, as on the file.
    "create or replace view \"操作日志写入\" as select \"时间\",\"操作人员\",\"功能\",\"表名\","
    "\"主键\",\"操作\",\"资产代码\",\"原值\",\"新值\",\"说明\" from \"操作日志\"",
    "drop function if exists gdzc_log_write(text, text, text, text, text, text, text, text, "
    "text, text)",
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
    "drop trigger if exists gdzc_log_sealed on \"操作日志\"",
    // The log is read by its own window: its writes move no change counter (they would make
    // every clerk's lists look changed by somebody else).
    "drop trigger if exists gdzc_changed on \"操作日志\"",
};

} // namespace

void install(server::ServerEngine &e)
{
    // The seal hashes with the BLAKE2b of the server's pgcrypto (64 bytes: libsodium's generic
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
    QByteArrayList viewFields;
    for (const QString &c : changelog::recordColumns().mid(1, changelog::recordColumns().size() - 2))
        viewFields << "new." + ident(c);
    e.run("create or replace function gdzc_log_view_write() returns trigger language plpgsql "
          "as $gdzc$ begin "
        + writeRecord(viewFields) + " return new; end $gdzc$");
    e.run("create or replace trigger gdzc_log_write instead of insert on \"操作日志写入\" for each "
          "row execute function gdzc_log_view_write()");
    e.run(sealFunction(digest));
    e.run("create constraint trigger gdzc_log_sealed after insert on \"操作日志\" deferrable "
          "initially deferred for each row execute function gdzc_log_sealed()");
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
