// The month-end depreciation run from the command line, for clerks who schedule it.
#pragma once

#include "cli/commandline.h"

namespace cli {
// gdzc --depreciation YYYY-MM --operator NAME: the same run as the depreciation window's
// 统计, on the program folder's database; prints the number of result rows and the totals.
Command depreciationCommand();
} // namespace cli
