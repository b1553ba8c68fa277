#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "calllog/record.h"

namespace zemvar {

// The recent-callers list as a web page for the board's site: one HTML5
// file in UTF-8 that needs nothing else, no script, no font and no picture,
// and says so to the browser (its Content-Security-Policy lets only its own
// style apply). It looks as the ANSI list does on a caller's screen, in its
// colours and frame, in a fixed-width font: a table with the columns of the
// list, newest call first, and the legend of the action letters. Every
// text from the caller log is escaped, so that what a caller typed shows
// as text and never acts as markup. On a narrow screen the table scrolls
// within the page, the page itself never sideways. LF line ends.
std::string renderRecentPage(std::span<const LastCallerRecord> calls, std::size_t most);

}  // namespace zemvar
