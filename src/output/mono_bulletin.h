#pragma once

#include <span>
#include <string>
#include <string_view>

#include "calllog/record.h"
#include "platform/atomic_file.h"
#include "platform/file_name.h"
#include "platform/kept_file.h"

namespace zemvar {

// The 16 lines of the monochrome bulletin, CR LF after each.
std::string renderMonochromeBulletin(const LastCallerRecord& record);

// Replaces the file at path with the bulletin, refusing a path that leads
// to one of the kept files.
void writeMonochromeBulletin(std::string_view path, const LastCallerRecord& record,
                             std::span<const KeptFile> kept);

// Fails, writing nothing, where writeMonochromeBulletin would fail before its
// first write, with the same message; else tells how it would write it.
Replacement lookBeforeMonochromeBulletin(std::string_view path, std::span<const KeptFile> kept);

}  // namespace zemvar
