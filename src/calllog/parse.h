#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "calllog/record.h"
#include "platform/line_reader.h"

namespace zemvar {

// What the logoff line of a call holds, and what makes a call complete.
inline constexpr std::string_view kLogoffPhrase = "logged off at";

// What a connect line holds before its node number.
inline constexpr std::string_view kNodeMark = "baud on Node ";

// The longest line a call may have: the parse takes each line between two
// double quotes, and the run's work file, which holds them so, must be read
// back.
inline constexpr std::size_t kMaxCallLine = kMaxLineLength - 2;

// Why line `number` of the caller log, `length` characters long, is no line
// of a call: it is longer than kMaxCallLine.
std::string tooLongForACall(std::uint64_t number, std::size_t length);

// Applies every rule to one line of the call in double quotes and stores
// what it finds in the record. Returns why it cannot, for a logoff line that
// leaves no room for the caller's name; the record then holds what the
// line gave before the name.
[[nodiscard]] std::optional<std::string> parseCallLine(std::string_view line,
                                                       LastCallerRecord& record);

// The caller's name that a logoff line, in double quotes, gives, stored as
// parseCallLine stores it; why there is none as parseCallLine says it. All
// that the lines of a call give the sysop rule, and the one rule that can
// refuse a line.
[[nodiscard]] std::optional<std::string> parseCallerName(std::string_view line,
                                                         LastCallerRecord& record);

// The lines of a call that the fixed-position rules read otherwise than
// they seem to mean, for a check to warn of: for each field, the last line
// that gives it (as the work file holds it) where that line is read so,
// else empty, as a later line that gives the field rightly clears it.
struct CallLineDoubts {
  std::string cutName;   // a logoff line too long for the name's window: its name loses its start
  std::string longNode;  // "baud on Node " with more than one digit, of which one is read
  std::string unknownSpeed;  // "at <digits> baud" with digits that are no speed zemvar knows
};

void doubtCallLine(std::string_view line, CallLineDoubts& doubts);

// The speeds that "at <speed>" gives, slowest first; "at 0 baud" is a call
// at the console.
std::span<const std::string_view> knownSpeeds();

}  // namespace zemvar
