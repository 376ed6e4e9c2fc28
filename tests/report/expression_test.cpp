// The expression texts' parser and evaluator, over a stand-in for the report form's tables.
#include "platform/report/expression.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/exceptions.h"
#include "tests/support/scopedlocale.h"

namespace report {
namespace {

// Tables by component name, each a set of columns whose values the test sets per row.
class FakeTables {
 public:
  // Names are stored in upper case, which makes the lookups in Binder case-insensitive. An empty
  // value erases the column and returns before order_ is touched, so it cannot add a table to the
  // search order.
  void Set(const QString& table, const QString& column, std::optional<ExprValue> value) {
    auto& t = tables_[table.toUpper()];
    if (!value) {
      t.erase(column.toUpper());
      return;
    }
    t[column.toUpper()] = *value;
    // A table joins order_ once, with its first value. Later calls overwrite the value but keep
    // the table's place, so the order of the first Set calls decides which table a bare name
    // finds.
    if (std::find(order_.begin(), order_.end(), table.toUpper()) == order_.end())
      order_.push_back(table.toUpper());
  }
  // The returned function holds a pointer to this object, as do the readers it hands out, so the
  // FakeTables must outlive the expressions prepared with it.
  Expression::Binder Binder() {
    return [this](const QString& prefix, const QString& name) -> Expression::ColumnReader {
      for (const QString& table : order_) {
        if (!prefix.isEmpty() && table != prefix.toUpper()) continue;
        // The reader keeps the table and column names, not the value, and looks them up again on
        // each call. That is how a Set made after Prepare acts as a move to another row.
        if (tables_[table].count(name.toUpper()))
          return [this, table, column = name.toUpper()] { return tables_[table][column]; };
        // A prefix names one table, so when that table lacks the column the search ends here with
        // an empty reader instead of trying the others.
        if (!prefix.isEmpty()) return {};
      }
      return {};
    };
  }

 private:
  std::map<QString, std::map<QString, ExprValue>> tables_;
  std::vector<QString> order_;
};

const QString kStillDue = QStringLiteral("'$ '+SUM(Table1.Amount)");
const QString kWage = QStringLiteral("'$ '+Table2.Wage*TABLE2.CHECKSLEFT");
// The part after the text is worked out first, so the minus acts on two numbers and not on the
// joined text: 800*2 - 125.5 gives 1474.5, then "$ " goes in front. Without prefixes, WAGE is
// found in Table2 because Table1 has no such column.
const QString kLeftOver = QStringLiteral("'$ '+(WAGE*CHECKSLEFT)-SUM(AMOUNT)");

// One row of input and the three lines expected from it. Each amount stands for one unpaid bill,
// and an empty list means that Aggregate is not called at all.
struct SummaryCase {
  const char* name;
  std::vector<double> amounts;
  std::optional<double> wage;  // nullopt: income.db without rows (fields read as 0)
  std::optional<std::int64_t> checksLeft;
  QLocale locale;
  const char* stillDue;
  const char* wageLine;
  const char* leftOver;
};

class SummaryLines : public ::testing::TestWithParam<SummaryCase> {};

// Follows the order a report run needs: columns exist, the expressions are prepared against them,
// each row is set and then aggregated, and the texts are read last.
TEST_P(SummaryLines, PrintAsTheReportShowsThem) {
  const SummaryCase& c = GetParam();
  QLocale::setDefault(c.locale);
  FakeTables tables;
  tables.Set("Table1", "Item", ExprValue::Str("x"));
  // Amount must exist before Prepare, because names are bound there and a column added later would
  // stay unknown. This 0 does not enter the sums, since no Aggregate runs while it is current.
  tables.Set("Table1", "Amount", ExprValue::Float(0));
  tables.Set("Table2", "Wage", ExprValue::Float(c.wage.value_or(0)));
  tables.Set("Table2", "Checksleft", ExprValue::Int(c.checksLeft.value_or(0)));
  Expression stillDue, wage, leftOver;
  for (Expression* e : {&stillDue, &wage, &leftOver})
    e->Prepare(e == &stillDue ? kStillDue : e == &wage ? kWage : kLeftOver, tables.Binder());
  // Set comes before Aggregate so that the sums take in the new row. The wage line has no SUM and
  // is left out; it reads the current row when its text is asked for.
  for (double amount : c.amounts) {
    tables.Set("Table1", "Amount", ExprValue::Float(amount));
    stillDue.Aggregate();
    leftOver.Aggregate();
  }
  EXPECT_EQ(stillDue.Text(c.locale), QString::fromUtf8(c.stillDue));
  EXPECT_EQ(wage.Text(c.locale), QString::fromUtf8(c.wageLine));
  EXPECT_EQ(leftOver.Text(c.locale), QString::fromUtf8(c.leftOver));
  // The default locale is global to the process, so it is put back for the tests that follow. Only
  // EXPECT checks stand above, and these do not leave the function early.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Tenths adds 0.1 and 0.2, which in binary is slightly more than 0.3, and shows that the printed
// form rounds this away. DecimalComma changes the decimal sign but adds no thousands separator:
// "1474,5". In the last two cases the values reach 1E15 and are printed with an exponent.
INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryLines,
    ::testing::Values(
        SummaryCase{"TwoBills", {100.00, 25.50}, 800, 2, kUs, "$ 125.5", "$ 1600", "$ 1474.5"},
        SummaryCase{"Tenths", {0.10, 0.20}, 0, 2, kUs, "$ 0.3", "$ 0", "$ -0.3"},
        SummaryCase{
            "MoreDueThanPay", {1000.00, 674.50}, 800, 2, kUs, "$ 1674.5", "$ 1600", "$ -74.5"},
        SummaryCase{"NoUnpaidBill", {}, 800, 2, kUs, "$ 0", "$ 1600", "$ 1600"},
        SummaryCase{"NoIncomeRow",
                    {100.00, 25.50},
                    std::nullopt,
                    std::nullopt,
                    kUs,
                    "$ 125.5",
                    "$ 0",
                    "$ -125.5"},
        SummaryCase{
            "DecimalComma", {100.00, 25.50}, 800, 2, kGerman, "$ 125,5", "$ 1600", "$ 1474,5"},
        SummaryCase{"PayOf10To15", {}, 1e15, 1, kUs, "$ 0", "$ 1E15", "$ 1E15"},
        SummaryCase{"PayBeyond10To15", {}, 2.5e15, 2, kUs, "$ 0", "$ 5E15", "$ 5E15"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
  const char* name;
  const char* expression;
  const char* printed;
};

class ExpressionText : public ::testing::TestWithParam<TextCase> {};

// All cases share this one row: Amount 2.5, Item "Rent", Paid false, Checksleft 3. Table2 is given
// no Wage and Table3 does not exist, which the unknown-name cases depend on, so adding either here
// would change their results.
TEST_P(ExpressionText, Prints) {
  FakeTables tables;
  tables.Set("Table1", "Amount", ExprValue::Float(2.5));
  tables.Set("Table1", "Item", ExprValue::Str("Rent"));
  tables.Set("Table1", "Paid", ExprValue::Bool(false));
  tables.Set("Table2", "Checksleft", ExprValue::Int(3));
  Expression e;
  e.Prepare(QString::fromUtf8(GetParam().expression), tables.Binder());
  EXPECT_EQ(e.Text(QLocale(QLocale::English, QLocale::UnitedStates)),
            QString::fromUtf8(GetParam().printed))
      << GetParam().expression;
}

// Worked examples of the split: 10-4+3 is 10 - (4-3) = 9, and 1-2+3-4 is 1 - (2-3+4) = -2. For
// products, 12/3*2 is 12 / (3/2) = 8 and 12/3/2 is 12 / (3*2) = 2. The results equal those of
// reading from left to right; exchanging the signs in the rest is what keeps them so.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionText,
    ::testing::Values(
        // The split at the first '+' or '-', the rest a sum with its signs exchanged after '-'.
        TextCase{"MinusThenPlusIsMinusOfTheRest", "10-4+3", "9"},
        TextCase{"MinusThenMinusIsMinusOfTheRest", "10-4-3", "3"},
        TextCase{"PlusThenMinus", "10+4-3", "11"}, TextCase{"ThreeMinuses", "1-2-3-4", "-8"},
        TextCase{"MinusesAndPlusAlternating", "1-2+3-4", "-2"},
        // '+' with a text joins; the rest after the text is summed first.
        TextCase{"TextJoinsTheSumAfterIt", "'x'+10-4+3", "x9"},
        TextCase{"TwoTextsJoin", "'a'+'b'", "ab"}, TextCase{"NumberBeforeTextJoins", "1+'a'", "1a"},
        TextCase{"DollarAndProduct", "'$ '+Amount*2", "$ 5"},
        TextCase{"TextAndIntegerColumn", "'n='+Checksleft", "n=3"},
        TextCase{"DoubledQuoteInText", "'it''s '+Item", "it's Rent"},
        // '*' and '/' the same way; '/' is floating.
        TextCase{"DivideThenMultiply", "12/3*2", "8"}, TextCase{"DivideTwice", "12/3/2", "2"},
        TextCase{"MultiplyThenDivideGivesFraction", "2*3/4", "1.5"},
        TextCase{"DivisionOfIntegersIsFloating", "7/2", "3.5"},
        TextCase{"ProductBeforeSum", "2+3*4", "14"}, TextCase{"ParenthesesGroup", "(2+3)*4", "20"},
        // Leading and operator-following signs belong to their operand.
        TextCase{"LeadingMinus", "-3+1", "-2"}, TextCase{"MinusAfterOperator", "2*-3", "-6"},
        TextCase{"MinusBeforeParentheses", "-(2+3)", "-5"},
        // Integers stay integers; floats in the general number form.
        TextCase{"IntegerTimesIntegerIsInteger", "Checksleft*Checksleft", "9"},
        TextCase{"FloatTimesInteger", "Amount*Checksleft", "7.5"},
        TextCase{"SmallFloatInExponentForm", "1.5E-5+0", "1.5E-5"},
        TextCase{"FloatSumRoundedTo15Digits", "0.1+0.2", "0.3"},
        TextCase{"IntegerSumPastSixtyFourBitsIsFloating", "9223372036854775807+1",
                 "9.22337203685478E18"},
        TextCase{"IntegerLiteralTooLargeIsFloating", "99999999999999999999", "1E20"},
        // Names: prefix and column case-insensitive; bare names in table order.
        TextCase{"PrefixAndColumnInLowerCase", "table1.amount", "2.5"},
        TextCase{"PrefixInCapitals", "TABLE2.checksleft", "3"},
        TextCase{"LogicalColumnPrintsFalse", "Paid", "False"},
        // Failures print in place of the value.
        TextCase{"MissingColumnIsUnknownFunction", "'$ '+Table2.Wage*TABLE2.CHECKSLEFT",
                 "Unknown function : TABLE2.WAGE"},
        TextCase{"MissingTableIsUnknownFunction", "Table3.Amount",
                 "Unknown function : TABLE3.AMOUNT"},
        TextCase{"UnknownBareName", "1+nosuch", "Unknown function : NOSUCH"},
        TextCase{"UnknownAggregate", "AVG(Amount)", "Unknown function : AVG"},
        TextCase{"UnclosedQuote", "'abc", "Invalid expression"},
        TextCase{"MissingOperand", "1+", "Invalid expression"},
        TextCase{"UnclosedParenthesis", "(1", "Invalid expression"},
        TextCase{"StrayClosingParenthesis", "1)", "Invalid expression"},
        TextCase{"EmptySum", "SUM()", "Invalid expression"},
        TextCase{"TwoNumbersWithoutOperator", "1 2", "Invalid expression"},
        TextCase{"TextMinusNumber", "'a'-1", "Incompatible types"},
        TextCase{"TextTimesNumber", "Item*2", "Incompatible types"},
        TextCase{"LogicalPlusNumber", "Paid+1", "Incompatible types"},
        TextCase{"DivisionByZero", "1/0", "Floating point division by zero"},
        TextCase{"EmptyExpression", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows 1, 2, 3 give 6 for SUM(N). The second expression holds two sums that must not share a
// total: 6 for N and 12 for N*2, together 18.
TEST(ExpressionSum, KindIsTheFirstValuesAndEachExpressionKeepsItsOwn) {
  testsupport::ScopedLocale locale("en_US.UTF-8");  // "6.5"
  FakeTables tables;
  tables.Set("T", "N", ExprValue::Int(0));
  Expression integers, twice;
  integers.Prepare("SUM(N)", tables.Binder());
  twice.Prepare("SUM(N)+SUM(N*2)", tables.Binder());
  ASSERT_TRUE(integers.HasSum());
  for (std::int64_t n : {1, 2, 3}) {
    tables.Set("T", "N", ExprValue::Int(n));
    integers.Aggregate();
    twice.Aggregate();
  }
  ExprValue v;
  ASSERT_NO_THROW(v = integers.Evaluate());
  EXPECT_EQ(v.type, ExprValue::Type::Integer);
  EXPECT_EQ(v.integer, 6);
  EXPECT_EQ(twice.Text(), "18");

  // A floating value after integers keeps its fraction.
  tables.Set("T", "N", ExprValue::Float(0.5));
  // Reading the value above did not reset the sum, so this row is added to the 6 already there and
  // the result is 6.5.
  integers.Aggregate();
  EXPECT_EQ(integers.Text(), "6.5");

  // Prepare starts afresh: no row gives the integer 0.
  integers.Prepare("SUM(N)", tables.Binder());
  // N still holds the floating 0.5 here, but no row has been aggregated since Prepare. The integer
  // 0 is therefore the starting state of the sum and owes nothing to the column's present value.
  ASSERT_NO_THROW(v = integers.Evaluate());
  EXPECT_EQ(v.type, ExprValue::Type::Integer);
  EXPECT_EQ(v.integer, 0);
}

// The mirror of the test above: the first value is floating, so the integer 2 that follows is
// added to 0.25 and the sum stays floating.
TEST(ExpressionSum, FloatingSumAndTextRows) {
  testsupport::ScopedLocale locale("en_US.UTF-8");  // "2.25"
  FakeTables tables;
  tables.Set("T", "X", ExprValue::Float(0.25));
  Expression sum, text;
  sum.Prepare("SUM(X)", tables.Binder());
  text.Prepare("SUM('a')", tables.Binder());
  sum.Aggregate();
  tables.Set("T", "X", ExprValue::Int(2));
  sum.Aggregate();
  // Summing a text does not throw at this point. The failure is kept until the result is read:
  // Text returns the message in place of a value, while Evaluate throws it.
  text.Aggregate();
  ExprValue v;
  ASSERT_NO_THROW(v = sum.Evaluate());
  EXPECT_EQ(v.type, ExprValue::Type::Float);
  EXPECT_EQ(sum.Text(), "2.25");
  EXPECT_EQ(text.Text(), "Incompatible types");
  // Written out as try and catch because the message is checked too, not just the type of the
  // exception.
  try {
    text.Evaluate();
    ADD_FAILURE() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_STREQ(e.what(), "Incompatible types");
  }
  EXPECT_FALSE(Expression().HasSum());
}

// Both tables have a Wage column, so the bare name could mean either one. Table1 was set first and
// wins; the prefix is the way to reach the other.
TEST(ExpressionNames, BindOnceAtPrepareAndReadTheCurrentRow) {
  FakeTables tables;
  tables.Set("Table1", "Wage", ExprValue::Float(1));
  tables.Set("Table2", "Wage", ExprValue::Float(2));
  Expression bare, prefixed;
  bare.Prepare("WAGE", tables.Binder());
  prefixed.Prepare("Table2.WAGE", tables.Binder());
  EXPECT_EQ(bare.Text(), "1");  // the first declared table wins
  EXPECT_EQ(prefixed.Text(), "2");
  // Prepare is not called again: the bound reader fetches the new value by itself, as it must when
  // a report moves from row to row.
  tables.Set("Table1", "Wage", ExprValue::Float(7));
  EXPECT_EQ(bare.Text(), "7");
}

}  // namespace
}  // namespace report
