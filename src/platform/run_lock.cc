/*
 * Turns a wait that may come back empty into either a held lock or a failure.
 */
#include "platform/run_lock.h"

#include <utility>

#include "platform/failure.h"
#include "platform/run_files.h"

namespace zemvar {

DirectoryLock lockWorkingDirectory(std::chrono::seconds limit,
                                   std::chrono::steady_clock::time_point start) {
  // Time already spent since start counts against limit.
  std::optional<DirectoryLock> lock = lockWorkingDirectoryBy(start + limit);
  if (!lock) failFile("lock", workingDirectoryFile(), heldFor("another zemvar run", limit));
  return std::move(*lock);
}

}  // namespace zemvar
