// Rounding to cents.
#include "store/money.h"

#include <cmath>

double roundCents(double x)
{
    // nearbyint rounds an exact half to the even neighbour in the default rounding mode.
    return std::nearbyint(x * 100.0) / 100.0;
}
