// Table files for GUI tests: a temporary directory that is the working directory while it
// lives, tables made in it with SQL, and their rows read back through sqlite3 (the test
// tables library, its errors turned into test failures).
#pragma once

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "tests/tables/tables.h"

namespace testsupport {

class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  std::string Path(const std::string& file) const;

 private:
  QTemporaryDir dir_;
  std::string previous_;
};

// Runs SQL on the file (made when missing); fails the test on an error.
void Exec(const std::string& file, const std::string& sql);

using Rows = testtables::Rows;
// The rows of a query, each value as text ("NULL" for an empty one); none on an error.
Rows Query(const std::string& file, const std::string& sql);
std::string QueryOne(const std::string& file, const std::string& sql);
std::string FileBytes(const std::string& file);

// The sample tables' CREATE TABLE statements, read from samples/, for a test's own rows to
// follow.
std::string CheckbookSchema();
std::string ExpensesSchema();
std::string IncomeSchema();

}  // namespace testsupport
