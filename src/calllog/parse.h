#pragma once

#include <span>
#include <string>
#include <string_view>

#include "calllog/record.h"

namespace zemvar {

// Applies every rule to one work-file line (a caller-log line in double
// quotes) and stores what it finds in the record. Fails on a logoff line
// that leaves no room for the caller's name.
void parseCallLine(std::string_view line, LastCallerRecord& record);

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
