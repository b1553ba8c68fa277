/*
 * File access on POSIX, with each failure thrown as a message that names the file as the caller
 * gave it. Paths first go through resolvePath, which finds entries spelled in another letter case;
 * the open functions then hand back a FileHandle that owns the descriptor. Reads and writes go on
 * after EINTR and after short transfers where a full count is needed. appendAtEndMark combines
 * these steps and puts the old contents back when a step fails.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/failure.h"

namespace zemvar {
namespace {

// Folds only the ASCII letters A to Z, whatever the locale; bytes past ASCII must match exactly.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as an entry.
bool entryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The first entry of dir, in byte order, whose name equals name ignoring
// case; name itself when there is none or the directory cannot be read.
std::string matchInDirectory(const std::string& dir, std::string_view name) {
  // An empty dir stands for the working folder, which opendir knows only as ".".
  DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!stream) return std::string(name);
  std::string best;
  bool found = false;
  // readdir_r is deprecated; readdir on a stream of our own is safe.
  // cppcheck-suppress readdirCalled
  while (dirent* entry = ::readdir(stream)) {
    std::string_view candidate = entry->d_name;
    // Keeping the smallest name makes the result independent of the order readdir gives: of DATA
    // and Data, DATA is taken, as 'A' sorts before 'a'.
    if (equalIgnoringCase(candidate, name) && (!found || candidate < best)) {
      best = candidate;
      found = true;
    }
  }
  ::closedir(stream);
  return found ? best : std::string(name);
}

}  // namespace

std::string resolvePath(std::string_view path) {
  std::string given(path);
  // An exact match wins over one in another letter case and spares the directory reads.
  if (given.empty() || entryExists(given)) return given;

  std::string resolved;
  std::size_t start = 0;
  if (path.front() == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::size_t stop = slash == std::string_view::npos ? path.size() : slash;
    std::string_view name = path.substr(start, stop - start);
    // Each part is looked up in the folder resolved so far, which ends in its slash: for
    // /bbs/logs/a.txt with LOGS on disk, "logs" is matched in "/bbs/", and a.txt then in
    // "/bbs/LOGS/". A part without a match stays as given, so a path to a new file comes through
    // with its existing folders corrected.
    if (!name.empty() && name != "." && name != ".." &&
        !entryExists(resolved + std::string(name))) {
      resolved += matchInDirectory(resolved, name);
    } else {
      resolved += name;
    }
    if (slash == std::string_view::npos) break;
    resolved += '/';
    start = slash + 1;
  }
  return resolved;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    // release takes the descriptor out of other, so that only one of the two handles closes it.
    fd_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() { close(); }

int FileHandle::close() {
  if (fd_ < 0) return 0;
  int result = ::close(fd_);
  // Cleared even when close reports an error, so the destructor does not close the same number
  // again after it may have been given to another file.
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

FileHandle openForReading(std::string_view path, std::string_view what) {
  std::string resolved = resolvePath(path);
  int fd;
  do {
    fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) failSystem("open", what, path, errno);
  // Owned from here on, so the throws below close the descriptor.
  FileHandle file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) failSystem("open", what, path, errno);
  // open accepts a directory for reading; without this check the failure would come only at the
  // first read.
  if (S_ISDIR(st.st_mode)) failSystem("open", what, path, EISDIR);
  return file;
}

FileHandle createNew(std::string_view path, std::string_view what) {
  std::string resolved = resolvePath(path);
  // O_EXCL refuses an existing entry, including one that resolvePath found under another letter
  // case.
  int fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) failSystem("create", what, path, errno);
  return FileHandle(fd);
}

std::size_t readSome(const FileHandle& file, char* buffer, std::size_t size, std::string_view what,
                     std::string_view path) {
  ssize_t n;
  do {
    n = ::read(file.fd(), buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) failSystem("read", what, path, errno);
  return static_cast<std::size_t>(n);
}

void writeAll(int fd, std::string_view bytes, std::string_view what, std::string_view path) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before lseek and ftruncate, which may change errno. A write that takes nothing
      // without an error is reported as a full disk.
      int error = n < 0 ? errno : ENOSPC;
      // A full disk takes part of a write: cut that part off again, so that
      // the file keeps only whole records.
      off_t end = written > 0 ? ::lseek(fd, 0, SEEK_CUR) : -1;
      if (end >= 0) {
        // With 300 bytes written from offset 1000, the position is now 1300 and the file is cut
        // back to 1000. Where lseek fails, as on a pipe, nothing is cut.
        [[maybe_unused]] int ignored = ::ftruncate(fd, end - static_cast<off_t>(written));
      }
      failSystem("write", what, path, error);
    }
    written += static_cast<std::size_t>(n);
  }
}

void closeFile(FileHandle& file, std::string_view what, std::string_view path) {
  if (int error = file.close()) failSystem("close", what, path, error);
}

bool removeIfPresent(std::string_view path, std::string_view what) {
  if (::unlink(resolvePath(path).c_str()) == 0) return true;
  // Only a missing file counts as nothing to do; any other error is thrown.
  if (errno != ENOENT) failSystem("delete", what, path, errno);
  return false;
}

void removeFile(std::string_view path, std::string_view what) {
  if (!removeIfPresent(path, what)) failSystem("delete", what, path, ENOENT);
}

namespace {

void writeAllAt(int fd, std::string_view bytes, off_t offset, std::string_view what,
                std::string_view path) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failSystem("write", what, path, errno);
    if (n == 0) failSystem("write", what, path, ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
}

std::size_t readAllAt(int fd, char* buffer, std::size_t size, off_t offset, std::string_view what,
                      std::string_view path) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failSystem("read", what, path, errno);
    // End of file before size bytes: the caller gets the shorter count rather than an error.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

// Writes bytes over the first byte 26 within the last 128 bytes of the file, or at its end where
// there is none, creating the file if needed. The data is synced and the file closed before the
// call counts as done.
void appendAtEndMark(std::string_view path, std::string_view what, std::string_view bytes) {
  constexpr std::size_t kTail = 128;
  std::string resolved = resolvePath(path);
  bool created = false;
  int fd = ::open(resolved.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL makes created true only if this call made the file, since a failure later on deletes
    // a created file.
    fd = ::open(resolved.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = fd >= 0;
  }
  if (fd < 0) failSystem("open", what, path, errno);
  FileHandle file(fd);

  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    if (created) ::unlink(resolved.c_str());  // no empty log left behind
    failSystem("open", what, path, error);
  }
  if (S_ISDIR(st.st_mode)) failSystem("open", what, path, EISDIR);
  off_t size = st.st_size;

  // The bytes from the writing position to the old end: what the entry
  // overwrites, kept so that a failed append can be undone.
  std::array<char, kTail> tail;
  // For a size of 1000 the tail starts at 872; a mark at tail offset 100 gives position 972 and 28
  // overwritten bytes. Without a mark the position is 1000 and nothing is overwritten. A file of
  // 50 bytes is read whole.
  off_t tailStart = size > static_cast<off_t>(kTail) ? size - static_cast<off_t>(kTail) : 0;
  std::size_t tailSize =
      readAllAt(fd, tail.data(), static_cast<std::size_t>(size - tailStart), tailStart, what, path);
  const void* mark = std::memchr(tail.data(), 26, tailSize);
  std::size_t markOffset =
      mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - tail.data()) : tailSize;
  off_t position = tailStart + static_cast<off_t>(markOffset);
  std::string_view overwritten(tail.data() + markOffset, tailSize - markOffset);

  try {
    writeAllAt(fd, bytes, position, what, path);
    if (::fsync(fd) != 0) failSystem("write", what, path, errno);
    closeFile(file, what, path);
  } catch (const Failure&) {
    if (created) {
      ::unlink(resolved.c_str());
    } else {
      // When closeFile was the step that failed, the descriptor is already gone, so the file is
      // opened again for the undoing.
      int restore = file.fd() >= 0 ? file.fd() : ::open(resolved.c_str(), O_WRONLY | O_CLOEXEC);
      if (restore >= 0) {
        [[maybe_unused]] ssize_t ignored =
            ::pwrite(restore, overwritten.data(), overwritten.size(), position);
        // Drops what the entry added past the old end: 60 bytes written at 972 reach 1032, and the
        // file goes back to 1000.
        [[maybe_unused]] int ignoredTruncate = ::ftruncate(restore, size);
        if (restore != file.fd()) ::close(restore);
      }
    }
    // The undoing is best effort; the caller gets the first failure, not one met while restoring.
    throw;
  }
}

}  // namespace zemvar
