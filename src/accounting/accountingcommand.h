// The month-end totals from the command line: the summary, the forecast and the asset card.
#pragma once

#include "cli/commandline.h"

namespace cli {
// gdzc --summary YYYY-MM --by 类别|使用部门 --operator NAME: the summary window's list as
// tab-separated lines.
Command summaryCommand();
// gdzc --forecast YYYY-MM --months N --by 类别|使用部门 --operator NAME.
Command forecastCommand();
// gdzc --card CODE --out FILE.pdf --operator NAME: the card of every asset with that 代码.
Command cardCommand();
} // namespace cli
