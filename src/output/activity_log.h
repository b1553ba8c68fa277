#pragma once

#include <span>
#include <string>

#include "calllog/record.h"
#include "platform/file_name.h"
#include "platform/kept_file.h"

namespace zemvar {

// One 14-line entry, CR LF after each line.
std::string renderActivityLogEntry(const LastCallerRecord& record);

// Adds the entry to zemvar.log in the working directory: the whole entry or,
// on failure, the log exactly as it was; refuses a log that is one of the
// kept files, by the file it opens.
void appendActivityLogEntry(const LastCallerRecord& record, std::span<const KeptFile> kept);

// Fails, writing nothing, where appendActivityLogEntry would fail on opening
// the log, with the same message; and refuses a log that is one of the kept
// files, looked at by the file it now is.
void lookBeforeActivityLog(std::span<const KeptFile> kept);

}  // namespace zemvar
