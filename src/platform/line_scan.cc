#include "platform/line_scan.h"

#include <algorithm>
#include <cstring>

#include "platform/line_reader.h"
#include "platform/line_scan_internal.h"

namespace zemvar {
namespace {

// Whether a line of these raw bytes is longer than the limit: its NUL bytes
// do not count.
bool tooLong(const char* begin, const char* end) {
  auto raw = static_cast<std::size_t>(end - begin);
  // The raw length is compared first, so the NULs are counted only in a line that could be too
  // long.
  return raw > kMaxLineLength &&
         raw - static_cast<std::size_t>(std::count(begin, end, '\0')) > kMaxLineLength;
}

}  // namespace

// One line at a time: memchr to the next CR, and on past one that directly
// follows a LF of the line.
LineScan scanLinesPortable(std::string_view bytes, std::uint64_t maxLines,
                           std::string_view prefix) {
  LineScan result;
  if (const auto* mark =
          static_cast<const char*>(std::memchr(bytes.data(), kEndMark, bytes.size()))) {
    result.endMark = static_cast<std::size_t>(mark - bytes.data());
    bytes = bytes.substr(0, result.endMark);
  }
  result.checked = bytes.size();
  const char* const base = bytes.data();
  const char* const end = base + bytes.size();
  const char* start = base;
  while (result.lines < maxLines && start != end) {
    const char* cr = start;
    for (;;) {
      cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<std::size_t>(end - cr)));
      if (!cr || cr == start || cr[-1] != '\n') break;
      ++cr;
    }
    if (!cr || tooLong(start, cr)) break;
    if (!prefix.empty() && beginsWith(start, cr, prefix)) {
      result.lastMarked = result.lines + 1;
      result.lastMarkedAt = static_cast<std::size_t>(start - base);
    }
    ++result.lines;
    result.consumed = static_cast<std::size_t>(cr - base) + 1;
    start = cr + 1;
    if (start != end && *start == '\n') ++start;
  }
  return result;
}

bool lineTooLong(std::string_view raw) {
#ifdef ZEMVAR_WIDE_SCAN
  if (wideScanAvailable()) return lineTooLongWide(raw);
#endif
  return tooLong(raw.data(), raw.data() + raw.size());
}

namespace {

// Whether the CR at `at` of lines that begin at a line start ends a line:
// it does unless it directly follows a LF that is text, which a LF is
// unless it directly follows a CR that ends a line.
bool endsLine(const char* p, std::size_t at) {
  for (;;) {
    if (at == 0 || p[at - 1] != '\n') return true;
    if (at < 2 || p[at - 2] != '\r') return false;
    at -= 2;
  }
}

}  // namespace

std::size_t lastLineStart(std::string_view lines) {
  const char* p = lines.data();
  std::size_t end = lines.size();  // of the last line's text
  if (end >= 2 && p[end - 1] == '\n' && p[end - 2] == '\r' && endsLine(p, end - 2))
    end -= 2;
  else if (end >= 1 && p[end - 1] == '\r' && endsLine(p, end - 1))
    end -= 1;
  for (std::size_t at = end; at > 0;) {
    const std::size_t cr = lines.rfind('\r', at - 1);
    if (cr == std::string_view::npos) break;
    if (endsLine(p, cr)) return cr + 1 + (cr + 1 < end && p[cr + 1] == '\n' ? 1 : 0);
    at = cr;
  }
  return 0;
}

bool lineBeginsWith(std::string_view raw, std::string_view prefix) {
  const char* p = raw.data();
  const char* end = p + raw.size();
#ifdef ZEMVAR_WIDE_SCAN
  if (wideScanAvailable()) p = skipNulsWide(p, end);
#endif
  return beginsWith(p, end, prefix);
}

bool scanWayAvailable(ScanWay way) {
  if (way == ScanWay::portable) return true;
#ifdef ZEMVAR_WIDE_SCAN
  return wideScanAvailable() && (way == ScanWay::wide || widerScanAvailable());
#else
  return false;
#endif
}

LineScan scanLinesWay(ScanWay way, std::string_view bytes, std::uint64_t maxLines,
                      std::string_view prefix) {
#ifdef ZEMVAR_WIDE_SCAN
  if (way != ScanWay::portable)
    return scanLinesWide(bytes, maxLines, prefix, way == ScanWay::wider);
#else
  (void)way;
#endif
  return scanLinesPortable(bytes, maxLines, prefix);
}

LineScan scanLines(std::string_view bytes, std::uint64_t maxLines, std::string_view prefix) {
  static const ScanWay way = scanWayAvailable(ScanWay::wider)  ? ScanWay::wider
                             : scanWayAvailable(ScanWay::wide) ? ScanWay::wide
                                                               : ScanWay::portable;
  return scanLinesWay(way, bytes, maxLines, prefix);
}

}  // namespace zemvar
