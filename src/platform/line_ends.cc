/*
 * Counts line endings in chunks read by offset, then names their kind and, for LF alone, supplies
 * a hint for failure messages. The counting state outlives each chunk, so a CR LF split between
 * two reads still counts once.
 */
#include "platform/line_ends.h"

#include <memory>

#include "platform/end_mark.h"
#include "platform/file.h"

namespace zemvar {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::size_t kChunk = std::size_t{64} * 1024;

}  // namespace

LineEnds countLineEnds(const FileHandle& file, std::uint64_t limit) {
  LineEnds ends;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  bool lastWasTextLf = false;  // so a CR now is text too
  bool lastWasCr = false;      // a line-ending CR, which a LF now completes
  bool atEnd = false;
  while (ends.bytes < limit) {
    std::size_t want = limit - ends.bytes < kChunk ? limit - ends.bytes : kChunk;
    std::int64_t n = readAt(file, buffer.get(), want, ends.bytes);
    if (n < 0) return LineEnds{};
    if (n == 0) {
      atEnd = true;
      break;
    }
    // A mark ends the counting, but the outer loop reads on, so bytes also covers what follows it.
    for (std::int64_t i = 0; i < n && ends.endMarkAt == 0; ++i) {
      char c = buffer[i];
      if (c == kEndMark) {
        // Adding 1 keeps a mark at offset 0 apart from none found.
        ends.endMarkAt = ends.bytes + static_cast<std::uint64_t>(i) + 1;
        break;
      }
      if (lastWasCr) {
        lastWasCr = false;
        if (c == kLf) {
          ++ends.crLf;
          continue;
        }
        // The byte after a lone CR is still judged itself: CR CR LF gives crAlone 1 and crLf 1.
        ++ends.crAlone;
      }
      // LF CR LF gives lfAlone 2 and crLf 0.
      if (c == kCr && !lastWasTextLf) {
        lastWasCr = true;
      } else if (c == kLf) {
        ++ends.lfAlone;
      }
      lastWasTextLf = c == kLf;
    }
    ends.bytes += static_cast<std::uint64_t>(n);
  }
  // Past the limit, the LF that completes it may follow.
  if (lastWasCr && (atEnd || ends.endMarkAt != 0)) ++ends.crAlone;
  ends.known = true;
  return ends;
}

std::string_view lineEndKind(const LineEnds& ends) {
  int kinds = (ends.crLf > 0) + (ends.crAlone > 0) + (ends.lfAlone > 0);
  if (kinds > 1) return "mixed";
  if (ends.crLf > 0) return "CR LF";
  if (ends.crAlone > 0) return "CR alone";
  if (ends.lfAlone > 0) return "LF alone";
  return "none";
}

std::string lineEndHint(const FileHandle& file) {
  LineEnds ends = countLineEnds(file, kChunk);
  // Mixed endings get no hint.
  if (!ends.known || lineEndKind(ends) != "LF alone") return {};
  return std::string(kLfAloneHint);
}

}  // namespace zemvar
