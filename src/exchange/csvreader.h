// The reader of a CSV file for the import.
#pragma once

#include "exchange/importreader.h"

namespace exchange {

// Opens `path` as CSV text in UTF-8 or, when it is not valid UTF-8, GB18030; throws
// DataError with a Chinese reason.
std::unique_ptr<TableReader> openCsv(const QString &path, const ReadLimits &limits);

} // namespace exchange
