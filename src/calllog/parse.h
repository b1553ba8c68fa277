#pragma once

#include <string_view>

#include "calllog/record.h"

namespace zemvar {

// Applies every rule to one work-file line (a caller-log line in double
// quotes) and stores what it finds in the record. Fails on a logoff line
// that leaves no room for the caller's name.
void parseCallLine(std::string_view line, LastCallerRecord& record);

}  // namespace zemvar
