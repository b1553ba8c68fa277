#pragma once

#include <string>
#include <string_view>

#include "calllog/record.h"

namespace zemvar {

// The 16 lines of the monochrome bulletin, CR LF after each. The record must
// have been completed for output.
std::string renderMonochromeBulletin(const LastCallerRecord& record);

// Replaces the file at path with the bulletin; completes the record for
// output once the new file exists and before any line is written.
void writeMonochromeBulletin(std::string_view path, LastCallerRecord& record);

// Fails, writing nothing, where writeMonochromeBulletin would fail before its
// first write, with the same message.
void checkMonochromeBulletin(std::string_view path);

}  // namespace zemvar
