// Data sources and links: what a bound control is told, and when.
#include <gtest/gtest.h>

#include "platform/db/errors.h"
#include "tests/db/dbtest.h"

namespace {

using dbtest::Sql;
using V = std::vector<std::string>;

// Chains a table, a data source and a recording link, then checks which notifications reach the
// link and in what order. State changes and moves start at the table and travel through the
// source, while Edit on the source goes the other way and starts an edit in the table. The link's
// event list is cleared between steps so that each comparison covers one step.
class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sql(dir.File("expenses.DB"), dbtest::ExpensesSql());
    table.SetDatabaseName(dir.Path().string());
    table.SetTableName("expenses");
    source.SetDataSet(&table);
    link.SetSource(&source);
  }
  // Members are destroyed in reverse order, so the link goes before the source, the source before
  // the table, and the table before its folder is removed.
  dbtest::TempDir dir;
  db::Table table{"Table1"};
  db::DataSource source{"DataSource1"};
  dbtest::RecordingLink link;
};

TEST_F(DataSourceTest, NotificationsFollowStateAndMoves) {
  table.Open();
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(link.DataSet(), &table);
  EXPECT_EQ(link.events, V{"active"});
  link.events.clear();
  table.Next();
  table.MoveBy(2);
  table.Next();  // at the end: no move, no scroll
  table.First();
  EXPECT_EQ(link.events, (V{"scrolled 1", "scrolled 2", "changed"}));
  link.events.clear();
  source.Edit();  // AutoEdit: the control's first keystroke
  table.FieldByName("Item").SetAsString("x");
  table.Post();
  // Post first asks the link for pending input ("update"), and only then leaves the edit state and
  // reports the changed data.
  EXPECT_EQ(link.events, (V{"editing", "record Item", "update", "editing", "changed"}));
  link.events.clear();
  table.Insert();
  table.Next();  // unchanged new row dropped before the move
  EXPECT_EQ(link.events, (V{"editing", "changed", "update", "editing", "changed", "scrolled 1"}));
  link.events.clear();
  table.Close();
  EXPECT_EQ(link.events, V{"active"});
  EXPECT_FALSE(link.Active());
}

TEST_F(DataSourceTest, AutoEditOffAndUpdateDataThatRefuses) {
  table.Open();
  source.SetAutoEdit(false);
  source.Edit();
  EXPECT_EQ(table.State(), db::DataSetState::Browse);
  source.SetAutoEdit(true);
  source.Edit();
  EXPECT_EQ(table.State(), db::DataSetState::Edit);
  table.FieldByName("Item").SetAsString("changed");
  // The move has to settle the open edit first, which calls this function; its refused amount
  // throws out of Next() while the cursor is still on row 1.
  link.onUpdateData = [&] { table.FieldByName("Amount").SetAsString("abc"); };
  EXPECT_ANY_THROW(table.Next());  // the move does not happen
  EXPECT_EQ(table.State(), db::DataSetState::Edit);
  EXPECT_EQ(table.RecNo(), 1);
  link.onUpdateData = nullptr;
  table.Next();
  EXPECT_EQ(table.RecNo(), 2);
}

TEST_F(DataSourceTest, DestroyingEitherEndUnhooks) {
  table.Open();
  {
    dbtest::RecordingLink second;
    second.SetSource(&source);
    EXPECT_EQ(source.Links().size(), 2u);
  }
  EXPECT_EQ(source.Links().size(), 1u);
  {
    db::Table other("Table2");
    source.SetDataSet(&other);
    EXPECT_EQ(link.DataSet(), &other);
  }
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_EQ(link.DataSet(), nullptr);
  // Allocated on the heap so that the source can be destroyed while the link still points to it.
  auto* s = new db::DataSource;
  link.SetSource(s);
  delete s;
  EXPECT_EQ(link.Source(), nullptr);
}

}  // namespace
