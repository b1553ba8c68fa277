#pragma once

#include <span>
#include <string>
#include <string_view>

#include "calllog/record.h"
#include "platform/atomic_file.h"
#include "platform/file_name.h"
#include "platform/kept_file.h"

namespace zemvar {

// The 20 lines of the ANSI bulletin, CR LF after each, from ESC "@CLS@" to
// "@PAUSE@".
std::string renderAnsiBulletin(const LastCallerRecord& record);

// Replaces the file at path with the bulletin, as writeMonochromeBulletin.
void writeAnsiBulletin(std::string_view path, const LastCallerRecord& record,
                       std::span<const KeptFile> kept);

// Fails, writing nothing, where writeAnsiBulletin would fail before its first
// write, with the same message; else tells how it would write the file.
Replacement lookBeforeAnsiBulletin(std::string_view path, std::span<const KeptFile> kept);

}  // namespace zemvar
