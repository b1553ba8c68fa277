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
  std::size_t lastMarkedAt = 0;  // where that line starts in the bytes
  // The bytes from the start that were looked at and hold no Ctrl-Z.
  std::size_t checked = 0;
  // Where the first Ctrl-Z stands, when the scan met one.
  std::size_t endMark = std::string_view::npos;
};

// Passes over the whole text lines at the start of bytes: those ended by a
// CR inside bytes, by the text-line rules of LineReader (a CR directly after
// a text LF is text; NUL bytes are dropped before the prefix is compared and
// the length is measured). The first Ctrl-Z ends the bytes: when the scan
// meets one, it says where, and passes only lines before it.
// bytes must start at a line start, with the LF of the previous line end
// already passed. Stops after maxLines lines, and before a line longer than
// kMaxLineLength, which the caller reads the careful way. An empty prefix
// marks no line. The prefix must not hold CR, LF, NUL or Ctrl-Z.
// This is the lean path of a pass that needs line numbers, not lines: it
// never copies. Where the processor has AVX2, the wide scanner
// (line_scan_wide.cc) surveys the bytes in chunks of 4 KiB, each byte
// loaded once, and counts their CRs, 32 bytes a step, or 64 where the
// processor has AVX-512BW too; a chunk with a CR right after a LF (an
// empty line, or a text CR) is looked at again to count its text CRs out,
// and only where a text CR is followed by LF CR do the bytes go line by
// line, in blocks of 64 bytes. The last line that begins with the prefix is
// looked for backwards from the end. Elsewhere it goes as
// scanLinesPortable.
LineScan scanLines(std::string_view bytes, std::uint64_t maxLines, std::string_view prefix);

// The ways scanLines can go: as scanLinesPortable, and the wide scanner's
// with its survey 32 or 64 bytes a step. It takes the last of them that
// the build and the processor have.
enum class ScanWay { portable, wide, wider };

// Whether this build, on this processor, can scan that way.
bool scanWayAvailable(ScanWay way);

// scanLines the given way, which must be available: so that the tests and
// the scan fuzz target hold every way this processor has to the reference.
LineScan scanLinesWay(ScanWay way, std::string_view bytes, std::uint64_t maxLines,
                      std::string_view prefix);

// Whether a line of these raw bytes is longer than kMaxLineLength, its NUL
// bytes not counted.
bool lineTooLong(std::string_view raw);

// Whether a line of these raw bytes begins with the prefix once its NUL
// bytes are dropped.
bool lineBeginsWith(std::string_view raw, std::string_view prefix);

// Where the last of these lines starts: raw bytes of whole text lines that
// begin at a line start (the LF of the line end before them passed), the
// last maybe without its end. So that lines can be looked at from the last
// back, as far as needed, each costing its own length: a CR after a LF
// ends no line where that LF is text, which a run of CR LF pairs before it
// decides, looked at back to its start.
std::size_t lastLineStart(std::string_view lines);

// The same on any processor, one line at a time with memchr: the reference
// of the wide scanner, which must give the same for every input. Callable
// on its own, so that the tests and the scan fuzz target compare the two.
LineScan scanLinesPortable(std::string_view bytes, std::uint64_t maxLines, std::string_view prefix);

}  // namespace zemvar
