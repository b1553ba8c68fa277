#pragma once

#include <string>
#include <string_view>

#include "calllog/record.h"

namespace zemvar {

// The 20 lines of the ANSI bulletin, CR LF after each, from ESC "@CLS@" to
// "@PAUSE@". The record must have been completed for output.
std::string renderAnsiBulletin(const LastCallerRecord& record);

void writeAnsiBulletin(std::string_view path, const LastCallerRecord& record);

// Fails, writing nothing, where writeAnsiBulletin would fail before its first
// write, with the same message.
void checkAnsiBulletin(std::string_view path);

}  // namespace zemvar
