// The data-aware edit box over a real table file.
#include "platform/ui/dbedit.h"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/message.h"
#include "tests/support/qtprint.h"
#include "tests/support/scopedlocale.h"
#include "tests/support/tablefiles.h"

namespace {

using testsupport::Exec;
using testsupport::QueryOne;

// Drives ui::DbEdit with key presses over an income table and checks the text, the dataset's state
// and the stored value. Open builds the chain from table through source to wage, and leaves the
// focus on other so that wage begins unfocused. An edit moves in stages: typing changes only the
// box, leaving it hands the text to the field, and Post writes to the file. The members' order
// matters, since the window goes before the source, the table and, last, the folder.
class EditTest : public testing::Test {
 protected:
  testsupport::ScopedLocale locale{"en_US.UTF-8"};  // "$1,180.40", "500.25"
  // rows follows the schema in the same SQL text; an empty string leaves the table empty.
  void Open(const char* rows = "INSERT INTO income VALUES (1180.40, 1);") {
    Exec(work.Path("income.db"), testsupport::IncomeSchema() + rows);
    table.SetTableName("income.db");
    source.SetDataSet(&table);
    table.Open();
    window = std::make_unique<QWidget>();
    window->resize(300, 100);
    wage = new ui::DbEdit(window.get());
    wage->setGeometry(8, 24, 65, 21);
    wage->SetDataField("WAGE");  // found without regard to case
    wage->SetDataSource(&source);
    other = new QLineEdit(window.get());
    other->setGeometry(8, 56, 65, 21);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    other->setFocus();
  }
  void TearDown() override { window.reset(); }
  // Reads through a connection of its own, so a value not yet posted does not show; two fixed
  // decimals turn 1180.4 into "1180.40".
  std::string StoredWage() {
    return QueryOne(work.Path("income.db"), "SELECT printf('%.2f', Wage) FROM income");
  }

  testsupport::WorkDir work;
  db::Table table{"Table3"};
  db::DataSource source{"DataSource3"};
  std::unique_ptr<QWidget> window;
  ui::DbEdit* wage = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(EditTest, ShowsDisplayTextAndEditTextWhenFocused) {
  Open();
  ASSERT_NE(wage->Field(), nullptr);
  EXPECT_EQ(wage->text(), "$1,180.40");
  wage->setFocus();
  EXPECT_EQ(wage->text(), "1180.40");
}

TEST_F(EditTest, TypingEditsAndLeavingHandsTheTextToTheField) {
  Open();
  wage->setFocus();
  wage->selectAll();
  QTest::keyClicks(wage, "500.25");
  EXPECT_EQ(table.State(), db::DataSetState::Edit);
  EXPECT_TRUE(wage->Modified());
  EXPECT_DOUBLE_EQ(table.FieldByName("wage").AsFloat(), 1180.40);  // not yet handed over
  other->setFocus();
  EXPECT_DOUBLE_EQ(table.FieldByName("wage").AsFloat(), 500.25);
  EXPECT_EQ(wage->text(), "$500.25");
  EXPECT_EQ(StoredWage(), "1180.40");  // pending, not in the file
  table.Post();
  EXPECT_EQ(StoredWage(), "500.25");
}

TEST_F(EditTest, PostTakesTheTextStillBeingTyped) {
  Open();
  wage->setFocus();
  wage->selectAll();
  QTest::keyClicks(wage, "42");
  // The focus has not moved, so posting itself has to bring the text over from the box.
  table.Post();
  EXPECT_EQ(StoredWage(), "42.00");
  EXPECT_FALSE(wage->Modified());
}

TEST_F(EditTest, RefusedCharacterBeeps) {
  Open();
  wage->setFocus();
  wage->selectAll();
  ui::ScopedMessageRecorder boxes;
  // All text is selected, so an accepted key would have replaced it; the unchanged text and the
  // Browse state show that no edit was begun.
  QTest::keyClick(wage, Qt::Key_A);
  EXPECT_EQ(boxes.Beeps(), 1);
  EXPECT_EQ(wage->text(), "1180.40");
  EXPECT_EQ(table.State(), db::DataSetState::Browse);
}

TEST_F(EditTest, EscapeRestoresTheFieldText) {
  Open();
  wage->setFocus();
  wage->selectAll();
  QTest::keyClicks(wage, "99");
  QTest::keyClick(wage, Qt::Key_Escape);
  EXPECT_EQ(wage->text(), "1180.40");
  EXPECT_FALSE(wage->Modified());
  // Leaving after Escape finds nothing modified and hands nothing over.
  other->setFocus();
  EXPECT_DOUBLE_EQ(table.FieldByName("wage").AsFloat(), 1180.40);
}

TEST_F(EditTest, RefusedTextShowsTheErrorAndKeepsTheFocus) {
  Open();
  wage->setFocus();
  wage->selectAll();
  // Digits and '-' pass key by key; only the whole text is refused, when the focus leaves.
  QTest::keyClicks(wage, "1-2");
  ui::ScopedMessageRecorder boxes;
  other->setFocus();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().icon, ui::MsgIcon::Error);
  EXPECT_TRUE(wage->hasFocus());
  EXPECT_EQ(wage->text(), "1-2");
  EXPECT_DOUBLE_EQ(table.FieldByName("wage").AsFloat(), 1180.40);
  EXPECT_EQ(StoredWage(), "1180.40");
}

TEST_F(EditTest, TypingIntoAnEmptyTableInserts) {
  Open("");
  EXPECT_EQ(wage->text(), "");
  wage->setFocus();
  QTest::keyClicks(wage, "7");
  // There is no row to edit, so the first key starts a new one.
  EXPECT_EQ(table.State(), db::DataSetState::Insert);
  EXPECT_EQ(wage->text(), "7");
}

}  // namespace
