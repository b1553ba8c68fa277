// The scan of whole lines alone, without reading a file: GB/s of
// scanLines over a 1 MiB buffer (the size the line reader reads at once)
// of each shape of caller log, looking for the separator as the scan pass
// does, and counting lines up to a number as the copy pass's seek does.
// Where the scan stops before a long line, the line is stepped over the way
// the line reader would read it, so that the whole buffer is passed.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "platform/line_reader.h"
#include "platform/line_scan.h"

namespace {

enum Shape { kCalls, kBlank, kEmpty, kStars, kNul, kNulRuns, kLongLines, kCrOnly, kLfCr, kShapes };

const char* const kNames[kShapes] = {
    "realistic calls",     "blank line after each call",  "empty lines",
    "lines starting ****", "40,000 NULs + 20 characters", "NUL run at each line end",
    "lines of 32,766",     "CR-only line ends",           "a LF CR inside every line"};

// One call as the benchmark's make_log writes them, line by line.
const char* const kCall[] = {"***** Node 3 ******************************************************",
                             "Carrier    14:02  at 28800 baud on Node 3",
                             "ANSI graphics mode",
                             "LENA MARSH from Port Halden, ME",
                             "Read Bulletin 4",
                             "Downloaded TELIX351.ZIP",
                             "Executed door LEGEND OF THE RED KNIGHT",
                             "Entered message to SYSOP",
                             "LENA MARSH logged off at 12-14-26 14:31 "};

std::string callOf(Shape shape) {
  std::string call;
  for (std::string line : kCall) {
    if (shape == kNulRuns) line.append(1 + line.size() % 8, '\0');
    if (shape == kLfCr) line.insert(8, "\n\r");
    call += line + (shape == kCrOnly ? "\r" : "\r\n");
  }
  if (shape == kBlank) call += "\r\n";
  return call;
}

std::string bufferOf(Shape shape) {
  std::string piece;
  switch (shape) {
    case kEmpty:
      piece = "\r\n";
      break;
    case kStars:
      piece = "**** Node 5 ********************\r\n";
      break;
    case kNul:
      piece = std::string(40000, '\0') + "abcdefghijklmnopqrst\r\n";
      break;
    case kLongLines:
      piece = std::string(zemvar::kMaxLineLength, 'x') + "\r\n";
      break;
    default:
      piece = callOf(shape);
  }
  std::string bytes;
  while (bytes.size() < zemvar::kReadBufferSize) bytes += piece;
  bytes.resize(zemvar::kReadBufferSize);
  return bytes;
}

// Passes the whole lines of the buffer as the line reader's skipLines
// does, up to line `stop`; the lines passed.
std::uint64_t passAll(std::string_view bytes, std::uint64_t stop, std::string_view prefix) {
  std::uint64_t lines = 0;
  std::size_t at = 0;
  while (at < bytes.size() && lines < stop) {
    zemvar::LineScan scan = zemvar::scanLines(bytes.substr(at), stop - lines, prefix);
    if (scan.lines == 0) {
      // As readLine would take the long line: no shape here has a LF in one.
      std::size_t cr = bytes.find('\r', at);
      if (cr == std::string_view::npos) break;
      scan.lines = 1;
      scan.consumed = cr + 1 - at;
    }
    lines += scan.lines;
    at += scan.consumed;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return lines;
}

void scan(benchmark::State& state, std::string_view prefix, bool seek) {
  auto shape = static_cast<Shape>(state.range(0));
  std::string bytes = bufferOf(shape);
  state.SetLabel(kNames[shape]);
  std::uint64_t lines = passAll(bytes, UINT64_MAX, {});
  std::uint64_t stop = seek ? lines : UINT64_MAX;
  for (auto _ : state) benchmark::DoNotOptimize(passAll(bytes, stop, prefix));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void findSeparator(benchmark::State& state) { scan(state, "*****", false); }
void countToALine(benchmark::State& state) { scan(state, {}, true); }

}  // namespace

BENCHMARK(findSeparator)->DenseRange(0, kShapes - 1)->ArgName("shape");
BENCHMARK(countToALine)->DenseRange(0, kShapes - 1)->ArgName("shape");
BENCHMARK_MAIN();
