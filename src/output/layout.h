#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "calllog/record.h"

// The 78-column layout that the two bulletins and the activity log have in
// common: the fields stand in the same columns in all three, under the same
// heading words, so those runs are made here once. The recent-callers list
// shares their frame, footer, colours and field rule.

namespace zemvar {

// Code page 437 double-line box glyphs, one byte each. The files are code
// page 437 text, so these must never become multi-byte sequences.
inline constexpr std::string_view kBoxTopLeft = "\xC9";      // ╔
inline constexpr std::string_view kBoxHorizontal = "\xCD";   // ═
inline constexpr std::string_view kBoxTopRight = "\xBB";     // ╗
inline constexpr std::string_view kBoxVertical = "\xBA";     // ║
inline constexpr std::string_view kBoxBottomLeft = "\xC8";   // ╚
inline constexpr std::string_view kBoxBottomRight = "\xBC";  // ╝

// The control sequences of the ANSI screens, renditions named by what they
// show. Each is written exactly so, parameters in this order.
inline constexpr std::string_view kBlackBackground = "\x1B[40m";
inline constexpr std::string_view kEraseDisplay = "\x1B[2J";
inline constexpr std::string_view kWhiteOnBlue = "\x1B[1;37;44m";
inline constexpr std::string_view kYellowOnBlue = "\x1B[1;33;44m";
inline constexpr std::string_view kBlueOnWhite = "\x1B[1;34;47m";
inline constexpr std::string_view kYellowBoldTwice = "\x1B[1;1;33m";
inline constexpr std::string_view kBlackOnWhite = "\x1B[1;30;47m";
inline constexpr std::string_view kWhite = "\x1B[1;37m";
inline constexpr std::string_view kBlack = "\x1B[1;30m";
inline constexpr std::string_view kReverseYellow = "\x1B[7;1;33m";
inline constexpr std::string_view kReverseBlue = "\x1B[7;1;34m";
inline constexpr std::string_view kReset = "\x1B[0m";

// The BBS's display codes that open and close an ANSI screen: the first
// line clears the caller's screen, the last waits for a key. The escape
// byte before "@CLS@" is written as it stands, not as a sequence.
inline constexpr std::string_view kClearScreenLine = "\x1B@CLS@";
inline constexpr std::string_view kPauseCode = "@PAUSE@";

// Cursor to column 1 of the row.
std::string cursorTo(int row);

// Appends one line made of the pieces, in order, and its CR LF. Every line
// of every output file ends this way, the last one included.
void addLine(std::string& out, std::initializer_list<std::string_view> pieces);

// A field's value as every output writes it. The bytes come from what
// callers typed, and a control byte would act on the terminal that shows a
// bulletin or the log (an escape sequence, a bell, a line break), as an "@"
// would on the BBS that sends a bulletin (its display codes, such as @CLS@
// and @PAUSE@, clear, pause or hang up the reader's line); so bytes 1 to 31,
// 127 and "@" are written as "?", a tab as one blank. A byte 0 (a field
// never set) and every other byte stay (128 to 255 are the code page's
// letters and glyphs), so widths and byte counts do not change. Only the
// output changes, never the record.
std::string printable(std::string_view value);

std::string blanks(std::size_t n);

// n copies of piece, e.g. a border of box glyphs or asterisks.
std::string repeated(std::size_t n, std::string_view piece);

// The frame of both bulletins: "╔", 76 × "═", "╗" above, "╚", 76 × "═",
// "╝" below, and the footer row under it.
std::string topBorder();
std::string bottomBorder();
std::string footer();

// The two heading rows over the values of how the call went, "Dropped" /
// "Carrier" to "Bulletins" / "Read", and those values, droppedCarrier to the
// count text of bulletinsRead, each standing under its heading words.
std::string eventHeadingTop();
std::string eventHeadingBottom();
std::string eventValues(const LastCallerRecord& record);

// The same for the totals, "Total" / "Uploads" to "Door Bulletins" / "Read",
// and the count texts of uploads to doorBulletinsRead.
std::string totalHeadingTop();
std::string totalHeadingBottom();
std::string totalValues(const LastCallerRecord& record);

}  // namespace zemvar
