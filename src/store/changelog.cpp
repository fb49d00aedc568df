// The change log on the file engine: tables, generated triggers, SQL functions, chain, check.
#include "store/changelog.h"

#include "store/connection.h"
#include "store/engineerror.h"
#include "store/errors.h"
#include "store/fileengine.h"
#include "store/serverengine.h"
#include "store/serverlog.h"
#include "store/statement.h"

#include <QDateTime>

#include <QSysInfo>

#include <sodium.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace changelog {

namespace {

const QString kLog = QString::fromUtf8(logTable);
const QString kView = QString::fromUtf8(writeView);
// Columns whose values are secrets: a change is noted, the value never recorded.
const char *const secretTable = "工作人员";
const char *const secretColumn = "操作密码";
const char *const secretNote = "操作密码 已更改";
const char *const nullText = "（空）";
// The record's time: the engine's clock, local time, to the second. The row triggers of a file
// keep the engine's own spelling; records the program writes use log_now(), which both
// engines know.
const char *const nowSql = "strftime('%Y-%m-%d %H:%M:%S','now','localtime')";
const char *const nowFunction = "log_now()";

QString literal(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''"))
        + QLatin1Char('\'');
}

QString column(const QString &row, const QString &name)
{
    return row + QStringLiteral(".[") + name + QLatin1Char(']');
}

// The row's key as text: the key columns joined by "/", or the row id.
QString keyExpression(const TableShape &t, const QString &row)
{
    if (t.key.isEmpty())
        return QStringLiteral("CAST(%1.rowid AS TEXT)").arg(row);
    QStringList parts;
    for (const QString &k : t.key)
        parts << QStringLiteral("CAST(%1 AS TEXT)").arg(column(row, k));
    return parts.join(QStringLiteral(" || '/' || "));
}

bool isSecret(const TableShape &t, const QString &c)
{
    return t.name == QString::fromUtf8(secretTable) && c == QString::fromUtf8(secretColumn);
}

// Arguments of log_values(): name, old, new for each column. A secret column passes only
// whether it changed, so its value never reaches the log.
QString valueArguments(const TableShape &t, bool hasOld, bool hasNew)
{
    QStringList args;
    for (const QString &c : t.columns) {
        const QString oldValue = hasOld ? column(QStringLiteral("OLD"), c) : QStringLiteral("NULL");
        const QString newValue = hasNew ? column(QStringLiteral("NEW"), c) : QStringLiteral("NULL");
        if (isSecret(t, c))
            // A deleted row's password goes with it: nothing to note.
            args << literal(QLatin1Char('!') + c) << QStringLiteral("NULL")
                 << (hasNew ? QStringLiteral("(%1 IS NOT %2)").arg(oldValue, newValue)
                            : QStringLiteral("0"));
        else
            args << literal(c) << oldValue << newValue;
    }
    return args.join(QLatin1Char(','));
}

QString triggerFor(
    const TableShape &t, const char *kind, const char *event, bool hasOld, bool hasNew)
{
    const QString row = hasNew ? QStringLiteral("NEW") : QStringLiteral("OLD");
    const QString code = t.columns.contains(QStringLiteral("代码"))
        ? column(row, QStringLiteral("代码"))
        : QStringLiteral("NULL");
    const QString args = valueArguments(t, hasOld, hasNew);
    QString when;
    if (hasOld && hasNew) {
        // An update that changes no column is no change.
        QStringList changed;
        for (const QString &c : t.columns)
            changed << QStringLiteral("%1 IS NOT %2")
                           .arg(column(QStringLiteral("OLD"), c), column(QStringLiteral("NEW"), c));
        when = QStringLiteral(" WHEN ") + changed.join(QStringLiteral(" OR "));
    }
    return QStringLiteral("CREATE TRIGGER [日志_%1_%2] AFTER %3 ON [%1]%4 BEGIN "
                          "INSERT INTO [%5] ([时间],[操作人员],[功能],[表名],[主键],[操作],"
                          "[资产代码],[原值],[新值],[说明]) VALUES (%6, log_operator(), "
                          "log_function(), %7, %8, %9, %10, %11, %12, log_values(2,%13)); END")
        .arg(t.name, QString::fromUtf8(kind), QString::fromLatin1(event), when, kView,
            QString::fromLatin1(nowSql), literal(t.name), keyExpression(t, row),
            literal(QString::fromUtf8(kind)))
        // A new row has no old values, a deleted one no new values.
        .arg(code, hasOld ? QStringLiteral("log_values(0,%1)").arg(args) : QStringLiteral("NULL"),
            hasNew ? QStringLiteral("log_values(1,%1)").arg(args) : QStringLiteral("NULL"), args);
}

// --- SQL functions -------------------------------------------------------------------------

void textResult(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

void logOperator(sqlite3_context *ctx, int, sqlite3_value **)
{
    textResult(ctx, static_cast<const Context *>(sqlite3_user_data(ctx))->operatorName);
}

void logFunction(sqlite3_context *ctx, int, sqlite3_value **)
{
    textResult(ctx, static_cast<const Context *>(sqlite3_user_data(ctx))->function);
}

void logNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    textResult(ctx, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// SQL's "a IS NOT b" for two values.
bool differs(sqlite3_value *a, sqlite3_value *b)
{
    const int ta = sqlite3_value_type(a);
    const int tb = sqlite3_value_type(b);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL)
        return ta != tb;
    const bool na = ta == SQLITE_INTEGER || ta == SQLITE_FLOAT;
    const bool nb = tb == SQLITE_INTEGER || tb == SQLITE_FLOAT;
    if (na && nb) {
        if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER)
            return sqlite3_value_int64(a) != sqlite3_value_int64(b);
        return sqlite3_value_double(a) != sqlite3_value_double(b);
    }
    if (ta != tb)
        return true;
    const int la = sqlite3_value_bytes(a);
    const int lb = sqlite3_value_bytes(b);
    const void *pa = ta == SQLITE_BLOB ? sqlite3_value_blob(a) : sqlite3_value_text(a);
    const void *pb = tb == SQLITE_BLOB ? sqlite3_value_blob(b) : sqlite3_value_text(b);
    return la != lb || (la > 0 && std::memcmp(pa, pb, size_t(la)) != 0);
}

void appendValue(std::string &out, sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        out += nullText;
        break;
    case SQLITE_INTEGER:
        out += std::to_string(sqlite3_value_int64(v));
        break;
    case SQLITE_FLOAT: {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.15g", sqlite3_value_double(v));
        out += buffer;
        break;
    }
    case SQLITE_BLOB:
        out += "（二进制数据）";
        break;
    default:
        out.append(
            reinterpret_cast<const char *>(sqlite3_value_text(v)), size_t(sqlite3_value_bytes(v)));
    }
}

// log_values(side, name, old, new, ...): side 0 the old values of the changed columns, 1 their
// new values, 2 the note of a changed secret column (null when none).
void logValues(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const int side = sqlite3_value_int(argv[0]);
    std::string out;
    bool any = false;
    for (int i = 1; i + 2 < argc; i += 3) {
        const char *name = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
        if (name && name[0] == '!') {
            if (side == 2 && sqlite3_value_int(argv[i + 2]) != 0) {
                if (any)
                    out += "；";
                out += secretNote;
                any = true;
            }
            continue;
        }
        if (side == 2 || !differs(argv[i + 1], argv[i + 2]))
            continue;
        if (any)
            out += "；";
        out += name ? name : "";
        out += '=';
        appendValue(out, argv[i + 1 + side]);
        any = true;
    }
    if (side == 2 && !any)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

void hashField(crypto_generichash_state &state, const unsigned char *data, qint64 size)
{
    // Length first (all ones for null), so that fields cannot run into each other.
    const quint64 length = size < 0 ? ~quint64(0) : quint64(size);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = (length >> (8 * i)) & 0xff;
    crypto_generichash_update(&state, bytes, sizeof bytes);
    if (size > 0)
        crypto_generichash_update(&state, data, quint64(size));
}

QString hexOf(const unsigned char *bytes, size_t size)
{
    char hex[2 * crypto_generichash_BYTES_MAX + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, size);
    return QString::fromLatin1(hex);
}

QString finishHash(crypto_generichash_state &state)
{
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash_final(&state, out, sizeof out);
    return hexOf(out, sizeof out);
}

// log_hash(previous, field...): the record's hash after the previous one.
void logHash(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const auto field = [argv](int i) -> std::optional<std::string_view> {
        sqlite3_value *v = argv[i];
        if (sqlite3_value_type(v) == SQLITE_NULL)
            return std::nullopt;
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return std::string_view(text, size_t(sqlite3_value_bytes(v)));
    };
    const std::optional<std::string_view> previous = field(0);
    textResult(ctx,
        chainHash(previous.value_or(std::string_view()), argc - 1,
            [&field](int i) { return field(i + 1); }));
}

void exec(sqlite3 *db, const QString &sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw engine::lastError(db);
}

} // namespace

QStringList recordColumns()
{
    return { QStringLiteral("编号"), QStringLiteral("时间"), QStringLiteral("操作人员"),
        QStringLiteral("功能"), QStringLiteral("表名"), QStringLiteral("主键"),
        QStringLiteral("操作"), QStringLiteral("资产代码"), QStringLiteral("原值"),
        QStringLiteral("新值"), QStringLiteral("说明"), QStringLiteral("校验值") };
}

bool isLogged(const QString &table)
{
    static const QStringList unlogged
        = { kLog, kView, QStringLiteral("固定资产折旧"), QStringLiteral("盘点资产") };
    return !unlogged.contains(table) && !table.startsWith(QStringLiteral("sqlite_"));
}

QStringList tableStatements()
{
    QStringList fields = recordColumns();
    fields.removeLast();
    fields.removeFirst();
    QStringList newFields;
    for (const QString &f : fields)
        newFields << column(QStringLiteral("NEW"), f);
    const QString names = QLatin1Char('[') + fields.join(QStringLiteral("],[")) + QLatin1Char(']');
    return {
        QStringLiteral("CREATE TABLE [%1] ([编号] INTEGER PRIMARY KEY AUTOINCREMENT, [时间] TEXT, "
                       "[操作人员] TEXT, [功能] TEXT, [表名] TEXT, [主键] TEXT, [操作] TEXT, "
                       "[资产代码] TEXT, [原值] TEXT, [新值] TEXT, [说明] TEXT, [校验值] TEXT)")
            .arg(kLog),
        QStringLiteral("CREATE INDEX [%1_资产代码] ON [%1] ([资产代码])").arg(kLog),
        QStringLiteral("CREATE INDEX [%1_行] ON [%1] ([表名], [主键])").arg(kLog),
        // A record written here gets the number after the last one given (never one given
        // before, even when records were cut off; the engine's sequence moves on only when a
        // statement ends, so the records of this statement count too) and its hash after the
        // last record's.
        QStringLiteral("CREATE VIEW [%1] AS SELECT %2 FROM [%3]").arg(kView, names, kLog),
        QStringLiteral("CREATE TRIGGER [%1_链] INSTEAD OF INSERT ON [%1] BEGIN "
                       "INSERT INTO [%2] ([编号],%3,[校验值]) SELECT n,%4,log_hash(p,n,%4) FROM "
                       "(SELECT max(ifnull((SELECT seq FROM sqlite_sequence WHERE name='%2'),0), "
                       "ifnull((SELECT max([编号]) FROM [%2]),0))+1 AS n, "
                       "ifnull((SELECT [校验值] FROM [%2] ORDER BY [编号] DESC LIMIT 1),'') AS p); "
                       "END")
            .arg(kView, kLog, names, newFields.join(QLatin1Char(','))),
        QStringLiteral("CREATE TRIGGER [%1_不绕过] BEFORE INSERT ON [%1] WHEN NEW.[校验值] IS NULL "
                       "BEGIN SELECT RAISE(ABORT,'操作日志的记录只能经校验链写入'); END")
            .arg(kLog),
        // Records are never changed or deleted.
        QStringLiteral("CREATE TRIGGER [%1_不改] BEFORE UPDATE ON [%1] BEGIN "
                       "SELECT RAISE(ABORT,'操作日志不能修改'); END")
            .arg(kLog),
        QStringLiteral("CREATE TRIGGER [%1_不删] BEFORE DELETE ON [%1] BEGIN "
                       "SELECT RAISE(ABORT,'操作日志不能删除'); END")
            .arg(kLog),
        // Seeing the log is a function of its own, not given to a new operator by default.
        QStringLiteral("INSERT OR IGNORE INTO [操作权限集合表] ([系统功能类别],[系统功能名称],[操作权限]) "
                       "VALUES ('系统维护','%1',0)")
            .arg(kLog),
    };
}

QStringList serverTableStatements()
{
    const QStringList file = tableStatements();
    // The table and its indexes as on the file; the template row only where a register made
    // before the log lacks it (a new register has it from the start).
    return { file.at(0), file.at(1), file.at(2),
        QStringLiteral("INSERT INTO [操作权限集合表] ([系统功能类别],[系统功能名称],[操作权限]) "
                       "SELECT '系统维护','%1',false WHERE NOT EXISTS (SELECT 1 FROM "
                       "[操作权限集合表] WHERE [系统功能名称]='%1')")
            .arg(kLog) };
}

QStringList triggerStatements(const TableShape &t)
{
    return { triggerFor(t, kindInsert, "INSERT", false, true),
        triggerFor(t, kindUpdate, "UPDATE", true, true),
        triggerFor(t, kindDelete, "DELETE", true, false) };
}

std::vector<TableShape> loggedTables(engine::Engine &db)
{
    std::vector<TableShape> tables;
    for (const QString &name : db.tableNames()) {
        if (!isLogged(name) || name.startsWith(QLatin1String("gdzc_")))
            continue;
        TableShape t;
        t.name = name;
        t.key = db.primaryKey(name);
        const auto all = db.prepare(QStringLiteral("select * from [%1]").arg(name));
        for (int c = 0; c < all->columnCount(); ++c) {
            t.columns << all->columnName(c);
            t.kinds.push_back(all->columnKind(c));
        }
        tables.push_back(t);
    }
    return tables;
}

void installTriggers(sqlite3 *db)
{
    engine::FileEngine file(db, false);
    for (const TableShape &t : loggedTables(file)) {
        for (const char *kind : { kindInsert, kindUpdate, kindDelete })
            exec(db,
                QStringLiteral("DROP TRIGGER IF EXISTS [日志_%1_%2]")
                    .arg(t.name, QString::fromUtf8(kind)));
        for (const QString &sql : triggerStatements(t))
            exec(db, sql);
    }
}

QString firstRecordStatement(int fromVersion, int toVersion)
{
    const QString note = fromVersion == 0
        ? QStringLiteral("新建数据库（版本 %1），自此记录操作日志").arg(toVersion)
        : QStringLiteral("数据库从版本 %1 升级到版本 %2，自此记录操作日志；升级以前的更改没有记录")
              .arg(fromVersion)
              .arg(toVersion);
    return QStringLiteral("INSERT INTO [%1] ([时间],[操作人员],[功能],[操作],[说明]) VALUES "
                          "(%2, log_operator(), %3, %4, %5)")
        .arg(kView, QString::fromLatin1(nowFunction),
            literal(fromVersion == 0 ? QStringLiteral("建立数据库") : QStringLiteral("升级数据库")),
            literal(fromVersion == 0 ? QStringLiteral("建立") : QStringLiteral("升级")),
            literal(note));
}

QString serverLogStartStatement()
{
    return QStringLiteral("INSERT INTO [%1] ([时间],[操作人员],[功能],[操作],[说明]) VALUES "
                          "(%2, log_operator(), '升级数据库', '升级', "
                          "'服务器上的登记簿自此记录操作日志；此前的更改没有记录')")
        .arg(kView, QString::fromLatin1(nowFunction));
}

void registerFunctions(sqlite3 *db, const Context *context)
{
    void *data = const_cast<Context *>(context);
    sqlite3_create_function_v2(
        db, "log_operator", 0, SQLITE_UTF8, data, logOperator, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        db, "log_function", 0, SQLITE_UTF8, data, logFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        db, "log_now", 0, SQLITE_UTF8, nullptr, logNow, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "log_values", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        logValues, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "log_hash", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        logHash, nullptr, nullptr, nullptr);
}

namespace {

// One text as an element of the server's text of an array: quoted when it is empty, reads as
// NULL, or holds a quote, backslash, brace, comma or white space; quotes and backslashes in it
// escaped by a backslash.
void appendArrayElement(std::string &out, std::string_view text)
{
    bool quoted = text.empty() || (text.size() == 4 && qstrnicmp(text.data(), "NULL", 4) == 0);
    for (const char ch : text)
        if (ch != 0 && std::strchr("\"\\{},\t\n\r\v\f ", ch))
            quoted = true;
    if (!quoted) {
        out.append(text);
        return;
    }
    out += '"';
    for (const char ch : text) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    out += '"';
}

} // namespace

QString chainHash(std::string_view previousHash, int fieldCount,
    const std::function<std::optional<std::string_view>(int)> &field, Chain chain)
{
    if (chain == Chain::Server) {
        // The text of the array of the previous hash and the fields, as the server hashes it.
        std::string text = "{";
        appendArrayElement(text, previousHash);
        for (int i = 0; i < fieldCount; ++i) {
            text += ',';
            const std::optional<std::string_view> f = field(i);
            if (f)
                appendArrayElement(text, *f);
            else
                text += "NULL";
        }
        text += '}';
        unsigned char out[crypto_generichash_BYTES_MAX];
        crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char *>(text.data()),
            text.size(), nullptr, 0);
        return hexOf(out, sizeof out);
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    hashField(state, reinterpret_cast<const unsigned char *>(previousHash.data()),
        qint64(previousHash.size()));
    for (int i = 0; i < fieldCount; ++i) {
        const std::optional<std::string_view> f = field(i);
        if (!f)
            hashField(state, nullptr, -1);
        else
            hashField(state, reinterpret_cast<const unsigned char *>(f->data()), qint64(f->size()));
    }
    return finishHash(state);
}

QString recordHash(const QString &previousHash, const QVariantList &fields)
{
    const QByteArray prev = previousHash.toUtf8();
    std::vector<QByteArray> texts;
    for (const QVariant &f : fields)
        texts.push_back(f.isNull() ? QByteArray() : f.toString().toUtf8());
    return chainHash(std::string_view(prev.constData(), size_t(prev.size())), int(fields.size()),
        [&](int i) -> std::optional<std::string_view> {
            if (fields.at(i).isNull())
                return std::nullopt;
            return std::string_view(texts[size_t(i)].constData(), size_t(texts[size_t(i)].size()));
        });
}

namespace {

QString recordStatement()
{
    return QStringLiteral(
        "insert into [操作日志写入] ([时间],[操作人员],[功能],[表名],[主键],[操作],[说明]) values "
        "(%1, coalesce(:czry, log_operator()), coalesce(:gn, log_function()), :bm, :zj, :cz, :sm)")
        .arg(QString::fromLatin1(nowFunction));
}

QVariant orNull(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

} // namespace

void record(Connection &db, const Event &e)
{
    Statement st(db, recordStatement());
    st.setParam(QStringLiteral(":czry"), orNull(e.operatorName));
    st.setParam(QStringLiteral(":gn"), orNull(e.function));
    st.setParam(QStringLiteral(":bm"), orNull(e.table));
    st.setParam(QStringLiteral(":zj"), orNull(e.key));
    st.setParam(QStringLiteral(":cz"), e.kind);
    st.setParam(QStringLiteral(":sm"), e.note);
    st.execSQL();
}

void record(engine::Engine &db, const Event &e)
{
    const auto st = db.prepare(recordStatement());
    const std::pair<const char *, QString> values[] = { { "czry", e.operatorName },
        { "gn", e.function }, { "bm", e.table }, { "zj", e.key }, { "cz", e.kind },
        { "sm", e.note } };
    for (int i = 0; i < st->parameterCount(); ++i)
        for (const auto &[name, value] : values)
            if (st->parameterName(i) == QLatin1String(name)) {
                const QByteArray text = value.toUtf8();
                if (value.isEmpty() && std::strcmp(name, "cz") != 0 && std::strcmp(name, "sm") != 0)
                    st->bindNull(i);
                else
                    st->bindTextCopy(i, text.constData(), text.size());
            }
    st->step();
}

void recordLogin(
    Connection &db, const char *kind, const QString &operatorName, const QString &detail)
{
    Event e;
    e.kind = QString::fromUtf8(kind);
    e.operatorName = operatorName;
    e.note = QStringLiteral("机器：") + QSysInfo::machineHostName();
    if (!detail.isEmpty())
        e.note += QStringLiteral("；") + detail;
    record(db, e);
}

Verdict verify(Connection &db)
{
    Verdict v;
    const auto broken = [&](qint64 id, const QString &what) {
        if (!v.intact)
            return;
        v.intact = false;
        v.brokenRecord = id;
        v.text = what;
    };
    const QStringList columns = recordColumns();
    const int fieldCount = int(columns.size()) - 1;
    qint64 lastId = 0;
    qint64 lastGiven = 0;
    try {
        engine::Engine &e = db.engine();
        const bool server = e.kind() == engine::Kind::Server;
        const auto records = e.prepare(QStringLiteral("select [%1] from [%2] order by [编号]")
                                           .arg(columns.join(QStringLiteral("],[")), kLog));
        std::string previous;
        while (records->step()) {
            ++v.records;
            const qint64 id = records->integer(0);
            if (id <= 0)
                // A record numbered outside the chain: written past the log's triggers.
                broken(id, QStringLiteral("有未经校验链写入的记录（编号 %1）").arg(id));
            else if (id != lastId + 1)
                broken(lastId + 1, QStringLiteral("第 %1 条记录已被删除").arg(lastId + 1));
            if (id > 0)
                lastId = id;
            // The hash is checked with the previous record's stored hash, so that one record
            // changed is named alone. A server's records are hashed by the server, except those
            // an earlier program hashed itself as the file does (their hashes have 32 bytes).
            const std::string_view stored
                = records->isNull(fieldCount) ? std::string_view() : records->text(fieldCount);
            const Chain chain = server && stored.size() != 2 * crypto_generichash_BYTES
                ? Chain::Server
                : Chain::File;
            const QString expected = chainHash(
                previous, fieldCount,
                [&records](int i) -> std::optional<std::string_view> {
                    if (records->isNull(i))
                        return std::nullopt;
                    return records->text(i);
                },
                chain);
            if (expected.toLatin1() != QByteArray(stored.data(), qsizetype(stored.size())))
                broken(id, QStringLiteral("第 %1 条记录已被改动").arg(id));
            previous.assign(stored.data(), stored.size());
        }
        if (e.kind() == engine::Kind::Server) {
            lastGiven = serverlog::lastNumber(static_cast<server::ServerEngine &>(e));
        } else {
            const auto seq = e.prepare(
                QStringLiteral("select seq from sqlite_sequence where name='%1'").arg(kLog));
            if (seq->step())
                lastGiven = seq->integer(0);
        }
    } catch (...) {
        db.releaseIfIdle();
        throw;
    }
    db.releaseIfIdle();
    // The last number given: records cut off at the end leave it above the last one there.
    if (lastGiven > lastId)
        broken(lastId + 1, QStringLiteral("第 %1 条及以后的记录已被删除").arg(lastId + 1));
    else if (lastGiven < lastId)
        broken(lastGiven + 1, QStringLiteral("第 %1 条记录的编号已被改动").arg(lastGiven + 1));
    if (v.intact)
        v.text = QStringLiteral("操作日志完好，共 %1 条记录").arg(v.records);
    else
        v.text = QStringLiteral("操作日志已被改动：共 %1 条记录，%2").arg(v.records).arg(v.text);
    return v;
}

QString listQuery()
{
    return QStringLiteral(
        "select [编号],[时间],[操作人员],[功能],[操作],[表名],[主键],[资产代码],[原值],[新值],"
        "[说明] from [操作日志] where (:from='' or [时间]>=:from) and (:to='' or "
        "substr([时间],1,10)<=:to) and (:czry='' or [操作人员]=:czry) and (:gn='' or "
        "[功能]=:gn) and (:dm='' or [资产代码]=:dm) order by [编号]");
}

QString assetHistoryQuery()
{
    return QStringLiteral(
        "select [编号],[时间],[操作人员],[功能],[操作],[表名],[主键],[资产代码],[原值],[新值],"
        "[说明] from [操作日志] where ([表名]='固定资产' and [主键]=:bh) or [资产代码]=:dm "
        "order by [编号] desc");
}

} // namespace changelog
