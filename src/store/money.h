// Rounding of amounts, rates and quantities to cents, and how numbers are written as text.
#pragma once

// 100 × x rounded to the nearest whole number, an exact half to the even one, divided by 100.
double roundCents(double x);

class QString;
// An amount as shown everywhere: rounded to cents, two decimals, never "-0.00".
QString formatCents(double x);
// A number as stored, in full and never in exponent form: 2.5, 1, 0.004, 12193263111263526.
// Fifteen significant digits after the point at most, so that binary noise (0.1 + 0.2) shows
// as the number typed.
QString plainNumber(double x);
