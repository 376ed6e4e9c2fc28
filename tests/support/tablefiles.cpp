// The GUI tests' working folder and table files, through the test-tables library.
#include "tests/support/tablefiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

// Gives GUI tests a temporary working directory and SQL access to the table files in it. WorkDir
// changes the whole process's current directory, so relative table names resolve there while it
// lives. Exec and Query turn the library's std::runtime_error into a recorded failure and let the
// test go on; the schema functions let it through.
std::string CheckbookSchema() { return testtables::SampleSchema("checkbk"); }
std::string ExpensesSchema() { return testtables::SampleSchema("expenses"); }
std::string IncomeSchema() { return testtables::SampleSchema("income"); }

WorkDir::WorkDir() {
  char buf[4096];
  if (getcwd(buf, sizeof buf) != nullptr) previous_ = buf;
  EXPECT_TRUE(dir_.isValid());
  EXPECT_EQ(chdir(dir_.path().toLocal8Bit().constData()), 0);
}

WorkDir::~WorkDir() {
  // Runs before dir_ is destroyed, so the process has left the folder when QTemporaryDir deletes
  // it.
  if (!previous_.empty()) (void)chdir(previous_.c_str());
}

std::string WorkDir::Path(const std::string& file) const {
  return dir_.path().toStdString() + "/" + file;
}

void Exec(const std::string& file, const std::string& sql) {
  try {
    testtables::Exec(file, sql);
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
  }
}

Rows Query(const std::string& file, const std::string& sql) {
  try {
    return testtables::Query(file, sql);
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
    return {};
  }
}

std::string QueryOne(const std::string& file, const std::string& sql) {
  const Rows rows = Query(file, sql);
  // A failed query ends here too, since Query then returns no rows.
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
