#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace zemvar {

// How the lines of a text file end, counted by the text-line rules of
// LineReader, up to the first Ctrl-Z.
struct LineEnds {
  bool known = false;           // false when the file cannot be read from its start
  std::uint64_t bytes = 0;      // bytes looked at, those after a Ctrl-Z included
  std::uint64_t crLf = 0;       // lines ended by CR LF
  std::uint64_t crAlone = 0;    // lines ended by a CR without a LF after it
  std::uint64_t lfAlone = 0;    // LFs without a CR before them: text, not line ends
  std::uint64_t endMarkAt = 0;  // 1 + the offset of the first Ctrl-Z; 0 when none
};

// Looks at the first `limit` bytes of the open file, read from its start
// without moving its read position (so not on a pipe).
LineEnds countLineEnds(const FileHandle& file, std::uint64_t limit);

// "CR LF", "CR alone", "LF alone" or "mixed"; "none" when no line ended.
std::string_view lineEndKind(const LineEnds& ends);

inline constexpr std::string_view kLfAloneHint =
    "; its lines end with LF alone, and zemvar reads lines that end with CR LF, as DOS BBS "
    "software writes them";

// What a failure message about a text file adds (kLfAloneHint) when the lines in its first
// bytes end with LF alone, which the reader takes for one long line: what
// the file has and what zemvar reads. No advice to convert it: a caller log
// that the BBS is writing cannot be, and one of another BBS's format is no
// matter of line ends alone. Empty otherwise.
std::string lineEndHint(const FileHandle& file);

}  // namespace zemvar
