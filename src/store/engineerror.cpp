// The one place where engine result codes become the clerk's Chinese sentences.
#include "store/engineerror.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace engine {

namespace {

// The database file, or the folder that must take its journal, cannot be written.
bool notWritable(const QString &databasePath)
{
    // With no path there is nothing to check, so the caller falls through to its general sentence.
    if (databasePath.isEmpty())
        return false;
    const QFileInfo file(databasePath);
    const QByteArray folder = QFile::encodeName(file.absolutePath());
    // Only an existing file is tested for its own write right; one not yet created is judged by
    // its folder alone.
    if (file.exists() && ::access(QFile::encodeName(databasePath).constData(), W_OK) != 0)
        return true;
    // The journal is created and removed beside the database, which takes both write and search
    // rights on the folder, even when the file itself is writable.
    return ::access(folder.constData(), W_OK | X_OK) != 0;
}

QString sentence(int code, const QString &databasePath)
{
    // The low byte of an extended code is its primary code: SQLITE_IOERR_NOMEM is 3082, and 3082 &
    // 0xff gives 10, SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QString::fromUtf8(busySentence);
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间不足，数据未能写入数据库。");
    case SQLITE_READONLY:
        return QStringLiteral("数据库文件或其所在文件夹不可写，数据未能写入。");
    case SQLITE_CANTOPEN:
        if (notWritable(databasePath))
            return QStringLiteral("数据库文件或其所在文件夹不可写，数据未能写入。");
        return QStringLiteral("无法打开数据库文件。");
    case SQLITE_IOERR:
        // Compared with the whole code, because the low byte alone would report a memory shortage
        // as a disk fault.
        if (code == SQLITE_IOERR_NOMEM)
            return QStringLiteral("内存不足，数据库操作未能完成。");
        if (notWritable(databasePath))
            return QStringLiteral("数据库文件或其所在文件夹不可写，数据未能写入。");
        return QStringLiteral("读写数据库文件时出错（磁盘或文件系统故障），操作未能完成。");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件已损坏，请从备份恢复。");
    case SQLITE_NOMEM:
        return QStringLiteral("内存不足，数据库操作未能完成。");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("数据不符合数据库的约束（例如值重复或缺少必填的值），未能写入。");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有访问数据库文件的权限。");
    default:
        return QStringLiteral("数据库操作失败。");
    }
}

} // namespace

QString errorText(int code, const QString &engineText, const QString &databasePath)
{
    const QString lead = sentence(code, databasePath);
    if (engineText.isEmpty())
        return lead;
    return lead + QStringLiteral("（") + engineText + QStringLiteral("）");
}

DataError lastError(sqlite3 *db)
{
    if (!db)
        return DataError(QStringLiteral("数据库操作失败。"));
    // The name is null or empty for a database without a file; either way the path ends up empty
    // and the write check is skipped.
    const char *file = sqlite3_db_filename(db, "main");
    return DataError(errorText(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)),
        file ? QFile::decodeName(file) : QString()));
}

// Masked so that extended codes count too: SQLITE_BUSY_SNAPSHOT, 517, gives 5, SQLITE_BUSY.
bool isBusy(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

} // namespace engine
