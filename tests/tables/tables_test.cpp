// The test-tables library: the samples' schemas without their rows, and errors that name
// SQLite's reason and the SQL, so that no test goes on over a table that was never made.
#include "tests/tables/tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using testtables::Exec;
using testtables::Query;
using testtables::Rows;
using testtables::SampleSchema;
using testtables::SampleSql;

// Checks the test-tables library against real SQLite files, kept in a temporary directory that
// each test makes and removes. SampleTest builds a table twice, from the whole sample and from its
// schema alone, then compares columns and row counts. The other tests look at how values come back
// as text and at the messages of thrown errors, which Thrown turns into strings.
class TablesTest : public ::testing::Test {
 protected:
  TablesTest() {
    // mkdtemp replaces the six X's in this buffer, so it has to be writable and is read only after
    // the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ferntables-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("no temporary directory");
    dir_ = tmpl;
  }
  ~TablesTest() override {
    // With an error_code, remove_all reports a failure there and does not throw out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }

  // What a call threw, or "" when it threw nothing.
  template <class F>
  static std::string Thrown(F f) {
    // Other exception types pass through, so a wrong type fails the test.
    try {
      f();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }

 private:
  std::filesystem::path dir_;
};

struct SampleCase {
  const char* sample;
  const char* table;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.sample; }

class SampleTest : public TablesTest, public testing::WithParamInterface<SampleCase> {};

TEST_P(SampleTest, SchemaMakesTheSamplesTableWithoutItsRows) {
  const SampleCase& c = GetParam();
  const std::string columns =
      std::string("SELECT name, type FROM pragma_table_info('") + c.table + "') ORDER BY cid";
  Exec(File("whole.db"), SampleSql(c.sample));
  // The added SELECT parses only when the schema ends in ';'.
  Exec(File("schema.db"), SampleSchema(c.sample) + "SELECT 1;");
  EXPECT_FALSE(Query(File("whole.db"), columns).empty());
  EXPECT_EQ(Query(File("schema.db"), columns), Query(File("whole.db"), columns));
  const std::string count = std::string("SELECT COUNT(*) FROM ") + c.table;
  EXPECT_NE(Query(File("whole.db"), count), (Rows{{"0"}}));
  EXPECT_EQ(Query(File("schema.db"), count), (Rows{{"0"}}));
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleTest,
                         testing::Values(SampleCase{"checkbk", "checkbook"},
                                         SampleCase{"expenses", "expenses"},
                                         SampleCase{"income", "income"}),
                         [](const auto& info) { return std::string(info.param.sample); });

TEST_F(TablesTest, QueryGivesEveryValueAsTextAndNullForAnEmptyOne) {
  // The untyped columns keep 1.5 and '' as they are, so the empty string can be told from NULL.
  Exec(File("t.db"), "CREATE TABLE t (a, b); INSERT INTO t VALUES (1.5, NULL), ('', 'x');");
  EXPECT_EQ(Query(File("t.db"), "SELECT a, b FROM t ORDER BY rowid"),
            (Rows{{"1.5", "NULL"}, {"", "x"}}));
}

TEST_F(TablesTest, ErrorsNameSqlitesReasonAndTheSql) {
  // The unclosed parenthesis stops the first statement from compiling, so no table t is made and
  // the CREATE TABLE below succeeds on the same file.
  const std::string bad = "CREATE TABLE t (a; INSERT INTO t VALUES (1);";
  std::string what = Thrown([&] { Exec(File("t.db"), bad); });
  EXPECT_NE(what.find("syntax error"), std::string::npos) << what;
  EXPECT_NE(what.find(bad), std::string::npos) << what;

  Exec(File("t.db"), "CREATE TABLE t (a);");
  what = Thrown([&] { Query(File("t.db"), "SELECT a FROM nosuch"); });
  EXPECT_NE(what.find("no such table: nosuch"), std::string::npos) << what;
  EXPECT_NE(what.find("SELECT a FROM nosuch"), std::string::npos) << what;

  // Read-only: a query makes no file.
  what = Thrown([&] { Query(File("missing.db"), "SELECT 1"); });
  EXPECT_NE(what.find("missing.db"), std::string::npos) << what;
  EXPECT_FALSE(std::filesystem::exists(File("missing.db")));

  what = Thrown([&] { SampleSql("nosuch"); });
  EXPECT_NE(what.find("nosuch.sql"), std::string::npos) << what;
}

}  // namespace
