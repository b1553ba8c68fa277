#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/failure.h"
#include "platform/interrupt.h"

namespace zemvar {
namespace {

// How often a waiting run tries the lock again.
constexpr long kRetryNanoseconds = 10'000'000;

}  // namespace

DirectoryLock lockWorkingDirectory(std::chrono::seconds limit) {
  const FileName name{"working directory", "."};
  int fd;
  while ((fd = ::open(name.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0 && errno == EINTR)
    checkBreak();
  if (fd < 0) failSystem("open", name, errno);
  FileHandle directory(fd);

  // The wait tries the lock without blocking, then sleeps a little, rather
  // than block in flock() until a timer signal cuts it short. A timer would
  // need a process-wide SIGALRM handler and interval timer, and a signal that
  // lands just before flock() starts to block is lost, so that the wait would
  // outlast both a break and the limit. Here such a signal is lost for one
  // short sleep at most, and the monotonic clock keeps the limit whatever
  // happens to the time of day. A waiting run takes the lock up to one sleep
  // after it is free, which no one notices.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    checkBreak();
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {std::move(directory), {}};
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) failSystem("lock", name, errno);
    if (std::chrono::steady_clock::now() >= deadline) {
      long seconds = static_cast<long>(limit.count());
      failFile("lock", name,
               "another zemvar run has held it for " + std::to_string(seconds) +
                   (seconds == 1 ? " second" : " seconds"));
    }
    // Cut short by a signal, the sleep returns at once; the next turn of
    // the loop looks for the break.
    const timespec pause{0, kRetryNanoseconds};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace zemvar
