#pragma once

#include <string>
#include <string_view>

#include "calllog/record.h"
#include "platform/file_name.h"

namespace zemvar {

// The ANSI bulletin at path, as line 4 of the configuration gives it.
inline FileName ansiBulletinFile(std::string_view path) {
  return {"ANSI bulletin", std::string(path)};
}

// The 20 lines of the ANSI bulletin, CR LF after each, from ESC "@CLS@" to
// "@PAUSE@".
std::string renderAnsiBulletin(const LastCallerRecord& record);

void writeAnsiBulletin(std::string_view path, const LastCallerRecord& record);

// Fails, writing nothing, where writeAnsiBulletin would fail before its first
// write, with the same message.
void checkAnsiBulletin(std::string_view path);

}  // namespace zemvar
