/*
 * Locks the working directory by opening it and taking an exclusive flock on that descriptor,
 * which the returned DirectoryLock then owns.
 */
#include "platform/run_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/failure.h"
#include "platform/interrupt.h"
#include "platform/posix/util.h"
#include "platform/run_files.h"

namespace zemvar {

std::optional<DirectoryLock> lockWorkingDirectoryBy(
    std::chrono::steady_clock::time_point deadline) {
  const FileName name = workingDirectoryFile();
  int fd;
  // A signal can interrupt open(), so pollBreak() runs before each new try.
  while ((fd = ::open(name.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0 && errno == EINTR)
    pollBreak();
  if (fd < 0) failSystem("open", name, lastError());
  FileHandle directory(fd);

  if (!lockExclusiveBy(directory, name, deadline)) return std::nullopt;
  return DirectoryLock{std::move(directory), {}};
}

}  // namespace zemvar
