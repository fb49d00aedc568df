// The settings file beside the program and the program folder's paths.
#pragma once

#include <QString>

namespace paths {
// Folder of the program file, ending in a separator; never the current directory.
QString programFolder();
// For tests and tools that run on another folder: replaces the program folder.
void setProgramFolderOverride(const QString &folder);
// The program file's path with its extension replaced by ".INI".
QString settingsFile();
// programFolder() + "data/assets.qvd".
QString databaseFile();
QString backupFolder();
QString picturesFolder(); // "背景图"
} // namespace paths

// The settings file is plain INI text: "[section]" lines and "key=value" lines. A value is
// the text after the first "=" with the blanks around it removed and nothing else
// interpreted (commas, semicolons, quotes, backslashes and "@" stay as typed). Section and
// key names are compared without regard to letter case; the file is UTF-8 or, when it is
// not valid UTF-8, GB18030. Every key below is one of section vodaduz.
namespace settings {
inline const char *const defaultDatabasePassword = "kq47mz93bdfs";
// Key DBPassword of section vodaduz; absent gives the default, present-but-empty "".
QString databasePassword();
QString databasePassword(const QString &iniFile);
// Key Input of section vodaduz; empty when absent.
QString inputMethod();
void setInputMethod(const QString &name);

// Any key of section vodaduz in the program's settings file; fallback when absent.
QString value(const QString &key, const QString &fallback = {});
bool contains(const QString &key);
// Writes one key: changes only its line (or adds it to the section, or adds the section)
// and keeps every other byte of the file, through a temporary file renamed into place.
// Blanks around the value do not survive reading. Throws DataError when the file cannot
// be written or the value holds a line break.
void setValue(const QString &key, const QString &value);

// The same on a given settings file.
QString valueIn(const QString &iniFile, const QString &key, const QString &fallback);
bool containsIn(const QString &iniFile, const QString &key);
void setValueIn(const QString &iniFile, const QString &key, const QString &value);
} // namespace settings
