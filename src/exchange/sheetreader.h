// The reader of the first sheet of an .xlsx workbook for the import.
#pragma once

#include "exchange/importreader.h"

namespace exchange {

// Opens the workbook at `path` and finds its first sheet; throws DataError with a Chinese
// reason (the zip library's own text after it).
std::unique_ptr<TableReader> openWorkbook(const QString &path, const ReadLimits &limits);

// Whether a cell style's number format shows a date or time: a built-in date format id (when
// the workbook gives no code for it), or a format code with date or time tokens outside quoted
// text, escaped characters and brackets
// ("[h]" and the like count as time; "[Red]", "[$-804]" do not). "General", "0.00E+00",
// "#,##0.00\"元\"" and "@" are no dates.
bool isDateFormat(int id, const QString &code);

} // namespace exchange
