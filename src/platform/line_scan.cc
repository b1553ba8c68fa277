#include "platform/line_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/line_reader.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZEMVAR_WIDE_SCAN 1
// The wide compares, and the bit counts that go with them on every
// processor that has them.
#define ZEMVAR_WIDE_TARGET gnu::target("avx2,popcnt,bmi")
#define ZEMVAR_INLINE [[gnu::always_inline]] inline
#endif

namespace zemvar {
namespace {

// Whether the bytes from p on begin with prefix once NUL bytes are dropped.
// Stops at the first byte that differs, so it never looks past the line.
bool beginsWith(const char* p, const char* end, std::string_view prefix) {
  std::size_t matched = 0;
  for (; p != end && matched < prefix.size(); ++p) {
    if (*p == '\0') continue;
    if (*p != prefix[matched]) return false;
    ++matched;
  }
  return matched == prefix.size();
}

#ifdef ZEMVAR_WIDE_SCAN
constexpr std::size_t kBlock = 64;

// One bit per byte of a 64-byte block, bit i for byte i.
struct Masks {
  std::uint64_t cr, lf, mark, nul;
};

[[ZEMVAR_WIDE_TARGET]] inline std::uint64_t equalBits(__m256i low, __m256i high, char c) {
  __m256i wanted = _mm256_set1_epi8(c);
  auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
  auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
  return std::uint64_t{lowBits} | std::uint64_t{highBits} << 32;
}

[[ZEMVAR_WIDE_TARGET]] inline Masks wideMasks(const char* block, char mark) {
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  return {equalBits(low, high, '\r'), equalBits(low, high, '\n'), equalBits(low, high, mark),
          equalBits(low, high, '\0')};
}

std::uint64_t bitsUpTo(unsigned position) {
  return position >= 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << position) - 1;
}

// What a scan knows from one block to the next.
struct ScanState {
  std::string_view bytes;
  std::uint64_t maxLines;
  std::string_view prefix;
  LineScan result;
  std::size_t lastEndsAt = 0;  // the block of the last line end passed
  std::uint64_t lastEnds = 0;  // the line ends passed in that block
  bool lineMarked = false;     // the line in progress begins with the prefix
  // About the byte before the block: a line-end CR, a line-end LF, any LF.
  // At the start the block begins a line, as after a line end.
  std::uint64_t endBefore = 0, endLfBefore = 1, lfBefore = 0;
};

struct BlockLines {
  std::uint64_t ends;    // CRs that end a line
  std::uint64_t endLf;   // LFs that belong to a line end
  std::uint64_t starts;  // first bytes of lines
};

// A line end is a CR that does not directly follow a LF, or one that follows
// a LF which itself belongs to a line end (CR LF CR ...): those rare ones are
// settled bit by bit.
ZEMVAR_INLINE BlockLines blockLines(const Masks& m, const ScanState& s) {
  std::uint64_t afterLf = (m.lf << 1) | s.lfBefore;
  std::uint64_t ends = m.cr & ~afterLf;
  for (std::uint64_t open = m.cr & afterLf; open != 0; open &= open - 1) {
    int i = std::countr_zero(open);
    bool lfEndsLine = i == 0 ? s.endLfBefore : i == 1 ? s.endBefore : (ends >> (i - 2)) & 1;
    if (lfEndsLine) ends |= std::uint64_t{1} << i;
  }
  std::uint64_t afterEnd = (ends << 1) | s.endBefore;
  std::uint64_t endLf = m.lf & afterEnd;
  return {ends, endLf, (afterEnd & ~endLf) | (endLf << 1) | s.endLfBefore};
}

// A mask of line ends and the offset of its block: swapped, every count of
// lines goes wrong, as the tests that compare the scan with a model see.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
ZEMVAR_INLINE void passEnds(ScanState& s, std::uint64_t ends, std::size_t at) {
  s.result.lines += std::popcount(ends);
  if (ends != 0) {
    s.lastEnds = ends;
    s.lastEndsAt = at;
  }
}

// Passes the lines of a block that needs care: one with a line that may
// begin with the prefix, that may be long, or where maxLines is reached.
// Returns false when the scan stops here.
ZEMVAR_INLINE bool passCarefullyHere(ScanState& s, const Masks& m, const BlockLines& b,
                                     std::size_t at) {
  std::uint64_t passed = b.ends;
  if (b.ends != 0) {
    std::size_t lineStart =
        s.lastEnds != 0 ? s.lastEndsAt + kBlock - std::countl_zero(s.lastEnds) : 0;
    if (at + std::countr_zero(b.ends) - lineStart > kMaxLineLength) return false;
    std::uint64_t wanted = s.maxLines - s.result.lines;
    if (static_cast<std::uint64_t>(std::popcount(b.ends)) > wanted) {
      std::uint64_t rest = b.ends;
      for (std::uint64_t k = 1; k < wanted; ++k) rest &= rest - 1;
      passed = b.ends & bitsUpTo(std::countr_zero(rest));
    }
  }
  unsigned lastPassed = passed != 0 ? 63 - std::countl_zero(passed) : 0;

  if (passed != 0 && s.lineMarked) s.result.lastMarked = s.result.lines + 1;
  if (passed != 0) s.lineMarked = false;
  if (!s.prefix.empty()) {
    const char* end = s.bytes.data() + s.bytes.size();
    for (std::uint64_t c = b.starts & (m.mark | m.nul); c != 0; c &= c - 1) {
      unsigned i = std::countr_zero(c);
      const char* start = s.bytes.data() + at + i;
      if (passed != 0 && i <= lastPassed) {
        if (beginsWith(start, end, s.prefix))
          s.result.lastMarked =
              s.result.lines + std::popcount(b.ends & ((std::uint64_t{1} << i) - 1)) + 1;
      } else if (passed == b.ends) {
        s.lineMarked = beginsWith(start, end, s.prefix);
      }
    }
  }
  passEnds(s, passed, at);
  return passed == b.ends;
}

// Out of line, so that the scan's own loop keeps its state in registers.
[[gnu::noinline, ZEMVAR_WIDE_TARGET]] bool passCarefully(ScanState& s, const Masks& m,
                                                         const BlockLines& b, std::size_t at) {
  return passCarefullyHere(s, m, b, at);
}

// The scan of any buffer, one block at a time; most blocks need no more
// than their line ends counted.
template <bool kMarking>
[[ZEMVAR_WIDE_TARGET]] LineScan scanBlocks(std::string_view bytes, std::uint64_t maxLines,
                                           std::string_view prefix) {
  ScanState s{bytes, maxLines, prefix, {}};
  const char markChar = kMarking ? prefix.front() : '\r';
  std::size_t at = 0;
  for (; at + kBlock <= bytes.size() && s.result.lines < maxLines; at += kBlock) {
    Masks m = wideMasks(bytes.data() + at, markChar);
    BlockLines b = blockLines(m, s);
    bool usual = static_cast<std::uint64_t>(std::popcount(b.ends)) <= maxLines - s.result.lines &&
                 at - s.lastEndsAt <= kMaxLineLength - kBlock;
    if constexpr (kMarking)
      usual = usual && (b.starts & (m.mark | m.nul)) == 0 && !(s.lineMarked && b.ends != 0);
    if (usual) {
      passEnds(s, b.ends, at);
    } else {
      ScanState copy = s;
      bool goOn = passCarefully(copy, m, b, at);
      s = copy;
      if (!goOn) break;
    }
    s.endBefore = b.ends >> 63;
    s.endLfBefore = b.endLf >> 63;
    s.lfBefore = m.lf >> 63;
  }
  if (at < bytes.size() && at + kBlock > bytes.size() && s.result.lines < maxLines) {
    std::size_t left = bytes.size() - at;
    char tail[kBlock] = {};
    std::memcpy(tail, bytes.data() + at, left);
    Masks m = wideMasks(tail, markChar);
    std::uint64_t valid = (std::uint64_t{1} << left) - 1;
    m = {m.cr & valid, m.lf & valid, m.mark & valid, m.nul & valid};
    passCarefully(s, m, blockLines(m, s), at);
  }
  if (s.lastEnds != 0) s.result.consumed = s.lastEndsAt + kBlock - std::countl_zero(s.lastEnds);
  return s.result;
}

// Most buffers of a caller log are plain: no NUL byte, no CR directly after
// a LF, no long line. There every CR ends a line, and a line starts after a
// CR or after the LF that follows one, so counting CRs is all the work; that
// is done 32 bytes at a time without a look at single lines.
constexpr std::size_t kChunk = 4096;  // a chunk with a CR in it ends a line
static_assert(2 * kChunk < kMaxLineLength);

struct Survey {
  bool plain;
  std::uint64_t crs;
};

[[ZEMVAR_WIDE_TARGET]] Survey survey(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t size = bytes.size();
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  std::uint64_t crs = 0, chunkCrs = 0;
  // The first bytes one at a time, so that every wide load has a byte before it.
  std::size_t at = 0;
  for (; at < size && at < 32; ++at) {
    if (p[at] == '\0' || (p[at] == '\r' && at > 0 && p[at - 1] == '\n')) return {false, 0};
    chunkCrs += p[at] == '\r';
  }
  while (at < size) {
    std::size_t chunkStart = at / kChunk * kChunk;
    std::size_t chunkEnd = std::min(size, chunkStart + kChunk);
    __m256i counts = zero, bad = zero;  // 128 steps at most: byte counters do not overflow
    for (; at + 32 <= chunkEnd; at += 32) {
      __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
      __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at - 1));
      __m256i isCr = _mm256_cmpeq_epi8(here, cr);
      counts = _mm256_sub_epi8(counts, isCr);
      bad = _mm256_or_si256(bad,
                            _mm256_or_si256(_mm256_cmpeq_epi8(here, zero),
                                            _mm256_and_si256(isCr, _mm256_cmpeq_epi8(before, lf))));
    }
    if (!_mm256_testz_si256(bad, bad)) return {false, 0};
    __m256i sums = _mm256_sad_epu8(counts, zero);
    chunkCrs += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
                static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
                static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
                static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
    for (; at < chunkEnd; ++at) {
      if (p[at] == '\0' || (p[at] == '\r' && p[at - 1] == '\n')) return {false, 0};
      chunkCrs += p[at] == '\r';
    }
    if (chunkEnd - chunkStart == kChunk && chunkCrs == 0) return {false, 0};
    crs += chunkCrs;
    chunkCrs = 0;
  }
  return {true, crs + chunkCrs};
}

// Whether a line of a plain buffer starts at i with the prefix.
bool plainLineBegins(std::string_view bytes, std::size_t i, std::string_view prefix) {
  const char* p = bytes.data();
  bool lineStart = i == 0 || p[i - 1] == '\r' || (i >= 2 && p[i - 1] == '\n' && p[i - 2] == '\r');
  return lineStart && bytes.substr(i).starts_with(prefix);
}

// The scan of a plain buffer: the count, the last CR, and the last line
// that begins with the prefix: looked for backwards from that CR, as it is
// most often near; else forwards from one possible first character to the
// next. Returns false when there are too many of those to look at.
bool scanPlain(std::string_view bytes, std::uint64_t crs, std::string_view prefix,
               LineScan& result) {
  const std::size_t consumed = bytes.rfind('\r') + 1;
  result = {consumed, crs, 0};
  if (prefix.empty()) return true;
  constexpr std::size_t kLookBack = 4096, kMostCandidates = 4096;
  const char* p = bytes.data();
  std::size_t found = std::string_view::npos;
  std::size_t stop = consumed > kLookBack ? consumed - kLookBack : 0;
  for (std::size_t i = consumed; i-- > stop && found == std::string_view::npos;)
    if (p[i] == prefix.front() && plainLineBegins(bytes, i, prefix)) found = i;
  const char* const stopAt = p + stop;
  std::size_t candidates = 0;
  for (auto* next = static_cast<const char*>(
           found == std::string_view::npos ? std::memchr(p, prefix.front(), stop) : nullptr);
       next; next = static_cast<const char*>(std::memchr(
                 next + 1, prefix.front(), static_cast<std::size_t>(stopAt - next - 1)))) {
    if (++candidates > kMostCandidates) return false;
    if (plainLineBegins(bytes, static_cast<std::size_t>(next - p), prefix))
      found = static_cast<std::size_t>(next - p);
  }
  if (found != std::string_view::npos)
    result.lastMarked = crs - std::count(p + found, p + consumed, '\r') + 1;
  return true;
}
#endif

}  // namespace

// One line at a time: memchr to the next CR, and on past one that directly
// follows a LF of the line.
LineScan scanLinesPortable(std::string_view bytes, std::uint64_t maxLines,
                           std::string_view prefix) {
  LineScan result;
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
    if (!cr || static_cast<std::size_t>(cr - start) > kMaxLineLength) break;
    if (!prefix.empty() && beginsWith(start, cr, prefix)) result.lastMarked = result.lines + 1;
    ++result.lines;
    result.consumed = static_cast<std::size_t>(cr - base) + 1;
    start = cr + 1;
    if (start != end && *start == '\n') ++start;
  }
  return result;
}

LineScan scanLines(std::string_view bytes, std::uint64_t maxLines, std::string_view prefix) {
#ifdef ZEMVAR_WIDE_SCAN
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                           __builtin_cpu_supports("bmi");
  if (wide) {
    Survey plain = survey(bytes);
    LineScan result;
    if (plain.plain && plain.crs > 0 && plain.crs <= maxLines &&
        scanPlain(bytes, plain.crs, prefix, result))
      return result;
    return prefix.empty() ? scanBlocks<false>(bytes, maxLines, prefix)
                          : scanBlocks<true>(bytes, maxLines, prefix);
  }
#endif
  return scanLinesPortable(bytes, maxLines, prefix);
}

}  // namespace zemvar
