#include "dbtest.h"

#include <unistd.h>

#include <cstdlib>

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
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << "\n" << sql;
  sqlite3_free(err);
  sqlite3_close(db);
}

std::vector<std::string> Rows(const std::string& file, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file;
    sqlite3_close(db);
    return out;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
    sqlite3_close(db);
    return out;
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      if (i) row += '|';
      const auto* t = sqlite3_column_text(st, i);
      row += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    out.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

std::string ExpensesSql() {
  return R"(CREATE TABLE expenses ("Item" ALPHA(30), "Amount" CURRENCY, "Paid" LOGICAL, "Payon" DATE);
INSERT INTO expenses VALUES ('Rent', 850.00, 1, '2026-12-01');
INSERT INTO expenses VALUES ('Electricity', 74.32, 0, '2026-12-19');
INSERT INTO expenses VALUES ('Water', 42.15, 1, '2026-12-08');
INSERT INTO expenses VALUES ('Phone', 65.00, NULL, '2026-12-21');)";
}

}  // namespace dbtest
