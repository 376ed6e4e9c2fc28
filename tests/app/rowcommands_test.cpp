// The Edit menu's Insert, Update and Delete through the real main window, read back from
// the table files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QTest>

#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/message.h"
#include "tests/support/mainwindow.h"
#include "tests/support/qtprint.h"

namespace {

using db::DataSetState;
using testsupport::CheckbookSchema;
using testsupport::ExpensesSchema;
using testsupport::MainWindowTest;
using testsupport::Rows;

// 'Rent' gets rowid 1 and is the current row when the window opens; the expected results below
// count on this order.
std::string TwoBills() {
  return ExpensesSchema() +
         "INSERT INTO expenses VALUES ('Rent', 850, 1, NULL);"
         "INSERT INTO expenses VALUES ('Power', 74.32, 0, NULL);";
}
// The balances follow on from each other: 100 less the payment of 50 leaves 50. 'Rent' is the
// bottom row, which the checkbook test deletes first.
std::string TwoChecks() {
  return CheckbookSchema() +
         "INSERT INTO checkbook VALUES (NULL, 1, 'Opening', NULL, NULL, 100);"
         "INSERT INTO checkbook VALUES (NULL, 2, 'Rent', 50, NULL, 50);";
}

// The state Table1 is brought into before the command. Inside the fixture Start is also a method,
// but a name before :: is looked up only among types and namespaces, so Start::NoRows still finds
// this enum.
enum class Start { Browsing, Editing, Inserting, NoRows };
enum class Command { Insert, Update, Delete };

// One starting state and one command with the outcome expected of them. The items come from the
// file and the row count from the grid, so a row not yet posted appears only in the latter.
struct RowCase {
  const char* name;
  Start start;
  Command command;
  Rows items;          // the expenses' Item column afterwards, in the table's order
  DataSetState state;  // Table1's state afterwards
  int rowsShown;       // rows the grid shows afterwards, a pending new row included
};

class RowCommandTest : public MainWindowTest, public testing::WithParamInterface<RowCase> {
 protected:
  // Ordering by rowid also checks the place of a new row: one opened in front of 'Rent' must be
  // stored in front of it, not at the end.
  Rows Items() { return All("expenses.DB", "SELECT Item FROM expenses ORDER BY rowid"); }
  // The Insert command is the menu item Add1. Triggering the action takes the same path as
  // choosing it from the Edit menu.
  void Choose(Command c) {
    QAction* item = c == Command::Insert   ? mainForm->Add1
                    : c == Command::Update ? mainForm->Update1
                                           : mainForm->Delete1;
    item->trigger();
  }
};

TEST_P(RowCommandTest, ActsOnTheExpensesTableAsItsStateSays) {
  const RowCase& c = GetParam();
  Start({.checkbook = TwoChecks(),
         .expenses = c.start == Start::NoRows ? ExpensesSchema() : TwoBills()});
  const Rows checks = All("checkbk.db", "SELECT * FROM checkbook");
  Page(1);
  db::Table* t = mainForm->Table1;
  // The current row is 'Rent', so 'Lease' replaces it if the command posts the edit, and
  // disappears with the row if the command deletes it.
  if (c.start == Start::Editing) TypeIntoGrid(mainForm->DBGrid2, 0, "Lease");  // still typing
  if (c.start == Start::Inserting) {
    mainForm->DBGrid2->setFocus();
    QTest::keyClick(mainForm->DBGrid2, Qt::Key_Insert);
    // Stops the test at once if the key opened no row, since the case would then be checking the
    // wrong starting state.
    ASSERT_EQ(t->State(), DataSetState::Insert);
  }
  ui::ScopedMessageRecorder boxes;
  Choose(c.command);
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_EQ(Items(), c.items);
  EXPECT_EQ(t->State(), c.state);
  // Holds in each case: typed changes have been posted or dropped by now, and a row just opened by
  // Insert or Update has none yet.
  EXPECT_FALSE(t->Modified());
  EXPECT_EQ(mainForm->DBGrid2->RowsShown(), c.rowsShown);
  EXPECT_EQ(All("checkbk.db", "SELECT * FROM checkbook"), checks);  // only its own table
}

const Rows kBoth = {{"Rent"}, {"Power"}};

// Insert and Update first post what is pending, then open a row. InsertingInsert thus stores a
// blank row, read back as "NULL", beside the two bills and opens another: 3 in the file, 4 in the
// grid. Delete while inserting drops just the pending row, so both bills stay. On an empty table
// Insert and Update each leave one blank row in the file, and Delete does nothing.
INSTANTIATE_TEST_SUITE_P(
    States, RowCommandTest,
    testing::Values(
        RowCase{"BrowsingInsert", Start::Browsing, Command::Insert, kBoth, DataSetState::Insert, 3},
        RowCase{"BrowsingUpdate", Start::Browsing, Command::Update, kBoth, DataSetState::Edit, 2},
        RowCase{"BrowsingDelete",
                Start::Browsing,
                Command::Delete,
                {{"Power"}},
                DataSetState::Browse,
                1},
        RowCase{"EditingInsert",
                Start::Editing,
                Command::Insert,
                {{"Lease"}, {"Power"}},
                DataSetState::Insert,
                3},
        RowCase{"EditingUpdate",
                Start::Editing,
                Command::Update,
                {{"Lease"}, {"Power"}},
                DataSetState::Edit,
                2},
        RowCase{
            "EditingDelete", Start::Editing, Command::Delete, {{"Power"}}, DataSetState::Browse, 1},
        RowCase{"InsertingInsert",
                Start::Inserting,
                Command::Insert,
                {{"NULL"}, {"Rent"}, {"Power"}},
                DataSetState::Insert,
                4},
        RowCase{"InsertingUpdate",
                Start::Inserting,
                Command::Update,
                {{"NULL"}, {"Rent"}, {"Power"}},
                DataSetState::Edit,
                3},
        RowCase{"InsertingDelete", Start::Inserting, Command::Delete, kBoth, DataSetState::Browse,
                2},
        RowCase{
            "NoRowsInsert", Start::NoRows, Command::Insert, {{"NULL"}}, DataSetState::Insert, 2},
        RowCase{"NoRowsUpdate", Start::NoRows, Command::Update, {{"NULL"}}, DataSetState::Edit, 1},
        RowCase{"NoRowsDelete", Start::NoRows, Command::Delete, {}, DataSetState::Browse, 0}),
    [](const auto& info) { return info.param.name; });

// For tests that take no parameter. The read-only test passes this name to a child process in its
// filter, so renaming the class means changing that string too.
class RowCommandsTest : public MainWindowTest {};

TEST_F(RowCommandsTest, InsertOpensTheNewRowAtTheCurrentRowsPlace) {
  Start({.expenses = TwoBills()});
  Page(1);
  // Makes 'Power' current, so the new row must open between the two bills and not at the end of
  // the grid.
  mainForm->Table1->Last();
  mainForm->Add1->trigger();
  EXPECT_EQ(mainForm->DBGrid2->CellText(0, 0), "Rent");
  EXPECT_EQ(mainForm->DBGrid2->CellText(1, 0), "");
  EXPECT_EQ(mainForm->DBGrid2->CellText(2, 0), "Power");
  // Insert again: the first new row is written, blank, before the second opens.
  mainForm->Add1->trigger();
  EXPECT_EQ(Scalar("expenses.DB", "SELECT COUNT(*) FROM expenses WHERE Item IS NULL"), "1");
  EXPECT_EQ(mainForm->Table1->State(), DataSetState::Insert);
}

TEST_F(RowCommandsTest, IncomePageChangesNoTable) {
  Start({.checkbook = TwoChecks(), .expenses = TwoBills()});
  // Leaves an edit pending in the checkbook, so the test can also show that the commands neither
  // post nor cancel it.
  TypeIntoGrid(mainForm->DBGrid1, 2, "Typed");
  // Bytes rather than rows are compared, so even a write that stored the same values again could
  // be noticed.
  const auto before = std::make_tuple(testsupport::FileBytes(work.Path("checkbk.db")),
                                      testsupport::FileBytes(work.Path("expenses.DB")),
                                      testsupport::FileBytes(work.Path("income.db")));
  Page(2);
  ui::ScopedMessageRecorder boxes;
  for (QAction* item : {mainForm->Add1, mainForm->Update1, mainForm->Delete1}) item->trigger();
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_EQ(before, std::make_tuple(testsupport::FileBytes(work.Path("checkbk.db")),
                                    testsupport::FileBytes(work.Path("expenses.DB")),
                                    testsupport::FileBytes(work.Path("income.db"))));
  // Still in Edit after the page change and all three commands. A row with typed text stays
  // pending when its page is left, unlike a new row with nothing in it.
  EXPECT_EQ(mainForm->Table2->State(), DataSetState::Edit);
  EXPECT_EQ(mainForm->Table1->State(), DataSetState::Browse);
}

TEST_F(RowCommandsTest, CheckbookPageActsOnTheCheckbookOnly) {
  Start({.checkbook = TwoChecks(), .expenses = TwoBills()});
  const Rows bills = All("expenses.DB", "SELECT * FROM expenses");
  mainForm->Table2->Last();
  // With no row after the deleted one, the cursor falls back to the row before;
  // DeleteTakesTheFollowingRowAsCurrent covers the usual case.
  mainForm->Delete1->trigger();  // the bottom row: the one before it becomes current
  EXPECT_EQ(All("checkbk.db", "SELECT Description FROM checkbook"), (Rows{{"Opening"}}));
  EXPECT_EQ(mainForm->Table2->FieldByName("Description").AsString(), "Opening");
  mainForm->Delete1->trigger();  // the only row
  EXPECT_EQ(Scalar("checkbk.db", "SELECT COUNT(*) FROM checkbook"), "0");
  EXPECT_TRUE(mainForm->Table2->IsEmpty());
  EXPECT_EQ(mainForm->DBGrid1->RowsShown(), 0);
  EXPECT_EQ(All("expenses.DB", "SELECT * FROM expenses"), bills);
}

TEST_F(RowCommandsTest, DeleteTakesTheFollowingRowAsCurrent) {
  Start({.expenses = TwoBills()});
  Page(1);
  mainForm->Delete1->trigger();
  EXPECT_EQ(mainForm->Table1->FieldByName("Item").AsString(), "Power");
}

TEST_F(RowCommandsTest, UpdateThenMovingAwayWritesNothingMore) {
  Start({.expenses = TwoBills()});
  Page(1);
  mainForm->Update1->trigger();
  // Taken after Update, so the comparison covers only the move to the next row. That move must end
  // the unchanged edit without writing.
  const std::string bytes = testsupport::FileBytes(work.Path("expenses.DB"));
  mainForm->Table1->Next();
  EXPECT_EQ(mainForm->Table1->State(), DataSetState::Browse);
  EXPECT_EQ(testsupport::FileBytes(work.Path("expenses.DB")), bytes);
}

TEST_F(RowCommandsTest, RefusedPostLeavesTheRowPendingAndOpensNoNewRow) {
  // Item is NOT NULL here, so the blank new row cannot be posted.
  Start({.expenses = "CREATE TABLE expenses (Item ALPHA(30) NOT NULL, Amount CURRENCY,"
                     " Paid LOGICAL, Payon DATE);"
                     "INSERT INTO expenses VALUES ('Rent', 850, 0, NULL);"});
  Page(1);
  mainForm->DBGrid2->setFocus();
  QTest::keyClick(mainForm->DBGrid2, Qt::Key_Insert);
  ui::ScopedMessageRecorder boxes;
  // Insert has to post the pending row before opening another, and that post is refused. The grid
  // stays at 2 rows, one stored and one pending; a third would mean that the command had carried
  // on.
  mainForm->Add1->trigger();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().text, "Field 'Item' must have a value.");
  EXPECT_EQ(mainForm->Table1->State(), DataSetState::Insert);
  EXPECT_EQ(mainForm->DBGrid2->RowsShown(), 2);
  EXPECT_EQ(Scalar("expenses.DB", "SELECT COUNT(*) FROM expenses"), "1");
}

// A file the user may read but not write. Root writes any file, so as root the test runs
// itself again as nobody.
TEST_F(RowCommandsTest, ReadOnlyTableRefusesEveryCommand) {
  if (geteuid() == 0) {
    QProcess child;
    // The filter must name this very test, so that the child runs it alone and, no longer being
    // root, goes past this branch.
    child.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                            QCoreApplication::applicationFilePath(),
                            "--gtest_filter=RowCommandsTest.ReadOnlyTableRefusesEveryCommand"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString()
                                   << child.readAllStandardError().toStdString();
    // The exit code is not enough, because a filter that matches no test also ends with 0. The
    // output is still there to read, since the messages streamed into the check above are
    // evaluated only when it fails.
    EXPECT_TRUE(child.readAllStandardOutput().contains("[  PASSED  ] 1 test"));
    return;
  }
  Start({.checkbook = TwoChecks(), .expenses = TwoBills()});
  // Start has created the files and opened them writable. The forms are torn down so that those
  // made after the chmod open the file under its new permissions. googletest calls TearDown again
  // when the test ends, so it has to tolerate a second call.
  TearDown();
  chmod(work.Path("expenses.DB").c_str(), 0444);
  ui::App().CreateForm(mainForm);
  ui::App().CreateForm(expenseform);
  const std::string bytes = testsupport::FileBytes(work.Path("expenses.DB"));
  Page(1);
  for (QAction* item : {mainForm->Add1, mainForm->Update1, mainForm->Delete1}) {
    // A recorder for each command, so that each count starts from zero and exactly one box is
    // expected every time.
    ui::ScopedMessageRecorder boxes;
    item->trigger();
    ASSERT_EQ(boxes.Count(), 1) << item->text().toStdString();
    EXPECT_EQ(boxes.Last().text, "Table1: Cannot modify a read-only dataset.");
    EXPECT_EQ(mainForm->Table1->State(), DataSetState::Browse);
  }
  // Three refusals must leave the file as it was, byte for byte.
  EXPECT_EQ(testsupport::FileBytes(work.Path("expenses.DB")), bytes);
}

}  // namespace
