#pragma once

#include <string>

#include "calllog/record.h"

namespace zemvar {

// One 14-line entry, CR LF after each line.
std::string renderActivityLogEntry(const LastCallerRecord& record);

}  // namespace zemvar
