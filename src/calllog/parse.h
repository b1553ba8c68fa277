#pragma once

#include <string_view>

#include "calllog/record.h"

namespace zemvar {

// Applies every rule to one work-file line (a caller-log line in double
// quotes) and stores what it finds in the record. Fails on a logoff line
// that leaves no room for the caller's name.
void parseCallLine(std::string_view line, LastCallerRecord& record);

// Whether parseCallLine fails on the line: a logoff line whose phrase stands
// too far from its end for the name rule.
bool leavesNoRoomForName(std::string_view line);

}  // namespace zemvar
