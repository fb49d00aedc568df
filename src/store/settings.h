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
QString picturesFolder();   // "背景图"
} // namespace paths

namespace settings {
inline const char *const defaultDatabasePassword = "kq47mz93bdfs";
// Key DBPassword of section vodaduz; absent gives the default, present-but-empty "".
QString databasePassword();
QString databasePassword(const QString &iniFile);
// Key Input of section vodaduz; empty when absent.
QString inputMethod();
void setInputMethod(const QString &name);
} // namespace settings
