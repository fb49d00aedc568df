// Telling a missing file from one that may not be read.
#include "store/fileaccess.h"

#include "store/errors.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileaccess {

namespace {

// The system's other answers in words.
QString systemWords(int error)
{
    switch (error) {
    case EROFS:
        return QStringLiteral("磁盘为只读");
    case EIO:
        return QStringLiteral("磁盘读写错误");
    case ENAMETOOLONG:
        return QStringLiteral("路径太长");
    case ELOOP:
        return QStringLiteral("路径中的符号链接过多");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被使用");
    default:
        return QStringLiteral("系统错误（代码 %1）").arg(error);
    }
}

bool insideProgramFolder(const QString &path)
{
    const QString folder = QDir::cleanPath(paths::programFolder());
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps a sibling out: with the folder /a/b, /a/b/c is inside but /a/bc is
    // not. Paths are compared as text, without resolving symbolic links.
    return file.startsWith(folder + QLatin1Char('/'));
}

} // namespace

Problem classify(int error)
{
    switch (error) {
    case 0:
        return Problem::None;
    case ENOENT:
    // A part of the path that is no folder can hold nothing, so the file counts as missing.
    case ENOTDIR:
        return Problem::Missing;
    case EACCES:
    case EPERM:
        return Problem::NoPermission;
    case EISDIR:
        return Problem::NotAFile;
    default:
        return Problem::Other;
    }
}

namespace {
// Checks existence, then type, then rights, and stops at the first failure. The error pointer may
// be null; otherwise it is written on every way out, with 0 for success.
Problem problemOfNode(const QString &path, bool folder, bool write, int *error)
{
    const QByteArray name = QFile::encodeName(path);
    auto failed = [&](int e) {
        if (error)
            *error = e;
        return classify(e);
    };
    struct stat st;
    // Symbolic links are followed, so the target is judged. A folder on the way that may not be
    // searched fails here with EACCES, which keeps a closed path apart from a missing one.
    if (::stat(name.constData(), &st) != 0)
        return failed(errno);
    // The system reported no error here, so a fitting errno is supplied. The problem is returned
    // directly because classify would turn ENOTDIR into Missing, although something does stand at
    // the path.
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        if (error)
            *error = S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR;
        return Problem::NotAFile;
    }
    // The effective ids decide, as they do when the file is opened; a folder's files are
    // reached through its search right, and a folder written into need not be listed.
    const int mode = folder ? X_OK | (write ? W_OK : R_OK) : R_OK | (write ? W_OK : 0);
    if (::faccessat(AT_FDCWD, name.constData(), mode, AT_EACCESS) != 0)
        return failed(errno);
    if (error)
        *error = 0;
    return Problem::None;
}
} // namespace

Problem problemOf(const QString &path, bool write, int *error)
{
    return problemOfNode(path, false, write, error);
}

Problem problemOfFolder(const QString &path, bool write, int *error)
{
    return problemOfNode(path, true, write, error);
}

QString problemText(Problem problem, const QString &what, const QString &path, int error)
{
    // Both texts go into one arg call below, so a path that itself contains %1 or %2 is shown
    // unchanged.
    const QString shown = QDir::toNativeSeparators(path);
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::Missing:
        return QStringLiteral("找不到%1“%2”").arg(what, shown);
    case Problem::NoPermission:
        if (insideProgramFolder(path))
            return QStringLiteral("没有权限访问%1“%2”，请确认已加入 gdzc 组并重新登录")
                .arg(what, shown);
        return QStringLiteral("没有权限访问%1“%2”，请确认您可以读取该文件及其所在的文件夹")
            .arg(what, shown);
    case Problem::NotAFile:
        return QStringLiteral("“%1”不是%2").arg(shown, what);
    case Problem::Other:
        break;
    }
    // Only Other gets here, the one problem whose sentence needs the errno.
    return QStringLiteral("无法访问%1“%2”：%3").arg(what, shown, systemWords(error));
}

void checkReadable(const QString &path, const QString &what, bool write)
{
    int error = 0;
    const Problem problem = problemOf(path, write, &error);
    if (problem != Problem::None)
        throw DataError(problemText(problem, what, path, error));
}

void refuseIfClosed(const QString &path, const QString &what, bool folder)
{
    int error = 0;
    // Asked as for a file, so a folder that can be reached comes back as NotAFile and has its
    // search right tested next. If a folder above it is closed, the answer is already
    // NoPermission.
    Problem problem = problemOf(path, false, &error);
    // Of a folder only its search right matters here: the files in it are reached by it.
    if (folder && problem == Problem::NotAFile
        && ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), X_OK, AT_EACCESS) != 0)
        problem = classify(error = errno);
    // Missing, NotAFile and Other pass silently. A folder without search right arrives here as
    // NoPermission, its EACCES having replaced the EISDIR of the first check.
    if (problem == Problem::NoPermission)
        throw DataError(problemText(problem, what, path, error));
}

void checkFolder(const QString &path, bool write)
{
    int error = 0;
    const Problem problem = problemOfFolder(path, write, &error);
    if (problem != Problem::None)
        throw DataError(problemText(problem, QStringLiteral("文件夹"), path, error));
}

} // namespace fileaccess
