// Opening documents and starting programs: the real launcher's choices and the recording one.
#include "platform/shell/launcher.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/casename.h"
#include "tests/support/desktop_env.h"

namespace {

using shell::RecordingLauncher;
using Request = RecordingLauncher::Request;
namespace fs = std::filesystem;

// Runs each test in a fresh working directory, as the program runs in the tables' directory.
class InTempDir : public testing::Test {
 protected:
  // The working directory belongs to the whole process, so the old one is kept for TearDown to put
  // back.
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(desk.Root());
  }
  // Runs before the members are destroyed, so the process has already left desk.Root() when desk
  // goes away.
  void TearDown() override { fs::current_path(previous_); }

  testsupport::DesktopEnv desk;
  fs::path previous_;
};

// Swaps in a launcher that records requests, so these tests can check what would be started or
// opened without running a program. Each test fills rec.programs with the programs to be found,
// calls the shell functions, and compares rec.requests.
class ExecuteFileTest : public InTempDir {
 protected:
  // Must come before `use`, which refers to it: members are built in this order and destroyed in
  // reverse, so the recorder outlives its installation.
  RecordingLauncher rec;
  shell::ScopedLauncher use{rec};
};

// A result above 32 means success and 32 or less means failure, the ShellExecute convention that
// all these tests check. A program really called calc wins over the desktop calculator that is
// also installed.
TEST_F(ExecuteFileTest, CalcStartsTheProgramOfThatName) {
  rec.programs = {{"calc", "/opt/bin/calc"}, {"gnome-calculator", "/usr/bin/gnome-calculator"}};
  EXPECT_GT(shell::ExecuteFile("calc", "", "", shell::SW_SHOWNORMAL), 32);
  EXPECT_GT(shell::ExecuteFile("calc", "", "", shell::SW_SHOWNORMAL), 32);
  const Request start{Request::kStart, "/opt/bin/calc", {}, ""};
  EXPECT_EQ(rec.requests, (std::vector<Request>{start, start})) << "each call starts it again";
}

struct CalcCase {
  std::vector<std::string> installed;
  const char* started;  // null: nothing
};

void PrintTo(const CalcCase& c, std::ostream* os) {
  for (const auto& name : c.installed) *os << name << ' ';
  *os << "-> " << (c.started ? c.started : "nothing");
}

// Runs when no program is called calc, so the choice falls to the known desktop calculators.
class CalculatorFallback : public ExecuteFileTest, public testing::WithParamInterface<CalcCase> {};

TEST_P(CalculatorFallback, TakesTheFirstDesktopCalculatorInstalled) {
  // Each installed name maps to /usr/bin/<name>, which is why the expected values below are full
  // paths.
  for (const auto& name : GetParam().installed) rec.programs[name] = "/usr/bin/" + name;
  const int result = shell::ExecuteFile("calc", "", "", shell::SW_SHOWNORMAL);
  if (GetParam().started) {
    EXPECT_GT(result, 32);
    EXPECT_EQ(rec.requests, (std::vector<Request>{{Request::kStart, GetParam().started, {}, ""}}));
  } else {
    // Failure must show in both places: a low result and no request recorded.
    EXPECT_LE(result, 32);
    EXPECT_TRUE(rec.requests.empty());
  }
}

// The cases list the programs out of preference order on purpose for the check: kcalc must win
// although xcalc is named first, and gnome-calculator although mate-calc is. xcalc is taken when
// it is alone, while bc and dc do not count as desktop calculators.
INSTANTIATE_TEST_SUITE_P(
    Installed, CalculatorFallback,
    testing::Values(CalcCase{{"xcalc", "kcalc", "galculator"}, "/usr/bin/kcalc"},
                    CalcCase{{"xcalc", "qalculate-gtk"}, "/usr/bin/qalculate-gtk"},
                    CalcCase{{"mate-calc", "gnome-calculator"}, "/usr/bin/gnome-calculator"},
                    CalcCase{{"xcalc"}, "/usr/bin/xcalc"}, CalcCase{{"bc", "dc"}, nullptr},
                    CalcCase{{}, nullptr}),
    testsupport::PrintedName());

// One file called calc lies in the working directory and another in the directory passed to the
// call. Neither may be picked, yet the passed directory must still reach the calculator as its
// own.
TEST_F(ExecuteFileTest, AFileNamedCalcInTheWorkingDirectoryIsNotTheCalculator) {
  testsupport::WriteFile(desk.Root() + "/calc", "#!/bin/sh\n");
  testsupport::WriteFile(desk.Root() + "/work/calc", "#!/bin/sh\n");
  rec.programs = {{"gnome-calculator", "/usr/bin/gnome-calculator"}};
  EXPECT_GT(shell::ExecuteFile("calc", "", "", shell::SW_SHOWNORMAL), 32);
  EXPECT_GT(shell::ExecuteFile("calc", "", desk.Root() + "/work", shell::SW_SHOWNORMAL), 32);
  EXPECT_EQ(rec.requests,
            (std::vector<Request>{
                {Request::kStart, "/usr/bin/gnome-calculator", {}, ""},
                {Request::kStart, "/usr/bin/gnome-calculator", {}, desk.Root() + "/work"}}));

  // With the earlier requests and the program list emptied, just the two files remain, so a
  // request here could come from nothing else.
  rec.requests.clear();
  rec.programs.clear();
  EXPECT_LE(shell::ExecuteFile("calc", "", "", shell::SW_SHOWNORMAL), 32);
  EXPECT_TRUE(rec.requests.empty()) << "no calculator installed: the file is not opened instead";
}

// The fallback belongs to the exact name "calc"; even "calculator" fails with a desktop calculator
// installed.
TEST_F(ExecuteFileTest, OtherProgramsHaveNoFallback) {
  rec.programs = {{"gnome-calculator", "/usr/bin/gnome-calculator"}};
  EXPECT_LE(shell::ExecuteFile("calculator", "", "", shell::SW_SHOWNORMAL), 32);
  EXPECT_TRUE(rec.requests.empty());
}

// The same call is made before and after the file exists. A bare name is resolved against the
// working directory, and the handler gets the absolute path.
TEST_F(ExecuteFileTest, HelpFileOpensWithItsHandlerFromTheWorkingDirectory) {
  EXPECT_LE(shell::ExecuteFile("fernhelp.hlp", "", "", shell::SW_SHOWNORMAL), 32);
  EXPECT_TRUE(rec.requests.empty()) << "a missing help file starts nothing";

  testsupport::WriteFile(desk.Root() + "/fernhelp.hlp", "help");
  EXPECT_GT(shell::ExecuteFile("fernhelp.hlp", "", "", shell::SW_SHOWNORMAL), 32);
  EXPECT_EQ(rec.requests,
            (std::vector<Request>{{Request::kOpen, desk.Root() + "/fernhelp.hlp", {}, ""}}));
}

// The file exists in docs alone, so the second call, without a directory, has to fail and leave a
// single request. The leading dash makes the bare name look like an option.
TEST_F(ExecuteFileTest, DocumentsAreLookedUpInTheGivenDirectoryFirst) {
  testsupport::WriteFile(desk.Root() + "/docs/-n.txt", "x");
  EXPECT_GT(shell::ExecuteFile("-n.txt", "", desk.Root() + "/docs", 1), 32);
  EXPECT_LE(shell::ExecuteFile("-n.txt", "", "", 1), 32) << "not in the working directory";
  // Stops the test here if the count is wrong, since indexing an empty list below would be
  // undefined.
  ASSERT_EQ(rec.requests.size(), 1u);
  EXPECT_EQ(rec.requests[0].target, desk.Root() + "/docs/-n.txt")
      << "an absolute path, so no handler takes the name for an option";
}

// Quotes group "b c" into one argument and are removed; otherwise spaces alone split. So $HOME;rm
// stays one unexpanded argument, * is not matched against files, and the two spaces before `x` add
// no empty argument.
TEST_F(ExecuteFileTest, ParametersBecomeArgumentsAndNeverReachAShell) {
  rec.programs = {{"tool", "/usr/bin/tool"}};
  shell::ExecuteFile("tool", "-a \"b c\" $HOME;rm *  `x`", "/tmp", shell::SW_SHOWNORMAL);
  ASSERT_EQ(rec.requests.size(), 1u);
  EXPECT_EQ(rec.requests[0].args, (std::vector<std::string>{"-a", "b c", "$HOME;rm", "*", "`x`"}));
  EXPECT_EQ(rec.requests[0].dir, "/tmp");
}

// Covers a program that is found but does not start, an empty name and a missing file. An
// exception from any of them would fail the test.
TEST_F(ExecuteFileTest, FailuresAreResultsOnly) {
  rec.programs = {{"calc", "/usr/bin/calc"}};
  rec.succeed = false;
  EXPECT_LE(shell::ExecuteFile("calc", "", "", 1), 32);
  EXPECT_LE(shell::ExecuteFile("", "", "", 1), 32);
  EXPECT_LE(shell::ExecuteFile("no/such/file", "", "", 1), 32);
}

TEST_F(ExecuteFileTest, ShellOpenHandsAddressesOverWhole) {
  EXPECT_GT(shell::ShellExecute(nullptr, "open", "mailto:info@example.com", "", "", 1), 32);
  EXPECT_GT(shell::ShellExecute(nullptr, "open", "http://www.example.com/a b?c=$(d)", "", "", 1),
            32);
  EXPECT_GT(shell::ShellExecute(nullptr, "open", "http://", "", "", 1), 32);
  EXPECT_LE(shell::ShellExecute(nullptr, "print", "http://www.example.com", "", "", 1), 32);
  EXPECT_EQ(rec.requests, (std::vector<Request>{
                              {Request::kOpen, "mailto:info@example.com", {}, ""},
                              {Request::kOpen, "http://www.example.com/a b?c=$(d)", {}, ""},
                              {Request::kOpen, "http://", {}, ""},
                          }));
}

// The real launcher, with recording scripts in place of the desktop's programs.
class ProcessLauncherTest : public InTempDir {};

// The recorder logs a cwd line, one line per argument, and "--" to close each run. The program
// runs detached, so the log has to be waited for.
TEST_F(ProcessLauncherTest, StartsCalcDetachedWithAnArgumentList) {
  desk.AddRecorder("calc");
  EXPECT_GT(shell::ExecuteFile("calc", "", "", shell::SW_SHOWNORMAL), 32);
  EXPECT_EQ(desk.WaitForLog("calc"), "cwd=" + desk.Root() + "\n--\n");
  fs::create_directory(desk.Root() + "/work");
  EXPECT_GT(shell::ExecuteFile("calc", "\"a b\" ;ls", desk.Root() + "/work", 1), 32);
  // The log accumulates, so the expected text holds the first run as well as the second.
  EXPECT_EQ(desk.WaitForLog("calc", 2),
            "cwd=" + desk.Root() + "\n--\ncwd=" + desk.Root() + "/work\na b\n;ls\n--\n");
}

// The document arrives as an absolute path and the address as it was given, each as a single
// argument.
TEST_F(ProcessLauncherTest, OpensDocumentsAndAddressesWithXdgOpen) {
  desk.AddRecorder("xdg-open");
  // The missing file starts nothing, so the log holds only what follows it.
  EXPECT_LE(shell::ExecuteFile("fernhelp.hlp", "", "", shell::SW_SHOWNORMAL), 32);
  testsupport::WriteFile(desk.Root() + "/fernhelp.hlp", "help");
  EXPECT_GT(shell::ExecuteFile("fernhelp.hlp", "", "", shell::SW_SHOWNORMAL), 32);
  EXPECT_EQ(desk.WaitForLog("xdg-open"),
            "cwd=" + desk.Root() + "\n" + desk.Root() + "/fernhelp.hlp\n--\n");
  EXPECT_GT(shell::ShellExecute(nullptr, "open", "mailto:info@example.com", "", "", 1), 32);
  EXPECT_EQ(desk.WaitForLog("xdg-open", 2), "cwd=" + desk.Root() + "\n" + desk.Root() +
                                                "/fernhelp.hlp\n--\n" + "cwd=" + desk.Root() +
                                                "\nmailto:info@example.com\n--\n");
}

// The PATH holds a relative directory, an empty entry and a dot; an empty entry traditionally
// means the working directory. Runnable copies wait in rel, so a search that followed relative
// entries would find them and succeed.
TEST_F(ProcessLauncherTest, RelativePathEntriesAreNotSearched) {
  testsupport::WriteFile(desk.Root() + "/fernhelp.hlp", "help");
  const std::string recorder = desk.AddRecorder("xdg-open");
  fs::create_directory(desk.Root() + "/rel");
  fs::copy_file(recorder, desk.Root() + "/rel/xdg-open");
  fs::copy_file(recorder, desk.Root() + "/rel/tool");
  desk.Env().Set("PATH", "rel::.");
  EXPECT_LE(shell::ExecuteFile("fernhelp.hlp", "", "", 1), 32);
  EXPECT_LE(shell::ExecuteFile("tool", "", "", 1), 32);
  EXPECT_TRUE(testsupport::ReadFile(desk.LogPath("xdg-open")).empty());
}

// The help file does exist, so the first failure comes from the lack of xdg-open and not from a
// missing document.
TEST_F(ProcessLauncherTest, WithoutXdgOpenNothingOpens) {
  desk.Env().Set("PATH", desk.Root() + "/empty");
  testsupport::WriteFile(desk.Root() + "/fernhelp.hlp", "help");
  EXPECT_LE(shell::ExecuteFile("fernhelp.hlp", "", "", 1), 32);
  EXPECT_LE(shell::ExecuteFile("calc", "", "", 1), 32);
}

}  // namespace
