// The program's two ways of writing a number as text, each in one place.
#pragma once

#include <string>

namespace core {

// Money text: exactly two decimals, "." whatever the locale, no thousands separator, no
// currency sign, "-" whenever the sign bit is set (so -0.0 and -0.004 give "-0.00").
//  - NaN gives "Nan", the infinities "+Inf" and "-Inf".
//  - Below 10^17 the magnitude is rounded to 17 decimal places (ties to even), then to two
//    decimals with halves going away from zero.
//  - From 10^17 up to below 2^120 only the first 18 significant digits are kept (19 when
//    rounding carries), every later digit, the decimals included, is written as 0.
//  - From 2^120 up: exponent form, "-" or a blank, d.dE+xxxx (two significant digits,
//    halves away from zero, a four-digit exponent).
std::string MoneyText(double v);

// The general number form: 15 significant digits without trailing zeros; plain notation for
// magnitudes from 0.0001 up to below 10^15, exponent notation otherwise ("1E15", "1.5E-5");
// a leading '-' for negatives; `decimalSeparator` between the whole and the fractional
// digits; never a thousands separator. Infinities and NaN give "INF", "-INF" and "NAN".
std::string GeneralNumberText(long double v, char decimalSeparator = '.');

}  // namespace core
