// Start-up to the shown main window, closing it with a save, and the checkbook grid's keys,
// each with every table at 10^6 rows against the same with 10^3 rows, in one run. Each
// benchmark reports small_ms, large_ms and their ratio.
// The unpaid total over 10^6 expenses (the EXPENSES page's Total and box 3), until the
// labels and the grid are done, against a raw sqlite3 loop summing the same amounts.
// The grid's vertical scroll bar painted through the application's style against the base
// style alone.
//
//   build/release/bench/app/bench_app          (QT_QPA_PLATFORM=offscreen is set if unset)
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Unit1.h"
#include "platform/core/numtext.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/label.h"
#include "platform/ui/style.h"
#include "report/Unit2.h"
#include "tests/tables/tables.h"

namespace {

struct Dirs {
  QTemporaryDir small, large;
  Dirs() {
    testtables::MakeSampleTables(small.path().toStdString(), 1000);
    testtables::MakeSampleTables(large.path().toStdString(), 1000000);
  }
};

Dirs& TableDirs() {
  static Dirs dirs;
  return dirs;
}

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Start(const QString& dir) {
  if (chdir(dir.toLocal8Bit().constData()) != 0) std::exit(1);
  ui::App().CreateForm(mainForm);
  ui::App().CreateForm(expenseform);
  mainForm->show();
  mainForm->repaint();  // shown and painted, without running queued events
}

// What runs once the events are through: the grid's scroll bar figures among them.
double Settle() {
  const auto t0 = Clock::now();
  QCoreApplication::processEvents();
  return Ms(Clock::now() - t0);
}

void End() {
  ui::App().DestroyForms();
  mainForm = nullptr;
  expenseform = nullptr;
}

double settled = 0;  // the last measure's Settle(), for the large tables

template <class Measure>
void Compare(benchmark::State& state, Measure measure) {
  double small = 0, large = 0, settle = 0;
  measure(TableDirs().small.path());  // warm both up once, unmeasured
  measure(TableDirs().large.path());
  for (auto _ : state) {
    const double s = measure(TableDirs().small.path());
    const double l = measure(TableDirs().large.path());
    small += s;
    large += l;
    settle += settled;
    state.SetIterationTime(l / 1000.0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["small_ms"] = small / n;
  state.counters["large_ms"] = large / n;
  state.counters["ratio"] = small > 0 ? large / small : 0;
  state.counters["large_settle_ms"] = settle / n;
}

void BM_StartupToShownWindow(benchmark::State& state) {
  Compare(state, [](const QString& dir) {
    const auto t0 = Clock::now();
    Start(dir);
    const double ms = Ms(Clock::now() - t0);
    settled = Settle();
    End();
    return ms;
  });
}

void BM_CloseWithSave(benchmark::State& state) {
  Compare(state, [](const QString& dir) {
    Start(dir);
    Settle();
    const auto t0 = Clock::now();
    mainForm->close();  // FormClose: SaveAllTables, then Terminate
    const double ms = Ms(Clock::now() - t0);
    settled = Settle();
    if (!ui::App().Terminated()) std::exit(1);
    End();
    return ms;
  });
}

// One key in the checkbook grid until the grid and its scroll bar are done: the key, the
// repaint, and what runs once the events are through (the scroll bar's figures).
double GridKey(ui::DbGrid* grid, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const auto t0 = Clock::now();
  QTest::keyClick(grid, key, modifiers);
  grid->viewport()->repaint();
  Settle();
  grid->repaint();
  return Ms(Clock::now() - t0);
}

// Each key after the ones before it in one window: Ctrl+End after 20 Page Downs, then
// Ctrl+Home, Page Down, Page Up, Ctrl+End, Page Up.
void BM_GridKeys(benchmark::State& state) {
  struct Step {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Step steps[] = {{"ctrl_end_after_paging", Qt::Key_End, Qt::ControlModifier},
                        {"ctrl_home", Qt::Key_Home, Qt::ControlModifier},
                        {"page_down", Qt::Key_PageDown, Qt::NoModifier},
                        {"page_up", Qt::Key_PageUp, Qt::NoModifier},
                        {"ctrl_end", Qt::Key_End, Qt::ControlModifier},
                        {"page_up_at_end", Qt::Key_PageUp, Qt::NoModifier}};
  constexpr int kSteps = sizeof steps / sizeof steps[0];
  double small[kSteps] = {}, large[kSteps] = {};
  std::int64_t fetches = 0;
  auto run = [&](const QString& dir, double* into) {
    Start(dir);
    ui::DbGrid* grid = mainForm->DBGrid1;
    grid->setFocus();
    grid->viewport()->repaint();
    Settle();
    for (int i = 0; i < 20; ++i) GridKey(grid, Qt::Key_PageDown);
    const std::int64_t before = grid->WindowFetches();
    for (int i = 0; i < kSteps; ++i) into[i] += GridKey(grid, steps[i].key, steps[i].modifiers);
    fetches = grid->WindowFetches() - before;
    End();
  };
  double warm[kSteps] = {};
  run(TableDirs().small.path(), warm);
  run(TableDirs().large.path(), warm);
  for (auto _ : state) {
    run(TableDirs().small.path(), small);
    double before[kSteps];
    std::copy(large, large + kSteps, before);
    run(TableDirs().large.path(), large);
    double ms = 0;
    for (int i = 0; i < kSteps; ++i) ms += large[i] - before[i];
    state.SetIterationTime(ms / 1000.0);
  }
  const double n = static_cast<double>(state.iterations());
  double worst = 0;
  for (int i = 0; i < kSteps; ++i) {
    const double ratio = small[i] > 0 ? large[i] / small[i] : 0;
    state.counters[std::string(steps[i].name) + "_small_ms"] = small[i] / n;
    state.counters[std::string(steps[i].name) + "_large_ms"] = large[i] / n;
    state.counters[std::string(steps[i].name) + "_ratio"] = ratio;
    worst = std::max(worst, ratio);
  }
  state.counters["worst_ratio"] = worst;
  state.counters["window_fetches_large"] = static_cast<double>(fetches);
}

// The raw loop: the same rows, the same test and the same sum, straight from SQLite. With
// the engine's connection settings (no mutexes: one thread uses the connection; a cache of
// its own), unless `serialized`: SQLite's default, a mutex taken on every call.
double RawUnpaidTotal(const QString& dir, bool serialized = false) {
  sqlite3* db = nullptr;
  const int flags = serialized
                        ? SQLITE_OPEN_READONLY
                        : SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
  sqlite3_open_v2((dir.toStdString() + "/expenses.DB").c_str(), &db, flags, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT \"Paid\", \"Amount\" FROM expenses ORDER BY rowid", -1, &st,
                     nullptr);
  double total = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (sqlite3_column_type(st, 0) == SQLITE_NULL || sqlite3_column_int(st, 0) != 1) {
      total += sqlite3_column_double(st, 1);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return total;
}

// A Total button over the 10^6-row expenses table, from the click until its labels, the
// EXPENSES grid and its scroll bar are done (the grid catches up with the last row once the
// loop is through), against the raw loop in the same iteration. `page` is the page in front:
// the EXPENSES page (its Total button, the grid in sight) or the INCOME page (box 3).
template <class Click>
void UnpaidTotal(benchmark::State& state, QWidget* (*page)(), Click click) {
  const QString dir = TableDirs().large.path();
  Start(dir);
  mainForm->PageControl1->setCurrentWidget(page());
  mainForm->repaint();
  Settle();
  double engine = 0, loop = 0, raw = 0, serialized = 0;
  std::int64_t fetches = 0;
  for (auto _ : state) {
    const std::int64_t before = mainForm->DBGrid2->WindowFetches();
    const auto t0 = Clock::now();
    click();
    const double l = Ms(Clock::now() - t0);
    fetches += mainForm->DBGrid2->WindowFetches() - before;
    mainForm->repaint();
    Settle();
    mainForm->repaint();
    const double e = Ms(Clock::now() - t0);
    const auto t1 = Clock::now();
    const double sum = RawUnpaidTotal(dir);
    const double r = Ms(Clock::now() - t1);
    const auto t3 = Clock::now();
    if (RawUnpaidTotal(dir, true) != sum) std::exit(1);
    serialized += Ms(Clock::now() - t3);
    if (mainForm->exptotal->Caption() != QString::fromStdString(core::MoneyText(sum))) std::exit(1);
    engine += e;
    loop += l;
    raw += r;
    state.SetIterationTime(e / 1000.0);
  }
  // Back on the EXPENSES page the grid shows the last row: the kept count, no count.
  mainForm->PageControl1->setCurrentWidget(mainForm->TabSheet2);
  const auto t2 = Clock::now();
  mainForm->repaint();
  Settle();
  state.counters["show_grid_after_ms"] = Ms(Clock::now() - t2);
  const double n = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engine / n;
  state.counters["loop_only_ms"] = loop / n;
  state.counters["raw_ms"] = raw / n;
  state.counters["ratio"] = raw > 0 ? engine / raw : 0;
  state.counters["raw_serialized_ms"] = serialized / n;
  state.counters["ratio_to_serialized"] = serialized > 0 ? engine / serialized : 0;
  state.counters["grid_fetches_in_loop"] = static_cast<double>(fetches) / n;
  End();
}

void BM_UnpaidTotalAgainstRawLoop(benchmark::State& state) {
  UnpaidTotal(
      state, [] { return static_cast<QWidget*>(mainForm->TabSheet2); },
      [] { mainForm->Office97Button4->click(); });
}

void BM_Box3TotalAgainstRawLoop(benchmark::State& state) {
  UnpaidTotal(
      state, [] { return static_cast<QWidget*>(mainForm->TabSheet3); },
      [] { mainForm->Office97Button1->click(); });
}

// A scroll bar as tall as the checkbook grid's (Fusion, 400 px), painted as a widget paints
// into its backing store, through the application's style and through the base style alone,
// in turn, with the thread pool limited as in the program (the base style's tall fills wait
// on it). Reports the µs per paint of each and ours over the base's.
void BM_ScrollBarPaint(benchmark::State& state) {
  std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("Fusion")));
  ui::Style ours(QStyleFactory::create(QStringLiteral("Fusion")));
  auto bar = [](QStyle* style) {
    auto b = std::make_unique<QScrollBar>(Qt::Vertical);
    b->setStyle(style);
    b->setRange(0, 1000);
    b->setValue(1000);
    b->resize(16, 400);
    return b;
  };
  const auto withOurs = bar(&ours);
  const auto withBase = bar(base.get());
  QImage image(40, 424, QImage::Format_RGB32);
  image.fill(Qt::white);
  auto paint = [&image](QScrollBar* scrollBar) {
    constexpr int kPaints = 200;
    const auto t0 = Clock::now();
    for (int i = 0; i < kPaints; ++i)
      scrollBar->render(&image, QPoint(7, 9), QRegion(), QWidget::DrawChildren);
    return Ms(Clock::now() - t0) * 1000.0 / kPaints;
  };
  paint(withOurs.get());  // warm both up once, unmeasured
  paint(withBase.get());
  double oursUs = 0, baseUs = 0;
  for (auto _ : state) {
    const double o = paint(withOurs.get());
    const double b = paint(withBase.get());
    oursUs += o;
    baseUs += b;
    state.SetIterationTime(o / 1e6);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = oursUs / n;
  state.counters["base_us"] = baseUs / n;
  state.counters["ratio"] = baseUs > 0 ? oursUs / baseUs : 0;
}

BENCHMARK(BM_StartupToShownWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CloseWithSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GridKeys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_UnpaidTotalAgainstRawLoop)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Box3TotalAgainstRawLoop)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_ScrollBarPaint)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ui::App().Initialize();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableDirs();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  End();
  return 0;
}
