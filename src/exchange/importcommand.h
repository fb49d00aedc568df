// The import of assets from the command line, for taking over a register in one step.
#pragma once

#include "cli/commandline.h"

namespace cli {
// gdzc --import FILE --operator NAME [--dry-run] [--add-lookups]: the same check and import
// as the import window; prints the summary and every error. Exit 1 when any row has an
// error, and then nothing is stored.
Command importCommand();
} // namespace cli
