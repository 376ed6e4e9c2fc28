// Money text and the general number form, with their tables of cases, under any locale.
#include "platform/core/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "tests/support/casename.h"
#include "tests/support/scopedlocale.h"

namespace {

// Compares two number formatters with tables of exact texts. MoneyText writes two decimals and
// turns to a short exponent form for huge amounts, while GeneralNumberText writes the shortest
// form within 15 digits and takes its decimal separator from the caller. Each table feeds one
// parameterized test, and a separate test repeats some values under a decimal-comma locale.
struct MoneyCase {
  double amount;
  const char* text;
};

// gtest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct.
void PrintTo(const MoneyCase& c, std::ostream* os) { *os << c.amount << " -> " << c.text; }

class MoneyTextTest : public testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyTextTest, RendersAmount) {
  EXPECT_EQ(core::MoneyText(GetParam().amount), GetParam().text) << GetParam().amount;
}

// Exact halves go away from zero: 0.125 gives 0.13. A value such as 2.675 is stored slightly below
// its decimal text and gives 2.67. Past 18 significant digits only zeros are written. From 2 to
// the power 120 on, the text has two digits and a four-digit exponent, with a blank where a minus
// would stand, and rounding may raise the exponent: 9.96e120 becomes 1.0E+0121. The sign survives
// rounding to zero, as in -0.00.
INSTANTIATE_TEST_SUITE_P(
    Examples, MoneyTextTest,
    testing::Values(
        MoneyCase{0.0, "0.00"}, MoneyCase{0.125, "0.13"}, MoneyCase{0.015, "0.02"},
        MoneyCase{0.145, "0.14"}, MoneyCase{2.675, "2.67"}, MoneyCase{1.005, "1.00"},
        MoneyCase{9.999, "10.00"}, MoneyCase{1e15 + 0.125, "1000000000000000.13"},
        MoneyCase{-12.5, "-12.50"}, MoneyCase{-0.004, "-0.00"}, MoneyCase{-0.0, "-0.00"},
        MoneyCase{1e-20, "0.00"}, MoneyCase{1e20, "100000000000000000000.00"},
        MoneyCase{0x1p120, " 1.3E+0036"}, MoneyCase{1e300, " 1.0E+0300"},
        MoneyCase{-5e100, "-5.0E+0100"},
        // Boundaries of the three ranges, halves at the second decimal, the largest doubles.
        MoneyCase{99999999999999984.0, "99999999999999984.00"},
        MoneyCase{1e17, "100000000000000000.00"},
        MoneyCase{123456789012345678901.0, "123456789012345684000.00"},
        MoneyCase{std::nextafter(0x1p120, 0.0), "1329227995784915730000000000000000000.00"},
        MoneyCase{std::numeric_limits<double>::max(), " 1.8E+0308"},
        MoneyCase{-std::numeric_limits<double>::max(), "-1.8E+0308"},
        MoneyCase{9.5e120, " 9.5E+0120"}, MoneyCase{9.96e120, " 1.0E+0121"},
        MoneyCase{0.375, "0.38"}, MoneyCase{-0.005, "-0.01"}, MoneyCase{7.25, "7.25"},
        MoneyCase{-150.0, "-150.00"}, MoneyCase{std::numeric_limits<double>::denorm_min(), "0.00"},
        MoneyCase{std::nan(""), "Nan"}, MoneyCase{std::numeric_limits<double>::infinity(), "+Inf"},
        MoneyCase{-std::numeric_limits<double>::infinity(), "-Inf"}),
    testsupport::PrintedName());

// Under a decimal-comma locale (the C library's, as Qt sets it from the environment) money
// text keeps its point, and the general number form its given separator.
TEST(NumberTextLocale, DecimalCommaLocaleChangesNoText) {
  // While this object lives, printf-style output would write 7,25, so a formatter that leaned on
  // the C locale fails below.
  testsupport::ScopedLocale locale("de_DE.UTF-8");
  EXPECT_EQ(core::MoneyText(7.25), "7.25");
  EXPECT_EQ(core::MoneyText(-0.004), "-0.00");
  EXPECT_EQ(core::MoneyText(1e15 + 0.125), "1000000000000000.13");
  EXPECT_EQ(core::MoneyText(1e20), "100000000000000000000.00");
  EXPECT_EQ(core::MoneyText(1e300), " 1.0E+0300");
  EXPECT_EQ(core::GeneralNumberText(1474.5L, '.'), "1474.5");
  EXPECT_EQ(core::GeneralNumberText(1474.5L, ','), "1474,5");
  EXPECT_EQ(core::GeneralNumberText(0.000015L, ','), "1,5E-5");
}

// The value is a long double so that literals with an L keep their extended precision up to the
// call.
struct GeneralCase {
  long double value;
  char separator;
  const char* text;
};

// The cast shortens only what a failure message prints; the test itself passes on the full long
// double.
void PrintTo(const GeneralCase& c, std::ostream* os) {
  *os << static_cast<double>(c.value) << " -> " << c.text;
}

class GeneralNumberTest : public testing::TestWithParam<GeneralCase> {};

TEST_P(GeneralNumberTest, RendersValue) {
  EXPECT_EQ(core::GeneralNumberText(GetParam().value, GetParam().separator), GetParam().text);
}

// Fifteen significant digits are kept, so 0.1 + 0.2 prints as 0.3 and sixteen nines after the
// point round to 1. 999999999999999 still fits in plain form, while 1e15 needs a sixteenth digit
// and becomes 1E15. At the small end 0.0001 stays plain and 0.00009 becomes 9E-5.
INSTANTIATE_TEST_SUITE_P(
    Examples, GeneralNumberTest,
    testing::Values(GeneralCase{125.5L, '.', "125.5"}, GeneralCase{1600.0L, '.', "1600"},
                    GeneralCase{1474.5L, '.', "1474.5"}, GeneralCase{0.1 + 0.2, '.', "0.3"},
                    GeneralCase{0.0 - (0.1 + 0.2), '.', "-0.3"}, GeneralCase{0.0L, '.', "0"},
                    GeneralCase{-74.5L, '.', "-74.5"}, GeneralCase{125.5L, ',', "125,5"},
                    GeneralCase{0.05L, '.', "0.05"}, GeneralCase{1e15L, '.', "1E15"},
                    GeneralCase{999999999999999.0L, '.', "999999999999999"},
                    GeneralCase{0.000015L, '.', "1.5E-5"}, GeneralCase{0.0001L, '.', "0.0001"},
                    GeneralCase{0.00009L, '.', "9E-5"}, GeneralCase{1.5e300L, ',', "1,5E300"},
                    GeneralCase{123456789.123456789L, '.', "123456789.123457"},
                    GeneralCase{0.9999999999999999L, '.', "1"}),
    [](const auto& info) { return "Prints" + testsupport::CaseName(info.param.text); });

}  // namespace
