#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "calllog/record.h"

// The calls as JSON, for the programs that read them: a line of the JSON
// log for the last call, and the recent-callers list as one document. Both
// are UTF-8, each line ended by a LF alone.
//
// A call is an object keyed by the record's field names, in its order:
// the texts (callerName to terminalMode) as the bulletins show them,
// without the blanks that fill their widths, or null where the call never
// set them; the four flags true or false; the eight counts as numbers; and
// isoDate, the date in ISO 8601 form where it reads as one, else null.

namespace zemvar {

// The text as a JSON string, in its quotes: a quote, a backslash and every
// control character escaped.
std::string jsonString(std::string_view utf8);

// The date of a logoff line, MM-DD-YY, as YYYY-MM-DD where it is a day of
// the calendar: the years 69 to 99 are 1969 to 1999, 00 to 68 are 2000 to
// 2068. None for any other text.
std::optional<std::string> isoDate(std::string_view date);

// The moment, to the second, in UTC: "2027-01-03T04:05:06Z".
std::string utcText(std::chrono::system_clock::time_point at);

// One line of the JSON log: the call, and writtenAt, the moment it is
// written.
std::string renderJsonLogLine(const LastCallerRecord& call,
                              std::chrono::system_clock::time_point at);

// The recent-callers list as one document: its title, writtenAt, and its
// calls, newest first, as many as the text forms show (see recent_list.h),
// each an object as in the JSON log without a writtenAt of its own.
std::string renderRecentJson(std::span<const LastCallerRecord> calls, std::size_t most,
                             std::chrono::system_clock::time_point at);

}  // namespace zemvar
