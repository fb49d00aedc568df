// The engine's side of whole-file work: checking a database file before it is trusted, copying
// one under a read transaction with proof that the copy holds the checked bytes, compacting.
#pragma once

#include <QString>

class Connection;
class EngineTicker;

namespace dbfile {

// The system's error number (errno) in Chinese words for the clerk.
QString systemErrorText(int error);

// Checks that the file at `path` can serve as this program's database, read as it is (a
// journal lying beside it is never replayed into it): it opens with `password`, passes
// PRAGMA quick_check, holds a schema version this program knows and every table of that
// version with the same columns (names, declared types, keys); further tables are allowed.
// `shown` is the name used in the messages. Throws DataError naming the reason.
void checkFile(
    const QString &path, const QString &shown, const QString &password, EngineTicker &tick);

// Copies the connection's database file byte for byte to the open file `out` while one read
// transaction keeps writers off: the file is checked as checkFile does, side by side with the
// copy, and the copy, once flushed, is read back and compared with the source under the same
// transaction. Uses the connection's own handle and key (opening it when closed). Throws
// DataError; `out` may then hold anything.
void copyChecked(Connection &db, int out, const QString &targetName, EngineTicker &tick);

// The same for a database file that is not in use (a backup), read as it is.
void copyChecked(const QString &source, const QString &password, int out, const QString &targetName,
    EngineTicker &tick);

// Writes a compacted copy of `working` into `compacted` (which must not exist), keyed with the
// same password and salt and with the cipher page size of new files, and checks it: the same
// tables and rows, the schema version kept, the columns of that version, quick_check. Throws
// DataError; a half-made `compacted` is left for the caller to remove.
void compact(const QString &working, const QString &compacted, const QString &password, int busyMs);

// Reads every table of the connection's schema through its handle with all its columns, as
// the windows' first reads do: every row when wholeTables is set, else the first row of each.
// Throws DataError when any read fails.
void readEveryTable(Connection &db, bool wholeTables);

} // namespace dbfile
