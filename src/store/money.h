// Rounding of amounts, rates and quantities to cents, one rule for the whole program.
#pragma once

// 100 × x rounded to the nearest whole number, an exact half to the even one, divided by 100.
double roundCents(double x);

class QString;
// An amount as shown everywhere: rounded to cents, two decimals, never "-0.00".
QString formatCents(double x);
