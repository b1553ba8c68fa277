// Fuzzes the scan of whole lines on its own, every way this processor has
// (the portable one, and the wide scanner's surveys of 32 and 64 bytes a
// step), against the byte-by-byte model of the text-line rules that
// the tests use (tests/platform/reference_lines.h): the lines passed, up to
// a number and before a line over the limit, the last of them that begins
// with the prefix, and the first Ctrl-Z. Plain lines before the input put
// its bytes anywhere in the fast way's chunks of 4 KiB and blocks of 64
// bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "platform/line_reader.h"
#include "platform/line_scan.h"
#include "platform/reference_lines.h"

namespace {

using zemvar::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // Byte 0: the most lines to pass (255: no limit); byte 1: the prefix;
  // byte 2: how many bytes of plain lines go before the input, 37 per step.
  const std::uint64_t maxLines = data[0] == 255 ? UINT64_MAX : data[0];
  static const std::string_view kPrefixes[] = {"*****", "", "*", "***** N", "*a"};
  const std::string_view prefix = kPrefixes[data[1] % 5];
  std::string bytes;
  const std::size_t before = data[2] * 37u;
  while (bytes.size() + 12 <= before) bytes += "plain line\r\n";
  bytes.append(before - bytes.size(), 'q');
  bytes.append(reinterpret_cast<const char*>(data) + 3, size - 3);

  zemvar::test::ReferenceLines model = zemvar::test::referenceLines(bytes, zemvar::kMaxLineLength);
  const std::uint64_t lines = std::min<std::uint64_t>(maxLines, model.ended);
  std::uint64_t lastMarked = 0;
  for (std::uint64_t n = 0; n < lines; ++n)
    if (!prefix.empty() && model.lines[n].starts_with(prefix)) lastMarked = n + 1;
  const std::size_t endMark = bytes.find('\x1a');

  zemvar::LineScan portable = zemvar::scanLinesPortable(bytes, maxLines, prefix);
  for (zemvar::ScanWay way :
       {zemvar::ScanWay::portable, zemvar::ScanWay::wide, zemvar::ScanWay::wider}) {
    if (!zemvar::scanWayAvailable(way)) continue;
    const zemvar::LineScan got = zemvar::scanLinesWay(way, bytes, maxLines, prefix);
    check(got.lines == lines, "scan and model differ: lines passed");
    check(got.lastMarked == lastMarked, "scan and model differ: last line with the prefix");
    check(lastMarked == 0 || got.lastMarkedAt == model.starts[lastMarked - 1],
          "scan and model differ: where the last line with the prefix starts");
    check(got.checked <= std::min(endMark, bytes.size()) && got.checked >= got.consumed,
          "scan and model differ: bytes checked for a Ctrl-Z");
    check(got.endMark == std::string_view::npos || got.endMark == endMark,
          "scan and model differ: the Ctrl-Z");
    check(got.consumed == portable.consumed, "fast and portable scans differ: bytes passed");
  }
  return 0;
}
