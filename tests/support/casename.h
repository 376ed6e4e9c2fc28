// Test names for the cases of parameterised suites, made from text that says the case, so that
// a name is the same in every build and can be passed to ctest -R as it stands.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testsupport {

// "desktop file missing" -> "DesktopFileMissing", "user's list" -> "UsersList",
// "0.125 -> 0.13" -> "0_125To0_13", "-1.5e-5" -> "Minus1_5eMinus5", "1,5" -> "1Comma5",
// "" -> "Empty". Only ASCII letters and digits survive; other bytes end a word.
inline std::string CaseName(std::string_view text) {
  auto alnum = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  bool wordStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char before = i > 0 ? text[i - 1] : ' ';
    const char after = i + 1 < text.size() ? text[i + 1] : ' ';
    if (alnum(c)) {
      if (wordStart && !out.empty() && digit(out.back()) && digit(c)) out += '_';
      out += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      wordStart = false;
    } else if (c == '\'' && alnum(before) && alnum(after)) {
      // "user's" -> "Users"
    } else if (c == '-' && after == '>') {
      out += "To";
      ++i;
      wordStart = true;
    } else if ((c == '.' || c == ',') && digit(before) && digit(after)) {
      out += c == '.' ? "_" : "Comma";
    } else if ((c == '-' || c == '+') && (before == 'e' || before == 'E') && i > 1 &&
               digit(text[i - 2]) && digit(after)) {
      if (c == '-') out += "Minus";  // an exponent's sign
    } else if ((c == '-' || c == '+') && !alnum(before) &&
               (alnum(after) || after == '-' || after == '+')) {
      out += c == '-' ? "Minus" : "Plus";
      wordStart = true;
    } else {
      wordStart = true;
    }
  }
  return out.empty() ? "Empty" : out;
}

// A name generator for INSTANTIATE_TEST_SUITE_P: the case as its PrintTo writes it.
struct PrintedName {
  template <class Param>
  std::string operator()(const testing::TestParamInfo<Param>& info) const {
    return CaseName(testing::PrintToString(info.param));
  }
};

}  // namespace testsupport
