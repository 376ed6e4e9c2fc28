// Money text and the general number form, written digit by digit so that no locale changes
// them.
#include "platform/core/numtext.h"

#include <charconv>
#include <cmath>
#include <string>

namespace core {
namespace {

// Digits come from std::to_chars, never from printf: printf follows the C library's locale,
// which Qt sets from the environment, and would write "7,25" under a decimal-comma locale.

// The significant digits of m (m > 0, finite) correctly rounded to `count` digits, ties to
// even, and the decimal exponent of the first one: m ~ 0.d1d2... * 10^exp.
struct Digits {
  std::string digits;
  int exp = 0;
};

Digits SignificantDigits(long double m, int count) {
  char buf[128];
  const auto r = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::scientific, count - 1);
  const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  Digits d;
  const auto e = s.find('e');
  for (std::size_t i = 0; i < e; ++i) {
    if (s[i] >= '0' && s[i] <= '9') d.digits.push_back(s[i]);
  }
  const char* x = s.data() + e + 1;
  if (*x == '+') ++x;
  std::from_chars(x, s.data() + s.size(), d.exp);
  d.exp += 1;
  return d;
}

// n >= 0 in decimal digits, at least `width` of them.
std::string DecimalDigits(int n, std::size_t width = 1) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  std::string text(buf, r.ptr);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// Rounds a digit string to `keep` digits, halves away from zero. Returns true when the
// rounding carried into a new leading digit (the string then has keep + 1 digits).
bool RoundHalfUp(std::string& digits, std::size_t keep) {
  if (digits.size() <= keep) {
    digits.append(keep - digits.size(), '0');
    return false;
  }
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (!up) return false;
  for (std::size_t i = keep; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

}  // namespace

std::string MoneyText(double v) {
  if (std::isnan(v)) return "Nan";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  const bool negative = std::signbit(v);
  const double m = std::fabs(v);
  std::string text = negative ? "-" : "";

  if (m < 1e17) {
    char buf[64];
    // The exact value to 17 places, ties to even.
    const auto r = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::fixed, 17);
    const std::string s(buf, r.ptr);
    const auto dot = s.find('.');
    std::string digits = s.substr(0, dot) + s.substr(dot + 1);
    const std::size_t whole = dot;
    RoundHalfUp(digits, whole + 2);
    const std::size_t wholeLen = digits.size() - 2;
    std::string intPart = digits.substr(0, wholeLen);
    const auto first = intPart.find_first_not_of('0');
    intPart = first == std::string::npos ? "0" : intPart.substr(first);
    return text + intPart + "." + digits.substr(wholeLen);
  }

  if (m < 0x1p120) {
    Digits d = SignificantDigits(m, 18);
    // d.digits has 18 digits; the value has d.exp whole digits (d.exp >= 18 here).
    std::string intPart = d.digits;
    intPart.append(static_cast<std::size_t>(d.exp) - intPart.size(), '0');
    return text + intPart + ".00";
  }

  Digits d = SignificantDigits(m, 18);
  int exponent = d.exp - 1;
  if (RoundHalfUp(d.digits, 2)) {
    d.digits.resize(2);
    ++exponent;
  }
  return std::string(negative ? "-" : " ") + d.digits[0] + "." + d.digits[1] + "E+" +
         DecimalDigits(exponent, 4);
}

std::string GeneralNumberText(long double v, char decimalSeparator) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (v == 0) return "0";
  const bool negative = v < 0;
  Digits d = SignificantDigits(std::fabs(v), 18);
  if (RoundHalfUp(d.digits, 15)) {
    d.digits.resize(15);
    ++d.exp;
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits == "0") return "0";

  std::string text = negative ? "-" : "";
  const int e = d.exp;
  const std::string& ds = d.digits;
  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      text += '0';
      text += decimalSeparator;
      text.append(static_cast<std::size_t>(-e), '0');
      text += ds;
    } else if (static_cast<std::size_t>(e) >= ds.size()) {
      text += ds;
      text.append(static_cast<std::size_t>(e) - ds.size(), '0');
    } else {
      text += ds.substr(0, static_cast<std::size_t>(e));
      text += decimalSeparator;
      text += ds.substr(static_cast<std::size_t>(e));
    }
    return text;
  }
  text += ds[0];
  if (ds.size() > 1) {
    text += decimalSeparator;
    text += ds.substr(1);
  }
  text += 'E';
  const int x = e - 1;
  if (x < 0) text += '-';
  text += DecimalDigits(x < 0 ? -x : x);
  return text;
}

}  // namespace core
