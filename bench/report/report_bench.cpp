// The expense report over 1,000 and 10,000 unpaid bills: producing its pages (what the
// preview shows), and File > Print to a PDF file with the progress window; and the peak
// memory of a whole print in fresh processes at 1,000 and 100,000 bills.
//
// The tables are made in the expenses layout under a temporary directory (FERN_BENCH_DIR to
// choose another), each with its own report form (the program's template over its own two
// tables). Every iteration runs both sizes, interleaved, so that the two figures come from
// the same run; the benchmarks report the time per bill of each and their ratio, which stays
// near 1 while the work is linear in the rows. The program run as
//   bench_report --print N DIR OUT.pdf
// makes N bills in DIR, prints them to OUT.pdf and writes its peak memory in KiB and the
// seconds of the print. See bench/README.md.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/report/quickrep.h"
#include "platform/ui/application.h"
#include "report/Unit2.h"
#include "tests/tables/tables.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSmall = 1000;
constexpr int kBig = 10000;
constexpr int kHuge = 100000;  // peak memory only

void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// expenses.DB with n unpaid bills and a few paid ones between them, and income.db.
void MakeTables(const fs::path& dir, int n) {
  fs::create_directories(dir);
  fs::remove(dir / "expenses.DB");
  fs::remove(dir / "income.db");
  sqlite3* db = nullptr;
  sqlite3_open((dir / "expenses.DB").c_str(), &db);
  Exec(db, (testtables::SampleSchema("expenses") + "BEGIN;").c_str());
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO expenses VALUES (?, ?, ?, ?)", -1, &st, nullptr);
  char item[32];
  for (int i = 1, unpaid = 0; unpaid < n; ++i) {
    const bool paid = i % 10 == 0;
    unpaid += paid ? 0 : 1;
    const int len = std::snprintf(item, sizeof item, "Bill number %d", i);
    sqlite3_bind_text(st, 1, item, len, SQLITE_STATIC);
    sqlite3_bind_double(st, 2, (i % 5000) / 4.0);
    sqlite3_bind_int(st, 3, paid ? 1 : 0);
    sqlite3_bind_text(st, 4, "2026-12-01", 10, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Exec(db, "COMMIT;");
  sqlite3_close(db);
  sqlite3_open((dir / "income.db").c_str(), &db);
  Exec(db,
       (testtables::SampleSchema("income") + "INSERT INTO income VALUES (1180.40, 2);").c_str());
  sqlite3_close(db);
}

// A report form over the tables in `dir` (the form opens them from the working directory).
Texpenseform* FormIn(const fs::path& dir) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  Texpenseform* form = nullptr;
  ui::App().CreateForm(form);
  fs::current_path(previous);
  return form;
}

struct Setup {
  fs::path root;
  Texpenseform* small = nullptr;
  Texpenseform* big = nullptr;
  Setup() {
    const char* env = std::getenv("FERN_BENCH_DIR");
    root = env ? fs::path(env) : fs::temp_directory_path() / "fern-bench-report";
    MakeTables(root / "small", kSmall);
    MakeTables(root / "big", kBig);
    small = FormIn(root / "small");
    big = FormIn(root / "big");
  }
  ~Setup() {
    ui::App().DestroyForms();
    fs::remove_all(root);
  }
};

Setup* setup = nullptr;

double Produce(Texpenseform* form, std::size_t& pages) {
  const auto t0 = Clock::now();
  const report::ReportDocument doc = form->QuickRep1->Produce();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  pages = doc.pages.size();
  return seconds;
}

void BM_ProduceReport(benchmark::State& state) {
  double small = 0, big = 0;
  std::size_t smallPages = 0, bigPages = 0;
  for (auto _ : state) {
    small += Produce(setup->small, smallPages);
    big += Produce(setup->big, bigPages);
  }
  const double n = static_cast<double>(state.iterations());
  const double smallPerRow = small / n / kSmall * 1e9;
  const double bigPerRow = big / n / kBig * 1e9;
  state.counters["ns_per_row_1e3"] = smallPerRow;
  state.counters["ns_per_row_1e4"] = bigPerRow;
  state.counters["ratio"] = bigPerRow / smallPerRow;
  state.counters["ms_1e3"] = small / n * 1e3;
  state.counters["ms_1e4"] = big / n * 1e3;
  state.counters["pages_1e3"] = static_cast<double>(smallPages);
  state.counters["pages_1e4"] = static_cast<double>(bigPages);
}
BENCHMARK(BM_ProduceReport)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// File > Print of a form's report to `pdf`, as a printer setup that chose a file leaves it.
double Print(Texpenseform* form, const fs::path& pdf) {
  form->QuickRep1->PrinterSetup().outputFileName = QString::fromStdString(pdf.string());
  const auto t0 = Clock::now();
  form->QuickRep1->Print();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_PrintReport(benchmark::State& state) {
  double small = 0, big = 0;
  for (auto _ : state) {
    small += Print(setup->small, setup->root / "small.pdf");
    big += Print(setup->big, setup->root / "big.pdf");
  }
  const double n = static_cast<double>(state.iterations());
  const double smallPerRow = small / n / kSmall * 1e6;
  const double bigPerRow = big / n / kBig * 1e6;
  state.counters["us_per_bill_1e3"] = smallPerRow;
  state.counters["us_per_bill_1e4"] = bigPerRow;
  state.counters["ratio"] = bigPerRow / smallPerRow;
  state.counters["ms_1e3"] = small / n * 1e3;
  state.counters["ms_1e4"] = big / n * 1e3;
  state.counters["pdf_KiB_1e4"] =
      static_cast<double>(fs::file_size(setup->root / "big.pdf")) / 1024.0;
}
BENCHMARK(BM_PrintReport)->Unit(benchmark::kMillisecond)->MinTime(5.0);

long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The child: one whole print in a fresh process.
int PrintChild(int n, const fs::path& dir, const fs::path& pdf) {
  if (!fs::exists(dir / "expenses.DB")) MakeTables(dir, n);  // run by hand
  Texpenseform* form = FormIn(dir);
  const double seconds = Print(form, pdf);
  std::printf("%ld %.6f\n", PeakKiB(), seconds);
  ui::App().DestroyForms();
  return 0;
}

struct ChildResult {
  long kib = -1;
  double seconds = 0;
};

ChildResult RunChild(int n, const fs::path& dir) {
  if (!fs::exists(dir / "expenses.DB")) MakeTables(dir, n);  // not in the child's peak
  const std::string cmd = "/proc/" + std::to_string(::getpid()) + "/exe --print " +
                          std::to_string(n) + " '" + dir.string() + "' '" +
                          (dir / "peak.pdf").string() + "'";
  ChildResult r;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    if (std::fscanf(p, "%ld %lf", &r.kib, &r.seconds) != 2) r.kib = -1;
    ::pclose(p);
  }
  return r;
}

// Peak resident memory of a whole print (start-up of the form included) at 10^3 and 10^5.
void BM_PrintPeakMemory(benchmark::State& state) {
  ChildResult small, huge;
  for (auto _ : state) {
    small = RunChild(kSmall, setup->root / "peak-small");
    huge = RunChild(kHuge, setup->root / "peak-huge");
  }
  state.counters["KiB_1e3"] = static_cast<double>(small.kib);
  state.counters["KiB_1e5"] = static_cast<double>(huge.kib);
  state.counters["ratio"] = static_cast<double>(huge.kib) / static_cast<double>(small.kib);
  state.counters["bytes_per_bill"] =
      static_cast<double>(huge.kib - small.kib) * 1024.0 / (kHuge - kSmall);
  state.counters["us_per_bill_1e5"] = huge.seconds / kHuge * 1e6;
}
BENCHMARK(BM_PrintPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ui::App().Initialize();
  if (argc == 5 && std::string(argv[1]) == "--print")
    return PrintChild(std::atoi(argv[2]), argv[3], argv[4]);
  benchmark::Initialize(&argc, argv);
  setup = new Setup;
  benchmark::RunSpecifiedBenchmarks();
  delete setup;
  benchmark::Shutdown();
  return 0;
}
