// Floating-point arithmetic as the program's handlers do it: every operation runs in extended
// precision (long double, a 64-bit significand on x86-64, round to nearest even) and the
// faults that a household figure can run into are raised instead of carried along silently:
// an invalid operation (inf - inf, 0 * inf, a value too large for a 64-bit integer) raises
// EInvalidOp, a division by zero EZeroDivide, and a result too large for the type it is
// stored in EOverflow. Underflow and inexact results are not faults.
#pragma once

#include <cstdint>

namespace core {

long double Add(long double a, long double b);
long double Sub(long double a, long double b);
long double Mul(long double a, long double b);
long double Div(long double a, long double b);

// Rounds an extended value to 64-bit floating point; a finite value beyond the double range
// raises EOverflow.
double ToDouble(long double v);

// Rounds to the nearest whole number, ties to even; NaN, infinities and anything outside the
// signed 64-bit range raise EInvalidOp.
std::int64_t RoundToInt64(long double v);

// Currency: a signed 64-bit count of ten-thousandths.
// From a number: v * 10000 in extended precision, rounded to the nearest whole, ties to even.
std::int64_t CurrencyFromFloat(long double v);
// To a number: count / 10000 in extended precision.
long double CurrencyToExtended(std::int64_t count);
// The same, rounded to 64-bit floating point.
double CurrencyToDouble(std::int64_t count);

}  // namespace core
