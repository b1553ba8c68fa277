#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zemvar {

// What scanLines() passed over.
struct LineScan {
  std::size_t consumed = 0;      // bytes up to and including the last line's CR
  std::uint64_t lines = 0;       // whole lines passed
  std::uint64_t lastMarked = 0;  // of those, the last that begins with the
                                 // prefix, counted from 1; 0 when none
};

// Passes over the whole text lines at the start of bytes: those ended by a
// CR inside bytes, by the text-line rules of LineReader (a CR directly after
// a text LF is text; NUL bytes are dropped before the prefix is compared).
// bytes must start at a line start, with the LF of the previous line end
// already passed. Stops after maxLines lines, and before a line that may be
// longer than kMaxLineLength (its NUL bytes counted), which the caller reads
// the careful way. An empty prefix marks no line. The prefix must not hold
// CR, LF or NUL.
// This is the lean path of a pass that needs line numbers, not lines: it
// never copies. Where the processor has AVX2, a buffer without NUL bytes,
// CRs after a LF or long lines only has its CRs counted, 32 bytes at a time,
// and any other buffer is looked at in blocks of 64 bytes; elsewhere it goes
// as scanLinesPortable.
LineScan scanLines(std::string_view bytes, std::uint64_t maxLines, std::string_view prefix);

// The same on any processor, one line at a time with memchr. Kept callable
// so that the tests check both ways.
LineScan scanLinesPortable(std::string_view bytes, std::uint64_t maxLines, std::string_view prefix);

}  // namespace zemvar
