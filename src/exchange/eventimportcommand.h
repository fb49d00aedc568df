// The imports of monthly workloads, impairments and methods of existing assets from the
// command line.
#pragma once

#include "cli/commandline.h"

namespace cli {
// gdzc --import-workload FILE --operator NAME [--dry-run]: 编号 or 代码, 年月, 工作量.
Command workloadImportCommand();
// gdzc --import-impairment FILE --operator NAME [--dry-run]: 编号 or 代码, 日期, 金额, 原因.
Command impairmentImportCommand();
// gdzc --import-method FILE --operator NAME [--dry-run]: 编号 or 代码, 折旧方法, 日期,
// 预计总工作量, 工作量单位.
Command methodImportCommand();
} // namespace cli
