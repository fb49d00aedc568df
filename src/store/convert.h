// Conversions of typed texts to numbers and dates, throwing ConversionError when they fail.
#pragma once

#include <QDate>
#include <QString>

namespace convert {

// "12.5" -> 12.5; an empty or malformed text ("", "-", "1-2", "1.2.3") throws.
double toDouble(const QString &text);
// "12" -> 12; throws for anything that is not a whole number.
qint64 toInteger(const QString &text);
// "yyyy-mm-dd" -> date; throws for a text that is no date. Empty gives a null date.
QDate toDate(const QString &text);
// Whether the text is a number as toDouble takes it.
bool isNumber(const QString &text);
// A stored date, "yyyy-mm-dd" optionally followed by a time, as a julian day; -1 when the
// bytes are no date.
qint64 storedDateJulianDay(const char *s, int n);
// The year, month and day of such a stored date; false when the bytes are no date.
bool storedDateParts(const char *s, int n, int *year, int *month, int *day);

} // namespace convert
