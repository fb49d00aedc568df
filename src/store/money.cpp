// Rounding to cents.
#include "store/money.h"

#include <QString>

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
