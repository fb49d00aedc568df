// The two runs that move a register between the file and the server.
#include "maintenance/transfercommand.h"

#include "maintenance/backupcommand.h"
#include "store/connection.h"
#include "store/settings.h"
#include "store/transfer.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace cli {

namespace {
// The move's own refusals (the target holds a register already) end the run as refused.
template <typename Work> int refusing(Work work)
{
    try {
        work();
    } catch (const transfer::Refusal &r) {
        // Only the move's own refusal is translated, carrying its text over. A DataError or other
        // exception leaves through refusing unchanged and is reported as whatever it is.
        throw Refused { r.text() };
    }
    return 0;
}
} // namespace

Command copyToServerCommand()
{
    Command c;
    c.name = QStringLiteral("copy-to-server");
    c.description = QStringLiteral(
        "把程序文件夹中的数据库文件复制到设置文件中 Server 所指的数据库服务器（服务器上须还没有"
        "资产登记数据）；复制后逐表核对行数和数值列合计");
    // The run works on the register in the program folder's file even though Server is set.
    // copy-to-file leaves this flag alone because its source is the server.
    c.onFile = true;
    c.check = [](const QCommandLineParser &) {
        // Trimming makes a setting of blanks count as missing, so the run stops here instead of
        // trying to connect with it.
        if (settings::value(QStringLiteral("Server")).trimmed().isEmpty())
            throw DataError(QStringLiteral("设置文件 gdzc.INI 中没有设置数据库服务器（Server）。"));
        return QStringList { QString::fromUtf8(maintenance::backupFunction) };
    };
    c.run = [](Context &ctx) { return refusing([&] { transfer::copyToServer(ctx.db, ctx.out); }); };
    return c;
}

Command copyToFileCommand()
{
    Command c;
    c.name = QStringLiteral("copy-to-file");
    c.valueName = QStringLiteral("FILE");
    c.description = QStringLiteral(
        "把数据库服务器上的资产登记数据写入新的加密数据库文件 FILE（用 DBPassword 加密，"
        "已有该文件时拒绝）；写入后逐表核对行数和数值列合计");
    c.check = [](const QCommandLineParser &options) {
        if (settings::value(QStringLiteral("Server")).trimmed().isEmpty())
            throw DataError(QStringLiteral("设置文件 gdzc.INI 中没有设置数据库服务器（Server）。"));
        // The option's value is tested for emptiness before the file system is asked about it. An
        // existing file is a refusal rather than a data error, and the test sits in the check,
        // ahead of the copying in run.
        const QString file = options.value(QStringLiteral("copy-to-file"));
        if (file.isEmpty())
            throw DataError(QStringLiteral("--copy-to-file 须给出要写入的文件"));
        if (QFileInfo::exists(file))
            throw Refused { QStringLiteral("文件“%1”已经存在，不会覆盖。").arg(file) };
        return QStringList { QString::fromUtf8(maintenance::backupFunction) };
    };
    c.run = [](Context &ctx) {
        return refusing([&] {
            // FILE is read from the options again, because check and run share no state.
            transfer::copyToFile(ctx.db, ctx.options.value(QStringLiteral("copy-to-file")),
                settings::databasePassword(), ctx.out);
        });
    };
    return c;
}

} // namespace cli
