#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "calllog/record.h"

// The recent-callers list: the last completed calls, newest first, one row
// each, as a code page 437 text screen and as an ANSI colour screen, in the
// frame, the 78 columns and the colours of the last-caller bulletins.
//
// Both forms take the calls newest first, each completed for output, and
// `most`, how many calls the list holds (1 to 99, as the command line
// allows); calls past that many are left out. A list of fewer calls has a
// row for each call there is, and a list of none has one row saying so.
// Every field has a fixed width, so the size of a list depends on `most`
// and its number of rows alone.

namespace zemvar {

// Lines of the monochrome list: the title, the top border, the heading, a
// framed blank row, a row per call, a framed blank row, three rows that
// explain the action letters, the bottom border and the footer, CR LF after
// each.
std::string renderMonochromeRecentList(std::span<const LastCallerRecord> calls, std::size_t most);

// The same rows on screen, from ESC "@CLS@" to "@PAUSE@": the screen is
// cleared and the rows follow each other from row 1 down, so that a list
// longer than the screen scrolls as text does.
std::string renderAnsiRecentList(std::span<const LastCallerRecord> calls, std::size_t most);

}  // namespace zemvar
