// The dataset engine tests' helpers: a temporary folder and table files made and read back.
#include "tests/db/dbtest.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/tables/tables.h"

namespace dbtest {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ferndb-XXXXXX").string();
  char* made = ::mkdtemp(tmpl.data());
  EXPECT_NE(made, nullptr);
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void Sql(const std::string& file, const std::string& sql) {
  try {
    testtables::Exec(file, sql);
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
  }
}

std::vector<std::string> Rows(const std::string& file, const std::string& sql) {
  std::vector<std::string> out;
  try {
    for (const testtables::Row& values : testtables::Query(file, sql)) {
      std::string row;
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) row += '|';
        row += values[i];
      }
      out.push_back(row);
    }
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
  }
  return out;
}

// The samples' columns with rows of these tests' own: 'Phone' has no Paid.
std::string ExpensesSql() {
  return testtables::SampleSchema("expenses") + R"(
INSERT INTO expenses VALUES ('Rent', 850.00, 1, '2026-12-01');
INSERT INTO expenses VALUES ('Electricity', 74.32, 0, '2026-12-19');
INSERT INTO expenses VALUES ('Water', 42.15, 1, '2026-12-08');
INSERT INTO expenses VALUES ('Phone', 65.00, NULL, '2026-12-21');)";
}

}  // namespace dbtest
