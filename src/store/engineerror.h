// Engine failures told to the clerk: a Chinese sentence first, the engine's own text after.
#pragma once

#include "store/errors.h"

#include <QString>

struct sqlite3;

namespace engine {

// The clerk's text for an engine result code (primary or extended): busy or locked, disk
// full, read-only file or folder, I/O error, damaged file, and a general sentence for the
// rest, each followed by the engine's text. databasePath, when given, is checked for a
// file or folder that cannot be written (the engine then only says it cannot open a file).
QString errorText(int code, const QString &engineText, const QString &databasePath = {});

// The error of the last failed call on db, as errorText words it.
DataError lastError(sqlite3 *db);

// Whether a result code means another connection holds the file.
bool isBusy(int code);

inline const char *const busySentence = "数据库正被其他程序使用，请稍后再试。";

} // namespace engine
