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

// What every form of the list shows alike, whatever it is drawn with: its
// title, the calls it holds, each call's action letters, and the words of
// its heading, of a list without calls and of the legend.

// "The Last 10 Callers", or "The Last Caller" for a list of one.
std::string recentListTitle(std::size_t most);

// The calls a list of `most` shows: the newest, at most that many.
std::span<const LastCallerRecord> listedCalls(std::span<const LastCallerRecord> calls,
                                              std::size_t most);

// One letter for each thing the call did or that befell it, in this order,
// and '-' for each it did not: new user, uploads, downloads, messages
// posted, doors entered, bulletins read, sysop paged, incorrect passwords,
// dropped carrier, time exceeded, keyboard time-out.
std::string actionLetters(const LastCallerRecord& call);

// The rows of the text forms between the sides of the frame, 76 columns
// each. The heading's words stand over the columns of the calls' rows:
//   3-33 name, 36-37 node, 39-43 speed, 45-49 logon, 51-55 logoff,
//   57-64 date, 66-76 action letters (counted with the frame in 1 and 78).
inline constexpr std::string_view kListHeading =
    " Caller                           Nd Speed On    Off   Date     Actions     ";
inline constexpr std::string_view kNoCallsRow =
    " No completed calls yet.                                                    ";
inline constexpr std::string_view kListLegend[] = {
    " N New User        U Uploads         D Downloads       M Messages           ",
    " E Doors Entered   B Bulletins Read  P SysOp Paged     I Incorrect Password ",
    " C Lost Carrier    T Time Exceeded   K Keyboard Idle                        ",
};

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
