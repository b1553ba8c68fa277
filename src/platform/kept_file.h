#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/file.h"

namespace zemvar {

// A file of the run's own that a bulletin must never be written over, nor
// an activity-log entry appended to, and what refusing it says: where its name leads (as findEntry
// finds it) and, for a file the run has read, the file it read, which may since have been moved
// away from that name (a rotated caller log).
struct KeptFile {
  std::string entry;
  std::optional<FileStamp> read;
  std::string reason;
};

// The kept file that the entry at target (as findEntry gives it, and looked
// at) is, by identity or as the entry a new file of that name would be;
// nullptr when none. opened, where given, is the file the caller has open
// there, which is what its writes reach whatever the name now leads to.
const KeptFile* keptFileAt(const EntryLook& target, const std::optional<FileStamp>& opened,
                           std::span<const KeptFile> kept);

}  // namespace zemvar
