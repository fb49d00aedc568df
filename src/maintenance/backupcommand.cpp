// The command-line backup: the window's checked copy, dated copies and their pruning.
#include "maintenance/backupcommand.h"

#include "maintenance/filesafety.h"
#include "store/connection.h"
#include "store/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

namespace maintenance {

int parseKeep(const QString &text)
{
    bool ok = false;
    const int keep = text.trimmed().toInt(&ok);
    if (!ok || keep < 1)
        throw DataError(QStringLiteral("--keep 的值“%1”不对：须为 1 以上的整数").arg(text));
    return keep;
}

void runBackup(Connection &db, const QString &folder, int keep, QTextStream &out)
{
    const QString written = backupDatabase(db, folder);
    out << QStringLiteral("备份文件：") << QDir::toNativeSeparators(written) << '\n';
    if (keep > 0) {
        const QString dated = QDir(folder).filePath(
            QStringLiteral("assets-%1.qvb")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        // A second name for the checked copy just written; it keeps that content when the
        // next backup renames a new file over assets.qvb. Where links are not possible,
        // a checked copy of its own.
        QFile::remove(dated);
        if (::link(QFile::encodeName(written).constData(), QFile::encodeName(dated).constData())
            != 0) {
            QString password = connstr::item(
                db.connectionString(), QStringLiteral("Jet OLEDB:Database Password"));
            copyDatabaseFile(written, password, dated);
        }
        out << QStringLiteral("日期副本：") << QDir::toNativeSeparators(dated) << '\n';

        static const QRegularExpression datedName(
            QStringLiteral("^assets-\\d{8}-\\d{6}\\.qvb$"));
        QStringList copies = QDir(folder).entryList(
            { QStringLiteral("assets-*.qvb") }, QDir::Files, QDir::Name);
        copies.erase(std::remove_if(copies.begin(), copies.end(),
                         [](const QString &n) { return !datedName.match(n).hasMatch(); }),
            copies.end());
        // The names sort by their time: the oldest come first.
        for (int i = 0; i + keep < copies.size(); ++i) {
            const QString old = QDir(folder).filePath(copies.at(i));
            if (!QFile::remove(old))
                throw DataError(QStringLiteral("无法删除旧的备份副本“%1”").arg(old));
            out << QStringLiteral("删除旧副本：") << QDir::toNativeSeparators(old) << '\n';
        }
    }
    out.flush();
}

} // namespace maintenance
