#pragma once

#include <string>
#include <string_view>

#include "calllog/record.h"

namespace zemvar {

// The 16 lines of the monochrome bulletin, CR LF after each.
std::string renderMonochromeBulletin(const LastCallerRecord& record);

// Replaces the file at path with the bulletin.
void writeMonochromeBulletin(std::string_view path, const LastCallerRecord& record);

// Fails, writing nothing, where writeMonochromeBulletin would fail before its
// first write, with the same message.
void checkMonochromeBulletin(std::string_view path);

}  // namespace zemvar
