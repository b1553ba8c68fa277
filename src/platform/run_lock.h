#pragma once

#include <chrono>

#include "platform/file.h"

namespace zemvar {

// How long a run waits for the other runs in its directory before it gives
// up: far longer than a run takes, short enough that a node whose run never
// gets its turn (one hung on a caller log that never ends) is noticed.
inline constexpr std::chrono::seconds kRunLockLimit{60};

// What a run holds while it works in the working directory. Both parts are
// let go when it goes out of scope, or when the process ends however it ends.
struct DirectoryLock {
  FileHandle shared;  // seen by the runs of every computer that reaches the directory
  FileHandle local;   // Windows: seen by the runs of this computer whatever
                      // happens to zemvar.cfg; empty elsewhere
};

// Takes the lock that lets only one run at a time work in the working
// directory: an exclusive lock on the directory itself, so that no lock file
// is left behind. While another run holds it, waits; after `limit` fails,
// and a break ends the wait at once.
DirectoryLock lockWorkingDirectory(std::chrono::seconds limit = kRunLockLimit);

}  // namespace zemvar
