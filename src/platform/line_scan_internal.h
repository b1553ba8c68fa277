#pragma once

// Inside the platform layer: what the two scanners behind scanLines share,
// and the entry points of the wide one. The portable scanner (line_scan.cc)
// is the reference; the wide one (line_scan_wide.cc) gives the same
// LineScan for every input, which the tests and the scan fuzz target check.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/end_mark.h"
#include "platform/line_scan.h"

namespace zemvar {

// The first byte from p on that is not NUL, or end: eight at a time, as a
// line may hold tens of thousands of them.
inline const char* skipNuls(const char* p, const char* end) {
  for (std::uint64_t word; end - p >= 8; p += 8) {
    std::memcpy(&word, p, 8);
    if (word != 0) break;
  }
  while (p != end && *p == '\0') ++p;
  return p;
}

// Whether the bytes from p on begin with prefix once NUL bytes are dropped.
// Stops at the first byte that differs, so it never looks past the line.
inline bool beginsWith(const char* p, const char* end, std::string_view prefix) {
  for (char wanted : prefix) {
    p = skipNuls(p, end);
    if (p == end || *p != wanted) return false;
    ++p;
  }
  return true;
}

// Where the build has the wide scanner (CMake defines ZEMVAR_WIDE_SCAN, and
// builds line_scan_wide.cc, for x86-64 unless it is switched off): whether
// this processor has what it uses, AVX2 with POPCNT and BMI1, which every
// processor that has AVX2 has too.
#ifdef ZEMVAR_WIDE_SCAN
bool wideScanAvailable();

// Whether it also has AVX-512BW, which the survey 64 bytes a step uses,
// where the build has that survey (CMake defines ZEMVAR_WIDER_SCAN).
bool widerScanAvailable();

// scanLines, lineTooLong and skipNuls the wide way, for where
// wideScanAvailable(); the survey 64 bytes a step when wider.
LineScan scanLinesWide(std::string_view bytes, std::uint64_t maxLines, std::string_view prefix,
                       bool wider);
bool lineTooLongWide(std::string_view raw);
const char* skipNulsWide(const char* p, const char* end);
#endif

}  // namespace zemvar
