#pragma once

#include <string>

#include "calllog/record.h"

namespace zemvar {

// The 16 lines of the monochrome bulletin, CR LF after each.
std::string renderMonochromeBulletin(const LastCallerRecord& record);

}  // namespace zemvar
