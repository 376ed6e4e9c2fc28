// Speed and memory of the dataset engine on tables of 10 and 1,000,000 rows.
//
// Each benchmark measures one operation on both tables in the same run, interleaved, and
// reports the time per operation on each (small_us, big_us) and their ratio; the loop
// benchmark reports the engine's time per row against a raw SQLite prepared-statement loop
// over the same columns. Peak memory is measured in child processes, one per table size.
// See bench/README.md for the command and the figures.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/db/field.h"
#include "platform/db/table.h"
#include "tests/tables/tables.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSmall = 10;
constexpr int kBig = 1000000;

// The expenses layout, n rows, made in one transaction with one prepared insert.
void MakeTable(const std::string& file, int n) {
  fs::remove(file);
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  const std::string schema =
      "PRAGMA journal_mode=DELETE;" + testtables::SampleSchema("expenses") + "BEGIN;";
  sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO expenses VALUES (?, ?, ?, ?)", -1, &st, nullptr);
  char item[32];
  for (int i = 1; i <= n; ++i) {
    const int len = std::snprintf(item, sizeof item, "Item number %d", i);
    sqlite3_bind_text(st, 1, item, len, SQLITE_STATIC);
    sqlite3_bind_double(st, 2, (i % 100000) / 100.0);
    sqlite3_bind_int(st, 3, i % 2);
    sqlite3_bind_text(st, 4, "2026-12-01", 10, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

struct Tables {
  fs::path dir;
  bool own = true;
  Tables() {
    const char* env = std::getenv("FERN_BENCH_DIR");
    dir = env ? fs::path(env) : fs::temp_directory_path() / "fern-bench-db";
    if (const char* reuse = std::getenv("FERN_BENCH_REUSE"); reuse && *reuse == '1') {
      own = false;  // a child measuring memory: the parent made the tables
      return;
    }
    fs::create_directories(dir);
    const auto t0 = Clock::now();
    for (int n : {kSmall, 1000, 100000}) MakeTable((dir / Name(n)).string(), n);
    const auto t1 = Clock::now();
    MakeTable((dir / Name(kBig)).string(), kBig);
    std::fprintf(stderr, "made the table of %d rows in %.2f s (all four in %.2f s)\n", kBig,
                 std::chrono::duration<double>(Clock::now() - t1).count(),
                 std::chrono::duration<double>(Clock::now() - t0).count());
  }
  ~Tables() {
    if (own) fs::remove_all(dir);
  }
  static std::string Name(int n) { return "rows" + std::to_string(n) + ".db"; }
};

const Tables& Files() {
  static Tables tables;
  return tables;
}

std::unique_ptr<db::Table> OpenFile(const std::string& name) {
  auto t = std::make_unique<db::Table>("Table1");
  t->SetDatabaseName(Files().dir.string());
  t->SetTableName(name);
  t->Open();
  return t;
}

std::unique_ptr<db::Table> OpenTable(int n) { return OpenFile(Files().Name(n)); }

// Benchmarks that change rows work on a copy, so that the others see n rows.
std::unique_ptr<db::Table> OpenCopy(int n) {
  const std::string copy = "copy-" + Files().Name(n);
  fs::copy_file(Files().dir / Files().Name(n), Files().dir / copy,
                fs::copy_options::overwrite_existing);
  return OpenFile(copy);
}

template <class F>
double Micros(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Runs op(table) on the small and the big table alternately; reports both and the ratio.
template <class Setup, class Op>
void Compare(benchmark::State& state, Setup setup, Op op) {
  auto small = setup(kSmall);
  auto big = setup(kBig);
  double s = 0, b = 0;
  for (auto _ : state) {
    s += Micros([&] { op(small, kSmall); });
    b += Micros([&] { op(big, kBig); });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["small_us"] = s / n;
  state.counters["big_us"] = b / n;
  state.counters["ratio"] = b / s;
}

auto Opened = [](int n) { return OpenTable(n); };
auto Middle = [](int n) {
  auto t = OpenCopy(n);
  t->MoveToRecNo(n / 2);
  return t;
};

void BM_OpenFirst(benchmark::State& state) {
  Files();
  Compare(
      state, [](int) { return 0; },
      [](int, int n) {
        auto t = OpenTable(n);
        t->First();
        benchmark::DoNotOptimize(t->FieldAt(0).AsString());
      });
}

void BM_Last(benchmark::State& state) {
  Compare(state, Opened, [](auto& t, int) {
    t->Last();
    benchmark::DoNotOptimize(t->FieldAt(0).AsString());
  });
}

void BM_EditPostMiddle(benchmark::State& state) {
  int k = 0;
  Compare(state, Middle, [&](auto& t, int) {
    t->Edit();
    t->FieldByName("Amount").SetAsFloat(++k);
    t->Post();
  });
}

void BM_InsertPostMiddle(benchmark::State& state) {
  int k = 0;
  // The first insert between two dense row ids renumbers one side of the table once; it is
  // timed apart, then the steady state is measured.
  double firstSmall = 0, firstBig = 0;
  auto setup = [&](int n) {
    auto t = Middle(n);
    (n == kSmall ? firstSmall : firstBig) = Micros([&] {
      t->Insert();
      t->FieldByName("Item").SetAsString("first");
      t->Post();
    });
    return t;
  };
  Compare(state, setup, [&](auto& t, int) {
    t->Insert();
    t->FieldByName("Item").SetAsString("inserted " + std::to_string(++k));
    t->Post();
  });
  state.counters["first_small_us"] = firstSmall;
  state.counters["first_big_us"] = firstBig;
}

// (c) A full First..Next loop reading two fields per row, against raw SQLite.
void BM_LoopVsRaw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto t = OpenTable(n);
  sqlite3* raw = nullptr;
  sqlite3_open_v2((Files().dir / Files().Name(n)).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "SELECT Item, Amount FROM expenses ORDER BY rowid", -1, &st, nullptr);
  double engine = 0, baseline = 0;
  std::int64_t rows = 0;
  for (auto _ : state) {
    std::size_t chars = 0;
    double sum = 0;
    baseline += Micros([&] {
      while (sqlite3_step(st) == SQLITE_ROW) {
        chars += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                             static_cast<std::size_t>(sqlite3_column_bytes(st, 0)))
                     .size();
        sum += sqlite3_column_double(st, 1);
      }
      sqlite3_reset(st);
    });
    engine += Micros([&] {
      db::Field& item = t->FieldByName("Item");
      db::Field& amount = t->FieldByName("Amount");
      for (t->First(); !t->Eof(); t->Next()) {
        chars += item.AsString().size();
        sum += amount.AsFloat();
        ++rows;
      }
    });
    benchmark::DoNotOptimize(chars);
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(st);
  sqlite3_close(raw);
  const double perRow = static_cast<double>(rows);
  state.counters["engine_ns_row"] = engine * 1000 / perRow;
  state.counters["raw_ns_row"] = baseline * 1000 / perRow;
  state.counters["ratio"] = engine / baseline;
}

// Peak resident memory of a fresh process (this program run with --peak N) that opens the
// table, loops over it and shows a grid's window at both ends and in the middle, in KiB.
int PeakChild(int n) {
  {
    auto t = OpenTable(n);
    for (t->First(); !t->Eof(); t->Next()) benchmark::DoNotOptimize(t->FieldAt(0).AsString());
    benchmark::DoNotOptimize(t->Window(40, 40));
    t->MoveToRecNo(n / 2);
    benchmark::DoNotOptimize(t->Window(40, 40));
    t->First();
    benchmark::DoNotOptimize(t->Window(40, 40));
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    std::printf("%ld\n", ru.ru_maxrss);
  }
  return 0;
}

long PeakKiB(int n) {
  const std::string cmd = "FERN_BENCH_REUSE=1 FERN_BENCH_DIR='" + Files().dir.string() +
                          "' /proc/" + std::to_string(::getpid()) + "/exe --peak " +
                          std::to_string(n);
  FILE* p = ::popen(cmd.c_str(), "r");
  long kib = -1;
  if (p && std::fscanf(p, "%ld", &kib) != 1) kib = -1;
  if (p) ::pclose(p);
  return kib;
}

void BM_PeakMemory(benchmark::State& state) {
  long small = 0, big = 0;
  for (auto _ : state) {
    small = PeakKiB(kSmall);
    big = PeakKiB(kBig);
  }
  state.counters["small_KiB"] = static_cast<double>(small);
  state.counters["big_KiB"] = static_cast<double>(big);
  state.counters["ratio"] = static_cast<double>(big) / static_cast<double>(small);
}

BENCHMARK(BM_OpenFirst)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_Last)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_EditPostMiddle)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_InsertPostMiddle)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_LoopVsRaw)
    ->Arg(kSmall)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(kBig)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--peak") return PeakChild(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
