// Table files for GUI tests: a temporary directory that is the working directory while it
// lives, tables made in it with SQL, and their rows read back through sqlite3.
#pragma once

#include <QTemporaryDir>
#include <string>
#include <vector>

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

using Rows = std::vector<std::vector<std::string>>;
// The rows of a query, each value as text ("NULL" for an empty one).
Rows Query(const std::string& file, const std::string& sql);
std::string QueryOne(const std::string& file, const std::string& sql);
std::string FileBytes(const std::string& file);

// The sample tables' columns (as in samples/), each with the given rows' SQL.
extern const char* const kCheckbookSchema;
extern const char* const kExpensesSchema;
extern const char* const kIncomeSchema;

}  // namespace testsupport
