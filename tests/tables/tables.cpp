// The sample tables' SQL read from samples/ and SQL run on table files with sqlite3, for the
// tests and the benchmarks.
#include "tests/tables/tables.h"

#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace testtables {
namespace {

// Reads the samples' SQL and runs SQL on table files, with a fresh SQLite connection for each
// operation. Open and ExecOn do the shared work, and SQLite's errors go through Fail as exceptions
// that carry the SQL. Db and Stmt release their handles when such an exception unwinds the stack.
// MakeSampleTables builds on SampleSchema and Exec, so each of its tables is made and filled by
// one SQL text.
struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

struct FinalizeStmt {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, FinalizeStmt>;

[[noreturn]] void Fail(const std::string& where, const std::string& message,
                       const std::string& sql) {
  throw std::runtime_error(where + ": " + message + "\n" + sql);
}

Db Open(const std::string& file, int flags, const std::string& sql) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  // Owned before rc is looked at: SQLite usually hands back a handle even when opening fails, and
  // that one needs closing too.
  Db db(raw);
  if (rc != SQLITE_OK) Fail(file, raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc), sql);
  return db;
}

void ExecOn(sqlite3* db, const std::string& where, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error != nullptr ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    Fail(where, message, sql);
  }
}

}  // namespace

std::string SampleSql(const std::string& sample) {
  const std::string path = std::string(FERN_SAMPLES_DIR) + "/" + sample + ".sql";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the sample table " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SampleSchema(const std::string& sample) {
  // SQLite keeps each CREATE statement's text as written: run the sample in memory and take
  // it back, rather than pick the statement out of the file by hand.
  const std::string sql = SampleSql(sample);
  const std::string where = "sample " + sample;
  Db db = Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, sql);
  ExecOn(db.get(), where, sql);
  const std::string query = "SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), query.c_str(), -1, &raw, nullptr) != SQLITE_OK)
    Fail(where, sqlite3_errmsg(db.get()), query);
  // Declared after db and so finalised before it; sqlite3_close refuses a connection that still
  // has a statement.
  Stmt stmt(raw);
  std::string schema;
  int tables = 0;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    schema = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    ++tables;
  }
  // Two tables would leave only the last one's text in schema, and none would leave it empty.
  if (tables != 1) Fail(where, "not one CREATE TABLE statement", sql);
  return schema + ";";
}

void Exec(const std::string& file, const std::string& sql) {
  Db db = Open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, sql);
  ExecOn(db.get(), file, sql);
}

void MakeSampleTables(const std::string& directory, int rows) {
  const std::string d = directory + "/";
  // Counts from 1: rows = 3 gives i = 1, 2, 3. The first SELECT has no condition, so there is at
  // least one row.
  const std::string series =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(rows) + ") ";
  Exec(d + "checkbk.db",
       SampleSchema("checkbk") + series +
           "INSERT INTO checkbook SELECT '2026-12-01', i, 'Row ' || i, i % 100, NULL, i FROM n;");
  // For i = 501 this makes 'Bill 501' with amount 1 and paid 1, as 501 % 500 and 501 % 2 are both
  // 1.
  Exec(d + "expenses.DB",
       SampleSchema("expenses") + series +
           "INSERT INTO expenses SELECT 'Bill ' || i, i % 500, i % 2, '2026-12-19' FROM n;");
  Exec(d + "income.db",
       SampleSchema("income") + series + "INSERT INTO income SELECT 1180.40, 1 FROM n;");
}

Rows Query(const std::string& file, const std::string& sql) {
  // Without the create flag a missing file is an error here, not a new empty database.
  Db db = Open(file, SQLITE_OPEN_READONLY, sql);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
    Fail(file, sqlite3_errmsg(db.get()), sql);
  Stmt stmt(raw);
  Rows rows;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    Row row;
    for (int c = 0; c < sqlite3_column_count(stmt.get()); ++c) {
      const unsigned char* text = sqlite3_column_text(stmt.get(), c);
      // A null pointer stands for SQL NULL, while an empty string stays empty.
      row.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(std::move(row));
  }
  // The loop also ends on an error, which would otherwise pass for a shorter result.
  if (rc != SQLITE_DONE) Fail(file, sqlite3_errmsg(db.get()), sql);
  return rows;
}

}  // namespace testtables
