// The change log on a database server: the functions, triggers and guards the server keeps so
// that every row change is recorded in its own transaction, and sealed (numbered and hashed)
// as it commits.
//
// A deferred row trigger on each logged table writes each row change's record as the
// transaction commits, in the order of the changes: numbered after the chain's head (a row
// locked until the commit, so that clerks committing at once are chained one after the other)
// and hashed as the program's check hashes it (changelog::Chain::Server). The program's own
// records wait in a queue and are appended so in their turn. Every write is recorded so, by
// whatever client it comes; the program sends nothing for it, and a save stays one round trip.
#pragma once

#include <QString>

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
// Whether it is kept, and whether by this program's triggers or by those of an earlier one
// (which left the sealing of the records to the program). One round trip.
enum class State { None, Earlier, Current };
State state(server::ServerEngine &engine);

// The last number the chain has given (records cut off at the end leave it above the last).
qint64 lastNumber(server::ServerEngine &engine);

// Turns the recording of row changes off for the rest of the open transaction (a restore
// that loads a backup's rows records itself once instead), when the connection's role owns
// the tables; a clerk's role records them one by one still. Nothing on the file.
void pauseRowRecords(engine::Engine &engine);

} // namespace serverlog
