// The two passes on the caller logs that bench/run writes, in the directory
// named by ZEMVAR_BENCH_LOGS, which is also where the work file goes: the
// scan pass over the large realistic log (big.log), and the copy pass of
// the long last call (long.log, by default 1,000,000 lines).

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "calllog/extraction.h"
#include "platform/run_files.h"
#include "run/work_file.h"

namespace {

std::string logPath(const char* name) {
  const char* dir = std::getenv("ZEMVAR_BENCH_LOGS");
  return std::string(dir ? dir : ".") + "/" + name;
}

void setBytes(benchmark::State& state, const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    state.SkipWithError(("no " + path + "; set ZEMVAR_BENCH_LOGS").c_str());
    return;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * st.st_size);
}

void scanPassOverTheLargeLog(benchmark::State& state) {
  std::string path = logPath("big.log");
  const zemvar::FileName log = zemvar::callerLogFile(path);
  for (auto _ : state) {
    zemvar::LineReader lines(log);
    benchmark::DoNotOptimize(zemvar::findLastSeparator(lines));
  }
  setBytes(state, path);
}

void copyPassOfTheLongCall(benchmark::State& state) {
  std::string path = logPath("long.log");
  const zemvar::FileName log = zemvar::callerLogFile(path);
  zemvar::CallerLogScan scan;
  {
    zemvar::LineReader lines(log);
    scan = zemvar::findLastSeparator(lines);
  }
  std::uint64_t copied = 0;
  for (auto _ : state) {
    zemvar::LineReader lines(log);
    zemvar::WorkFileSink work;
    copied = zemvar::copyLastCall(lines, scan, work).value_or(0);
  }
  std::remove(zemvar::kWorkFileName);
  state.counters["lines"] = static_cast<double>(copied);
  setBytes(state, path);
}

}  // namespace

BENCHMARK(scanPassOverTheLargeLog)->Unit(benchmark::kMillisecond);
BENCHMARK(copyPassOfTheLongCall)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
