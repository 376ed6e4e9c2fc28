#include "tablefiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace testsupport {

const char* const kCheckbookSchema =
    "CREATE TABLE checkbook (\"Date\" DATE, \"Number\" INTEGER, \"Description\" ALPHA(40),"
    " \"payment\" CURRENCY, \"deposit\" CURRENCY, \"Balance\" CURRENCY);";
const char* const kExpensesSchema =
    "CREATE TABLE expenses (\"Item\" ALPHA(30), \"Amount\" CURRENCY, \"Paid\" LOGICAL,"
    " \"Payon\" DATE);";
const char* const kIncomeSchema =
    "CREATE TABLE income (\"Wage\" CURRENCY, \"Checksleft\" SMALLINT);";

WorkDir::WorkDir() {
  char buf[4096];
  if (getcwd(buf, sizeof buf) != nullptr) previous_ = buf;
  EXPECT_TRUE(dir_.isValid());
  EXPECT_EQ(chdir(dir_.path().toLocal8Bit().constData()), 0);
}

WorkDir::~WorkDir() {
  if (!previous_.empty()) (void)chdir(previous_.c_str());
}

std::string WorkDir::Path(const std::string& file) const {
  return dir_.path().toStdString() + "/" + file;
}

void Exec(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK) << file;
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "") << "\n" << sql;
  sqlite3_free(error);
  sqlite3_close(db);
}

Rows Query(const std::string& file, const std::string& sql) {
  Rows rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file;
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
  } else {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        row.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(std::move(row));
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

std::string QueryOne(const std::string& file, const std::string& sql) {
  const Rows rows = Query(file, sql);
  if (rows.empty() || rows[0].empty()) return "<no row>";
  return rows[0][0];
}

std::string FileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace testsupport
