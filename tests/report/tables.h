// Table files for the report tests, made in a temporary directory with SQLite itself.
#pragma once

#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace report::test {

struct Bill {
  std::optional<std::string> item;
  std::optional<double> amount;
  std::optional<bool> paid;
  std::optional<std::string> payon;
};

class TableDir {
 public:
  TableDir() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary directory");
  }
  std::string Path() const { return dir_.path().toStdString(); }
  QString File(const QString& name) const { return dir_.filePath(name); }

  // Runs `sql` on the table file `name` (made when missing).
  void Exec(const std::string& name, const std::string& sql) const {
    sqlite3* db = nullptr;
    if (sqlite3_open((Path() + "/" + name).c_str(), &db) != SQLITE_OK) Fail(db);
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "?";
      sqlite3_free(error);
      sqlite3_close(db);
      throw std::runtime_error(message);
    }
    sqlite3_close(db);
  }

  // expenses.DB as the program's tables have it, with these rows in this order.
  void Expenses(const std::vector<Bill>& bills, int itemLength = 30) const {
    std::string sql = "CREATE TABLE expenses (\"Item\" ALPHA(" + std::to_string(itemLength) +
                      "), \"Amount\" CURRENCY, \"Paid\" LOGICAL, \"Payon\" DATE);";
    sql += "BEGIN;";
    for (const Bill& b : bills) {
      sql += "INSERT INTO expenses VALUES (" + Text(b.item) + "," +
             (b.amount ? Number(*b.amount) : "NULL") + "," +
             (b.paid ? (*b.paid ? "1" : "0") : "NULL") + "," + Text(b.payon) + ");";
    }
    sql += "COMMIT;";
    Exec("expenses.DB", sql);
  }
  // `count` unpaid bills "Bill <n>" of n cents... amounts 1.00, 2.00, ...
  void ManyExpenses(int count) const {
    std::vector<Bill> bills;
    for (int i = 1; i <= count; ++i)
      bills.push_back({"Bill " + std::to_string(i), double(i), false, "2026-12-01"});
    Expenses(bills);
  }

  // income.db with one row, or none.
  void Income(std::optional<double> wage, std::optional<long long> checksLeft,
              bool row = true) const {
    std::string sql = "CREATE TABLE income (\"Wage\" CURRENCY, \"Checksleft\" SMALLINT);";
    if (row)
      sql += "INSERT INTO income VALUES (" + (wage ? Number(*wage) : std::string("NULL")) + "," +
             (checksLeft ? std::to_string(*checksLeft) : std::string("NULL")) + ");";
    Exec("income.db", sql);
  }

 private:
  // SQL wants '.' whatever the locale the test runs under: no printf.
  static std::string Number(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    return std::string(buf, r.ptr);
  }
  static std::string Text(const std::optional<std::string>& s) {
    if (!s) return "NULL";
    std::string out = "'";
    for (char c : *s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  [[noreturn]] static void Fail(sqlite3* db) {
    const std::string message = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    throw std::runtime_error(message);
  }
  QTemporaryDir dir_;
};

}  // namespace report::test
