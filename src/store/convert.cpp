// Conversions of typed texts to numbers and dates.
#include "store/convert.h"

#include "store/errors.h"

#include <QRegularExpression>

namespace convert {

namespace {
const QRegularExpression &numberPattern()
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return re;
}
} // namespace

bool isNumber(const QString &text)
{
    return numberPattern().match(text.trimmed()).hasMatch();
}

double toDouble(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    double v = 0;
    if (numberPattern().match(t).hasMatch())
        v = t.toDouble(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的数值").arg(text));
    return v;
}

qint64 toInteger(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(text));
    return v;
}

QDate toDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = re.match(t);
    QDate d;
    if (m.hasMatch())
        d = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        throw ConversionError(QStringLiteral("“%1”不是有效的日期").arg(text));
    return d;
}

namespace {

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Whether a four-digit year, a month and a day make a day of the calendar (years from 1 on,
// as QDate takes them), without going through QDate: the list read asks it of every date.
bool isCalendarDay(int y, int m, int d)
{
    static constexpr int days[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return false;
    return d <= days[m - 1] + (m == 2 && isLeapYear(y) ? 1 : 0);
}

} // namespace

bool storedDateParts(const char *s, int n, int *year, int *month, int *day)
{
    if (n < 10 || s[4] != '-' || s[7] != '-')
        return false;
    auto num = [&](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const int y = num(0, 4), m = num(5, 2), d = num(8, 2);
    if (!isCalendarDay(y, m, d))
        return false;
    *year = y;
    *month = m;
    *day = d;
    return true;
}

qint64 storedDateJulianDay(const char *s, int n)
{
    int y = 0, m = 0, d = 0;
    if (!storedDateParts(s, n, &y, &m, &d))
        return -1;
    // The julian day number of a day of the Gregorian calendar, as QDate counts it (years
    // from 1 on have no year 0 to skip).
    const int a = (14 - m) / 12;
    const qint64 yy = qint64(y) + 4800 - a;
    const qint64 mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

} // namespace convert
