// Total Balance, the checkbook grid's pop-up command, through the real main window.
#include <gtest/gtest.h>

#include <QTest>
#include <charconv>

#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/message.h"
#include "tests/support/mainwindow.h"
#include "tests/support/qtprint.h"
#include "tests/support/scopedlocale.h"

namespace {

using db::DataSetState;
using testsupport::CheckbookSchema;
using testsupport::MainWindowTest;

// Zero-based grid columns. Checkbook() puts three NULLs before its triple, so payment, deposit and
// Balance land on 3, 4 and 5.
constexpr int kPaymentColumn = 3;
constexpr int kBalanceColumn = 5;

// Rows as "payment, deposit, Balance" triples.
std::string Checkbook(std::initializer_list<const char*> rows) {
  std::string sql = CheckbookSchema();
  // Each string is pasted into the SQL unquoted, so NULL stays a real NULL and it must hold
  // exactly three comma-separated values. Rows go in list order, which is what lets the tests
  // address them as rowid 1, 2 and so on.
  for (const char* r : rows)
    sql += std::string("INSERT INTO checkbook VALUES (NULL, NULL, NULL, ") + r + ");";
  return sql;
}

class BalanceTest : public MainWindowTest {
 protected:
  // Makes row `recNo` and the Balance column current, as a right-click there does.
  void RunOn(int recNo, int column = kBalanceColumn) {
    // Row and column must be set before the trigger, because the command works on whatever is
    // current. recNo counts from 1, column from 0.
    mainForm->Table2->MoveToRecNo(recNo);
    mainForm->DBGrid1->SetSelectedIndex(column);
    mainForm->Total1->trigger();
  }
  // Queries the database file, not the grid's dataset, so an edit that is still pending does not
  // show here. NULL gets its own text to keep it apart from a stored 0.
  std::string Stored(int rowid) {
    return Scalar("checkbk.db", ("SELECT iif(Balance IS NULL, 'NULL', printf('%.4f', Balance))"
                                 " FROM checkbook WHERE rowid = " +
                                 std::to_string(rowid))
                                    .c_str());
  }
  // Reads the current record of the dataset, including a value not yet posted. Comparing it with
  // Stored() tells a pending balance from a written one.
  double Shown() { return mainForm->Table2->FieldByName("Balance").AsFloat(); }
};

// The expected balance is previous Balance - payment - deposit, with NULL counting as 0. A deposit
// is subtracted too: 100 - 50 gives 50, and 100 - (-50) gives 150.
struct BalanceCase {
  const char* name;
  const char* previous;  // the row before: its payment, deposit, Balance
  const char* target;
  double balance;
};

class RunningBalanceTest : public BalanceTest, public testing::WithParamInterface<BalanceCase> {};

TEST_P(RunningBalanceTest, TakesPaymentAndDepositOffThePreviousBalance) {
  Start({.checkbook = Checkbook({GetParam().previous, GetParam().target})});
  RunOn(2);
  EXPECT_EQ(mainForm->Table2->State(), DataSetState::Edit);
  EXPECT_TRUE(mainForm->Table2->Modified());
  EXPECT_DOUBLE_EQ(Shown(), GetParam().balance);
  EXPECT_EQ(Stored(2), "NULL");  // pending until the next post
  SaveAllTables();
  char expected[32];  // as sqlite's printf writes it, "." whatever the locale
  // to_chars writes no terminating zero, so the string below is built from the start and end
  // pointers.
  const auto end = std::to_chars(expected, expected + sizeof expected, GetParam().balance,
                                 std::chars_format::fixed, 4)
                       .ptr;
  EXPECT_EQ(Stored(2), std::string(expected, end));
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, RunningBalanceTest,
    testing::Values(
        BalanceCase{"Payment", "NULL, NULL, 100.00", "25.37, NULL, NULL", 74.63},
        BalanceCase{"Deposit", "NULL, NULL, 100.00", "NULL, 50.00, NULL", 50.00},
        BalanceCase{"NegativeDeposit", "NULL, NULL, 100.00", "NULL, -50.00, NULL", 150.00},
        BalanceCase{"EmptyPreviousBalance", "NULL, NULL, NULL", "10.00, 0, NULL", -10.00},
        BalanceCase{"TenThousandths", "NULL, NULL, 0.0003", "0.0001, NULL, NULL", 0.0002}),
    [](const auto& info) { return info.param.name; });

TEST_F(BalanceTest, AnotherColumnDoesNothing) {
  Start({.checkbook = Checkbook({"NULL, NULL, 100", "10, NULL, NULL"})});
  RunOn(2, kPaymentColumn);
  // Browse shows that no edit was begun.
  EXPECT_EQ(mainForm->Table2->State(), DataSetState::Browse);
  EXPECT_EQ(mainForm->Table2->RecNo(), 2);
}

TEST_F(BalanceTest, BalanceColumnSpelledInAnotherCaseNeverActs) {
  // The three-column table puts balance at index 2. Only the lower-case b differs from the name
  // the command acts on.
  Start({.checkbook =
             "CREATE TABLE checkbook (payment CURRENCY, deposit CURRENCY, balance CURRENCY);"
             "INSERT INTO checkbook VALUES (NULL, NULL, 100);"
             "INSERT INTO checkbook VALUES (10, NULL, NULL);"});
  RunOn(2, 2);
  EXPECT_EQ(mainForm->Table2->State(), DataSetState::Browse);
  EXPECT_EQ(mainForm->Table2->RecNo(), 2);
}

TEST_F(BalanceTest, OnTheFirstRowTheSecondRowIsTheTarget) {
  testsupport::ScopedLocale locale("en_US.UTF-8");  // "$100.00"
  Start({.checkbook = Checkbook({"NULL, NULL, 100", "30, NULL, NULL", "5, NULL, NULL"})});
  // Row 1 has no row before it, so it serves as the previous row itself and row 2 becomes the
  // target: 100 - 30 = 70. Row 1 keeps its $100.00.
  RunOn(1);
  EXPECT_EQ(mainForm->Table2->RecNo(), 2);
  EXPECT_DOUBLE_EQ(Shown(), 70);
  EXPECT_EQ(mainForm->DBGrid1->CellText(0, kBalanceColumn), "$100.00");
}

// With a single row, previous and target are the same record, so each run starts from the last
// result: 100 - 10 = 90, then 90 - 10 = 80. The file holds 90 at the end because the 80 is still
// pending.
TEST_F(BalanceTest, TheOnlyRowTakesItsOwnPaymentOffAgainAndAgain) {
  Start({.checkbook = Checkbook({"10.00, NULL, 100.00"})});
  RunOn(1);
  EXPECT_DOUBLE_EQ(Shown(), 90);
  RunOn(1);  // Prior first posts the 90.00
  EXPECT_DOUBLE_EQ(Shown(), 80);
  EXPECT_EQ(Stored(1), "90.0000");
}

TEST_F(BalanceTest, EmptyTableStartsAPendingRowWithBalanceZero) {
  Start({.checkbook = CheckbookSchema()});
  // RunOn() is not used, as there is no record to move to.
  mainForm->DBGrid1->SetSelectedIndex(kBalanceColumn);
  mainForm->Total1->trigger();
  EXPECT_EQ(mainForm->Table2->State(), DataSetState::Insert);
  EXPECT_DOUBLE_EQ(Shown(), 0);
  EXPECT_EQ(Scalar("checkbk.db", "SELECT COUNT(*) FROM checkbook"), "0");
  mainForm->Table2->Post();
  EXPECT_EQ(Scalar("checkbk.db", "SELECT printf('%.2f', Balance) FROM checkbook"), "0.00");
}

TEST_F(BalanceTest, ExitDropsTheNewBalanceClosingWritesIt) {
  Start({.checkbook = Checkbook({"NULL, NULL, 100", "40, NULL, 1"})});
  RunOn(2);
  mainForm->Exit1->trigger();
  ui::App().DestroyForms();  // program end
  // Checked only after the forms are gone, so a write during their destruction would be caught as
  // well. The row keeps its original 1.
  EXPECT_EQ(Stored(2), "1.0000");

  // Builds new forms over the same database, so the second half starts from the unchanged row and
  // gets 100 - 40 = 60.
  ui::App().CreateForm(mainForm);
  ui::App().CreateForm(expenseform);
  RunOn(2);
  mainForm->close();
  EXPECT_EQ(Stored(2), "60.0000");
}

TEST_F(BalanceTest, PaymentStillBeingTypedIsPostedFirst) {
  testsupport::ScopedLocale locale("en_US.UTF-8");  // "12.5"
  Start({.checkbook = Checkbook({"NULL, NULL, 100", "NULL, NULL, NULL"})});
  mainForm->Table2->MoveToRecNo(2);
  TypeIntoGrid(mainForm->DBGrid1, kPaymentColumn, "12.5");
  mainForm->DBGrid1->SetSelectedIndex(kBalanceColumn);
  // The typed 12.5 is still in the cell editor here. It has to reach the record before the sum is
  // made: 100 - 12.5 = 87.5.
  mainForm->Total1->trigger();
  EXPECT_EQ(Scalar("checkbk.db", "SELECT printf('%.2f', payment) FROM checkbook WHERE rowid = 2"),
            "12.50");
  EXPECT_DOUBLE_EQ(Shown(), 87.5);
}

TEST_F(BalanceTest, MissingDepositColumnFailsAfterTheMoves) {
  Start({.checkbook = "CREATE TABLE checkbook (payment CURRENCY, Balance CURRENCY);"
                      "INSERT INTO checkbook VALUES (NULL, 100);"
                      "INSERT INTO checkbook VALUES (10, NULL);"});
  // Must exist before the command runs, so that the error box is recorded.
  ui::ScopedMessageRecorder boxes;
  RunOn(2, 1);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().text, "Table2: Field 'deposit' not found.");
  // The lookup of deposit fails once the cursor is back on row 2 but before Edit, so the record is
  // left untouched.
  EXPECT_EQ(mainForm->Table2->State(), DataSetState::Browse);
  EXPECT_EQ(mainForm->Table2->RecNo(), 2);
  EXPECT_EQ(Stored(2), "NULL");
}

struct TooLargeCase {
  const char* name;
  const char* previous;
  const char* target;
  DataSetState state;  // an amount that does not fit stops before Edit; a result after it
};

class TooLargeTest : public BalanceTest, public testing::WithParamInterface<TooLargeCase> {};

TEST_P(TooLargeTest, CountBeyondSixtyFourBitsWritesNothing) {
  Start({.checkbook = Checkbook({GetParam().previous, GetParam().target})});
  ui::ScopedMessageRecorder boxes;
  RunOn(2);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().text, "Invalid floating point operation.");
  EXPECT_EQ(mainForm->Table2->State(), GetParam().state);
  // Even the case that reached Edit has assigned nothing, so SaveAllTables() has no change to
  // write and the 7 survives.
  EXPECT_FALSE(mainForm->Table2->Modified());
  EXPECT_EQ(mainForm->Table2->RecNo(), 2);
  SaveAllTables();
  EXPECT_EQ(Stored(2), "7.0000");
}

// Amounts are counted in ten-thousandths in a signed 64-bit integer, which ends near
// 922,337,203,685,477.58. 1E15 is already past that when read. In the second case both amounts
// fit, but -9E14 - 9E14 = -1.8E15 does not.
INSTANTIATE_TEST_SUITE_P(Amounts, TooLargeTest,
                         testing::Values(TooLargeCase{"Payment", "NULL, NULL, 100", "1E15, NULL, 7",
                                                      DataSetState::Browse},
                                         TooLargeCase{"Result", "NULL, NULL, -900000000000000",
                                                      "900000000000000, NULL, 7",
                                                      DataSetState::Edit}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
