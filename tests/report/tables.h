// Table files for the report tests, made in a temporary directory with SQLite itself, with
// the samples' columns (from the test tables library) and each test's own rows.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <charconv>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tables/tables.h"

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

  // Runs `sql` on the table file `name` (made when missing); throws std::runtime_error.
  void Exec(const std::string& name, const std::string& sql) const {
    testtables::Exec(Path() + "/" + name, sql);
  }

  // expenses.DB as the program's tables have it, with these rows in this order; Item as
  // long as the samples have it unless itemLength says otherwise.
  void Expenses(const std::vector<Bill>& bills, std::optional<int> itemLength = {}) const {
    std::string sql = testtables::SampleSchema("expenses");
    if (itemLength) sql = WithItemLength(sql, *itemLength);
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
    std::string sql = testtables::SampleSchema("income");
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
  // The expenses schema with its Item column's declared length replaced.
  static std::string WithItemLength(const std::string& schema, int length) {
    static const std::regex item(R"(("Item"\s+ALPHA\()\d+\))");
    if (!std::regex_search(schema, item))
      throw std::runtime_error("no \"Item\" ALPHA(n) in the expenses schema:\n" + schema);
    return std::regex_replace(schema, item, "$01" + std::to_string(length) + ")",
                              std::regex_constants::format_first_only);
  }
  QTemporaryDir dir_;
};

}  // namespace report::test
