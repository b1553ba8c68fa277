// The line reader alone: MB/s of handing out every line (as the copy pass
// and the parse read) and of passing over lines (as the scan pass does), on
// files of lines of one length, plain, with NUL bytes inside the lines, and
// ending with a Ctrl-Z the way old editors leave a file.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "platform/line_reader.h"

namespace {

constexpr std::size_t kFileSize = 64 << 20;

enum Kind { kPlain, kNul, kCtrlZ };

// A file of about kFileSize bytes of lines of `length` characters, made once
// per shape and removed at exit.
std::string lineFile(std::size_t length, Kind kind) {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/zemvar-reader-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  static const bool cleanup =
      (std::atexit([] { std::system(("rm -rf '" + dir + "'").c_str()); }), true);
  (void)cleanup;
  std::string path = dir + "/" + std::to_string(length) + "-" + std::to_string(kind);
  if (access(path.c_str(), F_OK) == 0) return path;
  std::string line;
  for (std::size_t i = 0; i < length; ++i) {
    line += static_cast<char>(kind == kNul && i % 16 == 7 ? '\0' : 'a' + i % 26);
  }
  line += "\r\n";
  std::string bytes;
  while (bytes.size() + line.size() <= kFileSize) bytes += line;
  if (kind == kCtrlZ) bytes += '\x1a';
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
  return path;
}

void label(benchmark::State& state) {
  static const char* const names[] = {"plain", "NUL bytes", "ends with Ctrl-Z"};
  state.SetLabel(names[state.range(1)]);
}

// Reads the file of the benchmark's shape to its end, `take` passing over
// one line or more.
template <typename Take>
void readToTheEnd(benchmark::State& state, Take take) {
  std::string path = lineFile(state.range(0), static_cast<Kind>(state.range(1)));
  label(state);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) std::abort();
  for (auto _ : state) {
    zemvar::LineReader reader(zemvar::FileName{"file", path});
    std::uint64_t seen = 0;
    while (!reader.atEnd()) seen += take(reader);
    benchmark::DoNotOptimize(seen);
    reader.close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * st.st_size);
}

void readEveryLine(benchmark::State& state) {
  readToTheEnd(state, [](zemvar::LineReader& reader) { return reader.readLine().size(); });
}

void skipEveryLine(benchmark::State& state) {
  readToTheEnd(state, [](zemvar::LineReader& reader) {
    return reader.skipLines(UINT64_MAX, "*****").number;
  });
}

void shapes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"length", "kind"});
  for (long length : {20, 80, 30000})
    for (long kind : {kPlain, kNul, kCtrlZ}) benchmark->Args({length, kind});
  benchmark->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(readEveryLine)->Apply(shapes);
BENCHMARK(skipEveryLine)->Apply(shapes);
BENCHMARK_MAIN();
