// Helper process for the dataset engine's tests that need a second process.
//   child crash DIR          posts rows into DIR/crash.db forever, printing each n whose Post
//                            returned; the test kills it at a random moment
//   child post DIR FILE      appends one row to DIR/FILE (columns n, pad), printing "posting"
//                            before its Post and "posted" once it returned; for tracing
//   child serve              reads commands from stdin, one per line, answers "ok" or
//                            "err <message>" (see Run below); a second user of a table file
//   child readonly DIR FILE  drops to user nobody when run as root, then reports what the
//                            table object allows on FILE, one line per operation
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/db/errors.h"
#include "platform/db/table.h"

namespace {

template <class F>
std::string Try(F f) {
  try {
    f();
    return "ok";
  } catch (const std::exception& e) {
    return std::string("err ") + e.what();
  }
}

int Crash(const std::string& dir) {
  db::Table t("Table1");
  t.SetDatabaseName(dir);
  t.SetTableName("crash.db");
  t.Open();
  std::int64_t n = 0;
  for (t.First(); !t.Eof(); t.Next())
    n = std::max<std::int64_t>(n, static_cast<std::int64_t>(t.FieldByName("n").AsFloat()));
  const std::string pad(200, 'x');
  for (std::int64_t i = n + 1;; ++i) {
    if (i % 3 == 0) {
      // In the middle: exercises the row id room and the renumbering.
      t.MoveToRecNo(t.RecordCount() / 2);
      t.Insert();
    } else if (i % 7 == 0 && !t.IsEmpty()) {
      t.Edit();  // rewrite an existing row: its n stays
      t.FieldByName("pad").SetAsString(pad.substr(0, static_cast<std::size_t>(i % 200)));
      t.Post();
      continue;
    } else {
      t.Append();
    }
    t.FieldByName("n").SetAsFloat(static_cast<double>(i));
    t.FieldByName("pad").SetAsString(pad);
    t.Post();
    std::printf("%lld\n", static_cast<long long>(i));
    std::fflush(stdout);
  }
}

int PostOne(const std::string& dir, const std::string& file) {
  db::Table t("Table1");
  t.SetDatabaseName(dir);
  t.SetTableName(file);
  t.Open();
  t.Append();
  t.FieldByName("n").SetAsFloat(1);
  t.FieldByName("pad").SetAsString("one row");
  std::printf("posting\n");
  std::fflush(stdout);
  t.Post();
  std::printf("posted\n");
  std::fflush(stdout);
  return 0;
}

int Serve() {
  std::unique_ptr<db::Table> t;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::string reply;
    if (cmd == "open") {
      std::string dir, name;
      in >> dir >> name;
      t = std::make_unique<db::Table>("Table1");
      t->SetDatabaseName(dir);
      t->SetTableName(name);
      reply = Try([&] { t->Open(); });
    } else if (cmd == "edit") {
      long long n = 0;
      in >> n;
      reply = Try([&] {
        t->MoveToRecNo(n);
        t->Edit();
      });
    } else if (cmd == "set") {
      std::string field, value;
      in >> field >> value;
      reply = Try([&] { t->FieldByName(field).SetAsString(value); });
    } else if (cmd == "post") {
      reply = Try([&] { t->Post(); });
    } else if (cmd == "cancel") {
      reply = Try([&] { t->Cancel(); });
    } else if (cmd == "delete") {
      long long n = 0;
      in >> n;
      reply = Try([&] {
        t->MoveToRecNo(n);
        t->Delete();
      });
    } else if (cmd == "insert") {
      long long n = 0;
      in >> n;
      reply = Try([&] {
        t->MoveToRecNo(n);
        t->Insert();
      });
    } else if (cmd == "openclose") {
      // Another object over the same file opens and closes: its descriptor closes.
      reply = Try([&] {
        db::Table other("Table2");
        other.SetDatabaseName(t->DatabaseName());
        other.SetTableName(t->TableName());
        other.Open();
        other.Edit();
        other.Cancel();
        other.Close();
      });
    } else if (cmd == "quit") {
      return 0;
    } else {
      reply = "err unknown command";
    }
    std::cout << reply << std::endl;
  }
  return 0;
}

int ReadOnly(const std::string& dir, const std::string& file) {
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
        ::setuid(nobody->pw_uid) != 0) {
      std::printf("cannot become nobody\n");
      return 2;
    }
  }
  db::Table t("Table1");
  t.SetDatabaseName(dir);
  t.SetTableName(file);
  std::printf("open %s\n", Try([&] { t.Open(); }).c_str());
  if (!t.Active()) return 0;
  std::printf("canmodify %d\n", t.CanModify() ? 1 : 0);
  std::string items;
  for (t.First(); !t.Eof(); t.Next()) items += t.FieldByName("Item").AsString() + ",";
  std::printf("rows %s\n", items.c_str());
  std::printf("edit %s\n", Try([&] { t.Edit(); }).c_str());
  std::printf("insert %s\n", Try([&] { t.Insert(); }).c_str());
  std::printf("append %s\n", Try([&] { t.Append(); }).c_str());
  std::printf("delete %s\n", Try([&] { t.Delete(); }).c_str());
  std::printf("state %d\n", static_cast<int>(t.State()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "crash" && argc > 2) return Crash(argv[2]);
    if (mode == "post" && argc > 3) return PostOne(argv[2], argv[3]);
    if (mode == "serve") return Serve();
    if (mode == "readonly" && argc > 3) return ReadOnly(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child: %s\n", e.what());
    return 3;
  }
  std::fprintf(stderr, "usage: child crash DIR | post DIR FILE | serve | readonly DIR FILE\n");
  return 2;
}
