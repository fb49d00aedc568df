// Backup, restore and compaction of a register that lives on a PostgreSQL server.
#pragma once

#include <QString>
#include <functional>

class Connection;

namespace maintenance {

// The dump a server backup writes into the backup folder.
inline const char *const serverBackupFileName = "assets.pgdump";

// Writes a pg_dump custom-format dump of the register into folder/assets.pgdump: first to a
// temporary file, checked with pg_restore --list, then renamed over the previous backup.
// Returns the path written; throws DataError.
QString backupServer(Connection &db, const QString &folder, const std::function<void()> &tick);

// Runs VACUUM (ANALYZE) on each of the register's tables, ticking between them.
void compactServer(Connection &db, const std::function<void()> &tick);

// Puts the rows of a dump that backupServer wrote in place of the register's, in one
// transaction: the dump is checked first (pg_restore --list, every table of the register), and
// it is refused while other clerks are connected. On any failure nothing changes; throws
// DataError.
void restoreServer(Connection &db, const QString &dump, const std::function<void()> &tick);

} // namespace maintenance
