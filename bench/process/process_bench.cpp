// Start-up of the whole process, from its start until its window is drawn, with the three
// table files at 10^3 and at 10^6 rows (sample layouts), against a minimal Qt Widgets
// program that shows one empty window, all in one run and in turn (minimal, 10^3, 10^6, ...).
// A second yardstick, the same window with one label, is timed in the same turns: it pays
// for the fonts, which the empty window never loads.
// Both programs load the probe plugin (startup_probe.cpp), which ends them when they are
// first idle after a window was painted: the process start, the dynamic loader, Qt's and the
// program's set-up, the forms, the tables' opening and the first paint are in the figure;
// the program's end is not.
//
//   build/release/bench/process/bench_process   (QT_QPA_PLATFORM=offscreen is set if unset;
//                                                QT_QPA_PLATFORM=xcb with DISPLAY for an X server)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/tables/tables.h"

namespace {

namespace fs = std::filesystem;

struct Dirs {
  fs::path root, small, large;
  Dirs() {
    const char* base = std::getenv("FERN_BENCH_DIR");
    std::string tmpl =
        (fs::path(base ? base : fs::temp_directory_path().string()) / "fernstart-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::exit(1);
    root = tmpl;
    small = root / "small";
    large = root / "large";
    for (const auto& [dir, rows] : {std::pair{small, 1000}, std::pair{large, 1000000}}) {
      fs::create_directories(dir);
      testtables::MakeSampleTables(dir.string(), rows);
    }
  }
  ~Dirs() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

using Clock = std::chrono::steady_clock;

struct Run {
  double ms = 0;
  long peakKiB = 0;
};

// Starts the program in `dir` and waits for it; a run that does not end by the probe's
// exit(0) ends the benchmark.
Run Start(const char* program, const fs::path& dir) {
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run r;
  r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  r.peakKiB = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", program, status);
    std::exit(1);
  }
  return r;
}

void BM_WholeProcessStartup(benchmark::State& state) {
  static Dirs dirs;
  double minimal = 0, label = 0, small = 0, large = 0;
  long peakMinimal = 0, peakSmall = 0, peakLarge = 0;
  for (int i = 0; i < 2; ++i) {  // warm the file cache, unmeasured
    Start(FERN_MINIMAL_WINDOW, dirs.small);
    Start(FERN_LABEL_WINDOW, dirs.small);
    Start(FERN_FERNBOOK, dirs.small);
    Start(FERN_FERNBOOK, dirs.large);
  }
  for (auto _ : state) {
    const Run m = Start(FERN_MINIMAL_WINDOW, dirs.small);
    const Run t = Start(FERN_LABEL_WINDOW, dirs.small);
    const Run s = Start(FERN_FERNBOOK, dirs.small);
    const Run l = Start(FERN_FERNBOOK, dirs.large);
    minimal += m.ms;
    label += t.ms;
    small += s.ms;
    large += l.ms;
    peakMinimal = std::max(peakMinimal, m.peakKiB);
    peakSmall = std::max(peakSmall, s.peakKiB);
    peakLarge = std::max(peakLarge, l.peakKiB);
    state.SetIterationTime(l.ms / 1000.0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["minimal_ms"] = minimal / n;
  state.counters["label_ms"] = label / n;
  state.counters["small_ms"] = small / n;
  state.counters["large_ms"] = large / n;
  state.counters["large_vs_minimal"] = minimal > 0 ? large / minimal : 0;
  state.counters["small_vs_minimal"] = minimal > 0 ? small / minimal : 0;
  state.counters["large_vs_label"] = label > 0 ? large / label : 0;
  state.counters["label_vs_minimal"] = minimal > 0 ? label / minimal : 0;
  state.counters["large_vs_small"] = small > 0 ? large / small : 0;
  state.counters["peak_minimal_KiB"] = static_cast<double>(peakMinimal);
  state.counters["peak_large_KiB"] = static_cast<double>(peakLarge);
  (void)peakSmall;
}

BENCHMARK(BM_WholeProcessStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_PLUGIN_PATH", FERN_PROBE_DIR, 1);
  setenv("QT_QPA_GENERIC_PLUGINS", "fernstartupprobe", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
