// The command-line backup: the window's checked copy, dated copies and their pruning.
#include "maintenance/backupcommand.h"

#include "maintenance/filesafety.h"
#include "store/connection.h"
#include "store/errors.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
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

        static const QRegularExpression datedName(QStringLiteral("^assets-\\d{8}-\\d{6}\\.qvb$"));
        QStringList copies
            = QDir(folder).entryList({ QStringLiteral("assets-*.qvb") }, QDir::Files, QDir::Name);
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

namespace cli {

Command backupCommand()
{
    Command c;
    c.name = QStringLiteral("backup");
    c.valueName = QStringLiteral("DIR");
    c.description
        = QStringLiteral("把数据库备份为 DIR/assets.qvb（与“数据备份”窗口相同，先写临时文件并检查，"
                         "再替换原备份）；--keep N 另存带日期的副本并只保留最近 N 份");
    c.options = { QCommandLineOption(QStringLiteral("keep"),
        QStringLiteral("（可选）保留最近 N 份带日期的副本 assets-YYYYMMDD-HHMMSS.qvb"),
        QStringLiteral("N")) };
    c.check = [](const QCommandLineParser &options) {
        // Bad options are refused before the password is read.
        if (options.isSet(QStringLiteral("keep")))
            maintenance::parseKeep(options.value(QStringLiteral("keep")));
        const QString folder = options.value(QStringLiteral("backup"));
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            throw DataError(QStringLiteral("备份目录“%1”不存在").arg(folder));
        return QStringList { QString::fromUtf8(maintenance::backupFunction) };
    };
    c.run = [](Context &ctx) {
        const int keep = ctx.options.isSet(QStringLiteral("keep"))
            ? maintenance::parseKeep(ctx.options.value(QStringLiteral("keep")))
            : 0;
        maintenance::runBackup(ctx.db, ctx.options.value(QStringLiteral("backup")), keep, ctx.out);
        return 0;
    };
    return c;
}

} // namespace cli
