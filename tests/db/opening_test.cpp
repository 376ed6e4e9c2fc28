// Tables opened on a thread while the caller goes on: all of them in order, or up to the
// first that fails, with that error handed to the caller when it waits.
#include "platform/db/opening.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/errors.h"
#include "platform/db/table.h"
#include "tests/db/dbtest.h"

namespace {

class TableOpeningTest : public testing::Test {
 protected:
  void SetUp() override {
    dbtest::Sql(dir.File("expenses.db"), dbtest::ExpensesSql());
    dbtest::Sql(dir.File("income.db"),
                "CREATE TABLE income (Wage CURRENCY, Checksleft SMALLINT);"
                "INSERT INTO income VALUES (1180.40, 1);");
  }

  std::unique_ptr<db::Table> Make(const std::string& name) {
    auto t = std::make_unique<db::Table>();
    t->SetDatabaseName(dir.Path().string());
    t->SetTableName(name);
    return t;
  }

  dbtest::TempDir dir;
};

TEST_F(TableOpeningTest, OpensEveryTableInOrder) {
  auto expenses = Make("expenses");
  auto income = Make("income.db");
  {
    db::TableOpening opening({expenses.get(), income.get()});
    opening.Wait();
  }
  ASSERT_TRUE(expenses->Active());
  ASSERT_TRUE(income->Active());
  // The first row is read, and the tables go on from here as if opened on this thread.
  EXPECT_EQ(expenses->FieldByName("Item").AsString(), "Rent");
  expenses->Next();
  EXPECT_EQ(expenses->FieldByName("Item").AsString(), "Electricity");
  income->Edit();
  income->FieldByName("Checksleft").SetAsFloat(2);
  income->Post();
  EXPECT_EQ(dbtest::Rows(dir.File("income.db"), "SELECT Checksleft FROM income"),
            std::vector<std::string>{"2"});
}

TEST_F(TableOpeningTest, StopsAtTheFirstFailureAndHandsItsErrorToTheWaiter) {
  std::string direct;
  try {
    Make("missing")->Open();
  } catch (const db::EDatabaseError& e) {
    direct = e.what();
  }
  ASSERT_FALSE(direct.empty()) << "opening a missing table fails";

  auto expenses = Make("expenses");
  auto missing = Make("missing");
  auto income = Make("income.db");
  db::TableOpening opening({expenses.get(), missing.get(), income.get()});
  try {
    opening.Wait();
    FAIL() << "Wait hands on the error";
  } catch (const db::EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), direct);
  }
  EXPECT_TRUE(expenses->Active());
  EXPECT_FALSE(missing->Active());
  EXPECT_FALSE(income->Active()) << "the tables after the failed one stay closed";
  EXPECT_NO_THROW(opening.Wait()) << "the error is handed on once";
}

TEST_F(TableOpeningTest, AnOpeningLeftUnwaitedEndsWithItsOwner) {
  auto missing = Make("missing");
  auto expenses = Make("expenses");
  {
    db::TableOpening failed({missing.get()});
    db::TableOpening opened({expenses.get()});
  }  // neither waited for: both threads are joined, the error dropped
  EXPECT_FALSE(missing->Active());
  EXPECT_TRUE(expenses->Active());
}

}  // namespace
