// Floating-point arithmetic as the program's handlers do it: every operation runs in extended
// precision (long double, a 64-bit significand on x86-64, round to nearest even) and the
// faults that a household figure can run into are raised instead of carried along silently:
// an invalid operation (inf - inf, 0 * inf, a value too large for a 64-bit integer) raises
// EInvalidOp, a division by zero EZeroDivide, and a result too large for the type it is
// stored in EOverflow. Underflow and inexact results are not faults.
#pragma once

#include <cmath>
#include <cstdint>

namespace core {

namespace detail {
// Raises the fault a result that is not finite shows (out of line: only a fault needs it).
long double CheckFault(long double r, long double a, long double b);
[[noreturn]] void RaiseOverflow();
}  // namespace detail

// Inline: the program's loops add once per row.
inline long double Add(long double a, long double b) {
  const long double r = a + b;
  return std::isfinite(r) ? r : detail::CheckFault(r, a, b);
}
inline long double Sub(long double a, long double b) {
  const long double r = a - b;
  return std::isfinite(r) ? r : detail::CheckFault(r, a, b);
}
inline long double Mul(long double a, long double b) {
  const long double r = a * b;
  return std::isfinite(r) ? r : detail::CheckFault(r, a, b);
}
long double Div(long double a, long double b);

// Rounds an extended value to 64-bit floating point; a finite value beyond the double range
// raises EOverflow.
inline double ToDouble(long double v) {
  const double d = static_cast<double>(v);
  if (std::isinf(d) && std::isfinite(v)) detail::RaiseOverflow();
  return d;
}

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
