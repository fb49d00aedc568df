// The tables of the database and the making of a new database file.
#pragma once

#include "store/changelog.h"

#include <QString>
#include <QStringList>

class Connection;
class QByteArray;
struct sqlite3;
namespace engine {
class Engine;
}

namespace schema {
// Version recorded in PRAGMA user_version. Files of an earlier version are brought up to it
// by the steps of store/migration.h at their first open. The newest step brings the change log.
constexpr int currentVersion = changelog::schemaVersion;
// Cipher page size of new files and compacted copies (files with 1 KiB pages still open).
constexpr int cipherPageSize = 4096;
// The cipher page size tried after pageSize fails: 4 KiB and 1 KiB files are both opened.
constexpr int otherCipherPageSize(int pageSize) { return pageSize == 4096 ? 1024 : 4096; }
// Keys a freshly opened handle (sqlite3_key, never the password in SQL) and sets its cipher
// page size, which the file does not record; returns the engine's result of the latter.
int keyHandle(sqlite3 *db, const QByteArray &key, int pageSize);
// The initial password of the super user in a new database when the settings file names
// none (key InitialPassword of section vodaduz).
inline const char *const initialSuperUserPassword = "2963";
// The initial password a new database gives the super user: the setting, else the default.
QString initialPassword();
inline const char *const superUser = "超级用户";

// Creates a new database file at path with the tables and first rows, keyed with
// password. Refuses (DataError) when the file already exists. A version below the current
// one makes the file as that earlier program made it (for testing its migration).
void createDatabase(const QString &path, const QString &password, int version = currentVersion);
// The new register of the program folder: on the server the settings name (Server), which
// must hold no register yet, or else the file data/assets.qvd, which must not exist.
void createRegister();
// Makes the tables and first rows of a new database at that version on an open, empty one,
// inside the caller's transaction (shared by the file and the server).
void fillNewDatabase(engine::Engine &db, int version);
// The CREATE TABLE statements in table order.
QStringList tableStatements();
// The names of our thirteen tables.
QStringList tableNames();
// Whether the open database holds our tables (checked before a file replaces ours).
bool looksLikeOurs(Connection &connection);
} // namespace schema
