// The month-end depreciation run from the command line, for clerks who schedule it.
#pragma once

#include "assets/depreciation.h"
#include "cli/commandline.h"

namespace cli {
// gdzc --depreciation YYYY-MM --operator NAME: the same run as the depreciation window's
// 统计, on the program folder's database; prints the number of result rows and the totals.
Command depreciationCommand();
// The month of a "YYYY-MM" option by the depreciation window's checks and messages; throws
// DataError with the window's message (or a note on the form) for a month that is not valid.
depreciation::RunMonth runMonth(const QString &text);
} // namespace cli
