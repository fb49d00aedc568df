// Safe handling of the database file: consistent proven copies, checking a file before it
// replaces the working one, atomic replacement, leftovers, and the backup, restore and
// compaction built on them.
#pragma once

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

// Checks that the file at `path` can serve as this program's database, read as it is (a
// journal beside it is never replayed into it): it opens read-only with `password`, passes
// PRAGMA quick_check, holds a schema version this program knows and that version's tables
// with their columns. Throws DataError whose text names the reason; changes nothing.
void checkDatabaseFile(const QString &path, const QString &password, const Tick &tick = {});

// Copies the database file at `source` (not in use, such as a backup) byte for byte into
// `target`: written to a temporary file beside `target`, checked and proven equal to the
// checked source, then renamed over `target`, a journal beside `target` removed first. A
// failure leaves a previous `target` as it was. Throws DataError.
void copyDatabaseFile(
    const QString &source, const QString &password, const QString &target, const Tick &tick = {});

// Backs the connection's database up to folder + "/assets.qvb" (the folder text as given):
// under one read transaction of the connection's own handle the file is checked and copied
// side by side into a temporary file, the copy is flushed and compared with the source, a
// stale journal beside the old backup is removed and the copy renamed into place. The
// connection and its datasets stay as they were. Returns the path written. Throws DataError
// (the folder is missing, cannot be written, the file fails its check ...).
QString backupDatabase(Connection &db, const QString &folder, const Tick &tick = {});

// Restores the working database from `file`. The file is checked and copied to a temporary
// file beside the working one first: when it is not a sound database of ours, DataError says
// why and neither the working file nor the connection is touched. Then the connection is
// closed and, unless another program holds the working file open, the working file is kept
// as assets.qvd.previous (its stale journal moved with it), the copy renamed over it, the
// connection opened with the working connection string ending "Persist Security Info=True"
// and every table read once. When any of that fails the previous file is put back, the
// connection reopened on it and the error thrown.
void restoreDatabase(Connection &db, const QString &file, const Tick &tick = {});

// Compacts the working database into assets1.qvd beside it (a leftover one is deleted
// first), keyed with the same password, checks the new file (quick_check, the same tables,
// columns and row counts, the schema version kept) and renames it over the working file in
// one step; then opens the connection with the working connection string ending
// "Persist Security Info=True" and reads every table once. Refused while another program or
// connection holds the file open. On any failure the working file is left as it was, the
// connection is opened again with its string unchanged and DataError is thrown.
void compactDatabase(Connection &db, const Tick &tick = {});

// Removes what an interrupted run of the program left in `folder`: its temporary copies
// (".assets.qvb.tmp-XXXXXX", ".assets.qvd.tmp-XXXXXX"), the compacted copy assets1.qvd and,
// beside a working file, assets.qvd.previous, with their journals. Files of other names, and
// files some process still has open, are left alone.
void sweepLeftovers(const QString &folder);

} // namespace maintenance
