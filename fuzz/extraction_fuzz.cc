// Fuzzes the two passes over a caller log as the driver makes them
// (findLastSeparator, then copyLastCall through the same reader), with a
// node or without, with a recent-callers list or without, against a plain
// reading of the same bytes by the byte-by-byte model of the text-line
// rules (tests/platform/reference_lines.h): the last separator line, the
// node's last call, the lines copied, the separator lines the scan
// remembers for the list, and the calls the list holds, which must be those
// that a reading of every call from the log's start keeps. Some inputs come
// after a padding of calls megabytes long, where the scan passes a buffer
// or a step of lines at a time, and the list looks back through them.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calllog/extraction.h"
#include "calllog/parse.h"
#include "calllog/recent_calls.h"
#include "check.h"
#include "output/recent_list.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/line_reader.h"
#include "platform/reference_lines.h"

namespace {

using zemvar::fuzz::check;

// The calls a padding is made of, in turn, of those its mask picks: calls
// that count, of several nodes, with and without a connect line; the
// sysop's, which the list may leave out; cut off; and lines of no call.
constexpr std::string_view kPaddingCalls[] = {
    "***** Node 1 *****\r\nCarrier    10:00  at 2400 baud on Node 1\r\nRead Bulletin 1\r\n"
    "ADA ONE logged off at 12-22-26 10:20 \r\n",
    "***** Node 2 *****\r\nCarrier    10:05  at 9600 baud on Node 2\r\nDownloaded X.ZIP\r\n",
    "***** Node 3 *****\r\nLocal      07:55  at 0 baud on Node 3\r\n"
    "THE SYSOP logged off at 12-22-26 08:02 \r\n",
    "***** Node 4 *****\r\nBO FOUR logged off at 12-23-26 11:00 \r\n",
    "*****\r\nCarrier    12:00  at 14400 baud on Node 8\r\nExecuted door LORD\r\n"
    "CY EIGHT logged off at 12-24-26 12:30 \r\n",
    "***** Node 5 *****\r\nCarrier    13:00  at 2400 baud on Node 5\r\n"
    "X logged off at                                                            \r\n",
    "just a line\r\nand another\r\n",
    "***** Node 1 *****\r\nCarrier    14:00  at 2400 baud on Node 1\r\nTHE SYSOP from home\r\n"
    "THE SYSOP logged off at 12-25-26 14:10 \r\n",
};

// The padding of `size` bytes (none, or at least 512) whose calls `mask`
// picks, ended by lines of filler where a call does not fit; kept with its
// lines until another is asked for, as the same one comes back again and
// again.
const zemvar::test::ReferenceLines& padding(std::size_t size, std::uint8_t mask,
                                            std::string& bytes) {
  static std::size_t madeSize = 0;
  static std::uint8_t madeMask = 0;
  static std::string text;
  static zemvar::test::ReferenceLines lines;
  if (size != madeSize || mask != madeMask) {
    madeSize = size;
    madeMask = mask;
    text.clear();
    for (std::size_t i = 0; mask != 0; ++i) {
      if ((mask >> (i % 8) & 1) == 0) continue;
      const std::string_view call = kPaddingCalls[i % 8];
      if (text.size() + call.size() + 100 > size) break;
      text += call;
    }
    while (size >= text.size() + 200) text += std::string(98, 'q') + "\r\n";
    if (size > text.size()) text += std::string(size - text.size() - 2, 'q') + "\r\n";
    lines = zemvar::test::referenceLines(text, zemvar::kMaxLineLength);
  }
  bytes = text;
  return lines;
}

// The copy pass's lines of the call it copies.
class CopiedLines final : public zemvar::CallSink {
 public:
  void start() override {
    lines.clear();
    started = true;
  }
  void add(std::string_view line) override { lines.emplace_back(line); }
  void flush() override {}
  void finish() override { finished = true; }

  std::vector<std::string> lines;
  bool started = false;
  bool finished = false;
};

constexpr std::size_t kMost[] = {1, 2, 3, 5, 10, 20, 50, 99};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  // Byte 0: the list's length, and how many separator lines the scan
  // remembers for it (0: as the driver asks, separatorsToRemember); byte 1:
  // the node (0 or over 8: none), whether the scan counts every call as a
  // check's does, whether the sysop's calls are left out, whether there is
  // a list; bytes 2 and 3: the padding's size (none for most inputs, as
  // those run slowly); byte 4: which calls make the padding.
  const std::size_t most = kMost[data[0] & 7];
  const std::size_t remember =
      (data[0] >> 3) == 0 ? zemvar::separatorsToRemember(most) : data[0] >> 3;
  const int node = (data[1] & 15) <= 8 ? data[1] & 15 : 0;
  const bool countCalls = data[1] & 16;
  const bool skipSysop = data[1] & 32;
  const bool listed = (data[1] & 64) == 0;
  const std::size_t padSize = data[2] < 224 ? 0 : (data[2] - 224u) * 128 * 1024 + data[3] * 512u;
  std::string bytes;
  const zemvar::test::ReferenceLines& pad = padding(padSize, data[4], bytes);
  const std::string_view input(reinterpret_cast<const char*>(data) + 5, size - 5);
  bytes.append(input);

  // The model's lines, the padding's and then the input's.
  const zemvar::test::ReferenceLines tail =
      zemvar::test::referenceLines(input, zemvar::kMaxLineLength);
  std::vector<std::string_view> lines;
  std::vector<std::uint64_t> starts;
  for (std::size_t i = 0; i < pad.lines.size(); ++i) {
    lines.push_back(pad.lines[i]);
    starts.push_back(pad.starts[i]);
  }
  for (std::size_t i = 0; i < tail.lines.size(); ++i) {
    lines.push_back(tail.lines[i]);
    starts.push_back(padSize + tail.starts[i]);
  }
  const bool tooLong = tail.tooLong;
  std::vector<std::size_t> separators;  // indexes of the separator lines
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (zemvar::isSeparatorLine(lines[i])) separators.push_back(i);
  // The lines of the call whose separator line has index k of separators.
  auto callEnd = [&](std::size_t k) {
    return k + 1 < separators.size() ? separators[k + 1] : lines.size();
  };
  // The call copied: the node's last, or the log's last.
  std::optional<std::size_t> copied;
  if (node == 0 && !separators.empty()) copied = separators.size() - 1;
  for (std::size_t k = separators.size(); node != 0 && k-- > 0;) {
    zemvar::NodeCall call = zemvar::nodeCallAt(node, lines[separators[k]]);
    for (std::size_t i = separators[k] + 1; i < callEnd(k); ++i)
      zemvar::addNodeCallLine(call, lines[i]);
    if (zemvar::isNodesCall(call)) {
      copied = k;
      break;
    }
  }

  int fd = memfd_create("caller.log", MFD_CLOEXEC);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      lseek(fd, 0, SEEK_SET) != 0)
    std::abort();
  zemvar::LineReader reader(zemvar::FileHandle(fd), {"caller log", "CALLER.LOG"});

  zemvar::CallerLogScan scan;
  try {
    scan = zemvar::findLastSeparator(
        reader, {.remember = listed ? remember : 0, .countCalls = countCalls, .node = node});
  } catch (const zemvar::Failure&) {
    check(tooLong, "scan and model differ: the scan failed on a log without a line too long");
    return 0;
  }
  check(!tooLong, "scan and model differ: the scan passed a line too long");
  check(scan.lines == lines.size(), "scan and model differ: lines");
  const zemvar::FoundLine last =
      separators.empty() ? zemvar::FoundLine{}
                         : zemvar::FoundLine{separators.back() + 1, starts[separators.back()]};
  check(scan.lastSeparatorLine == last.number && scan.separatorOffset == last.offset,
        "scan and model differ: the last separator line");
  if (node != 0) {
    const std::uint64_t number = copied ? separators[*copied] + 1 : 0;
    check(scan.nodeSeparator.number == number &&
              (number == 0 || scan.nodeSeparator.offset == starts[number - 1]),
          "scan and model differ: the node's last call");
  }
  check(!countCalls || scan.calls == separators.size(), "scan and model differ: calls counted");

  // The separator lines remembered: the last of them the log's last, each
  // a separator line where it stands, read from a line start at or before
  // it, with no separator line between one and where the copy pass reads
  // from for the next, nor before the first unless the scan says there are
  // earlier ones; in the last stretch, which it takes a line at a time, and
  // in a check, which takes every line so, every one.
  if (listed) {
    check(scan.recent.size() <= remember && scan.recent.empty() == separators.empty(),
          "scan remembers too many separator lines, or none of a log with some");
    std::uint64_t after = 0;  // the line of the one remembered before
    for (const zemvar::RememberedSeparator& one : scan.recent) {
      const std::uint64_t n = one.line.number, from = one.readFrom.number;
      check(n >= 1 && n <= lines.size() && zemvar::isSeparatorLine(lines[n - 1]) &&
                one.line.offset == starts[n - 1],
            "scan remembers a line that is no separator line where it says");
      check(from >= 1 && from <= n && one.readFrom.offset == starts[from - 1] && from > after,
            "scan says to read from a line that is not where it says, or after the line");
      for (std::uint64_t i = after + 1; i < from; ++i)
        check(after == 0 || !zemvar::isSeparatorLine(lines[i - 1]),
              "scan passed a separator line between two it remembers");
      after = n;
    }
    if (!scan.recent.empty()) {
      check(scan.recent.back().line.number == last.number,
            "scan does not remember the last separator line");
      const std::uint64_t from = scan.recent.front().readFrom.number;
      bool earlier = false;
      for (std::uint64_t i = 1; i < from; ++i) earlier |= zemvar::isSeparatorLine(lines[i - 1]);
      check(earlier == scan.earlierSeparators, "scan misses or invents earlier separator lines");
      // Those it must have taken one at a time.
      std::vector<std::uint64_t> close;
      for (std::size_t k : separators)
        if (countCalls || starts[k] + zemvar::kReadBufferSize >= bytes.size())
          close.push_back(k + 1);
      const std::size_t wanted = std::min(close.size(), remember);
      check(wanted <= scan.recent.size(), "scan misses separator lines of the last stretch");
      for (std::size_t i = 0; i < wanted; ++i)
        check(scan.recent[scan.recent.size() - wanted + i].line.number ==
                  close[close.size() - wanted + i],
              "scan misses separator lines of the last stretch");
    }
  }

  // The copy pass, and the list gathered with it.
  zemvar::RecentCalls list;
  list.most = listed ? most : 0;
  list.sysopName = "SYSOP";
  list.skipSysop = skipSysop;
  CopiedLines sink;
  bool failed = false;
  std::optional<std::uint64_t> copiedLines;
  try {
    copiedLines = zemvar::copyLastCall(reader, scan, sink, &list);
  } catch (const zemvar::Failure&) {
    failed = true;
  }
  bool fails = !copied || separators[*copied] + 1 == callEnd(*copied);
  for (std::size_t i = copied ? separators[*copied] + 1 : 0; !fails && i < callEnd(*copied); ++i)
    fails = lines[i].size() > zemvar::kMaxCallLine;
  check(failed == fails, "copy and model differ: whether the copy fails");
  if (failed) return 0;
  check(copiedLines.has_value(), "copy pass takes an unchanged log for a changed one");
  const std::vector<std::string> expected(lines.begin() + separators[*copied] + 1,
                                          lines.begin() + callEnd(*copied));
  check(sink.started && sink.finished && sink.lines == expected && *copiedLines == expected.size(),
        "copy and model differ: the lines copied");
  if (!listed) return 0;

  // Every call read from the log's start, each kept or left out by the same
  // rules, but with nothing looked for in a window first.
  zemvar::RecentCalls whole;
  whole.most = most;
  whole.sysopName = list.sysopName;
  whole.skipSysop = skipSysop;
  for (std::size_t i = separators.empty() ? lines.size() : separators.front(); i < lines.size();
       ++i) {
    if (zemvar::isSeparatorLine(lines[i]))
      zemvar::beginCall(whole, i + 1);
    else
      zemvar::addCallLine(whole, i + 1, lines[i]);
  }
  zemvar::endCall(whole, true);
  check(list.listed.size() == whole.listed.size(), "list and model differ: how many calls");
  for (std::size_t i = 0; i < list.listed.size(); ++i)
    check(list.listed[i].separatorLine == whole.listed[i].separatorLine,
          "list and model differ: which calls");
  check(zemvar::renderMonochromeRecentList(zemvar::newestFirst(list), most) ==
            zemvar::renderMonochromeRecentList(zemvar::newestFirst(whole), most),
        "list and model differ: what the calls show");
  // Each call left out is one, for the reason a reading of it alone gives,
  // after the oldest call listed where the list is full.
  std::uint64_t after = list.listed.size() == most ? list.listed.front().separatorLine : 0;
  check(list.leftOut.size() <= zemvar::separatorsToRemember(most),
        "list keeps too many calls left out");
  for (const zemvar::LeftOutCall& out : list.leftOut) {
    const std::uint64_t n = out.separatorLine;
    check(n > after && n <= lines.size() && zemvar::isSeparatorLine(lines[n - 1]),
          "list leaves out a call that is none, or out of order");
    after = n;
    zemvar::RecentCalls alone;
    alone.most = 1;
    alone.sysopName = list.sysopName;
    alone.skipSysop = skipSysop;
    zemvar::beginCall(alone, n);
    std::size_t i = n;
    for (; i < lines.size() && !zemvar::isSeparatorLine(lines[i]); ++i)
      zemvar::addCallLine(alone, i + 1, lines[i]);
    zemvar::endCall(alone, i == lines.size());
    check(alone.leftOut.size() == 1 && alone.leftOut.front().why == out.why,
          "list and model differ: why a call is left out");
  }
  return 0;
}
