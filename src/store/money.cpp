// Rounding to cents and numbers as text.
#include "store/money.h"

#include <QString>

#include <algorithm>
#include <cmath>

double roundCents(double x)
{
    // nearbyint rounds an exact half to the even neighbour in the default rounding mode.
    return std::nearbyint(x * 100.0) / 100.0;
}

QString formatCents(double x)
{
    // + 0.0 turns a negative zero into a plain one.
    return QString::number(roundCents(x) + 0.0, 'f', 2);
}

QString plainNumber(double x)
{
    if (!std::isfinite(x))
        return QString::number(x);
    if (x == 0.0)
        return QStringLiteral("0");
    // Decimals for fifteen significant digits; a whole part longer than that shows in full.
    const int exponent = int(std::floor(std::log10(std::fabs(x))));
    const int decimals = std::clamp(14 - exponent, 0, 340);
    QString text = QString::number(x, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        int end = int(text.size());
        while (text.at(end - 1) == QLatin1Char('0'))
            --end;
        if (text.at(end - 1) == QLatin1Char('.'))
            --end;
        text.truncate(end);
    }
    // A negative number that rounds to nothing is plain zero.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}
