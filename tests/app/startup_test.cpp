// The real program started as a child process: a table it cannot open ends the start-up
// with the last-resort box and exit code 1, no window, and the files untouched.
#include <gtest/gtest.h>

#include <QProcess>

#include "tests/support/tablefiles.h"

namespace {

using testsupport::Exec;
using testsupport::FileBytes;

struct StartupCase {
  const char* name;
  const char* income;  // nullptr: no income.db at all
  const char* className;
};

void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

class StartupTest : public testing::TestWithParam<StartupCase> {};

TEST_P(StartupTest, TableThatCannotOpenEndsWithApplicationError) {
  testsupport::WorkDir work;
  Exec(work.Path("checkbk.db"), testsupport::CheckbookSchema());
  Exec(work.Path("expenses.DB"), testsupport::ExpensesSchema());
  if (GetParam().income != nullptr) {
    FILE* f = fopen(work.Path("income.db").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(GetParam().income, f);
    fclose(f);
  }
  const std::string checkbook = FileBytes(work.Path("checkbk.db"));
  const std::string expenses = FileBytes(work.Path("expenses.DB"));
  const std::string income = FileBytes(work.Path("income.db"));

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("FERN_UNATTENDED", "1");  // the box would wait for a click that never comes
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(QString::fromStdString(work.Path("")));
  program.start(FERNBOOK_PATH, {});
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  const QString err = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_TRUE(err.contains("Application Error")) << err.toStdString();
  EXPECT_TRUE(
      err.contains(QString("Exception %1 in module fernbook at ").arg(GetParam().className)))
      << err.toStdString();
  EXPECT_EQ(FileBytes(work.Path("checkbk.db")), checkbook);
  EXPECT_EQ(FileBytes(work.Path("expenses.DB")), expenses);
  EXPECT_EQ(FileBytes(work.Path("income.db")), income);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartupTest,
    testing::Values(StartupCase{"IncomeMissing", nullptr, "EDBEngineError"},
                    StartupCase{"IncomeDamaged", "this is no table file\n", "EDBEngineError"}),
    [](const testing::TestParamInfo<StartupCase>& info) { return info.param.name; });

}  // namespace
