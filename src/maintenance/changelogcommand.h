// The change log from the command line: checking its chain and listing its records.
#pragma once

#include "cli/commandline.h"

namespace cli {
// gdzc --verify-log --operator NAME: checks the whole chain (gate "操作日志"); prints the
// number of records and the verdict, naming the first record that does not hold; exit 0 when
// intact, 1 when broken.
Command verifyLogCommand();
// gdzc --log [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--out FILE.xlsx] --operator NAME: the
// records of the date range in time order as tab-separated lines, or written as a workbook
// (gate "操作日志").
Command logCommand();
} // namespace cli
