// The change log on a database server: the functions, triggers and guards the server keeps so
// that every row change is recorded in its own transaction, and the sealing of a transaction's
// records (their numbers and hashes) just before it commits.
//
// A row trigger writes each record with a provisional negative number and no hash. Just before
// the commit the program takes the chain's head (a row locked until the commit, so that clerks
// committing at once are chained one after the other), numbers its records after the head and
// hashes them with the same hash as the file's log. A deferred check refuses the commit of any
// record left unsealed, so a write that bypasses the program cannot commit unrecorded.
#pragma once

#include <QString>

#include <libpq-fe.h>

namespace engine {
class Engine;
}
namespace server {
class ServerEngine;
}

namespace serverlog {

// Creates (again) the log's functions, guards, chain head and the row trigger of every logged
// table; run in a transaction, after every schema step that adds tables. Throws DataError.
void install(server::ServerEngine &engine);

// Whether the register's log is kept on this server (the chain head exists).
bool installed(server::ServerEngine &engine);

// Numbers and hashes the records the open transaction wrote, after the chain's head, and gives
// the statement that writes them and moves the head (empty when it wrote none), to be sent with
// the commit; the head stays locked until the transaction ends. Throws DataError.
QByteArray sealStatement(server::ServerEngine &engine);
// The reading of the open transaction's unsealed records (with the head, locked), and the
// seal made from its result: sealStatement() in two steps, for a caller that sends the
// reading with other statements.
const QByteArray &ownUnsealedStatement();
QByteArray sealStatementFrom(const PGresult *result);

// The last number the chain has given (records cut off at the end leave it above the last).
qint64 lastNumber(server::ServerEngine &engine);

// Turns the recording of row changes off for the rest of the open transaction (a restore
// that loads a backup's rows records itself once instead). Nothing on the file.
void pauseRowRecords(engine::Engine &engine);

} // namespace serverlog
