// The wide scanner behind scanLines: the bytes surveyed 32 and 64 at a
// time with the AVX2 compares of x86-64, or 64 at a time with those of
// AVX-512BW where the processor has them (see line_scan.h for the ways it
// takes). scanLinesPortable is its reference.

#include "platform/line_scan_internal.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/line_reader.h"

// The wide compares, and the bit counts that go with them on every
// processor that has them.
#define ZEMVAR_WIDE_TARGET gnu::target("avx2,popcnt,bmi")
#define ZEMVAR_INLINE [[gnu::always_inline]] inline
// The 64-byte vectors and masks of AVX-512BW, for the survey where the
// processor has them.
#define ZEMVAR_WIDER_TARGET gnu::target("avx512f,avx512bw,avx2,popcnt,bmi")

namespace zemvar {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

constexpr std::size_t kBlock = 64;
constexpr std::size_t kChunk = 4096;
// Chunks in a row without a line end that a line may span, from anywhere
// in the chunk before them to anywhere in the chunk after, and still be
// within the limit.
constexpr std::size_t kSafeEndless = (kMaxLineLength + 2) / kChunk - 2;
static_assert((kSafeEndless + 2) * kChunk - 2 <= kMaxLineLength);
// Bytes without a chain of text CRs that the careful way must have passed
// before the quick way takes over again, so that bytes full of them stay
// with the careful way rather than go back and forth.
constexpr std::size_t kCleanToResume = 512;

enum class Stop {
  kEnd,      // at the end of the bytes
  kFull,     // maxLines lines passed
  kLong,     // before a line over the limit
  kMark,     // a Ctrl-Z is ahead, at `at` or later
  kFlagged,  // in the chunk at `at` a text CR is followed by LF CR: the
             // careful way goes on
  kResume,   // the careful way passed bytes without that: the quick way goes on
};

// What one way of scanning passed, from where it started.
struct Run {
  std::uint64_t lines = 0;
  std::size_t consumed = 0;  // just past the last line end passed, if any
  std::uint64_t lastMarked = 0;
  std::size_t lastMarkedAt = 0;
  std::size_t checked = 0;
  Stop stop = Stop::kEnd;
  std::size_t at = 0;  // for kMark and kFlagged, as above
};

void add(LineScan& total, const Run& run, std::size_t offset) {
  if (run.lastMarked != 0) {
    total.lastMarked = total.lines + run.lastMarked;
    total.lastMarkedAt = offset + run.lastMarkedAt;
  }
  total.lines += run.lines;
  if (run.lines != 0) total.consumed = offset + run.consumed;
  total.checked = std::max(total.checked, offset + run.checked);
}

// The start of the line after the line-end CR at cr.
std::size_t afterLineEnd(std::string_view bytes, std::size_t cr) {
  return cr + 1 < bytes.size() && bytes[cr + 1] == '\n' ? cr + 2 : cr + 1;
}

[[ZEMVAR_WIDE_TARGET]] inline std::uint32_t equalBits(__m256i bytes, char c) {
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c))));
}

[[ZEMVAR_WIDE_TARGET]] inline __m256i load(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[ZEMVAR_WIDE_TARGET]] std::uint64_t byteSums(__m256i counts) {
  __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  return static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
}

// How often c is in the n bytes from p: counted in byte counters, 255 steps
// of 32 bytes at a time.
[[ZEMVAR_WIDE_TARGET]] std::size_t countByte(const char* p, std::size_t n, char c) {
  const __m256i wanted = _mm256_set1_epi8(c);
  std::size_t count = 0, i = 0;
  while (n - i >= 32) {
    __m256i counts = _mm256_setzero_si256();
    for (std::size_t steps = std::min<std::size_t>((n - i) / 32, 255); steps > 0; --steps, i += 32)
      counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(load(p + i), wanted));
    count += byteSums(counts);
  }
  for (; i < n; ++i) count += p[i] == c;
  return count;
}

// The first byte from p on that is not NUL, or end.
[[ZEMVAR_WIDE_TARGET]] const char* wideSkipNuls(const char* p, const char* end) {
  for (; end - p >= 32; p += 32) {
    std::uint32_t nuls = equalBits(load(p), '\0');
    if (nuls != ~std::uint32_t{0}) return p + std::countr_one(nuls);
  }
  return skipNuls(p, end);
}

[[ZEMVAR_WIDE_TARGET]] bool wideTooLong(const char* begin, const char* end) {
  auto raw = static_cast<std::size_t>(end - begin);
  return raw > kMaxLineLength && raw - countByte(begin, raw, '\0') > kMaxLineLength;
}

// The position of the last c in [from, to), which holds one.
[[ZEMVAR_WIDE_TARGET]] std::size_t lastByte(const char* p, std::size_t from, std::size_t to,
                                            char c) {
  for (; to - from >= 32; to -= 32)
    if (std::uint32_t bits = equalBits(load(p + to - 32), c))
      return to - 32 + 31 - static_cast<std::size_t>(std::countl_zero(bits));
  while (p[--to] != c) {
  }
  return to;
}

// Whether the CR at i is text, in a run from `start` where no text CR is
// followed by LF CR: it is when it directly follows a LF that does not
// itself follow a CR.
ZEMVAR_INLINE bool textCrAt(const char* p, std::size_t start, std::size_t i) {
  return i > start && p[i - 1] == '\n' && !(i > start + 1 && p[i - 2] == '\r');
}

// The position of the k-th line end in [from, to) of such a run, which
// holds that many.
std::size_t kthLineEnd(const char* p, std::size_t start, std::size_t from, std::size_t to,
                       std::uint64_t k) {
  for (const char* at = p + from;; ++at) {
    at = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(p + to - at)));
    auto i = static_cast<std::size_t>(at - p);
    if (!textCrAt(p, start, i) && --k == 0) return i;
  }
}

// The position of the last line end in [from, to) of such a run, which
// holds one.
[[ZEMVAR_WIDE_TARGET]] std::size_t lastLineEnd(const char* p, std::size_t start, std::size_t from,
                                               std::size_t to) {
  for (;;) {
    std::size_t cr = lastByte(p, from, to, '\r');
    if (!textCrAt(p, start, cr)) return cr;
    to = cr;
  }
}

// Whether a line starts at i in such a run.
ZEMVAR_INLINE bool runLineStart(const char* p, std::size_t start, std::size_t i) {
  return i == start || (p[i - 1] == '\r' && !textCrAt(p, start, i - 1)) ||
         (i >= start + 2 && p[i - 1] == '\n' && p[i - 2] == '\r' && !textCrAt(p, start, i - 2));
}

// One block of 64 bytes, one bit per byte, bit i for byte i.
struct Masks {
  std::uint64_t cr, lf, mark, nul, endMark;
};

[[ZEMVAR_WIDE_TARGET]] inline std::uint64_t equalBits(__m256i low, __m256i high, char c) {
  return std::uint64_t{equalBits(low, c)} | std::uint64_t{equalBits(high, c)} << 32;
}

[[ZEMVAR_WIDE_TARGET]] inline Masks wideMasks(const char* block, char mark) {
  __m256i low = load(block);
  __m256i high = load(block + 32);
  return {equalBits(low, high, '\r'), equalBits(low, high, '\n'), equalBits(low, high, mark),
          equalBits(low, high, '\0'), equalBits(low, high, kEndMark)};
}

std::uint64_t bitsUpTo(unsigned position) {
  return position >= 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << position) - 1;
}

// What the careful scan knows from one block to the next.
struct ScanState {
  std::string_view bytes;
  std::uint64_t maxLines;
  std::string_view prefix;
  LineScan result;
  std::size_t lastEndsAt = 0;  // the block of the last line end passed
  std::uint64_t lastEnds = 0;  // the line ends passed in that block
  bool lineMarked = false;     // the line in progress begins with the prefix
  std::size_t markedAt = 0;    // where that line starts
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

// Passes the line ends of the block at `at`, one bit each in ends.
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
    // After the LF of the last line end, if it has one: that LF is no byte
    // of the line.
    std::size_t lineStart =
        s.lastEnds != 0
            ? afterLineEnd(s.bytes, s.lastEndsAt + kBlock - 1 - std::countl_zero(s.lastEnds))
            : 0;
    const char* line = s.bytes.data() + lineStart;
    if (wideTooLong(line, s.bytes.data() + at + std::countr_zero(b.ends))) return false;
    std::uint64_t wanted = s.maxLines - s.result.lines;
    if (static_cast<std::uint64_t>(std::popcount(b.ends)) > wanted) {
      std::uint64_t rest = b.ends;
      for (std::uint64_t k = 1; k < wanted; ++k) rest &= rest - 1;
      passed = b.ends & bitsUpTo(std::countr_zero(rest));
    }
  }
  unsigned lastPassed = passed != 0 ? 63 - std::countl_zero(passed) : 0;

  if (passed != 0 && s.lineMarked) {
    s.result.lastMarked = s.result.lines + 1;
    s.result.lastMarkedAt = s.markedAt;
  }
  if (passed != 0) s.lineMarked = false;
  if (!s.prefix.empty()) {
    const char* end = s.bytes.data() + s.bytes.size();
    for (std::uint64_t c = b.starts & (m.mark | m.nul); c != 0; c &= c - 1) {
      unsigned i = std::countr_zero(c);
      const char* start = s.bytes.data() + at + i;
      if (passed != 0 && i <= lastPassed) {
        if (beginsWith(start, end, s.prefix)) {
          s.result.lastMarked =
              s.result.lines + std::popcount(b.ends & ((std::uint64_t{1} << i) - 1)) + 1;
          s.result.lastMarkedAt = at + i;
        }
      } else if (passed == b.ends) {
        s.lineMarked = beginsWith(start, end, s.prefix);
        s.markedAt = at + i;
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

// The careful way, for bytes where a text CR is followed by LF CR: one
// block at a time, most of which need no more than their line ends counted.
// Hands back to the quick way at a line end once it has passed resumeAt and
// then kCleanToResume bytes without such a chain.
template <bool kMarking>
[[ZEMVAR_WIDE_TARGET]] Run scanBlocks(std::string_view bytes, std::uint64_t maxLines,
                                      std::string_view prefix, std::size_t resumeAt) {
  ScanState s{bytes, maxLines, prefix, {}};
  Run run;
  const char markChar = kMarking ? prefix.front() : '\r';
  std::size_t at = 0, cleanSince = 0;
  for (; at + kBlock <= bytes.size(); at += kBlock) {
    if (s.result.lines >= maxLines) {
      run.stop = Stop::kFull;
      break;
    }
    Masks m = wideMasks(bytes.data() + at, markChar);
    if (m.endMark != 0) {
      run.stop = Stop::kMark;
      break;
    }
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
      if (!goOn) {
        run.stop = s.result.lines >= maxLines ? Stop::kFull : Stop::kLong;
        at += kBlock;  // looked at, and without a Ctrl-Z
        break;
      }
    }
    s.endBefore = b.ends >> 63;
    s.endLfBefore = b.endLf >> 63;
    s.lfBefore = m.lf >> 63;
    std::uint64_t textCr = m.cr & ~b.ends;
    if ((textCr & (m.lf >> 1) & (m.cr >> 2)) != 0) cleanSince = at + kBlock;
    if (b.ends != 0 && at + kBlock >= resumeAt && at + kBlock - cleanSince >= kCleanToResume) {
      run.stop = Stop::kResume;
      at += kBlock;
      break;
    }
  }
  if (run.stop == Stop::kEnd && at < bytes.size() && s.result.lines < maxLines) {
    std::size_t left = bytes.size() - at;
    char tail[kBlock] = {};
    std::memcpy(tail, bytes.data() + at, left);
    Masks m = wideMasks(tail, markChar);
    std::uint64_t valid = (std::uint64_t{1} << left) - 1;
    m = {m.cr & valid, m.lf & valid, m.mark & valid, m.nul & valid, m.endMark & valid};
    if (m.endMark != 0) {
      run.stop = Stop::kMark;
    } else {
      passCarefully(s, m, blockLines(m, s), at);
      at = bytes.size();
    }
  } else if (run.stop == Stop::kEnd && at < bytes.size()) {
    run.stop = Stop::kFull;
  }
  run.lines = s.result.lines;
  run.lastMarked = s.result.lastMarked;
  run.lastMarkedAt = s.result.lastMarkedAt;
  if (s.lastEnds != 0) run.consumed = s.lastEndsAt + kBlock - std::countl_zero(s.lastEnds);
  run.checked = at;
  run.at = at;
  return run;
}

// What the survey of one chunk found.
struct ChunkSurvey {
  std::uint64_t crs = 0;
  bool unusual = false;  // a CR right after a LF, or a Ctrl-Z
  bool nul = false;
};

// One byte of the survey, where fewer than two bytes of the run come before
// it or fewer than 32 are left in the chunk; a CR right after a LF counts
// as unusual either way.
ZEMVAR_INLINE void surveyByte(const char* p, std::size_t start, std::size_t i, ChunkSurvey& c) {
  char b = p[i];
  c.crs += b == '\r';
  c.nul |= b == '\0';
  c.unusual |= b == kEndMark || (b == '\r' && i > start && p[i - 1] == '\n');
}

// 32 bytes of the survey: counts the CRs, and gives the Ctrl-Zs and the
// CRs right after a LF, or with kExact only those of them that are text,
// the LF not following a CR: the bytes two before are loaded too then.
template <bool kExact>
[[ZEMVAR_WIDE_TARGET]] ZEMVAR_INLINE __m256i surveyStep(const char* p, __m256i here,
                                                        __m256i& counts) {
  __m256i isCr = _mm256_cmpeq_epi8(here, _mm256_set1_epi8('\r'));
  counts = _mm256_sub_epi8(counts, isCr);
  __m256i odd = _mm256_and_si256(isCr, _mm256_cmpeq_epi8(load(p - 1), _mm256_set1_epi8('\n')));
  if constexpr (kExact)
    odd = _mm256_andnot_si256(_mm256_cmpeq_epi8(load(p - 2), _mm256_set1_epi8('\r')), odd);
  return _mm256_or_si256(odd, _mm256_cmpeq_epi8(here, _mm256_set1_epi8(kEndMark)));
}

// Surveys the chunk [from, to) of a run that starts at `start`: counts its
// CRs, and looks for a CR right after a LF (a text CR, or the end of an
// empty line; with kExact only a text CR), a Ctrl-Z and a NUL byte. Each
// byte is loaded once (and again, from the first-level cache, as a byte
// before the next ones).
template <bool kExact>
[[gnu::noinline, ZEMVAR_WIDE_TARGET]] ChunkSurvey surveyChunk(const char* p, std::size_t start,
                                                              std::size_t from, std::size_t to) {
  ChunkSurvey c;
  std::size_t at = from;
  for (; at < to && at < start + 32; ++at) surveyByte(p, start, at, c);
  const __m256i zero = _mm256_setzero_si256();
  // 128 steps of 32 bytes at most: the byte counters do not overflow.
  __m256i counts = zero, unusual = zero, least = _mm256_set1_epi8(-1);
  // Two steps at a time, which keeps more of the compares in flight.
  for (; at + 64 <= to; at += 64) {
    __m256i low = load(p + at), high = load(p + at + 32);
    __m256i odd = _mm256_or_si256(surveyStep<kExact>(p + at, low, counts),
                                  surveyStep<kExact>(p + at + 32, high, counts));
    unusual = _mm256_or_si256(unusual, odd);
    least = _mm256_min_epu8(least, _mm256_min_epu8(low, high));
  }
  if (at + 32 <= to) {
    __m256i here = load(p + at);
    unusual = _mm256_or_si256(unusual, surveyStep<kExact>(p + at, here, counts));
    least = _mm256_min_epu8(least, here);
    at += 32;
  }
  c.crs += byteSums(counts);
  c.unusual |= !_mm256_testz_si256(unusual, unusual);
  c.nul |= _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, zero)) != 0;
  for (; at < to; ++at) surveyByte(p, start, at, c);
  return c;
}

#ifdef ZEMVAR_WIDER_SCAN
// What the survey 64 bytes a step gathers over a chunk.
struct WideSums {
  std::uint64_t crs = 0;
  std::uint64_t text = 0;  // with kExact: bits of text CRs
  __m512i odd;             // a zero byte where there is a Ctrl-Z, or
                           // (without kExact) a CR right after a LF
  __m512i least;           // the least byte
};

// One step of it: the bytes at p where valid has their bits, as 0xFF
// elsewhere, a byte that is none of those looked for, so that the first
// and last bytes of a chunk are loaded under a mask. Most of the work is plain
// vector operations, of which a processor runs more at once than of the
// compares into masks: a CR right after a LF is a zero byte of the OR of
// the bytes XORed with CR and the bytes before them XORed with LF.
template <bool kExact>
[[ZEMVAR_WIDER_TARGET]] ZEMVAR_INLINE void widerStep(const char* p, __mmask64 valid,
                                                     WideSums& sums) {
  const __m512i cr = _mm512_set1_epi8('\r');
  __m512i here = _mm512_mask_loadu_epi8(_mm512_set1_epi8(-1), valid, p);
  __m512i notCr = _mm512_xor_si512(here, cr);
  sums.crs += static_cast<std::uint64_t>(std::popcount(_mm512_testn_epi8_mask(notCr, notCr)));
  // (before ^ LF) | notCr: zero where a CR directly follows a LF.
  __m512i afterLf = _mm512_ternarylogic_epi64(_mm512_maskz_loadu_epi8(valid, p - 1),
                                              _mm512_set1_epi8('\n'), notCr, 0xBE);
  __m512i notMark = _mm512_xor_si512(here, _mm512_set1_epi8(kEndMark));
  if constexpr (kExact) {
    sums.text |= _mm512_mask_cmpneq_epi8_mask(_mm512_testn_epi8_mask(afterLf, afterLf),
                                              _mm512_maskz_loadu_epi8(valid, p - 2), cr);
    sums.odd = _mm512_min_epu8(sums.odd, notMark);
  } else {
    sums.odd = _mm512_min_epu8(sums.odd, _mm512_min_epu8(afterLf, notMark));
  }
  sums.least = _mm512_min_epu8(sums.least, here);
}

// surveyChunk 64 bytes a step, for a processor with AVX-512BW: where most
// of a run's own time goes.
template <bool kExact>
[[gnu::noinline, ZEMVAR_WIDER_TARGET]] ChunkSurvey surveyChunkWider(const char* p,
                                                                    std::size_t start,
                                                                    std::size_t from,
                                                                    std::size_t to) {
  ChunkSurvey c;
  std::size_t at = from;
  for (; at < to && at < start + 2; ++at) surveyByte(p, start, at, c);
  WideSums sums;
  sums.odd = sums.least = _mm512_set1_epi8(-1);
  // The steps load from addresses that are multiples of 64, where a load
  // takes one cache line rather than two: the first from the one below,
  // its bytes before `at` masked off.
  if (auto skew = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(p + at) % 64);
      skew != 0 && at < to) {
    __mmask64 valid = ~__mmask64{0} << skew;
    if (to - at < 64 - skew) valid &= (__mmask64{1} << (to - at + skew)) - 1;
    widerStep<kExact>(p + at - skew, valid, sums);
    at = std::min(to, at + 64 - skew);
  }
  for (; at + 64 <= to; at += 64) widerStep<kExact>(p + at, ~__mmask64{0}, sums);
  if (at < to) widerStep<kExact>(p + at, (__mmask64{1} << (to - at)) - 1, sums);
  const __m512i zero = _mm512_setzero_si512();
  c.crs += sums.crs;
  c.unusual |= sums.text != 0 || _mm512_cmpeq_epi8_mask(sums.odd, zero) != 0;
  c.nul |= _mm512_cmpeq_epi8_mask(sums.least, zero) != 0;
  return c;
}
#endif

// Surveys a chunk 64 bytes a step when wider, else 32.
template <bool kExact>
ZEMVAR_INLINE ChunkSurvey survey(bool wider, const char* p, std::size_t start, std::size_t from,
                                 std::size_t to) {
#ifdef ZEMVAR_WIDER_SCAN
  if (wider) return surveyChunkWider<kExact>(p, start, from, to);
#else
  (void)wider;
#endif
  return surveyChunk<kExact>(p, start, from, to);
}

// The text CRs in [from, to) of a run that starts at `start`, whether one
// of them is followed by LF CR (that CR too is text, which the count by
// neighbours misses, so the careful way must take over), and whether there
// is a Ctrl-Z.
struct TextCrs {
  std::uint64_t count = 0;
  bool chained = false;
  bool endMark = false;
};

[[ZEMVAR_WIDE_TARGET]] TextCrs textCrs(std::string_view bytes, std::size_t start, std::size_t from,
                                       std::size_t to) {
  const char* p = bytes.data();
  TextCrs t;
  auto one = [&](std::size_t i) {
    t.endMark |= p[i] == kEndMark;
    if (p[i] != '\r' || !textCrAt(p, start, i)) return;
    ++t.count;
    t.chained |= i + 2 < bytes.size() && p[i + 1] == '\n' && p[i + 2] == '\r';
  };
  std::size_t at = from;
  for (; at < to && at < start + 2; ++at) one(at);
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  __m256i chains = _mm256_setzero_si256(), marks = chains;
  for (; at + 32 <= to && at + 34 <= bytes.size(); at += 32) {
    __m256i here = load(p + at);
    marks = _mm256_or_si256(marks, _mm256_cmpeq_epi8(here, _mm256_set1_epi8(kEndMark)));
    __m256i afterLf =
        _mm256_and_si256(_mm256_cmpeq_epi8(here, cr), _mm256_cmpeq_epi8(load(p + at - 1), lf));
    __m256i text = _mm256_andnot_si256(_mm256_cmpeq_epi8(load(p + at - 2), cr), afterLf);
    t.count += static_cast<std::uint64_t>(
        std::popcount(static_cast<std::uint32_t>(_mm256_movemask_epi8(text))));
    __m256i linked = _mm256_and_si256(_mm256_cmpeq_epi8(load(p + at + 1), lf),
                                      _mm256_cmpeq_epi8(load(p + at + 2), cr));
    chains = _mm256_or_si256(chains, _mm256_and_si256(text, linked));
  }
  t.chained |= !_mm256_testz_si256(chains, chains);
  t.endMark |= !_mm256_testz_si256(marks, marks);
  for (; at < to; ++at) one(at);
  return t;
}

#ifdef ZEMVAR_WIDER_SCAN
// The 64 bytes from `at`; with kTop those from `to` on as zero.
template <bool kTop>
[[ZEMVAR_WIDER_TARGET]] ZEMVAR_INLINE __m512i loadBelow(const char* p, std::size_t at,
                                                        std::size_t to) {
  if constexpr (kTop) {
    std::size_t room = to - at;
    return _mm512_maskz_loadu_epi8(room >= 64 ? ~__mmask64{0} : (__mmask64{1} << room) - 1, p + at);
  } else {
    (void)to;
    return _mm512_loadu_si512(p + at);
  }
}

// The positions in the block at b where a line may begin with n times c:
// those that hold c, n - 1 bytes on c again, and before which is a byte from
// 0x08 to 0x0F, as CR and LF are. kTop for the block below `to`, whose
// bytes from `to` on are taken as zero: no line below `to` reaches them.
template <bool kTop>
[[ZEMVAR_WIDER_TARGET]] ZEMVAR_INLINE __mmask64 rowStarts(const char* p, std::size_t b,
                                                          std::size_t to, __m512i c,
                                                          std::size_t n) {
  // (here ^ c) | (last ^ c), and (before | 0x07) ^ 0x0F: zero where it may be.
  __m512i row = _mm512_ternarylogic_epi64(loadBelow<kTop>(p, b, to),
                                          loadBelow<kTop>(p, b + n - 1, to), c, 0x7E);
  __m512i before = _mm512_ternarylogic_epi64(_mm512_loadu_si512(p + b - 1), _mm512_set1_epi8(7),
                                             _mm512_set1_epi8(0x0F), 0x56);
  __m512i either = _mm512_or_si512(row, before);
  return _mm512_testn_epi8_mask(either, either);
}

// The last line in [start, to) that begins with n times c, in a run that
// has neither NUL bytes nor text CRs: the blocks of 64 possible line starts
// taken from the one below `to` down while they begin at least two bytes
// into the run; `at` is left where they end, for the bytes below. Where a
// log's lines begin with four asterisks, or hold runs of them, most blocks
// are ones that the shifting of lastMarkedStart must look into; here a
// block costs a few plain vector operations whatever it holds, and only the
// few places they leave are looked at byte by byte.
[[gnu::noinline, ZEMVAR_WIDER_TARGET]] std::size_t lastRowWider(const char* p, std::size_t start,
                                                                std::size_t& at, char c,
                                                                std::size_t n) {
  const __m512i wanted = _mm512_set1_epi8(c);
  const std::size_t to = at;
  auto marked = [&](std::size_t i) {
    for (std::size_t k = 1; k + 1 < n; ++k)
      if (p[i + k] != c) return false;
    return runLineStart(p, start, i);
  };
  for (bool top = true; at >= start + 2 + 64; at -= 64, top = false) {
    const std::size_t b = at - 64;
    __mmask64 bits =
        top ? rowStarts<true>(p, b, to, wanted, n) : rowStarts<false>(p, b, to, wanted, n);
    for (; bits != 0; bits &= ~(__mmask64{1} << (63 - std::countl_zero(bits)))) {
      std::size_t i = b + 63 - static_cast<std::size_t>(std::countl_zero(bits));
      if (marked(i)) return i;
    }
  }
  return kNone;
}
#endif

// The last line in [start, to) of a run where no text CR is followed by LF
// CR that begins with the prefix, or kNone (kNul: the run has NUL bytes).
// Looked for backwards, as it is most often near the end, 64 possible line
// starts at a time, one bit per byte, the line starts found from the CRs
// and LFs of the block. Where the prefix repeats one character, as the
// separator's asterisks do, and the run has no NUL bytes, its first five
// characters in a row are found by shifting too, and where the run has no
// text CRs either, nothing is left to look at byte by byte; so that a log
// where every line begins with four asterisks costs a few compares per 32
// bytes.
template <bool kNul>
[[ZEMVAR_WIDE_TARGET]] std::size_t lastMarkedStart(std::string_view bytes, std::size_t start,
                                                   std::size_t to, std::string_view prefix,
                                                   bool text, bool wider) {
  constexpr bool nul = kNul;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  const std::string_view compared = prefix.substr(0, 5);
  const bool repeated = compared.find_first_not_of(prefix.front()) == std::string_view::npos;
  const std::size_t width = nul || !repeated ? 1 : compared.size();
  const bool exact = !nul && !text && repeated && prefix.size() == width;
  auto marked = [&](std::size_t i) {
    return runLineStart(p, start, i) && beginsWith(wideSkipNuls(p + i, end), end, prefix);
  };
  const __m256i first = _mm256_set1_epi8(prefix.front()), zero = _mm256_setzero_si256();
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  // The block above's characters, for a row that goes on into it. None
  // for the block at `to`: the byte before `to` is a CR.
  std::uint64_t above = 0;
  std::size_t i = to;
#ifdef ZEMVAR_WIDER_SCAN
  if (exact && wider) {
    if (std::size_t found = lastRowWider(p, start, i, prefix.front(), width); found != kNone)
      return found;
  }
#else
  (void)wider;
#endif
  for (; i >= start + 2 + 64; i -= 64) {
    std::size_t b = i - 64;
    __m256i low = load(p + b), high = load(p + b + 32);
    __m256i lowChars = _mm256_cmpeq_epi8(low, first), highChars = _mm256_cmpeq_epi8(high, first);
    if constexpr (kNul) {
      // A line of NUL bytes has them all pass the first test: a block
      // without a CR or LF before one of its bytes holds no line start.
      __m256i lowBefore = load(p + b - 1), highBefore = load(p + b + 31);
      __m256i ends = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(lowBefore, cr), _mm256_cmpeq_epi8(lowBefore, lf)),
          _mm256_or_si256(_mm256_cmpeq_epi8(highBefore, cr), _mm256_cmpeq_epi8(highBefore, lf)));
      if (_mm256_testz_si256(ends, ends)) continue;
      lowChars = _mm256_or_si256(lowChars, _mm256_cmpeq_epi8(low, zero));
      highChars = _mm256_or_si256(highChars, _mm256_cmpeq_epi8(high, zero));
    }
    __m256i any = _mm256_or_si256(lowChars, highChars);
    if (_mm256_testz_si256(any, any)) {  // most blocks of most logs
      above = 0;
      continue;
    }
    std::uint64_t chars = static_cast<std::uint32_t>(_mm256_movemask_epi8(lowChars)) |
                          std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(highChars))}
                              << 32;
    std::uint64_t row = chars;
    for (std::size_t k = 1; k < width; ++k) row &= (chars >> k) | (above << (64 - k));
    above = chars;
    if (row == 0) continue;
    std::uint64_t crs = equalBits(low, high, '\r'), lfs = equalBits(low, high, '\n');
    std::uint64_t crBefore = (crs << 1) | (p[b - 1] == '\r');
    std::uint64_t lfBefore = (lfs << 1) | (p[b - 1] == '\n');
    std::uint64_t crTwoBefore = (crBefore << 1) | (p[b - 2] == '\r');
    for (std::uint64_t bits = row & (crBefore | (lfBefore & crTwoBefore)); bits != 0;) {
      auto top = static_cast<unsigned>(63 - std::countl_zero(bits));
      if (exact || marked(b + top)) return b + top;
      bits &= ~(std::uint64_t{1} << top);
    }
  }
  for (; i > start; --i)
    if ((p[i - 1] == prefix.front() || (nul && p[i - 1] == '\0')) && marked(i - 1)) return i - 1;
  return kNone;
}

// The quick way: chunk after chunk from the line start `start`, as long as
// no text CR is followed by LF CR. There a CR ends a line unless it is
// text, which its two neighbours before it tell, and a line starts after a
// line end or the LF that follows one; so counting CRs, and in a chunk
// with a CR right after a LF counting the text CRs too, is all the work,
// but for a line that spans many chunks, whose length is then measured.
[[ZEMVAR_WIDE_TARGET]] Run quickRun(std::string_view bytes, std::size_t start, std::uint64_t wanted,
                                    std::string_view prefix, bool wider) {
  const char* p = bytes.data();
  const std::size_t size = bytes.size();
  Run run;
  run.checked = start;
  if (wanted == 0) {
    run.stop = Stop::kFull;
    return run;
  }
  std::size_t lastEndChunk = kNone;  // the last chunk with a line end
  std::size_t endless = 0;           // whole chunks without one since
  bool nul = false, text = false;
  // Once a chunk was looked at again for empty lines alone, the rest of
  // these bytes most likely has them too: their survey then tells them from
  // text CRs at once.
  bool exact = false;
  for (std::size_t from = start; from < size; from += kChunk) {
    const std::size_t to = std::min(size, from + kChunk);
    ChunkSurvey c =
        exact ? survey<true>(wider, p, start, from, to) : survey<false>(wider, p, start, from, to);
    std::uint64_t ends = c.crs;
    if (c.unusual) {
      TextCrs t = textCrs(bytes, start, from, to);
      if (t.endMark || t.chained) {
        run.stop = t.endMark ? Stop::kMark : Stop::kFlagged;
        run.at = from;
        break;
      }
      ends -= t.count;
      text |= t.count != 0;
      exact |= t.count == 0;
    }
    run.checked = to;
    nul |= c.nul;
    if (ends == 0) {
      endless += to - from == kChunk;
      continue;
    }
    if (endless > kSafeEndless) {
      std::size_t lineStart =
          lastEndChunk == kNone
              ? start
              : afterLineEnd(bytes, lastLineEnd(p, start, lastEndChunk, lastEndChunk + kChunk));
      if (wideTooLong(p + lineStart, p + kthLineEnd(p, start, from, to, 1))) {
        run.stop = Stop::kLong;
        break;
      }
    }
    endless = 0;
    if (ends >= wanted - run.lines) {
      run.consumed = kthLineEnd(p, start, from, to, wanted - run.lines) + 1;
      run.lines = wanted;
      run.stop = Stop::kFull;
      break;
    }
    run.lines += ends;
    lastEndChunk = from;
  }
  if (run.stop != Stop::kFull && lastEndChunk != kNone)
    run.consumed = lastLineEnd(p, start, lastEndChunk, std::min(size, lastEndChunk + kChunk)) + 1;
  if (!prefix.empty() && run.lines > 0) {
    std::size_t found =
        nul ? lastMarkedStart<true>(bytes, start, run.consumed, prefix, text, wider)
            : lastMarkedStart<false>(bytes, start, run.consumed, prefix, text, wider);
    if (found != kNone) {
      std::uint64_t after = countByte(p + found, run.consumed - found, '\r');
      if (text) after -= textCrs(bytes, start, found, run.consumed).count;
      run.lastMarked = run.lines - after + 1;
      run.lastMarkedAt = found;
    }
  }
  return run;
}

// Both ways in turn. markAfter is set when a Ctrl-Z lies ahead: there is
// none before it.
[[ZEMVAR_WIDE_TARGET]] LineScan scanWide(std::string_view bytes, std::uint64_t maxLines,
                                         std::string_view prefix, bool wider,
                                         std::size_t& markAfter) {
  LineScan total;
  for (std::size_t start = 0;;) {
    Run quick = quickRun(bytes, start, maxLines - total.lines, prefix, wider);
    add(total, quick, 0);
    if (quick.stop == Stop::kMark) markAfter = quick.at;
    if (quick.stop != Stop::kFlagged) return total;
    std::size_t from = quick.lines > 0 ? afterLineEnd(bytes, quick.consumed - 1) : start;
    std::string_view rest = bytes.substr(from);
    std::size_t resumeAt = quick.at + kChunk - from;
    Run careful = prefix.empty() ? scanBlocks<false>(rest, maxLines - total.lines, prefix, resumeAt)
                                 : scanBlocks<true>(rest, maxLines - total.lines, prefix, resumeAt);
    add(total, careful, from);
    if (careful.stop == Stop::kMark) markAfter = from + careful.at;
    if (careful.stop != Stop::kResume) return total;
    start = afterLineEnd(bytes, from + careful.consumed - 1);
  }
}
}  // namespace

bool wideScanAvailable() {
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                           __builtin_cpu_supports("bmi");
  return wide;
}

bool lineTooLongWide(std::string_view raw) {
  return wideTooLong(raw.data(), raw.data() + raw.size());
}

const char* skipNulsWide(const char* p, const char* end) { return wideSkipNuls(p, end); }

bool widerScanAvailable() {
#ifdef ZEMVAR_WIDER_SCAN
  static const bool wider = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return wider;
#else
  return false;
#endif
}

LineScan scanLinesWide(std::string_view bytes, std::uint64_t maxLines, std::string_view prefix,
                       bool wider) {
  std::size_t markAfter = kNone;
  LineScan result = scanWide(bytes, maxLines, prefix, wider, markAfter);
  if (markAfter != kNone) {
    // Once a file at most: the scan again, of the bytes before the mark.
    const char* data = bytes.data();
    auto mark =
        static_cast<std::size_t>(static_cast<const char*>(std::memchr(data + markAfter, kEndMark,
                                                                      bytes.size() - markAfter)) -
                                 data);
    std::size_t none = kNone;
    result = scanWide(bytes.substr(0, mark), maxLines, prefix, wider, none);
    result.endMark = mark;
    result.checked = mark;
  }
  return result;
}

}  // namespace zemvar
