// The real main window over real table files in a temporary working directory.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>

#include "app/Unit1.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dbedit.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/flatbutton.h"
#include "platform/ui/label.h"
#include "platform/ui/message.h"
#include "report/Unit2.h"
#include "tests/support/mainwindow.h"
#include "tests/support/qtprint.h"
#include "tests/support/tablefiles.h"

namespace {

using testsupport::Exec;
using testsupport::Query;
using testsupport::QueryOne;

// Values go in by position, so they must follow the column order of the schema. The balances
// agree: 1250.00 less the rent of 850.00 leaves 400.00. Tests below rely on row 1 reading 'Opening
// balance' and on there being two rows.
const char* const kCheckbookRows =
    "INSERT INTO checkbook VALUES ('2026-12-01', NULL, 'Opening balance', NULL, NULL, 1250.00);"
    "INSERT INTO checkbook VALUES ('2026-12-01', 1041, 'Rent', 850.00, NULL, 400.00);";
// One paid bill and one unpaid one. A table whose only bill is paid gets a blank row at the first
// save, as the EveryExpensePaid case below shows, so keep the unpaid one here.
const char* const kExpensesRows =
    "INSERT INTO expenses VALUES ('Rent', 850.00, 1, '2026-12-01');"
    "INSERT INTO expenses VALUES ('Electricity', 74.32, 0, '2026-12-19');";
// A wage of 1180.40 with one check left. Tests compare against 1180.40 to show that a typed wage
// has not reached the table or the file.
const char* const kIncomeRows = "INSERT INTO income VALUES (1180.40, 1);";

// Each member is a whole SQL script, schema included, with the rows above as its default. A test
// that replaces one member must supply the schema again, and the other two tables keep their usual
// rows.
struct Files {
  std::string checkbook = testsupport::CheckbookSchema() + kCheckbookRows;
  std::string expenses = testsupport::ExpensesSchema() + kExpensesRows;
  std::string income = testsupport::IncomeSchema() + kIncomeRows;
};

class MainTest : public testsupport::MainWindowTest {
 protected:
  // This hides the base class's Start, so the call inside must stay qualified: an unqualified one
  // would build a Files from the three strings and call itself without end. The strings are passed
  // by position, in the order checkbook, expenses, income.
  void Start(const Files& files = Files()) {
    MainWindowTest::Start({files.checkbook, files.expenses, files.income});
  }

  void Type(QWidget* w, const char* text) { QTest::keyClicks(w, text); }
};

TEST_F(MainTest, StartsWithTheCheckbookInFrontAndTheLabelsAtZero) {
  Start();
  EXPECT_EQ(mainForm->objectName(), "main");
  EXPECT_EQ(mainForm->windowTitle(), "Ferncastle");
  EXPECT_EQ(mainForm->PageControl1->currentWidget(), mainForm->TabSheet1);
  for (ui::Label* label : {mainForm->exptotal, mainForm->exptotal2, mainForm->ckbkbal,
                           mainForm->pytlstr2, mainForm->leftover}) {
    // The tables already hold a balance of 400.00 and an unpaid bill of 74.32, so zeros here mean
    // that nothing is totalled at start-up.
    EXPECT_EQ(label->Caption(), "$ 0.00") << label->objectName().toStdString();
  }
  EXPECT_EQ(mainForm->ClientSize(), QSize(764, 459));
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(mainForm->minimumSize(), mainForm->maximumSize());
  EXPECT_FALSE(mainForm->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(mainForm->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(mainForm->windowIcon().isNull());
  const QRect screen = mainForm->screen()->availableGeometry();
  // Two pixels of slack allow for the rounding of halved sizes when the window is centred.
  EXPECT_LE(std::abs(mainForm->frameGeometry().center().x() - screen.center().x()), 2);
  EXPECT_LE(std::abs(mainForm->frameGeometry().center().y() - screen.center().y()), 2);
  EXPECT_EQ(ui::App().MainForm(), mainForm);
  // The report form is created along with the main one but must stay hidden, and the main form
  // must remain the application's main form.
  EXPECT_FALSE(expenseform->isVisible());
  EXPECT_EQ(expenseform->windowTitle(), "Expense Report");
  EXPECT_EQ(mainForm->Table1->State(), db::DataSetState::Browse);
}

TEST_F(MainTest, DefinitionGivesPlacesCaptionsMenusAndBindings) {
  Start();
  EXPECT_EQ(mainForm->PageControl1->geometry(), QRect(6, 8, 753, 449));
  EXPECT_EQ(mainForm->DBGrid1->geometry(), QRect(6, 0, 733, 417));
  EXPECT_EQ(mainForm->DBGrid2->geometry(), QRect(8, 8, 505, 409));
  EXPECT_EQ(mainForm->Office97Button2->geometry(), QRect(56, 60, 70, 23));
  EXPECT_EQ(mainForm->GroupBox3->title(), "2");
  EXPECT_EQ(mainForm->GroupBox2->title(), "3");
  // QRect::right() is left + width - 1, so adding 1 gives the true right edge, x = 70.
  EXPECT_EQ(mainForm->pytlstr2->geometry().right() + 1, 70);
  EXPECT_EQ(mainForm->pytlstr2->geometry().height(), 13);
  // The ampersand marks the accelerator letter, here Alt+L, and Alt+O on the next button.
  // AcceleratorsClickOnlyTheButtonsOfThePageInFront presses these same keys.
  EXPECT_EQ(mainForm->Office97Button3->text(), "Tota&l");
  EXPECT_EQ(mainForm->Office97Button1->text(), "T&otal");
  EXPECT_EQ(mainForm->Office97Button4->InactiveColor(), QColor(0, 0, 128));
  const QStringList pages = {mainForm->PageControl1->tabText(0), mainForm->PageControl1->tabText(1),
                             mainForm->PageControl1->tabText(2)};
  EXPECT_EQ(pages, (QStringList{"CHECKBOOK", "EXPENSES", "INCOME"}));

  QStringList bar;
  for (QAction* a : mainForm->MainMenu1->actions()) bar << a->text();
  EXPECT_EQ(bar, (QStringList{"&File", "&Edit", "&Calculator", "&Help"}));
  // Calculator sits in the menu bar as a plain action: with no submenu, choosing it triggers it
  // directly.
  EXPECT_EQ(mainForm->Calculator1->menu(), nullptr);
  QStringList file;
  for (QAction* a : mainForm->File1->actions()) file << a->text();
  EXPECT_EQ(file, (QStringList{"&Print", "Print pre&view", "E&xit"}));
  QStringList edit;
  for (QAction* a : mainForm->Edit1->actions()) edit << a->text();
  EXPECT_EQ(edit, (QStringList{"&Insert", "&Update", "&Delete"}));
  QStringList help;
  for (QAction* a : mainForm->Help1->actions()) help << a->text();
  EXPECT_EQ(help, (QStringList{"&About", "&Help"}));
  EXPECT_EQ(mainForm->DBGrid1->PopupMenu(), mainForm->PopupMenu1);
  ASSERT_EQ(mainForm->PopupMenu1->actions().size(), 1);
  EXPECT_EQ(mainForm->PopupMenu1->actions()[0]->text(), "Total Balance");

  // The numbers cross over: DBGrid1, the checkbook, reads DataSource2, and DBGrid2, the expenses,
  // reads DataSource1.
  EXPECT_EQ(mainForm->DBGrid1->DataSource(), mainForm->DataSource2);
  EXPECT_EQ(mainForm->DBGrid2->DataSource(), mainForm->DataSource1);
  EXPECT_EQ(mainForm->wage->DataSource(), mainForm->DataSource3);
  EXPECT_EQ(mainForm->checksleft->Field()->FieldName(), "Checksleft");
  EXPECT_EQ(mainForm->DBGrid1->ColumnTitle(5), "Balance");
  EXPECT_EQ(mainForm->DBGrid2->ColumnTitle(0), "Item");
  EXPECT_EQ(mainForm->DBGrid1->RowsShown(), 2);
  Page(1);
  EXPECT_EQ(mainForm->DBGrid2->CellText(1, 0), "Electricity");
}

TEST_F(MainTest, TabOrderOfTheIncomePage) {
  Start();
  Page(2);
  mainForm->wage->setFocus();
  std::vector<QWidget*> seen;
  for (int i = 0; i < 4; ++i) {
    // Each Tab goes to whichever widget has the focus at that moment, since the previous press has
    // moved it on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    seen.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(seen, (std::vector<QWidget*>{mainForm->checksleft, mainForm->Office97Button1,
                                         mainForm->Office97Button2, mainForm->Office97Button3}));
}

TEST_F(MainTest, ClosingSavesTextHalfTypedInAGridCellAndInWage) {
  Start();
  // Column 2 is Description. The text is still in the cell editor when the window closes, so the
  // close itself has to hand it to the table and post the row.
  TypeIntoGrid(mainForm->DBGrid1, 2, "Deposit");
  TypeIntoWage("900");
  ui::ScopedMessageRecorder boxes;
  mainForm->close();
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_TRUE(ui::App().Terminated());
  EXPECT_EQ(Scalar("checkbk.db", "SELECT Description FROM checkbook WHERE rowid = 1"), "Deposit");
  EXPECT_EQ(Scalar("income.db", "SELECT printf('%.2f', Wage) FROM income"), "900.00");
  // Still one row: the typed wage changed the existing record instead of adding another.
  EXPECT_EQ(Scalar("income.db", "SELECT COUNT(*) FROM income"), "1");
}

TEST_F(MainTest, ExitDropsWhatIsPending) {
  Start();
  TypeIntoGrid(mainForm->DBGrid1, 2, "Deposit");
  TypeIntoWage("900");
  ui::ScopedMessageRecorder boxes;
  // Exit only raises the terminated flag and never goes through the window's close, which is where
  // the saving happens. The same typing as in the test before this one is therefore lost.
  mainForm->Exit1->trigger();
  EXPECT_TRUE(ui::App().Terminated());
  EXPECT_TRUE(mainForm->isVisible());  // Terminate closes nothing
  // Destroying the forms by hand lets the checks below also cover their teardown: it must neither
  // post the pending edits nor raise a box.
  ui::App().DestroyForms();            // program end
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_EQ(Scalar("checkbk.db", "SELECT Description FROM checkbook WHERE rowid = 1"),
            "Opening balance");
  EXPECT_EQ(Scalar("income.db", "SELECT printf('%.2f', Wage) FROM income"), "1180.40");
}

TEST_F(MainTest, ClosingWithNothingChangedKeepsTheContents) {
  Start();
  // Whole rows are compared, so a blank row added by the close would show up as well as a changed
  // value.
  const auto before = std::make_tuple(Query(work.Path("checkbk.db"), "SELECT * FROM checkbook"),
                                      Query(work.Path("expenses.DB"), "SELECT * FROM expenses"),
                                      Query(work.Path("income.db"), "SELECT * FROM income"));
  mainForm->close();
  EXPECT_TRUE(ui::App().Terminated());
  EXPECT_EQ(before, std::make_tuple(Query(work.Path("checkbk.db"), "SELECT * FROM checkbook"),
                                    Query(work.Path("expenses.DB"), "SELECT * FROM expenses"),
                                    Query(work.Path("income.db"), "SELECT * FROM income")));
}

struct BlankCase {
  const char* name;
  // Also selects which script the test replaces, so it must match one of the three file names
  // exactly, capitals included. With any other spelling the default rows would stay in place.
  const char* file;
  const char* table;
  const char* rows;  // replaces that table's rows
  // The count after the close, with the case's own rows included: one paid bill plus one blank row
  // makes 2.
  int expectedRows;
};

// googletest finds this by argument-dependent lookup and prints the case's name on failure, where
// it would otherwise dump the raw bytes of the struct.
void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

// MainTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BlankRowsTest : public MainTest, public testing::WithParamInterface<BlankCase> {};

TEST_P(BlankRowsTest, FirstSaveAddsBlankRowsToTablesThatShowNone) {
  const BlankCase& c = GetParam();
  Files files;
  const std::string file = c.file;
  if (file == "checkbk.db") files.checkbook = testsupport::CheckbookSchema() + c.rows;
  if (file == "expenses.DB") files.expenses = testsupport::ExpensesSchema() + c.rows;
  if (file == "income.db") files.income = testsupport::IncomeSchema() + c.rows;
  Start(files);
  ui::ScopedMessageRecorder boxes;
  mainForm->close();
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_TRUE(ui::App().Terminated());
  EXPECT_EQ(Scalar(c.file, (std::string("SELECT COUNT(*) FROM ") + c.table).c_str()),
            std::to_string(c.expectedRows));
}

// The number of blank rows differs by table: an empty checkbook gains one, while empty expenses
// and empty income gain two each. The lambda turns the case name into the test name, so names must
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Tables, BlankRowsTest,
    testing::Values(BlankCase{"EmptyCheckbook", "checkbk.db", "checkbook", "", 1},
                    BlankCase{"EmptyExpenses", "expenses.DB", "expenses", "", 2},
                    BlankCase{"EveryExpensePaid", "expenses.DB", "expenses",
                              "INSERT INTO expenses VALUES ('Rent', 850, 1, '2026-12-01');", 2},
                    BlankCase{"EmptyIncome", "income.db", "income", "", 2}),
    [](const testing::TestParamInfo<BlankCase>& info) { return info.param.name; });

TEST_F(MainTest, EmptyRequiredFieldStopsTheCloseAfterStepOne) {
  Files files;
  // A checkbook schema with Description made NOT NULL, so that a row without it is refused when it
  // is posted.
  files.checkbook =
      "CREATE TABLE checkbook (\"Date\" DATE, \"Number\" INTEGER,"
      " \"Description\" ALPHA(40) NOT NULL, \"payment\" CURRENCY, \"deposit\" CURRENCY,"
      " \"Balance\" CURRENCY);"
      "INSERT INTO checkbook VALUES ('2026-12-01', NULL, 'Opening balance', NULL, NULL, 1250);";
  Start(files);
  Page(1);
  TypeIntoGrid(mainForm->DBGrid2, 0, "Gas");  // pending in step 1's table
  Page(0);
  mainForm->DBGrid1->setFocus();
  QTest::keyClick(mainForm->DBGrid1, Qt::Key_Insert);
  TypeIntoGrid(mainForm->DBGrid1, 1, "5");  // a new row without its Description
  TypeIntoWage("900");

  ui::ScopedMessageRecorder boxes;
  mainForm->close();
  // An assertion that stops the test, because Last() below needs a recorded box.
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().text, "Field 'Description' must have a value.");
  EXPECT_EQ(boxes.Last().title, "Test_app");
  EXPECT_FALSE(ui::App().Terminated());
  EXPECT_TRUE(mainForm->isVisible());
  EXPECT_EQ(mainForm->DBGrid1->SelectedField()->FieldName(), "Description");
  // The files show the order of the close: expenses were already written, the checkbook row was
  // refused, and income was never reached, so its edit is still pending.
  EXPECT_EQ(Scalar("expenses.DB", "SELECT Item FROM expenses WHERE rowid = 1"), "Gas");
  EXPECT_EQ(Scalar("checkbk.db", "SELECT COUNT(*) FROM checkbook"), "1");
  EXPECT_EQ(Scalar("income.db", "SELECT printf('%.2f', Wage) FROM income"), "1180.40");
  EXPECT_EQ(mainForm->Table3->State(), db::DataSetState::Edit);

  // Filled in, the next close saves everything.
  Page(0);
  TypeIntoGrid(mainForm->DBGrid1, 2, "Coffee");
  mainForm->close();
  // The recorder is the one from the first close, so a count still at 1 means that the second
  // close raised no box.
  EXPECT_EQ(boxes.Count(), 1);
  EXPECT_TRUE(ui::App().Terminated());
  EXPECT_EQ(Scalar("checkbk.db", "SELECT COUNT(*) FROM checkbook"), "2");
  EXPECT_EQ(Scalar("income.db", "SELECT printf('%.2f', Wage) FROM income"), "900.00");
}

// The connected lambda holds this object's address, so a counter must not be copied or moved, and
// must live as long as its button can be clicked.
class ClickCounter {
 public:
  explicit ClickCounter(QAbstractButton* b) {
    QObject::connect(b, &QAbstractButton::clicked, [this] { ++count; });
  }
  int count = 0;
};

TEST_F(MainTest, AcceleratorsClickOnlyTheButtonsOfThePageInFront) {
  Start();
  ClickCounter box1(mainForm->Office97Button1), box2(mainForm->Office97Button3),
      box4(mainForm->Office97Button2), expenses(mainForm->Office97Button4);
  Page(2);
  mainForm->wage->setFocus();
  // Alt+T belongs to two buttons, box 4's on the income page and the total on the expenses page.
  // Just the one on the page in front may react.
  QTest::keyClick(mainForm, Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(box4.count, 1);
  EXPECT_EQ(expenses.count, 0);
  EXPECT_TRUE(mainForm->wage->hasFocus());
  QTest::keyClick(mainForm, Qt::Key_L, Qt::AltModifier);
  QTest::keyClick(mainForm, Qt::Key_O, Qt::AltModifier);
  EXPECT_EQ(box2.count, 1);
  EXPECT_EQ(box1.count, 1);

  Page(1);
  QTest::keyClick(mainForm, Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(expenses.count, 1);
  EXPECT_EQ(box4.count, 1);

  // Disabling the window disables its child widgets too, the menu bar among them, so the shortcut
  // must leave the count at 1.
  mainForm->setEnabled(false);  // while an About box is up
  QTest::keyClick(mainForm, Qt::Key_T, Qt::AltModifier);
  EXPECT_EQ(expenses.count, 1);
  EXPECT_FALSE(mainForm->MainMenu1->isEnabled());
}

TEST_F(MainTest, MouseClickHandsTheWageOverButAltODoesNot) {
  Start();
  // Box 3's button: its handler leaves the income table alone, so the value seen is the
  // one the click found.
  double seen = -1;
  QObject::connect(mainForm->Office97Button1, &QAbstractButton::clicked,
                   [&] { seen = mainForm->Table3->FieldByName("wage").AsFloat(); });
  TypeIntoWage("750");
  QTest::keyClick(mainForm, Qt::Key_O, Qt::AltModifier);
  // The shortcut leaves the focus in the wage box, so its text has not been handed to the table
  // and the field still holds the stored value. The mouse click below moves the focus to the
  // button first, which hands over the 750.
  EXPECT_DOUBLE_EQ(seen, 1180.40);
  QTest::mouseClick(mainForm->Office97Button1, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(seen, 750);
  EXPECT_TRUE(mainForm->Office97Button1->hasFocus());
}

TEST_F(MainTest, RefusedWageKeepsTheFocusAndTheClickDoesNothing) {
  Start();
  ClickCounter box4(mainForm->Office97Button2);
  // Each key is accepted as typed; the text is refused as a number only when the mouse press tries
  // to take the focus away. The button then never gets its click.
  TypeIntoWage("7-5");
  ui::ScopedMessageRecorder boxes;
  QTest::mouseClick(mainForm->Office97Button2, Qt::LeftButton);
  EXPECT_EQ(boxes.Count(), 1);
  EXPECT_EQ(box4.count, 0);
  EXPECT_TRUE(mainForm->wage->hasFocus());
}

TEST_F(MainTest, NewUnchangedRowDisappearsWhenThePageChanges) {
  Start();
  mainForm->DBGrid1->setFocus();
  QTest::keyClick(mainForm->DBGrid1, Qt::Key_Insert);
  EXPECT_EQ(mainForm->Table2->State(), db::DataSetState::Insert);
  EXPECT_EQ(mainForm->DBGrid1->RowsShown(), 3);
  // Nothing was typed into the new row, so leaving the page drops it instead of posting it: the
  // grid goes from 2 rows to 3 and back to 2.
  Page(1);
  EXPECT_EQ(mainForm->Table2->State(), db::DataSetState::Browse);
  EXPECT_EQ(mainForm->DBGrid1->RowsShown(), 2);
}

}  // namespace
