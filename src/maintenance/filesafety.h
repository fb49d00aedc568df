// Safe handling of the database file: consistent copies, checking a file before it replaces
// the working one, atomic replacement, and the backup, restore and compaction built on them.
#pragma once

#include <QList>
#include <QString>
#include <functional>

class Connection;

namespace maintenance {

// Called now and then (about every 100 ms) during long steps, so a window can repaint.
using Tick = std::function<void()>;

// Name of the backup file in a backup folder.
inline const char *const backupFileName = "assets.qvb";
// Name of the compacted copy beside the working file while a compaction runs.
inline const char *const compactFileName = "assets1.qvd";

// Checks that the file at `path` can serve as this program's database: it opens read-only
// with `password`, passes PRAGMA quick_check, holds our tables and a schema version this
// program knows. Throws DataError whose text names the reason; changes nothing.
void checkDatabaseFile(const QString &path, const QString &password, const Tick &tick = {});

// Copies the database file at `source` byte for byte into `target` while a read transaction
// holds writers off, so the copy is consistent even while other programs use the file. The
// copy is written to a temporary file beside `target`, flushed, checked with
// checkDatabaseFile and then renamed over `target`: a failure leaves a previous `target` as
// it was. Throws DataError.
void copyDatabaseFile(
    const QString &source, const QString &password, const QString &target, const Tick &tick = {});

// Backs the connection's database up to folder + "/assets.qvb" (the folder text as given).
// Closes every dataset and the connection first and opens it again afterwards when it was
// open. Returns the path written. Throws DataError (the folder is missing, cannot be
// written, the copy fails its check ...).
QString backupDatabase(Connection &db, const QString &folder, const Tick &tick = {});

// Restores the working database from `file`. The file is checked first: when it is not a
// sound database of ours, DataError says why and neither the working file nor the
// connection is touched. Otherwise the connection is closed, a stale journal of the
// working file is moved aside with it, the file is copied to a temporary file beside the
// working file, flushed and renamed over it, and the connection is opened on it with the
// working connection string ending "Persist Security Info=True". When that open fails the
// previous file is put back, the connection reopened on it and the error thrown.
void restoreDatabase(Connection &db, const QString &file, const Tick &tick = {});

// Compacts the working database into assets1.qvd beside it (a leftover one is deleted
// first), keyed with the same password, checks the new file (quick_check, the same tables
// and row counts, the schema version kept) and renames it over the working file in one
// step; then opens the connection with the working connection string ending
// "Persist Security Info=True". On any failure the working file is left as it was, the
// connection is opened again with its string unchanged and DataError is thrown.
void compactDatabase(Connection &db, const Tick &tick = {});

// Records a cleanup: the rows each of its deletes removed (the register, lending, repairs, as
// far as it got) and that the change log stays. Never throws when the cleanup failed.
void recordCleanup(Connection &db, const QList<int> &deleted, bool failed);

} // namespace maintenance
