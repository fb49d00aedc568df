// The scheduled backup from the command line, for whoever looks after the machine.
#pragma once

#include "cli/commandline.h"

#include <QString>
#include <QTextStream>

class Connection;

namespace maintenance {
// Name of the permission the command line asks the gate for.
inline const char *const backupFunction = "数据备份";

// Writes folder/assets.qvb from the connection's database by the backup window's code;
// with keep > 0 also a dated copy assets-YYYYMMDD-HHMMSS.qvb (a second one of the same second
// is assets-YYYYMMDD-HHMMSS-2.qvb, and so on), deleting the oldest dated copies by their time
// beyond `keep`. On a server the backup is folder/assets.pgdump and its dated copies are
// .pgdump too, counted apart from any .qvb copies. What was written and deleted goes to `out`.
// Throws DataError.
void runBackup(Connection &db, const QString &folder, int keep, QTextStream &out);

// The number of dated copies to keep as given on the command line: any whole number from 1,
// one too large to count meaning all of them; throws DataError for anything else.
int parseKeep(const QString &text);
} // namespace maintenance

namespace cli {
// gdzc --backup DIR --operator NAME [--keep N]: the backup window's checked copy into
// DIR/assets.qvb (gate "数据备份"), with N dated copies kept when --keep is given.
Command backupCommand();
} // namespace cli
