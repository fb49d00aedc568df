// Why a file cannot be opened, told from what the system answers: missing, or there but not
// to be read (a folder on the way that may not be searched), in the clerk's words.
#pragma once

#include <QString>

namespace fileaccess {

enum class Problem {
    None, // the file is there and may be read (and written, when asked)
    Missing, // no such file, or a part of its path is no folder
    NoPermission, // the file or a folder on its path may not be reached or read
    NotAFile, // a folder or a device stands there
    Other, // another answer of the system (read-only disk, I/O error…)
};

// The problem an errno value stands for.
Problem classify(int error);

// What stands in the way of reading `path` (and writing it when `write`); `error` receives
// the system's errno of the failed step.
Problem problemOf(const QString &path, bool write = false, int *error = nullptr);

// The same for a folder that files are to be read from (or written into, when `write`);
// NotAFile when something else stands there.
Problem problemOfFolder(const QString &path, bool write = false, int *error = nullptr);

// The clerk's sentence for a problem with a file of kind `what` ("数据库文件"):
// "找不到数据库文件“…”", or "没有权限访问数据库文件“…”，请确认已加入 gdzc 组并重新登录" for a
// file inside the program folder (the package gives the group gdzc its folders) and advice
// about the file's own permissions for one elsewhere.
QString problemText(Problem problem, const QString &what, const QString &path, int error = 0);

// Throws DataError with that sentence unless the file may be opened.
void checkReadable(const QString &path, const QString &what, bool write = false);
// Throws DataError with that sentence ("找不到文件夹“…”" …) unless the folder may be used.
void checkFolder(const QString &path, bool write = false);
// Throws DataError with the sentence for a file (or a folder, whose search right counts) that
// is there, or may be, but may not be reached; does nothing otherwise, leaving a missing one
// to the caller's words.
void refuseIfClosed(const QString &path, const QString &what, bool folder = false);

} // namespace fileaccess
