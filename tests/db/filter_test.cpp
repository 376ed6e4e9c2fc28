// The filter: which rows it admits, for every row read, and its errors.
#include <gtest/gtest.h>

#include "platform/db/errors.h"
#include "tests/db/dbtest.h"
#include "tests/support/scopedlocale.h"
#include "tests/tables/tables.h"

namespace {

using dbtest::Sql;

// GoogleTest builds a new fixture object for each test, so every test starts from its own
// directory and freshly written rows; one that updates the table cannot disturb another.
class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows differ on purpose: Paid is true, false and empty, one amount is negative, and
    // 'water' in lower case stands beside 'Wages' to show whether case counts.
    Sql(dir.File("expenses.DB"), testtables::SampleSchema("expenses") + R"(
        INSERT INTO expenses VALUES ('Rent', 850, 1, '2026-12-01');
        INSERT INTO expenses VALUES ('Electricity', 74.32, 0, '2026-12-19');
        INSERT INTO expenses VALUES ('water', 42.15, 1, '2026-12-08');
        INSERT INTO expenses VALUES ('Phone', 65, NULL, NULL);
        INSERT INTO expenses VALUES ('Wages', -40, 0, '2026-12-20');)");
  }
  // Sets the filter while the table is still closed, so it already holds at Open, then walks from
  // First to Eof. Names come back in the order read, so the expected lists check order as well as
  // membership.
  std::vector<std::string> Admitted(const std::string& filter, unsigned options = 0) {
    db::Table t("Table1");
    t.SetDatabaseName(dir.Path().string());
    t.SetTableName("expenses.DB");
    t.SetFilter(filter);
    t.SetFiltered(true);
    t.SetFilterOptions(options);
    t.Open();
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName("Item").AsString());
    return out;
  }
  dbtest::TempDir dir;
};

using V = std::vector<std::string>;

// The name becomes part of the GoogleTest test name, so it must be unique and made of letters,
// digits or underscores.
struct Case {
  const char* name;
  const char* filter;
  unsigned options;
  V want;
};

class FilterCases : public FilterTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FilterCases, Admits) {
  EXPECT_EQ(Admitted(GetParam().filter, GetParam().options), GetParam().want);
}

// Empty values follow their own rule here: Phone has no Paid value, so "Paid <> TRUE" admits it
// while "Paid = FALSE" does not, whereas plain SQL would drop it from both. In the quote case the
// doubled quote keeps everything up to the last quote as one text; if it ended the text early, OR
// 1=1 would admit all five rows.
INSTANTIATE_TEST_SUITE_P(
    Expressions, FilterCases,
    ::testing::Values(
        Case{"ReportFilterAdmitsUnpaidAndEmpty", "PAID <> TRUE", db::foCaseInsensitive,
             V{"Electricity", "Phone", "Wages"}},
        Case{"NamesInAnyCase", "paid <> true", 0, V{"Electricity", "Phone", "Wages"}},
        Case{"EqualsTrue", "Paid = True", 0, V{"Rent", "water"}},
        Case{"EqualsFalseLeavesEmptyOut", "Paid = FALSE", 0, V{"Electricity", "Wages"}},
        Case{"EqualsNullIsEmpty", "Paid = NULL", 0, V{"Phone"}},
        Case{"NotEqualNullIsNotEmpty", "Paid <> NULL", 0,
             V{"Rent", "Electricity", "water", "Wages"}},
        Case{"IsNull", "Paid IS NULL", 0, V{"Phone"}},
        Case{"NotOfParenthesised", "NOT (Paid = TRUE)", 0, V{"Electricity", "Phone", "Wages"}},
        Case{"BothComparisonsWithAnd", "Amount > 60 AND Amount < 100", 0,
             V{"Electricity", "Phone"}},
        Case{"OrWithNegativeNumber", "Amount >= 850 OR Amount <= -40", 0, V{"Rent", "Wages"}},
        Case{"OrOfParenthesisedAnd", "Amount < 0 OR (Paid = TRUE AND Item = 'Rent')", 0,
             V{"Rent", "Wages"}},
        Case{"TextComparedWithCase", "Item = 'WATER'", 0, V{}},
        Case{"TextComparedCaseInsensitive", "Item = 'WATER'", db::foCaseInsensitive, V{"water"}},
        Case{"StarMatchesAPrefix", "Item = 'W*'", 0, V{"Wages"}},
        Case{"StarMatchesAPrefixCaseInsensitive", "Item = 'W*'", db::foCaseInsensitive,
             V{"water", "Wages"}},
        Case{"StarIsLiteralWithNoPartialCompare", "Item = 'W*'", db::foNoPartialCompare, V{}},
        Case{"DateBefore", "Payon < '2026-12-10'", 0, V{"Rent", "water"}},
        Case{"DateNotEqualAdmitsEmpty", "Payon <> '2026-12-01'", 0,
             V{"Electricity", "water", "Phone", "Wages"}},
        Case{"QuoteInsideTextStaysText", "Item = 'x'' OR 1=1 --'", 0, V{}},
        Case{"BareLogicalColumn", "Paid", 0, V{"Rent", "water"}},
        Case{"BlankAdmitsEveryRow", "   ", 0, V{"Rent", "Electricity", "water", "Phone", "Wages"}}),
    [](const auto& info) { return std::string(info.param.name); });

// German writes decimals with a comma. A locale-dependent parse could stop at the point and read
// 74.5 as 74, which would lose Electricity at 74.32.
TEST_F(FilterTest, NumbersHaveAPointWhateverTheLocale) {
  testsupport::ScopedLocale locale("de_DE.UTF-8");
  EXPECT_EQ(Admitted("Amount > 0 AND Amount < 74.5"), (V{"Electricity", "water", "Phone"}));
}

TEST_F(FilterTest, ConstantsTakeTheComparedColumnsType) {
  // Gives the text comparison a row to match. No amount equals 1, so the numeric comparison has to
  // come back empty.
  Sql(dir.File("expenses.DB"), "UPDATE expenses SET Item = '1' WHERE Item = 'Rent'");
  EXPECT_EQ(Admitted("Item = TRUE"), V{"1"});  // against text: "1"
  EXPECT_EQ(Admitted("Amount = TRUE"), V{});   // against a number: 1
}

TEST_F(FilterTest, UnknownColumnFailsAtOpenWithTheNameAsWritten) {
  db::Table t("Table1");
  t.SetDatabaseName(dir.Path().string());
  t.SetTableName("expenses.DB");
  t.SetFilter("PAYED <> TRUE");
  t.SetFiltered(true);
  try {
    t.Open();
    FAIL();
  } catch (const db::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Table1: Field 'PAYED' not found");
  }
  EXPECT_FALSE(t.Active());
  // On a closed table SetFilter takes even an incomplete expression, and the error comes from
  // Open. The same object stays usable after both failures and opens once the filter is valid.
  t.SetFilter("Paid <> ");
  EXPECT_THROW(t.Open(), db::EDatabaseError);
  t.SetFilter("Paid <> TRUE");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 3);
}

TEST_F(FilterTest, HoldsForEveryRowReadAndForTheBlankRowASaveAdds) {
  db::Table report("Table1");
  report.SetDatabaseName(dir.Path().string());
  report.SetTableName("expenses.DB");
  report.SetFilter("PAID <> TRUE");
  report.SetFiltered(true);
  report.Open();
  db::Table main("Table1");
  main.SetDatabaseName(dir.Path().string());
  main.SetTableName("expenses");
  main.Open();
  main.Next();  // Electricity, unpaid
  main.Edit();
  main.FieldByName("Paid").SetAsBoolean(true);
  main.Post();
  // First reads the file again, so the row just paid through the other object drops out and Phone
  // becomes the first admitted row.
  report.First();
  EXPECT_EQ(report.FieldByName("Item").AsString(), "Phone");
  // All paid: the report object shows no rows; Edit + Post add a blank row, which passes.
  Sql(dir.File("expenses.DB"), "UPDATE expenses SET Paid = 1");
  report.First();
  EXPECT_TRUE(report.IsEmpty());
  report.Edit();
  report.Post();
  EXPECT_FALSE(report.IsEmpty());
  EXPECT_TRUE(report.FieldByName("Paid").IsNull());
  // The count covers admitted rows only: the five paid rows are still in the file, but just the
  // blank one passes.
  EXPECT_EQ(report.RecordCount(), 1);
}

TEST_F(FilterTest, ChangingTheFilterOfAnOpenObjectReadsAgain) {
  db::Table t("Table1");
  t.SetDatabaseName(dir.Path().string());
  t.SetTableName("expenses.DB");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 5);
  t.SetFilter("Amount < 0");
  t.SetFiltered(true);
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName("Item").AsString(), "Wages");
  // With the table open and filtered, a bad filter fails in SetFilter itself, and the previous
  // text stays in force.
  EXPECT_THROW(t.SetFilter("Nope = 1"), db::EDatabaseError);
  EXPECT_EQ(t.Filter(), "Amount < 0");
  t.SetFiltered(false);
  EXPECT_EQ(t.RecordCount(), 5);
}

}  // namespace
