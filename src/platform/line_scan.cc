#include "platform/line_scan.h"

#include <bit>
#include <cstring>

#include "platform/line_reader.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZEMVAR_WIDE_SCAN 1
#define ZEMVAR_INLINE [[gnu::always_inline]] inline
#else
#define ZEMVAR_INLINE inline
#endif

namespace zemvar {
namespace {

constexpr std::size_t kBlock = 64;

// One bit per byte of a 64-byte block, bit i for byte i.
struct Masks {
  std::uint64_t cr, lf, mark, nul;
};

Masks portableMasks(const char* block, char mark) {
  Masks m{0, 0, 0, 0};
  for (std::size_t i = 0; i < kBlock; ++i) {
    std::uint64_t bit = std::uint64_t{1} << i;
    char c = block[i];
    if (c == '\r') m.cr |= bit;
    if (c == '\n') m.lf |= bit;
    if (c == mark) m.mark |= bit;
    if (c == '\0') m.nul |= bit;
  }
  return m;
}

#ifdef ZEMVAR_WIDE_SCAN
[[gnu::target("avx2")]] inline std::uint64_t equalBits(__m256i low, __m256i high, char c) {
  __m256i wanted = _mm256_set1_epi8(c);
  auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
  auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
  return std::uint64_t{lowBits} | std::uint64_t{highBits} << 32;
}

[[gnu::target("avx2")]] inline Masks wideMasks(const char* block, char mark) {
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  return {equalBits(low, high, '\r'), equalBits(low, high, '\n'), equalBits(low, high, mark),
          equalBits(low, high, '\0')};
}
#endif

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

std::uint64_t bitsUpTo(unsigned position) {
  return position >= 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << position) - 1;
}

// The scan itself, one block at a time. A line end is a CR that does not
// directly follow a LF, or one that follows a LF which itself belongs to a
// line end (CR LF CR ...): those rare ones are settled bit by bit.
template <Masks (*masksOf)(const char*, char)>
ZEMVAR_INLINE LineScan scanWith(std::string_view bytes, std::uint64_t maxLines,
                                std::string_view prefix) {
  const char* base = bytes.data();
  const char* end = base + bytes.size();
  const bool marking = !prefix.empty();
  const char markChar = marking ? prefix.front() : '\r';
  LineScan result;
  std::size_t lineStart = 0;  // start of the line in progress, or a byte before it
  bool lineMarked = false;    // the line in progress begins with the prefix
  // About the byte before the block: a line-end CR, a line-end LF, any LF.
  std::uint64_t endBefore = 0, endLfBefore = 1, lfBefore = 0;

  for (std::size_t at = 0; at < bytes.size() && result.lines < maxLines; at += kBlock) {
    Masks m;
    std::size_t left = bytes.size() - at;
    if (left >= kBlock) {
      m = masksOf(base + at, markChar);
    } else {
      char tail[kBlock] = {};
      std::memcpy(tail, base + at, left);
      m = masksOf(tail, markChar);
      std::uint64_t valid = (std::uint64_t{1} << left) - 1;
      m.cr &= valid;
      m.lf &= valid;
      m.mark &= valid;
      m.nul &= valid;
    }

    std::uint64_t afterLf = (m.lf << 1) | lfBefore;
    std::uint64_t ends = m.cr & ~afterLf;
    for (std::uint64_t open = m.cr & afterLf; open != 0; open &= open - 1) {
      int i = std::countr_zero(open);
      bool lfEndsLine = i == 0 ? endLfBefore : i == 1 ? endBefore : (ends >> (i - 2)) & 1;
      if (lfEndsLine) ends |= std::uint64_t{1} << i;
    }
    std::uint64_t afterEnd = (ends << 1) | endBefore;
    std::uint64_t endLf = m.lf & afterEnd;
    std::uint64_t starts = (afterEnd & ~endLf) | (endLf << 1) | endLfBefore;

    // The ends this call passes: all, or up to the one that makes maxLines.
    std::uint64_t passed = ends;
    if (ends != 0) {
      if (at + std::countr_zero(ends) - lineStart > kMaxLineLength) break;
      std::uint64_t wanted = maxLines - result.lines;
      if (static_cast<std::uint64_t>(std::popcount(ends)) > wanted) {
        std::uint64_t rest = ends;
        for (std::uint64_t k = 1; k < wanted; ++k) rest &= rest - 1;
        passed = ends & bitsUpTo(std::countr_zero(rest));
      }
    }
    unsigned lastPassed = passed ? 63 - std::countl_zero(passed) : 0;

    if (passed != 0 && lineMarked) result.lastMarked = result.lines + 1;
    if (passed != 0) lineMarked = false;
    if (marking) {
      for (std::uint64_t c = starts & (m.mark | m.nul); c != 0; c &= c - 1) {
        unsigned i = std::countr_zero(c);
        if (passed != 0 && i <= lastPassed) {
          if (beginsWith(base + at + i, end, prefix))
            result.lastMarked =
                result.lines + std::popcount(ends & ((std::uint64_t{1} << i) - 1)) + 1;
        } else if (passed == ends) {
          lineMarked = beginsWith(base + at + i, end, prefix);
        }
      }
    }

    if (passed != 0) {
      result.lines += std::popcount(passed);
      result.consumed = at + lastPassed + 1;
      lineStart = result.consumed;
    }
    endBefore = ends >> 63;
    endLfBefore = endLf >> 63;
    lfBefore = m.lf >> 63;
  }
  return result;
}

#ifdef ZEMVAR_WIDE_SCAN
[[gnu::target("avx2")]] LineScan scanWide(std::string_view bytes, std::uint64_t maxLines,
                                          std::string_view prefix) {
  return scanWith<wideMasks>(bytes, maxLines, prefix);
}
#endif

}  // namespace

LineScan scanLinesPortable(std::string_view bytes, std::uint64_t maxLines,
                           std::string_view prefix) {
  return scanWith<portableMasks>(bytes, maxLines, prefix);
}

LineScan scanLines(std::string_view bytes, std::uint64_t maxLines, std::string_view prefix) {
#ifdef ZEMVAR_WIDE_SCAN
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return scanWide(bytes, maxLines, prefix);
#endif
  return scanLinesPortable(bytes, maxLines, prefix);
}

}  // namespace zemvar
