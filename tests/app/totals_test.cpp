// The four Total buttons through the real main window.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/db/table.h"
#include "platform/ui/dbedit.h"
#include "platform/ui/flatbutton.h"
#include "platform/ui/label.h"
#include "platform/ui/message.h"
#include "tests/support/mainwindow.h"
#include "tests/support/qtprint.h"

namespace {

using testsupport::CheckbookSchema;
using testsupport::ExpensesSchema;
using testsupport::IncomeSchema;
using testsupport::MainWindowTest;
using testsupport::Tables;

// Builds small table files from SQL text, starts the real main window on them, clicks its Total
// buttons and compares the label captions with exact text. Start must come first in a test,
// because the tables have to exist before a page is shown and a button pressed. The buttons are
// linked through amounts the window keeps between clicks: the checkbook balance from
// Office97Button3 and the unpaid total from Office97Button1. Office97Button2 works out the pay
// afresh, adds the kept balance and takes off the kept unpaid total. The order of clicks is
// therefore part of what a test checks.
std::string Expenses(const std::string& rows) { return ExpensesSchema() + rows; }
// Both arguments are pasted into the SQL as they stand, so "500" arrives as a number literal and
// "NULL" would leave the column empty. The INSERT names no columns and relies on their order in
// the schema.
std::string Income(const char* wage, const char* checksleft) {
  return IncomeSchema() + "INSERT INTO income VALUES (" + wage + ", " + checksleft + ");";
}
// The first row carries 999.00 so that a balance read from the wrong row shows up at once. The
// argument is SQL text, so "NULL" gives a last row without a balance.
std::string Checkbook(const char* lastBalance) {
  return CheckbookSchema() +
         "INSERT INTO checkbook VALUES ('2026-12-01', NULL, 'Opening', NULL, NULL, 999.00);"
         "INSERT INTO checkbook VALUES ('2026-12-02', 1, 'Last', 10, NULL, " +
         lastBalance + ");";
}

class TotalsTest : public MainWindowTest {
 protected:
  // Without a position QTest clicks the centre of the button, sending both press and release, so
  // the button handles it as it would a user's click.
  void Click(ui::FlatButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  QString Text(ui::Label* label) { return label->Caption(); }
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The rows are SQL run after the schema, and the total is the exact caption expected.
struct UnpaidCase {
  const char* name;
  const char* rows;
  const char* total;
};

// The fixture is already a gtest Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class UnpaidTotalTest : public TotalsTest, public testing::WithParamInterface<UnpaidCase> {};

TEST_P(UnpaidTotalTest, ExpensesTotalShowsInBothLabelsAndLeavesTheLastRowCurrent) {
  Start({.expenses = Expenses(GetParam().rows)});
  Page(1);
  Click(mainForm->Office97Button4);
  EXPECT_EQ(Text(mainForm->exptotal), GetParam().total);
  EXPECT_EQ(Text(mainForm->exptotal2), GetParam().total);
  // The total walks the whole table and stays on the last row. The Empty case passes here too, so
  // both numbers must also agree when there are no rows.
  EXPECT_EQ(mainForm->Table1->RecNo(), mainForm->Table1->RecordCount());
}

// Only rows not marked paid are added, with their sign: 10.50 - 3.25 gives 7.25 while the paid
// 20.00 stays out. Rounding is done on the sum: -100 + 40.004 is -59.996, shown as -60.00.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnpaidTotalTest,
    testing::Values(UnpaidCase{"Empty", "", "0.00"},
                    UnpaidCase{"AllPaid",
                               "INSERT INTO expenses VALUES ('Rent', 850, 1, NULL);"
                               "INSERT INTO expenses VALUES ('Water', 42.15, 1, NULL);",
                               "0.00"},
                    UnpaidCase{"UnpaidAndPaid",
                               "INSERT INTO expenses VALUES ('Phone', 10.50, 0, NULL);"
                               "INSERT INTO expenses VALUES ('Gift money', -3.25, 0, NULL);"
                               "INSERT INTO expenses VALUES ('Rent', 20.00, 1, NULL);",
                               "7.25"},
                    UnpaidCase{"EmptyPaidCountsAsUnpaid",
                               "INSERT INTO expenses VALUES ('Phone', 10.50, NULL, NULL);"
                               "INSERT INTO expenses VALUES ('Water', 4.50, 0, NULL);",
                               "15.00"},
                    UnpaidCase{"RowWithoutAmountAddsNothing",
                               "INSERT INTO expenses VALUES ('Phone', NULL, 0, NULL);"
                               "INSERT INTO expenses VALUES ('Water', 4.50, 0, NULL);",
                               "4.50"},
                    UnpaidCase{"IncomeAsNegativeExpenseCanEndBelowZero",
                               "INSERT INTO expenses VALUES ('Bonus', -100, 0, NULL);"
                               "INSERT INTO expenses VALUES ('Water', 40.004, 0, NULL);",
                               "-60.00"}),
    [](const auto& info) { return info.param.name; });

// The amounts are powers of two, so the sum tells which rows were counted: 2 + 4 + 8 = 14 means
// only the 'True' row was left out. A comparison that ignored case would give 8.
TEST_F(TotalsTest, PaidIsComparedWithTrueByteForByte) {
  // A text column: only the exact text "True" marks a bill paid.
  Start({.expenses =
             "CREATE TABLE expenses (Item ALPHA(30), Amount CURRENCY, Paid ALPHA(5), Payon DATE);"
             "INSERT INTO expenses VALUES ('a', 1, 'True', NULL);"
             "INSERT INTO expenses VALUES ('b', 2, 'TRUE', NULL);"
             "INSERT INTO expenses VALUES ('c', 4, 'true', NULL);"
             "INSERT INTO expenses VALUES ('d', 8, 'False', NULL);"});
  Page(2);
  Click(mainForm->Office97Button1);
  EXPECT_EQ(Text(mainForm->exptotal2), "14.00");
  EXPECT_EQ(Text(mainForm->exptotal), "14.00");  // box 3's button updates the EXPENSES page too
}

// Neither the balance nor the unpaid total has been asked for yet, so the 250.00 and 400 in the
// tables play no part: 500 * 2 + 0 - 0 = 1000.
TEST_F(TotalsTest, BoxFourAsTheFirstClickUsesZeroForTheKeptAmounts) {
  Start({.checkbook = Checkbook("250.00"),
         .expenses = Expenses("INSERT INTO expenses VALUES ('Rent', 400, 0, NULL);"),
         .income = Income("500", "2")});
  Page(2);
  Click(mainForm->Office97Button2);
  EXPECT_EQ(Text(mainForm->pytlstr2), "1000.00");
  EXPECT_EQ(Text(mainForm->leftover), "1000.00");
  // "$ 0.00" is the caption before a total has been written; a computed zero reads "0.00". The two
  // texts thus tell an untouched label from an empty result.
  EXPECT_EQ(Text(mainForm->ckbkbal), "$ 0.00");
  EXPECT_EQ(Text(mainForm->exptotal2), "$ 0.00");
}

TEST_F(TotalsTest, BoxFourCombinesPayBalanceAndUnpaidTotal) {
  Start({.checkbook = Checkbook("250.00"),
         .expenses = Expenses("INSERT INTO expenses VALUES ('Rent', 400, 0, NULL);"),
         .income = Income("500", "2")});
  Page(2);
  // The balance and the unpaid total must be fetched before box 4 is clicked, since it uses what
  // these two clicks kept: 1000 + 250 - 400 = 850.
  Click(mainForm->Office97Button3);
  EXPECT_EQ(Text(mainForm->ckbkbal), "250.00");
  Click(mainForm->Office97Button1);
  EXPECT_EQ(Text(mainForm->exptotal2), "400.00");
  Click(mainForm->Office97Button2);
  EXPECT_EQ(Text(mainForm->pytlstr2), "1000.00");
  EXPECT_EQ(Text(mainForm->leftover), "850.00");
  // The right-aligned box 1 label grew to the left.
  EXPECT_EQ(mainForm->pytlstr2->geometry().right() + 1, 70);
}

// The pay is 100 * 1, so the first result is 100 + 50 - 300 = -150. After the bill drops to 100,
// the result changes only once the unpaid total has been taken again: 100 + 50 - 100 = 50.
TEST_F(TotalsTest, NegativeLeftOverAndKeptAmountsThatDoNotFollowTheTables) {
  Start({.checkbook = Checkbook("50.00"),
         .expenses = Expenses("INSERT INTO expenses VALUES ('Rent', 300, 0, NULL);"),
         .income = Income("100", "1")});
  Page(2);
  Click(mainForm->Office97Button3);
  Click(mainForm->Office97Button1);
  Click(mainForm->Office97Button2);
  EXPECT_EQ(Text(mainForm->leftover), "-150.00");

  // A bill changed after the total: box 4 goes on using the kept total.
  mainForm->Table1->First();
  mainForm->Table1->Edit();
  mainForm->Table1->FieldByName("Amount").SetAsFloat(100);
  mainForm->Table1->Post();
  Click(mainForm->Office97Button2);
  EXPECT_EQ(Text(mainForm->leftover), "-150.00");
  // This click replaces the kept 300 with 100; without it box 4 would show -150.00 again.
  Click(mainForm->Office97Button1);
  Click(mainForm->Office97Button2);
  EXPECT_EQ(Text(mainForm->leftover), "50.00");
}

TEST_F(TotalsTest, CheckbookBalanceOfAnEmptyCheckbookIsZero) {
  Start({.income = Income("1", "1")});
  Page(2);
  Click(mainForm->Office97Button3);
  // With no rows the result is a computed "0.00", not the starting caption "$ 0.00". Box 4 then
  // gives 1 * 1 + 0 - 0 = 1.00.
  EXPECT_EQ(Text(mainForm->ckbkbal), "0.00");
  Click(mainForm->Office97Button2);
  EXPECT_EQ(Text(mainForm->leftover), "1.00");
}

TEST_F(TotalsTest, CheckbookBalancePostsAPendingRunningBalanceFirst) {
  Start({.checkbook = Checkbook("NULL")});
  mainForm->Table2->Last();
  // The index counts from zero, so 5 selects the sixth column, the one the running balance goes
  // into.
  mainForm->DBGrid1->SetSelectedIndex(5);
  mainForm->Total1->trigger();  // 999.00 - 10 into the last row, pending
  // The test means nothing unless the balance is still unposted here, so a different state ends it
  // at once.
  ASSERT_EQ(mainForm->Table2->State(), db::DataSetState::Edit);
  Page(2);
  Click(mainForm->Office97Button3);
  EXPECT_EQ(Text(mainForm->ckbkbal), "989.00");
  // Reading the file itself shows that the click posted the row, and did not merely show the
  // pending value in the label.
  EXPECT_EQ(Scalar("checkbk.db", "SELECT printf('%.2f', Balance) FROM checkbook WHERE rowid = 2"),
            "989.00");
}

TEST_F(TotalsTest, MouseClickUsesTheTypedWageAltTTheStoredOneAndBothSaveIt) {
  Start({.income = Income("500", "2")});
  TypeIntoWage("600");
  QTest::keyClick(mainForm, Qt::Key_T, Qt::AltModifier);
  // The total still uses the stored wage, 500 * 2, although the field reads 600. The focus check
  // below shows that the shortcut did not leave the field, and the file check that 600 was saved
  // all the same.
  EXPECT_EQ(Text(mainForm->pytlstr2), "1000.00");
  EXPECT_TRUE(mainForm->wage->hasFocus());
  EXPECT_EQ(Scalar("income.db", "SELECT printf('%.2f', Wage) FROM income"), "600.00");

  // Selecting the old text makes the typed digits replace it; otherwise they would be inserted
  // into the 600 already there.
  mainForm->wage->selectAll();
  QTest::keyClicks(mainForm->wage, "700");
  Click(mainForm->Office97Button2);
  // With the mouse the typed wage counts at once: 700 * 2 = 1400.
  EXPECT_EQ(Text(mainForm->pytlstr2), "1400.00");
  EXPECT_EQ(Scalar("income.db", "SELECT printf('%.2f', Wage) FROM income"), "700.00");
}

TEST_F(TotalsTest, MissingPaidColumnFailsAndBoxFourThenUsesZero) {
  Start({.expenses = "CREATE TABLE expenses (Item ALPHA(30), Amount CURRENCY);"
                     "INSERT INTO expenses VALUES ('Rent', 300);",
         .income = Income("100", "1")},
        /*withReportForm=*/false);  // its filter needs the column too
  // The recorder has to exist before the click so that it catches the error message.
  ui::ScopedMessageRecorder boxes;
  Page(2);
  Click(mainForm->Office97Button1);
  // Last() needs a recorded message, so the test stops here if there is none.
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().text, "Table1: Field 'paid' not found.");
  EXPECT_EQ(boxes.Last().icon, ui::MsgIcon::Error);
  EXPECT_EQ(Text(mainForm->exptotal2), "$ 0.00");
  EXPECT_EQ(Text(mainForm->exptotal), "$ 0.00");
}

// The product 1E310 is beyond the largest double, about 1.8E308. The table is declared here with a
// REAL Checksleft so that the column can hold 1E10.
TEST_F(TotalsTest, OverflowingPayShowsTheErrorAndChangesNothing) {
  Start({.income = "CREATE TABLE income (Wage CURRENCY, Checksleft REAL);"
                   "INSERT INTO income VALUES (1E300, 1E10);"});
  ui::ScopedMessageRecorder boxes;
  Page(2);
  Click(mainForm->Office97Button2);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().text, "Floating point overflow.");
  EXPECT_EQ(Text(mainForm->pytlstr2), "$ 0.00");
  EXPECT_EQ(Text(mainForm->leftover), "$ 0.00");
}

TEST_F(TotalsTest, AmountThatIsNoNumberStopsTheTotalPartWay) {
  Start({.expenses = Expenses("INSERT INTO expenses VALUES ('Rent', 300, 0, NULL);"
                              "INSERT INTO expenses VALUES ('Gym', 5, 0, NULL);"),
         .income = Income("100", "1")});
  Page(2);
  Click(mainForm->Office97Button1);
  ASSERT_EQ(Text(mainForm->exptotal2), "305.00");

  // Another program spoils the second amount; the next total reads the file afresh.
  testsupport::Exec(work.Path("expenses.DB"),
                    "UPDATE expenses SET Amount = 'lots' WHERE rowid = 2");
  ui::ScopedMessageRecorder boxes;
  Click(mainForm->Office97Button1);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().text, "'lots' is not a valid floating point value.");
  // The labels are written only after a complete pass, so both still show the earlier 300 + 5.
  EXPECT_EQ(Text(mainForm->exptotal2), "305.00");
  EXPECT_EQ(Text(mainForm->exptotal), "305.00");
  EXPECT_EQ(mainForm->Table1->RecNo(), 2);  // left on the row where the read failed

  // The kept total holds what was added before the error.
  Click(mainForm->Office97Button2);
  // The kept total is now 300, the one row added before the failure, though the label says 305.00.
  // No balance was fetched, so the result is 100 + 0 - 300 = -200; a kept 305 would give -205.00.
  EXPECT_EQ(Text(mainForm->leftover), "-200.00");
}

}  // namespace
