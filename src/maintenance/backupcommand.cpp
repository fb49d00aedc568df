// The command-line backup: the window's checked copy, dated copies and their pruning.
#include "maintenance/backupcommand.h"

#include "maintenance/filesafety.h"
#include "store/connection.h"
#include "store/errors.h"
#include "store/fileaccess.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace maintenance {

int parseKeep(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^\\+?0*(\\d*)$"));
    const QRegularExpressionMatch m = whole.match(text.trimmed());
    const QString digits = m.hasMatch() ? m.captured(1) : QString();
    if (digits.isEmpty())
        throw DataError(QStringLiteral("--keep 的值“%1”不对：须为 1 以上的整数").arg(text));
    // More copies than could ever be made: keep them all.
    bool ok = false;
    const int keep = digits.size() <= 9 ? digits.toInt(&ok) : 0;
    return ok ? keep : std::numeric_limits<int>::max();
}

namespace {

// A dated copy's moment and, for a second copy of the same second, its number.
struct DatedCopy
{
    QString name;
    QString stamp;
    qlonglong sequence;
};

// The dated copies of one kind (the file's .qvb copies, a server's .pgdump dumps) in a folder,
// oldest first.
std::vector<DatedCopy> datedCopies(const QString &folder, const QString &suffix)
{
    const QRegularExpression datedName(
        QStringLiteral("^assets-(\\d{8}-\\d{6})(?:-(\\d{1,9}))?\\.%1$")
            .arg(QRegularExpression::escape(suffix)));
    std::vector<DatedCopy> copies;
    for (const QString &name :
        QDir(folder).entryList({ QStringLiteral("assets-*.") + suffix }, QDir::Files)) {
        const QRegularExpressionMatch m = datedName.match(name);
        if (m.hasMatch())
            copies.push_back(
                { name, m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toLongLong() });
    }
    std::sort(copies.begin(), copies.end(), [](const DatedCopy &a, const DatedCopy &b) {
        return std::tie(a.stamp, a.sequence) < std::tie(b.stamp, b.sequence);
    });
    return copies;
}

// A second name for the checked copy just written, under a name no earlier copy has and with
// the written file's kind (.qvb, .pgdump): it keeps that content when the next backup renames
// a new file over the backup. Where links are not possible, a checked copy of its own.
QString keepDatedCopy(Connection &db, const QString &folder, const QString &written)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = QFileInfo(written).suffix();
    for (int sequence = 1;; ++sequence) {
        const QString dated = QDir(folder).filePath(sequence == 1
                ? QStringLiteral("assets-%1.%2").arg(stamp, suffix)
                : QStringLiteral("assets-%1-%2.%3").arg(stamp).arg(sequence).arg(suffix));
        if (::link(QFile::encodeName(written).constData(), QFile::encodeName(dated).constData())
            == 0)
            return dated;
        if (errno == EEXIST)
            continue;
        if (QFileInfo::exists(dated))
            continue;
        if (db.onServer()) {
            // The dump was checked as it was written; its bytes are all there is to copy.
            if (!QFile::copy(written, dated))
                throw DataError(QStringLiteral("无法写入备份副本“%1”").arg(dated));
            return dated;
        }
        const QString password
            = connstr::item(db.connectionString(), QStringLiteral("Jet OLEDB:Database Password"));
        copyDatabaseFile(written, password, dated);
        return dated;
    }
}

} // namespace

void runBackup(Connection &db, const QString &folder, int keep, QTextStream &out)
{
    const QString written = backupDatabase(db, folder);
    out << QStringLiteral("备份文件：") << QDir::toNativeSeparators(written) << '\n';
    if (keep > 0) {
        const QString dated = keepDatedCopy(db, folder, written);
        out << QStringLiteral("日期副本：") << QDir::toNativeSeparators(dated) << '\n';
        const std::vector<DatedCopy> copies = datedCopies(folder, QFileInfo(written).suffix());
        for (size_t i = 0; i + size_t(keep) < copies.size(); ++i) {
            const QString old = QDir(folder).filePath(copies[i].name);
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
                         "再替换原备份；数据在服务器上时为 pg_dump 备份 DIR/assets.pgdump）；"
                         "--keep N 另存带日期的副本并只保留最近 N 份");
    c.options = { QCommandLineOption(QStringLiteral("keep"),
        QStringLiteral("（可选）保留最近 N 份带日期的副本 assets-YYYYMMDD-HHMMSS.qvb"
                       "（服务器上为 .pgdump）"),
        QStringLiteral("N")) };
    c.check = [](const QCommandLineParser &options) {
        // Bad options are refused before the password is read.
        if (options.isSet(QStringLiteral("keep")))
            maintenance::parseKeep(options.value(QStringLiteral("keep")));
        const QString folder = options.value(QStringLiteral("backup"));
        if (!folder.isEmpty())
            fileaccess::refuseIfClosed(folder, QStringLiteral("备份目录"), true);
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
