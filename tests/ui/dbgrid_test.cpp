// The data grid over real table files: painting, the cell editor, keys and mouse.
#include "platform/ui/dbgrid.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <memory>

#include "platform/db/datasource.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/displaytext.h"
#include "platform/ui/message.h"
#include "tests/support/casename.h"
#include "tests/support/qtprint.h"
#include "tests/support/scopedlocale.h"
#include "tests/support/tablefiles.h"

namespace {

using testsupport::Exec;
using testsupport::QueryOne;

// Inserted in this order, the rows get rowids 1, 2 and 3, which is how Stored() finds them. Rows 1
// and 3 have no number or payment, and the deposit of row 3 is negative so that the display of a
// minus sign can be checked.
const char* const kRows =
    "INSERT INTO checkbook VALUES ('2026-12-01', NULL, 'Opening balance', NULL, NULL, 1250.00);"
    "INSERT INTO checkbook VALUES ('2026-12-01', 1041, 'Rent', 850.00, NULL, 400.00);"
    "INSERT INTO checkbook VALUES ('2026-12-03', NULL, 'Paycheck', NULL, -1180.40, 1580.40);";

// Each test calls Open() itself, so it can choose the rows or set another locale first. The tests
// look at a change from two sides: through `table`, which knows a pending edit, and through
// Stored() and Count(), which query the file and so see a change once it is posted.
class GridTest : public testing::Test {
 protected:
  // Declared first, so the locale is in force before the table and the grid are made and lasts
  // until they are gone. The expected texts of the tests depend on it.
  testsupport::ScopedLocale locale{"en_US.UTF-8"};  // "$1,250.00", "12/1/26", "12.5"
  // Builds the file first, then opens the table, then attaches the grid to the open table. The
  // focus comes last because Key() and Type() send to the application's focus widget.
  void Open(const std::string& rows = kRows) {
    Exec(work.Path("checkbk.db"), testsupport::CheckbookSchema() + rows);
    table.SetTableName("checkbk.db");
    source.SetDataSet(&table);
    table.Open();
    window = std::make_unique<QWidget>();
    window->resize(760, 460);
    // The window is the parent of the grid and the edit box and deletes both; the two raw pointers
    // are only for looking.
    grid = new ui::DbGrid(window.get());
    grid->setGeometry(6, 0, 733, 417);
    other = new QLineEdit(window.get());
    other->setGeometry(6, 425, 100, 21);
    grid->SetDataSource(&source);
    window->show();
    window->activateWindow();
    // Until the window is active the application has no focus widget, and the key helpers would
    // have nothing to send to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    grid->setFocus();
  }
  // Takes the grid down with its window while the table and the data source it was attached to
  // still exist.
  void TearDown() override { window.reset(); }

  // The focus widget is looked up at each call, so one helper serves the grid and, once it is
  // open, the cell editor.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, mods);
  }
  // The focus widget is looked up once for the whole text. With the grid focused, all seven
  // letters of "Deposit" are sent to the grid, even after the "D" has opened the editor, so the
  // grid has to pass the rest on.
  void Type(const char* text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  // Rows are counted from the top of what the grid shows, not from the start of the table. Row -1
  // is the title row and column -1 the indicator. The point is in the viewport's coordinates, so
  // clicks go to grid->viewport().
  QPoint CellCenter(int row, int column) const { return grid->CellRect(row, column).center(); }
  // Asks the file, not `table`, so an edit that is not posted yet does not show. The value comes
  // back as text, and a null as "NULL".
  std::string Stored(const char* column, int rowid) {
    return QueryOne(work.Path("checkbk.db"),
                    std::string("SELECT \"") + column +
                        "\" FROM checkbook WHERE rowid = " + std::to_string(rowid));
  }
  std::string Count() {
    return QueryOne(work.Path("checkbk.db"), "SELECT COUNT(*) FROM checkbook");
  }

  testsupport::WorkDir work;
  db::Table table{"Table2"};
  db::DataSource source{"DataSource2"};
  std::unique_ptr<QWidget> window;
  ui::DbGrid* grid = nullptr;
  QLineEdit* other = nullptr;
};

// Attaching the grid is enough to select the first column and the first row; no key or click comes
// before these checks. A null number is painted as an empty cell, not as a zero.
TEST_F(GridTest, ShowsOneColumnPerFieldWithItsValues) {
  Open();
  ASSERT_EQ(grid->ColumnCount(), 6);
  const char* titles[] = {"Date", "Number", "Description", "payment", "deposit", "Balance"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(grid->ColumnTitle(c), titles[c]);
  ASSERT_NE(grid->SelectedField(), nullptr);
  EXPECT_EQ(grid->SelectedField()->FieldName(), "Date");
  EXPECT_EQ(grid->RowsShown(), 3);
  EXPECT_EQ(grid->CurrentVisualRow(), 0);
  EXPECT_EQ(grid->CellText(0, 0), "12/1/26");
  EXPECT_EQ(grid->CellText(0, 1), "");
  EXPECT_EQ(grid->CellText(1, 1), "1041");
  EXPECT_EQ(grid->CellText(0, 5), "$1,250.00");
  EXPECT_EQ(grid->CellText(2, 4), "-$1,180.40") << "a minus sign, not the accounting form";
}

// The cell shows "$1,250.00", but the editor gets "1250.00": no currency sign and no grouping,
// with both decimals kept.
TEST_F(GridTest, EditTextIsTheNumberWithoutCurrencySign) {
  Open();
  grid->SetSelectedIndex(5);
  Key(Qt::Key_F2);
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->Editor()->text(), "1250.00");
  EXPECT_EQ(table.State(), db::DataSetState::Browse);  // opening the editor changes nothing
}

// The first letter typed replaces the old text instead of adding to it, and puts the table into
// the edit state. Moving to another row is what writes the change to the file.
TEST_F(GridTest, TypingEditsTheRowAndMovingPostsIt) {
  Open();
  grid->SetSelectedIndex(2);
  Type("Deposit");
  EXPECT_EQ(table.State(), db::DataSetState::Edit);
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->Editor()->text(), "Deposit");
  // The edit is still pending here, so the file holds the old description.
  EXPECT_EQ(Stored("Description", 1), "Opening balance");
  Key(Qt::Key_Down);
  EXPECT_EQ(table.State(), db::DataSetState::Browse);
  EXPECT_EQ(Stored("Description", 1), "Deposit");
  EXPECT_EQ(grid->CurrentVisualRow(), 1);
  EXPECT_EQ(grid->CellText(0, 2), "Deposit");
}

// Tab moves within the row: it passes the text to the field but does not post, so the test posts
// by itself before it reads the file.
TEST_F(GridTest, TypedMoneyUsesTheDecimalSeparator) {
  Open();
  grid->SetSelectedIndex(3);
  Type("12.5");
  Key(Qt::Key_Tab);  // hands the text to the field
  EXPECT_DOUBLE_EQ(table.FieldByName("payment").AsFloat(), 12.5);
  table.Post();
  EXPECT_EQ(Stored("payment", 1), "12.5");
}

// Row 1 is "Rent" before the insert. The new row takes its place and "Rent" moves down to row 2.
// As nothing was typed, losing the focus cancels the row, and the file has three records as
// before.
TEST_F(GridTest, InsertStartsANewRowBeforeTheCurrentOneDroppedWhenFocusLeaves) {
  Open();
  Key(Qt::Key_Down);
  Key(Qt::Key_Insert);
  EXPECT_EQ(table.State(), db::DataSetState::Insert);
  EXPECT_EQ(grid->RowsShown(), 4);
  EXPECT_EQ(grid->CurrentVisualRow(), 1);
  EXPECT_EQ(grid->CellText(1, 2), "");
  EXPECT_EQ(grid->CellText(2, 2), "Rent");
  other->setFocus();
  EXPECT_EQ(table.State(), db::DataSetState::Browse);
  EXPECT_EQ(grid->RowsShown(), 3);
  EXPECT_EQ(Count(), "3");
}

// The counterpart of the untouched row above: once a cell has text, leaving the grid must not
// throw the row away. The text reaches the field, but the file still counts three records because
// nothing has posted the row.
TEST_F(GridTest, ChangedNewRowIsKeptWhenFocusLeaves) {
  Open();
  Key(Qt::Key_Insert);
  grid->SetSelectedIndex(2);
  Type("Coffee");
  other->setFocus();
  EXPECT_EQ(table.State(), db::DataSetState::Insert);  // handed over, still pending
  EXPECT_EQ(table.FieldByName("Description").AsString(), "Coffee");
  EXPECT_EQ(Count(), "3");
}

// Goes through both fates of an appended row: dropped when untouched, posted when changed. The
// second Down shows that untouched rows do not pile up at the end.
TEST_F(GridTest, DownOnTheLastRowAppendsOnce) {
  Open();
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(grid->CurrentVisualRow(), 2);
  // The last row is visual row 2, so the appended one becomes row 3 and the grid shows four.
  Key(Qt::Key_Down);
  EXPECT_EQ(table.State(), db::DataSetState::Insert);
  EXPECT_EQ(grid->RowsShown(), 4);
  EXPECT_EQ(grid->CurrentVisualRow(), 3);
  Key(Qt::Key_Down);  // an untouched new row at the end: nothing more
  EXPECT_EQ(grid->RowsShown(), 4);
  Key(Qt::Key_Up);  // and Up drops it
  EXPECT_EQ(table.State(), db::DataSetState::Browse);
  EXPECT_EQ(grid->RowsShown(), 3);
  EXPECT_EQ(grid->CellText(grid->CurrentVisualRow(), 2), "Paycheck");

  // Appends again, since the first new row is gone by now.
  Key(Qt::Key_Down);
  grid->SetSelectedIndex(2);
  Type("Gas");
  Key(Qt::Key_Up);  // a changed new row is posted by the move
  EXPECT_EQ(Count(), "4");
  // The highest rowid in the file was 3, so the posted row gets 4. The row dropped earlier was not
  // written and used up no rowid.
  EXPECT_EQ(Stored("Description", 4), "Gas");
}

// The file has the schema but no records, so there is no last row to stand on; Down still starts a
// new one.
TEST_F(GridTest, DownOnAnEmptyTableStartsARow) {
  Open("");
  EXPECT_EQ(grid->RowsShown(), 0);
  Key(Qt::Key_Down);
  EXPECT_EQ(table.State(), db::DataSetState::Insert);
  EXPECT_EQ(grid->RowsShown(), 1);
}

// The recorder has to exist before the key is pressed, as it catches the question and gives the
// answer.
TEST_F(GridTest, CtrlDeleteAsksAndDeletesOnOk) {
  Open();
  Key(Qt::Key_Down);
  ui::ScopedMessageRecorder boxes(ui::MsgButton::Cancel);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().text, "Delete record?");
  EXPECT_EQ(boxes.Last().icon, ui::MsgIcon::Question);
  EXPECT_EQ(boxes.Last().buttons, ui::MsgButton::Ok | ui::MsgButton::Cancel);
  EXPECT_EQ(Count(), "3");

  // Cancel has left "Rent" current, so the same key asks about the same row. The recorder keeps
  // counting, which makes this the second box.
  boxes.SetAnswer(ui::MsgButton::Ok);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(boxes.Count(), 2);
  EXPECT_EQ(Count(), "2");
  EXPECT_EQ(QueryOne(work.Path("checkbk.db"),
                     "SELECT COUNT(*) FROM checkbook WHERE Description = 'Rent'"),
            "0");
  // The row after the deleted one has become current.
  EXPECT_EQ(grid->CellText(grid->CurrentVisualRow(), 2), "Paycheck");
}

// A menu handler works on the current cell, so the press must have moved there before the release
// opens the menu.
TEST_F(GridTest, RightClickOnACellSelectsItBeforeThePopUp) {
  Open();
  QMenu menu;
  menu.addAction("Total Balance");
  grid->SetPopupMenu(&menu);
  QTest::mousePress(grid->viewport(), Qt::RightButton, {}, CellCenter(2, 5));
  // The press alone has moved to row 2 and column 5, with the menu still closed.
  EXPECT_EQ(grid->CurrentVisualRow(), 2);
  EXPECT_EQ(grid->SelectedIndex(), 5);
  EXPECT_EQ(grid->SelectedField()->FieldName(), "Balance");
  EXPECT_FALSE(menu.isVisible());
  QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, CellCenter(2, 5));
  EXPECT_TRUE(menu.isVisible());
  menu.hide();

  // The title row and a column border leave the current cell; the indicator moves the row.
  QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->CellRect(-1, 2).center());
  EXPECT_EQ(grid->SelectedIndex(), 5);
  EXPECT_EQ(grid->CurrentVisualRow(), 2);
  menu.hide();
  // QRect::right() is the last pixel inside the title cell, so one more lands on the border
  // between columns 2 and 3.
  QTest::mouseClick(grid->viewport(), Qt::RightButton, {},
                    QPoint(grid->CellRect(-1, 2).right() + 1, grid->CellRect(-1, 2).center().y()));
  EXPECT_EQ(grid->SelectedIndex(), 5);
  menu.hide();
  // Column -1 is the indicator: the click takes row 0 but keeps column 5.
  QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, CellCenter(0, -1));
  EXPECT_EQ(grid->CurrentVisualRow(), 0);
  EXPECT_EQ(grid->SelectedIndex(), 5);
  menu.hide();
}

// The first click only moves to the cell. Opening the editor takes a second click on the cell that
// is already current.
TEST_F(GridTest, LeftClickMovesToTheCell) {
  Open();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCenter(1, 3));
  EXPECT_EQ(grid->CurrentVisualRow(), 1);
  EXPECT_EQ(grid->SelectedIndex(), 3);
  EXPECT_FALSE(grid->EditorMode());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCenter(1, 3));
  EXPECT_TRUE(grid->EditorMode());  // a click on the current cell opens the editor
}

// Five tabs go from column 0 to column 5, the last of the six. One more wraps to column 0 of the
// next row, and Shift+Tab undoes that wrap.
TEST_F(GridTest, TabMovesFromCellToCellInsideTheGrid) {
  Open();
  for (int i = 1; i <= 5; ++i) {
    Key(Qt::Key_Tab);
    EXPECT_EQ(grid->SelectedIndex(), i);
  }
  Key(Qt::Key_Tab);
  EXPECT_EQ(grid->SelectedIndex(), 0);
  EXPECT_EQ(grid->CurrentVisualRow(), 1);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(grid->SelectedIndex(), 5);
  EXPECT_EQ(grid->CurrentVisualRow(), 0);
  // The focus may be on the grid or on a child such as the editor; what matters is that Tab did
  // not carry it to the edit box outside.
  EXPECT_TRUE(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
}

// Each character of "5-" is accepted while typing, but the whole is no number, so the refusal
// comes when the text is handed over. The user must then find the same cell, editor and text again
// to correct it.
TEST_F(GridTest, RefusedValueShowsTheMessageAndKeepsFocusAndEditor) {
  Open();
  grid->SetSelectedIndex(1);
  Type("5-");
  ui::ScopedMessageRecorder boxes;
  Key(Qt::Key_Tab);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().icon, ui::MsgIcon::Error);
  EXPECT_EQ(grid->SelectedIndex(), 1);
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->Editor()->text(), "5-");
  EXPECT_TRUE(grid->Editor()->hasFocus());
  // A second try to leave brings a second box, and the focus returns to the editor from the other
  // widget.
  other->setFocus();  // leaving the grid is refused the same way
  EXPECT_EQ(boxes.Count(), 2);
  EXPECT_TRUE(grid->Editor()->hasFocus());
  // The number of row 1 was null from the start and nothing has been posted over it.
  EXPECT_EQ(Stored("Number", 1), "NULL");

  // The first Escape works on the editor and brings back the text of a null number, which is
  // empty. The second works on the row and ends the edit state.
  Key(Qt::Key_Escape);  // the cell's text back
  EXPECT_EQ(grid->Editor()->text(), "");
  Key(Qt::Key_Escape);  // then the row cancelled
  EXPECT_EQ(table.State(), db::DataSetState::Browse);
}

// Once a loop over every row is through and painted, the scroll bar's figures come when the
// events are through, without painting the rows a second time for them.
TEST_F(GridTest, ScrollBarFiguresAfterALoopPaintNoRowsAgain) {
  // The recursive query counts i from 1 to 5000, which gives the records "row 1" to "row 5000" in
  // one statement.
  Open(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
      "INSERT INTO checkbook (Description, Balance) SELECT 'row ' || i, i FROM n;");
  // Watches the viewport, where the rows are painted. Returning false lets each event go on, so
  // counting does not change the painting.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  // The layout and its paints have to be over before the counter is installed, or they would be
  // counted too.
  window->repaint();
  QCoreApplication::processEvents();  // the grid laid out, its scroll bars placed
  grid->viewport()->installEventFilter(&counter);
  table.First();
  while (!table.Eof()) table.Next();
  // repaint() paints at once, without the event loop, so the rows are on the screen while the
  // scroll bar's figures are still to come.
  window->repaint();
  const int painted = counter.paints;
  EXPECT_EQ(painted, 1);
  // This is where the late figures arrive. The count of paints must stay where it was.
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, painted);
  // The bar runs from 0 to the number of rows less one, so 5000 rows give 4999. Its value is the
  // position of the current row counted from 0, and the loop has ended on the last.
  EXPECT_EQ(grid->verticalScrollBar()->maximum(), 4999);
  EXPECT_EQ(grid->verticalScrollBar()->value(), 4999);
  EXPECT_EQ(grid->CellText(grid->CurrentVisualRow(), 2), "row 5000");
  grid->viewport()->removeEventFilter(&counter);
}

// The column holds a number. A refused first character must not even open the editor, or the row
// would look as if it were being edited.
TEST_F(GridTest, RefusedCharacterBeepsAndOpensNothing) {
  Open();
  grid->SetSelectedIndex(1);
  ui::ScopedMessageRecorder boxes;
  Type("a");
  EXPECT_EQ(boxes.Beeps(), 1);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(table.State(), db::DataSetState::Browse);
  // The "7" opens the editor and the "x" is refused inside it. The recorder goes on counting, so
  // two beeps are one for "a" and one for "x".
  Type("7x");
  EXPECT_EQ(boxes.Beeps(), 2);
  EXPECT_EQ(grid->Editor()->text(), "7");
}

// WindowFetches() counts reads of a window of rows, not single rows. Jumping across 20000 rows may
// take two such reads at most, which rules out walking through the table.
TEST_F(GridTest, ScrollsToTheEndOfALongTableWithoutReadingEveryRow) {
  Open(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO checkbook (Description, Balance) SELECT 'row ' || i, i FROM n;");
  // Painting here does the first reads before the counter is noted, so that only those for the
  // jump are measured.
  grid->viewport()->repaint();
  const std::int64_t start = grid->WindowFetches();
  Key(Qt::Key_End, Qt::ControlModifier);
  grid->viewport()->repaint();
  EXPECT_LE(grid->WindowFetches() - start, 2);
  // The table is far longer than the grid, so after the jump the last record sits on the lowest
  // visible row.
  const int last = grid->VisibleRowCount() - 1;
  EXPECT_EQ(grid->CurrentVisualRow(), last);
  EXPECT_EQ(grid->CellText(last, 2), "row 20000");
  EXPECT_EQ(grid->CellText(last - 1, 2), "row 19999");
  // The scroll bar's count comes once the events are through.
  QCoreApplication::processEvents();
  grid->viewport()->repaint();
  EXPECT_EQ(grid->verticalScrollBar()->maximum(), 19999);
  EXPECT_EQ(grid->verticalScrollBar()->value(), 19999);
  // No events are processed between this key and the check, so the bar must follow from the known
  // position: 19999 less one.
  Key(Qt::Key_Up);
  grid->viewport()->repaint();
  EXPECT_EQ(grid->verticalScrollBar()->value(), 19998);  // followed without a count
  Key(Qt::Key_Home, Qt::ControlModifier);
  grid->viewport()->repaint();
  EXPECT_EQ(grid->verticalScrollBar()->value(), 0);

  // A loop over every row with the grid attached fetches nothing until the next paint.
  const std::int64_t beforeLoop = grid->WindowFetches();
  // The table moves 20000 times while the grid is attached. The grid may note the moves but has to
  // leave the reading to the next paint.
  table.First();
  while (!table.Eof()) table.Next();
  EXPECT_EQ(grid->WindowFetches(), beforeLoop);
  grid->viewport()->repaint();
  EXPECT_LE(grid->WindowFetches() - beforeLoop, 2);
  EXPECT_EQ(grid->CellText(grid->CurrentVisualRow(), 2), "row 20000");
}

// A refused post should lead the user to the column at fault. The column starts at 0 and must end
// at 1, the index of "b".
TEST_F(GridTest, RequiredFieldSelectsItsColumn) {
  Exec(work.Path("req.db"), "CREATE TABLE t (a INTEGER, b ALPHA(10) NOT NULL);");
  db::Table t("Table9");
  db::DataSource s;
  t.SetTableName("req.db");
  s.SetDataSet(&t);
  t.Open();
  // Builds the window and the grid over the usual table; the grid is then switched to the second
  // source, which starts it at column 0 again.
  Open();
  grid->SetDataSource(&s);
  EXPECT_EQ(grid->SelectedIndex(), 0);
  t.Insert();
  // Caught by hand instead of with EXPECT_THROW, because the text of the error is checked too.
  try {
    t.Post();
    ADD_FAILURE() << "posted without the required field";
  } catch (const db::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'b' must have a value");
  }
  EXPECT_EQ(grid->SelectedIndex(), 1);
  // `t` and `s` end with this function, before TearDown deletes the grid, so the grid has to let
  // go of them here.
  grid->SetDataSource(nullptr);
}

struct MoneyCase {
  const char* locale;
  double amount;
  const char* shown;
};

// The sign is written as a word. It is taken with signbit because -0.0 is not less than zero: that
// case prints "en_US minus 0", while the positive amounts print without the word.
void PrintTo(const MoneyCase& c, std::ostream* os) {
  *os << c.locale << (std::signbit(c.amount) ? " minus " : " ") << std::fabs(c.amount);
}

class MoneyText : public testing::TestWithParam<MoneyCase> {};

// Calls the formatting directly with a locale object, so no table, grid or process-wide locale
// takes part.
TEST_P(MoneyText, NegativeAmountsCarryTheLocalesMinusSign) {
  const QLocale locale(QString::fromLatin1(GetParam().locale));
  EXPECT_EQ(ui::DisplayText(db::FieldKind::Money, db::Value{GetParam().amount}, locale),
            QString::fromUtf8(GetParam().shown));
}

// The two amounts near zero fix where the sign comes from. -0.001 rounds to 0.00 but is below zero
// and keeps its minus; -0.0 is not below zero and shows none.
INSTANTIATE_TEST_SUITE_P(Locales, MoneyText,
                         testing::Values(MoneyCase{"en_US", -1180.40, "-$1,180.40"},
                                         MoneyCase{"en_US", 1180.40, "$1,180.40"},
                                         MoneyCase{"en_US", -0.001, "-$0.00"},
                                         MoneyCase{"en_US", -0.0, "$0.00"},
                                         MoneyCase{"en_US", -103802230.0, "-$103,802,230.00"},
                                         MoneyCase{"de_DE", -1180.40, "-1.180,40\u00a0\u20ac"},
                                         MoneyCase{"de_DE", 1180.40, "1.180,40\u00a0\u20ac"},
                                         MoneyCase{"C", -1180.40, "-1180.40"}),
                         testsupport::PrintedName());

// In the second row the payment and the balance are too wide for their columns and the number
// 104200 still fits. The long description shows that text is treated differently from numbers.
const char* const kWideRows =
    "INSERT INTO checkbook VALUES ('2026-12-01', NULL, 'Opening balance', NULL, NULL, 1250.00);"
    "INSERT INTO checkbook VALUES ('2026-12-02', 104200, "
    "'A description far longer than its column is wide, cut on the right', "
    "-103802230.00, 7, 103802230.00);";

// The grid under the locale the test sets: en_US, or de_DE.
void ExpectWideNumbersNeverCut(ui::DbGrid& grid, const QString& balance, const QString& payment,
                               const QString& editText) {
  // CellText() is the whole formatted value and ShownText() what is painted. A number cut on one
  // side would read as another, smaller amount, so marks stand in its place.
  EXPECT_EQ(grid.CellText(1, 5), balance);
  EXPECT_EQ(grid.ShownText(1, 5), "###") << "no digits cut off";
  EXPECT_EQ(grid.CellText(1, 3), payment);
  EXPECT_EQ(grid.ShownText(1, 3), "###");
  EXPECT_EQ(grid.ShownText(0, 5), grid.CellText(0, 5)) << "a number that fits shows whole";
  EXPECT_EQ(grid.ShownText(1, 1), "104200");
  EXPECT_EQ(grid.ShownText(1, 2), grid.CellText(1, 2)) << "text is cut on the right by painting";
  // Makes sure the description really is wider than its cell; otherwise the check before it would
  // prove nothing.
  EXPECT_GT(grid.fontMetrics().horizontalAdvance(grid.CellText(1, 2)), grid.CellRect(1, 2).width());
  // Editing the cell shows the whole value.
  grid.SetSelectedIndex(5);
  // Row 0 is current after opening, so one Down reaches the row with the wide values. No editor is
  // open yet and the key can go straight to the grid.
  QTest::keyClick(&grid, Qt::Key_Down);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
  ASSERT_TRUE(grid.EditorMode());
  EXPECT_EQ(grid.Editor()->text(), editText);
  EXPECT_LE(grid.Editor()->fontMetrics().horizontalAdvance(editText),
            grid.Editor()->contentsRect().width() - 4)
      << "the editor is wide enough for the whole value";
  // The editor is wider than the cell and so has to grow to the left. Its right edge stays one
  // pixel inside the cell's.
  EXPECT_EQ(grid.Editor()->geometry().right(), grid.CellRect(1, 5).right() - 1)
      << "and keeps the cell's right edge";
}

TEST_F(GridTest, NumbersTooWideForTheirCellShowAMarkAndTheWholeValueWhenEdited) {
  Open(kWideRows);
  ExpectWideNumbersNeverCut(*grid, "$103,802,230.00", "-$103,802,230.00", "103802230.00");
}

TEST_F(GridTest, NumbersTooWideForTheirCellUnderGermanSettings) {
  // Set before Open() and over the fixture's en_US, so the grid is built under it. The editor then
  // uses a decimal comma but still no grouping and no currency sign.
  testsupport::ScopedLocale german{"de_DE.UTF-8"};
  Open(kWideRows);
  ExpectWideNumbersNeverCut(*grid, QString::fromUtf8("103.802.230,00\u00a0\u20ac"),
                            QString::fromUtf8("-103.802.230,00\u00a0\u20ac"), "103802230,00");
}

// Keys the open cell editor leaves alone: a real X server sends each modifier as a key of
// its own, so Shift comes before every capital letter typed.
struct LeftKey {
  // Becomes part of the test's name, where GoogleTest takes letters, digits and underscores, hence
  // "CapsLock" without a space.
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers mods;
};

// Counts the presses of one key that arrive at the watched widget and lets them all pass.
class KeyCounter : public QObject {
 public:
  KeyCounter(QObject* watched, Qt::Key key) : key_(key) { watched->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_) {
      ++count;
    }
    return false;
  }

 private:
  Qt::Key key_;
};

// GridTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second testing::Test base.
class GridLeftKeyTest : public GridTest, public testing::WithParamInterface<LeftKey> {};

// Qt offers a key press that a widget does not accept to its parent, and so on up to the window.
// The editor and the grid must let these keys climb without sending them round again.
TEST_P(GridLeftKeyTest, GoesOnToTheWindowOnceAndTypingGoesOn) {
  Open();
  grid->SetSelectedIndex(2);
  Type("Hello");
  ASSERT_TRUE(grid->EditorMode());
  ASSERT_EQ(QApplication::focusWidget(), grid->Editor());
  KeyCounter atWindow(window.get(), GetParam().key);
  // To the editor, as the focus widget gets it; then to the grid itself, as a test or a
  // parent may send it. Before, either never came back.
  for (QWidget* target : {static_cast<QWidget*>(grid->Editor()), static_cast<QWidget*>(grid)}) {
    // Each target gets a fresh event, since an event carries its accepted flag along.
    QKeyEvent press(QEvent::KeyPress, GetParam().key, GetParam().mods);
    QApplication::sendEvent(target, &press);
  }
  // One arrival for each of the two targets. A key handed back and forth between the grid and its
  // editor would give another count or not return at all.
  EXPECT_EQ(atWindow.count, 2);
  EXPECT_TRUE(grid->EditorMode());
  // The new text must follow "Hello": had the key closed the editor or selected its text, the
  // typing would have replaced it.
  Type(" World");
  EXPECT_EQ(grid->Editor()->text(), "Hello World");
}

INSTANTIATE_TEST_SUITE_P(Keys, GridLeftKeyTest,
                         testing::Values(LeftKey{"Shift", Qt::Key_Shift, Qt::ShiftModifier},
                                         LeftKey{"Control", Qt::Key_Control, Qt::ControlModifier},
                                         LeftKey{"Alt", Qt::Key_Alt, Qt::AltModifier},
                                         LeftKey{"CapsLock", Qt::Key_CapsLock, Qt::NoModifier},
                                         LeftKey{"Super", Qt::Key_Super_L, Qt::MetaModifier},
                                         LeftKey{"F1", Qt::Key_F1, Qt::NoModifier},
                                         LeftKey{"F12", Qt::Key_F12, Qt::NoModifier}),
                         [](const testing::TestParamInfo<LeftKey>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
