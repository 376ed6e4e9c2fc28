// What must hold across processes: rows whose Post returned survive a kill and are synced to
// the disk, row locks between processes, read-only files, and files that are no table files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "platform/db/errors.h"
#include "tests/db/dbtest.h"

namespace {

using dbtest::Rows;
using dbtest::Sql;

// Waits on a child process are caps against a hang, never a measure of speed: generous, so
// that a slow or loaded machine (the sanitizer build) waits as long as it needs.
constexpr int kHangMs = 60000;

// A helper process (the test child, or `program` looked up on PATH) with pipes to its stdin
// and from its stdout.
class Child {
 public:
  explicit Child(std::vector<std::string> args, std::string program = FERN_DB_CHILD) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      std::vector<char*> argv;
      argv.push_back(program.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Child() {
    if (pid_ > 0) Kill();
    ::close(to_);
    ::close(from_);
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // One line of output, or "timeout" after the given time.
  std::string ReadLine(int timeoutMs = kHangMs) {
    for (;;) {
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return "timeout";
      char chunk[4096];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return "eof";
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Everything still to come, until the child's end of the pipe closes.
  std::string ReadAll() {
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(from_, chunk, sizeof chunk)) > 0)
      buf_.append(chunk, static_cast<std::size_t>(n));
    return std::exchange(buf_, {});
  }
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    EXPECT_EQ(::write(to_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    return ReadLine();
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buf_;
};

std::string Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// Children post rows without end and are killed at random moments; every row whose Post
// returned must be there afterwards, in an intact file. The random moment counts from the
// child's first confirmed post, so that a kill always lands among posts however slowly the
// child starts, and rounds go on until enough posts were confirmed: each round confirms at
// least one, so the rounds are bounded whatever the machine's speed.
TEST(CrashSafety, EveryRowWhosePostReturnedSurvivesAKill) {
  constexpr int kMinRounds = 30;
  constexpr std::size_t kConfirmedPosts = 100;
  dbtest::TempDir dir;
  const std::string file = dir.File("crash.db");
  Sql(file, "CREATE TABLE t (n INTEGER, pad TEXT)");
  std::mt19937 rng(20261201);
  std::uniform_int_distribution<int> delayUs(0, 60000);
  std::set<long long> confirmed;
  for (int round = 0; round < kMinRounds || confirmed.size() < kConfirmedPosts; ++round) {
    {
      Child child({"crash", dir.Path().string()});
      const std::string first = child.ReadLine();
      ASSERT_NE(first, "timeout") << "round " << round << ": no post confirmed in "
                                  << kHangMs / 1000 << " s, the child hangs";
      ASSERT_NE(first, "eof") << "round " << round << ": the child ended before its first post";
      confirmed.insert(std::stoll(first));
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
      child.Kill();
      std::istringstream lines(child.ReadAll());
      for (std::string l; std::getline(lines, l);)
        if (!l.empty()) confirmed.insert(std::stoll(l));
    }
    // The next open recovers from the journal left by the kill.
    db::Table t("Table1");
    t.SetDatabaseName(dir.Path().string());
    t.SetTableName("crash.db");
    ASSERT_NO_THROW(t.Open()) << "round " << round;
    std::set<long long> stored;
    for (t.First(); !t.Eof(); t.Next())
      stored.insert(static_cast<long long>(t.FieldByName("n").AsFloat()));
    t.Close();
    ASSERT_EQ(Rows(file, "PRAGMA integrity_check"), std::vector<std::string>{"ok"})
        << "round " << round;
    for (long long n : confirmed)
      ASSERT_TRUE(stored.count(n)) << "row " << n << " lost in round " << round;
  }
}

// A kill leaves the written pages in the kernel's cache, so the test above cannot tell a
// synced Post from one that only wrote. This one watches the system calls of one Post in a
// child process: the rollback journal is synced before and after its header records the
// saved pages, the directory is synced so that the new journal's name survives a power loss,
// the table file is synced after it was written, and the directory again once the journal is
// deleted (else a power loss could bring the journal back, which would undo the commit), all
// before Post returns.
TEST(Durability, PostSyncsJournalDirectoryAndTableFileBeforeItReturns) {
  dbtest::TempDir dir;
  const std::filesystem::path base = std::filesystem::canonical(dir.Path());
  const std::string file = (base / "t.db").string();
  Sql(file, "CREATE TABLE t (n INTEGER, pad TEXT); INSERT INTO t VALUES (0, 'first');");
  const std::string log = (base / "trace.log").string();
  // LeakSanitizer cannot run under ptrace; the sanitizer build keeps its other checks.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions =
      "ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
  {
    Child traced({"-f", "-y", "-qq", "-e", "trace=fsync,fdatasync,write", "-o", log, "-E",
                  asanOptions, FERN_DB_CHILD, "post", base.string(), "t.db"},
                 "strace");
    EXPECT_EQ(traced.ReadLine(), "posting");
    EXPECT_EQ(traced.ReadLine(), "posted");
    EXPECT_EQ(traced.ReadLine(), "eof");
    const int status = traced.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "strace or the child failed (status " << status
        << "); scripts/setup installs strace, and the tests need ptrace";
  }
  ASSERT_EQ(Rows(file, "SELECT count(*) FROM t"), std::vector<std::string>{"2"});

  // The syncs between the two lines, each named by what its descriptor is.
  std::ifstream in(log);
  const std::regex sync(R"((?:fsync|fdatasync)\(\d+<([^>]*)>\)\s*=\s*0)");
  std::vector<std::string> syncs;
  bool posting = false, posted = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find(R"(write(1<)") != std::string::npos) {
      if (line.find(R"("posting\n")") != std::string::npos) posting = true;
      if (line.find(R"("posted\n")") != std::string::npos) posted = true;
      continue;
    }
    std::smatch m;
    if (!posting || posted || !std::regex_search(line, m, sync)) continue;
    const std::string path = m[1];
    syncs.push_back(path == file                ? "table"
                    : path == file + "-journal" ? "journal"
                    : path == base.string()     ? "directory"
                                                : path);
  }
  ASSERT_TRUE(posting && posted) << "the trace lacks the child's lines:\n" << Bytes(log);
  // In this order, others in between allowed.
  const std::vector<std::string> needed = {"journal", "directory", "journal", "table", "directory"};
  std::size_t found = 0;
  for (const std::string& s : syncs)
    if (found < needed.size() && s == needed[found]) ++found;
  std::string seen;
  for (const std::string& s : syncs) seen += s + " ";
  EXPECT_EQ(found, needed.size()) << "syncs of one Post: " << seen;
}

class RowLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    Sql(dir.File("expenses.DB"), dbtest::ExpensesSql());
    ASSERT_EQ(other.Ask("open " + dir.Path().string() + " expenses"), "ok");
    mine.SetDatabaseName(dir.Path().string());
    mine.SetTableName("expenses");
    mine.Open();
  }
  dbtest::TempDir dir;
  Child other{{"serve"}};
  db::Table mine{"Table1"};
};

TEST_F(RowLocks, EditOfARowAnotherProcessEditsFailsUntilItPosts) {
  ASSERT_EQ(other.Ask("edit 1"), "ok");
  EXPECT_EQ(ErrorOf([&] { mine.Edit(); }), "Record locked by another user.");
  EXPECT_EQ(mine.State(), db::DataSetState::Browse);
  EXPECT_EQ(ErrorOf([&] { mine.Delete(); }), "Record locked by another user.");
  mine.Next();
  mine.Edit();  // another row is free
  mine.Cancel();
  mine.First();
  ASSERT_EQ(other.Ask("set Item Rent2"), "ok");
  ASSERT_EQ(other.Ask("post"), "ok");
  mine.Edit();
  EXPECT_EQ(mine.FieldByName("Item").AsString(), "Rent2");  // read afresh
  // Now the other process waits for this one.
  EXPECT_EQ(other.Ask("edit 1"), "err Record locked by another user.");
  mine.Cancel();
  EXPECT_EQ(other.Ask("edit 1"), "ok");
  EXPECT_EQ(other.Ask("cancel"), "ok");
  mine.Edit();
  mine.Post();
  EXPECT_EQ(other.Ask("edit 1"), "ok");
}

TEST_F(RowLocks, TheLockOutlivesOtherObjectsOfTheHolderClosingTheFile) {
  ASSERT_EQ(other.Ask("edit 2"), "ok");
  ASSERT_EQ(other.Ask("openclose"), "ok");
  mine.Next();
  EXPECT_EQ(ErrorOf([&] { mine.Edit(); }), "Record locked by another user.");
  // Likewise here: another object of this process closing does not drop this lock.
  mine.Prior();
  mine.Edit();
  {
    db::Table second("Table2");
    second.SetDatabaseName(dir.Path().string());
    second.SetTableName("expenses");
    second.Open();
    second.Edit();  // same process: never blocked
    second.Cancel();
  }
  EXPECT_EQ(other.Ask("edit 1"), "err Record locked by another user.");
}

TEST_F(RowLocks, LocksDieWithTheirProcess) {
  ASSERT_EQ(other.Ask("edit 1"), "ok");
  EXPECT_EQ(ErrorOf([&] { mine.Edit(); }), "Record locked by another user.");
  other.Kill();
  mine.Edit();
  EXPECT_EQ(mine.State(), db::DataSetState::Edit);
  mine.Post();
}

TEST_F(RowLocks, CloseReleasesTheLock) {
  mine.Edit();
  EXPECT_EQ(other.Ask("edit 1"), "err Record locked by another user.");
  mine.Close();
  EXPECT_EQ(other.Ask("edit 1"), "ok");
}

TEST_F(RowLocks, RenumberingWaitsForOtherProcessesEdits) {
  // Rows 1..4 are dense: an insert before row 2 needs renumbering, which must not move a
  // row another process is editing.
  ASSERT_EQ(other.Ask("edit 4"), "ok");
  mine.Next();
  mine.Insert();
  mine.FieldByName("Item").SetAsString("Mid");
  EXPECT_EQ(ErrorOf([&] { mine.Post(); }),
            "Table is busy: another user is editing it. Try again when that row is saved.");
  EXPECT_EQ(mine.State(), db::DataSetState::Insert);
  ASSERT_EQ(other.Ask("set Item Phone2"), "ok");
  ASSERT_EQ(other.Ask("post"), "ok");
  mine.Post();
  EXPECT_EQ(Rows(dir.File("expenses.DB"), "SELECT Item FROM expenses ORDER BY rowid"),
            (std::vector<std::string>{"Rent", "Mid", "Electricity", "Water", "Phone2"}));
}

TEST(RowLocksOfThisProcess, FollowTheirRowsWhenOneMovesOntoAnothersOldId) {
  // Ids 2 and 3 leave no room: the insert spaces the rows out evenly over 1..100, moving
  // c (id 3) onto d's old id 50 while d moves on to 67. Both rows are edited here.
  dbtest::TempDir dir;
  Sql(dir.File("t.db"),
      "CREATE TABLE t (Item ALPHA(10)); INSERT INTO t (rowid, Item) VALUES (1, 'a'), (2, 'b'), "
      "(3, 'c'), (50, 'd'), (51, 'e'), (100, 'f');");
  auto open = [&] {
    auto t = std::make_unique<db::Table>("Table1");
    t->SetDatabaseName(dir.Path().string());
    t->SetTableName("t.db");
    t->Open();
    return t;
  };
  auto editC = open(), editD = open(), inserter = open();
  editC->MoveToRecNo(3);
  editC->Edit();
  editD->MoveToRecNo(4);
  editD->Edit();
  inserter->MoveToRecNo(3);
  inserter->Insert();
  inserter->FieldByName("Item").SetAsString("new");
  inserter->Post();
  ASSERT_EQ(Rows(dir.File("t.db"), "SELECT rowid, Item FROM t WHERE Item IN ('c', 'd')"),
            (std::vector<std::string>{"50|c", "67|d"}));

  Child other{{"serve"}};
  ASSERT_EQ(other.Ask("open " + dir.Path().string() + " t.db"), "ok");
  EXPECT_EQ(other.Ask("edit 4"), "err Record locked by another user.");  // c
  EXPECT_EQ(other.Ask("edit 5"), "err Record locked by another user.");  // d
  EXPECT_EQ(other.Ask("edit 6"), "ok");                                  // e
  EXPECT_EQ(other.Ask("cancel"), "ok");
  editC->Cancel();
  EXPECT_EQ(other.Ask("edit 4"), "ok");
}

// Files that are no table files: each gives a clear engine error and stays as it was.
struct BadFile {
  const char* name;
  std::function<void(const std::string&)> make;
  std::string message;  // what the error says, "%f" for the file name
};

class BadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, GiveAClearErrorAndStayUnchanged) {
  dbtest::TempDir dir;
  const std::string file = dir.File("bad.db");
  GetParam().make(file);
  const std::string before = Bytes(file);
  struct stat st0 {};
  ::stat(file.c_str(), &st0);
  db::Table t("Table1");
  t.SetDatabaseName(dir.Path().string());
  t.SetTableName("bad.db");
  try {
    t.Open();
    FAIL() << "opened";
  } catch (const db::EDBEngineError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(Bytes(file), before);
  struct stat st1 {};
  ::stat(file.c_str(), &st1);
  EXPECT_EQ(st1.st_mtim.tv_nsec, st0.st_mtim.tv_nsec);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
      << "a file was made";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFiles,
    ::testing::Values(
        BadFile{"ZeroLength", [](const std::string& f) { std::ofstream(f).close(); },
                "Table does not exist: bad.db holds no table."},
        BadFile{"RandomBytes",
                [](const std::string& f) {
                  std::mt19937 rng(7);
                  std::string junk(8192, '\0');
                  for (char& c : junk) c = static_cast<char>(rng());
                  std::ofstream(f, std::ios::binary) << junk;
                },
                "bad.db is not a table file."},
        BadFile{"TextFile",
                [](const std::string& f) { std::ofstream(f) << "Item,Amount\nRent,850\n"; },
                "bad.db is not a table file."},
        BadFile{"NoTable",
                [](const std::string& f) {
                  Sql(f, "CREATE VIEW v AS SELECT 1; PRAGMA user_version=3;");
                },
                "Table does not exist: bad.db holds no table."},
        BadFile{"TwoTables",
                [](const std::string& f) { Sql(f, "CREATE TABLE a (x); CREATE TABLE b (y);"); },
                "bad.db is not a table file: it holds 2 tables."},
        BadFile{"DamagedHeader",
                [](const std::string& f) {
                  Sql(f, "CREATE TABLE a (x); INSERT INTO a VALUES (1);");
                  std::string b = Bytes(f);
                  for (std::size_t i = 100; i < 200 && i < b.size(); ++i) b[i] = '\xff';
                  std::ofstream(f, std::ios::binary | std::ios::trunc) << b;
                },
                "bad.db is damaged."},
        BadFile{
            "NoRowIds",
            [](const std::string& f) { Sql(f, "CREATE TABLE a (x PRIMARY KEY) WITHOUT ROWID;"); },
            "bad.db holds a table without row ids, which this program cannot use."}),
    [](const auto& info) { return std::string(info.param.name); });

// A file the user may read but not write. CI runs as root, who may write anything, so the
// checks run in a child that becomes nobody first.
class ReadOnlyFile : public ::testing::TestWithParam<bool> {};

TEST_P(ReadOnlyFile, OpensAndRefusesChangesWithoutTouchingTheFile) {
  const bool lockedDirectory = GetParam();  // else the file itself is read-only
  dbtest::TempDir dir;
  const std::string file = dir.File("expenses.DB");
  Sql(file, dbtest::ExpensesSql());
  ::chmod(dir.Path().c_str(), lockedDirectory ? 0755 : 0777);
  ::chmod(file.c_str(), lockedDirectory ? 0666 : 0644);
  if (::geteuid() != 0) {
    ::chmod(file.c_str(), lockedDirectory ? 0666 : 0444);
    if (lockedDirectory) ::chmod(dir.Path().c_str(), 0555);
  }
  const std::string before = Bytes(file);
  Child child({"readonly", dir.Path().string(), "expenses"});
  std::vector<std::string> lines;
  for (std::string l; (l = child.ReadLine()) != "eof" && l != "timeout";) lines.push_back(l);
  const std::string ro = "err Table1: Cannot modify a read-only dataset";
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "open ok", "canmodify 0", "rows Rent,Electricity,Water,Phone,", "edit " + ro,
                       "insert " + ro, "append " + ro, "delete " + ro, "state 1"}));
  EXPECT_EQ(Bytes(file), before);
  ::chmod(dir.Path().c_str(), 0700);
  EXPECT_FALSE(std::filesystem::exists(file + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(Permissions, ReadOnlyFile, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Directory" : "File"; });

}  // namespace

// The row count and row number this object keeps follow what another process does to the
// file: its inserts before the current row, its deletes.
TEST_F(RowLocks, KeptCountFollowsAnotherProcessesWrites) {
  while (!mine.Eof()) mine.Next();  // walked to the end: the count is known
  EXPECT_EQ(mine.RecordCount(), 4);
  EXPECT_EQ(mine.RecNo(), 4);
  ASSERT_EQ(other.Ask("insert 2"), "ok");
  ASSERT_EQ(other.Ask("set Item Gas"), "ok");
  ASSERT_EQ(other.Ask("post"), "ok");
  EXPECT_EQ(mine.RecordCount(), 5);
  EXPECT_EQ(mine.RecNo(), 5);  // still on Phone, now fifth
  ASSERT_EQ(other.Ask("delete 1"), "ok");
  ASSERT_EQ(other.Ask("delete 1"), "ok");
  EXPECT_EQ(mine.RecordCount(), 3);
  EXPECT_EQ(mine.RecNo(), 3);
  mine.First();
  EXPECT_EQ(mine.FieldByName("Item").AsString(), "Electricity");
  EXPECT_EQ(mine.RecNo(), 1);
  EXPECT_EQ(mine.RecordCount(), 3);
}
