#include "platform/posix/util.h"

#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/file_internal.h"
#include "platform/interrupt.h"

namespace zemvar {

uid_t runUid() {
  static const uid_t uid = ::geteuid();
  return uid;
}

gid_t runGid() {
  static const gid_t gid = ::getegid();
  return gid;
}

std::string systemText(SystemError error) { return std::strerror(static_cast<int>(error.code)); }

bool deniesAccess(SystemError error) { return error == SystemError{EACCES}; }

SystemError followLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    char link[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n < 0) return lastError();
    std::string target(link, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    if (target.front() != '/' && slash != std::string::npos) target.insert(0, path, 0, slash + 1);
    path = target;
  }
  return {ELOOP};
}

EntryLook lookOf(const std::string& path, const struct stat& st) {
  EntryLook look{path, true};
  look.stamp =
      FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
  look.size = static_cast<std::uint64_t>(st.st_size);
  look.modified = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000U +
                  static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  return look;
}

std::string_view kindOfMode(unsigned mode) {
  if (S_ISREG(mode) || S_ISDIR(mode)) return {};
  return S_ISFIFO(mode)   ? "a FIFO"
         : S_ISCHR(mode)  ? "a character device"
         : S_ISBLK(mode)  ? "a block device"
         : S_ISSOCK(mode) ? "a socket"
                          : "a special file";
}

SystemError writeAllAt(const FileHandle& handle, std::string_view bytes, std::uint64_t offset) {
  auto at = static_cast<off_t>(offset);
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(handle.native(), bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastError();
    if (n == 0) return {ENOSPC};
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return {};
}

std::size_t readAllAt(const FileHandle& handle, std::span<char> buffer, std::uint64_t offset,
                      const FileName& file) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::pread(handle.native(), buffer.data() + done, buffer.size() - done,
                        static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failSystem("read", file, lastError());
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// The wait tries the lock without blocking, then sleeps a little, rather
// than block in flock() until a timer signal cuts it short. A timer would
// need a process-wide SIGALRM handler and interval timer, and a signal that
// lands just before flock() starts to block is lost, so that the wait would
// outlast both a break and the limit. Here such a signal is lost for one
// short sleep at most, and the monotonic clock keeps the limit whatever
// happens to the time of day. A waiting process takes the lock up to one
// sleep after it is free, which no one notices.
bool lockExclusiveBy(const FileHandle& handle, const FileName& file,
                     std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollBreak();
    if (::flock(handle.native(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) failSystem("lock", file, lastError());
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pauseBeforeRetry();
  }
}

void lockExclusive(const FileHandle& handle, const FileName& file, std::chrono::seconds limit,
                   std::string_view holder) {
  if (!lockExclusiveBy(handle, file, std::chrono::steady_clock::now() + limit))
    failFile("lock", file, heldFor(holder, limit));
}

}  // namespace zemvar
