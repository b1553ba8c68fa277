#pragma once

#include <chrono>
#include <optional>

#include "platform/file.h"

namespace zemvar {

// How long a run waits for the other runs in its directory before it gives
// up: far longer than a run takes, short enough that a node whose run never
// gets its turn (one hung on a caller log that never ends) is noticed.
inline constexpr std::chrono::seconds kRunLockLimit{60};

// How long a run waits before it says that it waits: longer than a turn
// usually lasts, so that runs that only take turns show nothing, and short
// enough that a waiting run is never taken for a hung one.
inline constexpr std::chrono::seconds kRunLockNotice{1};

// What a run holds while it works in the working directory. Both parts are
// let go when it goes out of scope, or when the process ends however it ends.
struct DirectoryLock {
  FileHandle shared;  // seen by the runs of every computer that reaches the directory
  FileHandle local;   // Windows: seen by the runs of this computer whatever
                      // happens to zemvar.cfg; empty elsewhere
};

// Takes the lock that lets only one run at a time work in the working
// directory: an exclusive lock on the directory itself, so that no lock file
// is left behind. While another run holds it, waits until deadline, and
// returns nothing if it is held still; a break ends the wait at once.
std::optional<DirectoryLock> lockWorkingDirectoryBy(std::chrono::steady_clock::time_point deadline);

// The same lock, waited for until limit after start; fails after that.
DirectoryLock lockWorkingDirectory(
    std::chrono::seconds limit = kRunLockLimit,
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());

}  // namespace zemvar
