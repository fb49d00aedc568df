// The change log (操作日志): its tables, the triggers that record every row change, the hash
// chain over its records, and the events that the program records itself.
//
// Every change of a logged table is recorded by a trigger in the same statement, so no change
// commits without its record and no record outlives a change that was rolled back. The
// trigger takes the operator and the function from the connection (the SQL functions
// log_operator() and log_function(), registered on each handle and fed by
// Connection::setLogContext). A record's hash covers its content and the previous record's
// hash; records are written through a view whose trigger numbers and hashes them, so a record
// written by any path is chained by construction. Numbers are never given twice (the engine's
// sequence of the log table), so records cut off at the end are noticed as well.
//
// Record content: [原值] and [新值] list the changed columns as "列名=值" joined by "；" (a
// null value shows as "（空）"); a password column never shows its value, only [说明]
// "操作密码 已更改".
#pragma once

#include "store/engine.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class Connection;
struct sqlite3;

namespace changelog {

// The schema version that brings the log (one migration step). Every step from it on gives
// the tables it adds their row triggers, so a later version only numbers itself after it.
inline constexpr int schemaVersion = 4;

inline const char *const logTable = "操作日志";
// Every record is written through this view, whose trigger numbers it after the last number
// given and chains it to the last record's hash.
inline const char *const writeView = "操作日志写入";

// Kinds of a row change.
inline const char *const kindInsert = "增加";
inline const char *const kindUpdate = "修改";
inline const char *const kindDelete = "删除";

// The columns of a record, in the order the hash covers them (校验值 last, not covered).
QStringList recordColumns();

// Who and what a connection's changes are recorded as.
struct Context
{
    QString operatorName;
    QString function;
};

// A table as the triggers see it: its name, key columns (empty: the row id) and columns.
struct TableShape
{
    QString name;
    QStringList key;
    QStringList columns;
    std::vector<ColumnKind> kinds; // by column
};

// Whether the rows of a table are logged one by one. Not: the log itself, and the tables
// that hold copies derived in one run (the depreciation results, a count's expected assets),
// whose run is recorded once.
bool isLogged(const QString &table);

// The statements of the migration step: the log table, its indexes, the view records are
// written through, the triggers that chain records and refuse to change or delete them, and
// the log's row of the permission template.
QStringList tableStatements();

// The same step on a database server: the log's table, its indexes and its template row (its
// view, triggers and chain are serverlog's).
QStringList serverTableStatements();
// The AFTER INSERT / UPDATE / DELETE triggers of one table (SQLite).
QStringList triggerStatements(const TableShape &table);

// The logged tables of an open database, read from its schema.
std::vector<TableShape> loggedTables(engine::Engine &db);

// Creates (again) the row triggers of every logged table, so that tables and columns added by
// any schema step are logged. Throws DataError.
void installTriggers(sqlite3 *db);

// The first record of a file: made new (fromVersion 0), or brought up from an earlier version
// whose changes went unrecorded.
QString firstRecordStatement(int fromVersion, int toVersion);
// The first record of a server register whose log starts after its version did.
QString serverLogStartStatement();

// Registers log_operator(), log_function(), log_now(), log_values() and log_hash() on a handle. The
// context must outlive the handle; it is read at each change.
void registerFunctions(sqlite3 *db, const Context *context);

// The hash (hex) of a record's fields (recordColumns() without 校验值) after the previous
// record's hash.
QString recordHash(const QString &previousHash, const QVariantList &fields);
// How a chain hashes: the file's records with 32-byte hashes over each field after its length;
// a server's, which the server hashes itself (serverlog), with 64 bytes over the text of the
// array of the fields as the server writes it ({a,"b c",NULL}).
enum class Chain { File, Server };
// The same over fields given one by one as UTF-8 (nullopt for a null field).
QString chainHash(std::string_view previousHash, int fieldCount,
    const std::function<std::optional<std::string_view>(int)> &field, Chain chain = Chain::File);

// An event the program records itself (a login, a run, a maintenance step).
struct Event
{
    QString kind; // 登录, 登录失败, 重新登录, 更改密码, 折旧, 导入, 备份, ...
    QString note; // what it did, or why it failed
    QString operatorName; // empty: the connection's operator
    QString function; // empty: the connection's function
    QString table;
    QString key;
};
// Writes one record on the connection, inside its transaction when one is open. Throws.
void record(Connection &db, const Event &event);
// The same on an engine of its own (a register being made), whose connection names no
// operator: the event names them. Throws.
void record(engine::Engine &db, const Event &event);

// Kinds of the login records.
inline const char *const kindLogin = "登录";
inline const char *const kindLoginFailed = "登录失败";
inline const char *const kindRelogin = "重新登录";
// A login, failed login or re-login: the operator name as typed, the machine, and what else
// is worth knowing (the reason of a failure). The function is the connection's.
void recordLogin(
    Connection &db, const char *kind, const QString &operatorName, const QString &detail = {});

// The check of the whole chain.
struct Verdict
{
    bool intact = true;
    qint64 records = 0;
    qint64 brokenRecord = 0; // the first record that does not hold (0 when intact)
    QString text; // the clerk's sentence
};
Verdict verify(Connection &db);

// The SQL of the log window and the command-line listing: records in time order, narrowed by
// the named parameters :from, :to (dates, inclusive), :czry, :gn and :dm (asset code); an
// empty parameter narrows nothing.
QString listQuery();
// The SQL of an asset's history, newest first: its register row (:bh) and every record that
// names its code (:dm).
QString assetHistoryQuery();

} // namespace changelog
