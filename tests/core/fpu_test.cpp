// Extended-precision arithmetic, its faults, and currency conversion.
#include "platform/core/fpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/exceptions.h"

namespace {

TEST(Fpu, OverflowWhenStoredAsDouble) {
  const long double product = core::Mul(1e300L, 1e10L);  // fits in extended precision
  try {
    core::ToDouble(product);
    FAIL() << "no overflow";
  } catch (const core::EOverflow& e) {
    EXPECT_STREQ(e.what(), "Floating point overflow");
    EXPECT_STREQ(e.ClassName(), "EOverflow");
  }
}

TEST(Fpu, InvalidAndZeroDivide) {
  const long double inf = std::numeric_limits<long double>::infinity();
  EXPECT_THROW(core::Sub(inf, inf), core::EInvalidOp);
  EXPECT_THROW(core::Mul(0.0L, inf), core::EInvalidOp);
  EXPECT_THROW(core::Div(1.0L, 0.0L), core::EZeroDivide);
  EXPECT_THROW(core::Div(0.0L, 0.0L), core::EInvalidOp);
  EXPECT_EQ(core::Add(inf, 1.0L), inf);  // an infinity carried along is no new fault
}

TEST(Fpu, CurrencyRoundsTiesToEvenAndChecksRange) {
  EXPECT_EQ(core::CurrencyFromFloat(74.63L), 746300);
  EXPECT_EQ(core::CurrencyFromFloat(0.00005L), 0);  // 0.5 of a ten-thousandth, ties to even
  // This is 1.5 ten-thousandths, which goes up to the even 2, while 0.5 above went down to 0.
  EXPECT_EQ(core::CurrencyFromFloat(0.00015L), 2);
  EXPECT_EQ(core::CurrencyFromFloat(-10.0L), -100000);
  EXPECT_EQ(core::CurrencyFromFloat(922337203685477.5807L),
            std::numeric_limits<std::int64_t>::max());
  // The largest currency ends in .5807, so .6 is 193 ten-thousandths too much and must be refused,
  // not clamped.
  EXPECT_THROW(core::CurrencyFromFloat(922337203685477.6L), core::EInvalidOp);
  EXPECT_THROW(core::CurrencyFromFloat(-1e300L), core::EInvalidOp);
  EXPECT_THROW(core::CurrencyFromFloat(std::nanl("")), core::EInvalidOp);
  EXPECT_DOUBLE_EQ(core::CurrencyToDouble(746300), 74.63);
  EXPECT_EQ(core::CurrencyToDouble(-1), -0.0001);
}

}  // namespace
