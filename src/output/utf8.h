#pragma once

#include <optional>
#include <string>
#include <string_view>

// The outputs for the web and for other programs are UTF-8, where the
// bulletins and the activity log are code page 437: what a caller typed is
// converted, so that a name with "é" or a box glyph shows as the bulletins
// show it.

namespace zemvar {

// Code page 437 text in UTF-8: bytes 0 to 127 as ASCII has them, 128 to 255
// as the letters, signs and box glyphs they are on a PC's screen.
std::string utf8FromCp437(std::string_view text);

// A field as these outputs give it: as the bulletins show it (printable),
// without the blanks that fill its width, in UTF-8; none for a field that
// the call never set (NUL bytes, or a date left empty).
std::optional<std::string> utf8Field(std::string_view field);

}  // namespace zemvar
