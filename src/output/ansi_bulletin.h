#pragma once

#include <string>

#include "calllog/record.h"

namespace zemvar {

// The 20 lines of the ANSI bulletin, CR LF after each, from ESC "@CLS@" to
// "@PAUSE@".
std::string renderAnsiBulletin(const LastCallerRecord& record);

}  // namespace zemvar
