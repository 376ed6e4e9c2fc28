// Extended-precision operations that raise the platform's floating-point errors instead of
// carrying an infinity or a NaN along, and currency (ten-thousandths) to and from floating.
#include "platform/core/fpu.h"

#include <cmath>
#include <limits>

#include "platform/core/exceptions.h"

namespace core {
namespace {

long double CheckResult(long double r, long double a, long double b) {
  if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) throw EInvalidOp();
  if (std::isinf(r) && std::isfinite(a) && std::isfinite(b)) throw EOverflow();
  return r;
}

}  // namespace

namespace detail {
long double CheckFault(long double r, long double a, long double b) { return CheckResult(r, a, b); }
void RaiseOverflow() { throw EOverflow(); }
}  // namespace detail

long double Div(long double a, long double b) {
  if (b == 0 && !std::isnan(a)) {
    if (a == 0) throw EInvalidOp();
    throw EZeroDivide();
  }
  return CheckResult(a / b, a, b);
}

std::int64_t RoundToInt64(long double v) {
  if (!std::isfinite(v)) throw EInvalidOp();
  const long double r = std::nearbyint(v);  // the default mode: to nearest, ties to even
  // 2^63 is exact in long double; the range is [-2^63, 2^63).
  constexpr long double kLimit = 9223372036854775808.0L;
  if (r >= kLimit || r < -kLimit) throw EInvalidOp();
  return static_cast<std::int64_t>(r);
}

std::int64_t CurrencyFromFloat(long double v) { return RoundToInt64(Mul(v, 10000.0L)); }

long double CurrencyToExtended(std::int64_t count) {
  return static_cast<long double>(count) / 10000.0L;
}

double CurrencyToDouble(std::int64_t count) { return ToDouble(CurrencyToExtended(count)); }

}  // namespace core
