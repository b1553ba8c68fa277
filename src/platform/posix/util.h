#pragma once

// What the POSIX platform files share beyond the seam headers: links,
// special files and flock.

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/file_name.h"
#include "platform/system_error.h"

namespace zemvar {

// The user and the group the program runs as (effective), asked once: it
// never changes them.
uid_t runUid();
gid_t runGid();

// The error of the call that just failed.
inline SystemError lastError() { return {static_cast<std::uint32_t>(errno)}; }

// Follows symbolic links in the last component of path, so that it names
// the entry they finally point to (which need not exist). Returns none, or
// the error of a link that cannot be read or of a loop.
SystemError followLinks(std::string& path);

// The place of path (see placeOf in file_internal.h), and what its walk
// found at the entry there, without following a link at its place: none
// where no entry is there, or where the walk stopped before it.
Place placeOf(const std::string& path, std::optional<struct stat>& entry);

// The look at an entry (see lookAtEntry) from what stat gave for it.
EntryLook lookOf(const std::string& path, const struct stat& st);

// What a file of this mode is, as fileKind (file_internal.h) tells it.
std::string_view kindOfMode(unsigned mode);

// Takes an exclusive lock (flock) on an open file, held until the last
// descriptor of that opening is closed or the process ends however it
// ends. While another holds it, waits; after `limit` fails, saying that
// `holder` has held it, and a break ends the wait at once.
void lockExclusive(const FileHandle& handle, const FileName& file, std::chrono::seconds limit,
                   std::string_view holder);

// As lockExclusive, but gives up at deadline: false when another still
// holds the lock then.
bool lockExclusiveBy(const FileHandle& handle, const FileName& file,
                     std::chrono::steady_clock::time_point deadline);

}  // namespace zemvar
