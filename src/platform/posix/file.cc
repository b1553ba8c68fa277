#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/file_internal.h"
#include "platform/interrupt.h"
#include "platform/posix/util.h"

namespace zemvar {
namespace {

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

// The first entry of dir, in byte order, whose name equals name ignoring
// case; name itself when there is none or the directory cannot be read.
std::string matchInDirectory(const std::string& dir, std::string_view name) {
  DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!stream) return std::string(name);
  std::string best;
  bool found = false;
  // readdir_r is deprecated; readdir on a stream of our own is safe.
  // cppcheck-suppress readdirCalled
  while (dirent* entry = ::readdir(stream)) {
    std::string_view candidate = entry->d_name;
    if (equalIgnoringCase(candidate, name) && (!found || candidate < best)) {
      best = candidate;
      found = true;
    }
  }
  ::closedir(stream);
  return found ? best : std::string(name);
}

}  // namespace

bool entryExists(std::string_view path) {
  struct stat st;
  return ::lstat(std::string(path).c_str(), &st) == 0;
}

std::string resolvePath(std::string_view path) {
  std::string given(path);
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

namespace {

bool sameInode(const std::string& a, const std::string& b) {
  struct stat x, y;
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

// The directory of an entry ("." for a bare name) and the entry's name.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace

std::string findEntry(std::string_view path) {
  std::string resolved = resolvePath(path);
  std::string entry = resolved;
  return followLinks(entry) ? resolved : entry;
}

bool sameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (sameInode(a, b)) return true;
  auto [dirA, nameA] = splitPath(a);
  auto [dirB, nameB] = splitPath(b);
  return !nameA.empty() && equalIgnoringCase(nameA, nameB) && sameInode(dirA, dirB);
}

SystemError FileHandle::close() {
  if (native_ < 0) return {};
  int result = ::close(native_);
  native_ = -1;
  return result == 0 ? SystemError{} : lastError();
}

std::string foundName(const FileName& file, std::string_view lookup) {
  std::string resolved = resolvePath(lookup);
  return resolved != file.path && entryExists(resolved) ? resolved : std::string();
}

namespace {

// Fails for a file of this mode that is no regular file, naming where the
// name's symbolic links led.
void refuseForReading(const FileName& file, const std::string& resolved, mode_t mode) {
  if (S_ISDIR(mode)) failSystem("open", file, {EISDIR});
  if (S_ISREG(mode)) return;
  std::string target = resolved;
  followLinks(target);
  failIfSpecial("open", file, target, kindOfMode(mode));
}

}  // namespace

// A device is looked at before it is opened, as an opening may do
// something of its own (rewind a tape, start a watchdog); a FIFO that takes
// the name's place meanwhile is opened without waiting for a writer, and
// the descriptor's O_NONBLOCK changes nothing for a regular file.
FileHandle openForReading(const FileName& file) {
  std::string resolved = resolvePath(file.opened());
  struct stat st;
  if (::stat(resolved.c_str(), &st) == 0) refuseForReading(file, resolved, st.st_mode);
  int fd;
  while ((fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0 &&
         errno == EINTR)
    pollBreak();
  if (fd < 0) failSystem("open", file, lastError());
  FileHandle handle(fd);
  if (::fstat(fd, &st) != 0) failSystem("open", file, lastError());
  refuseForReading(file, resolved, st.st_mode);
  return handle;
}

FileStamp stampOf(const FileHandle& handle, const FileName& file) {
  struct stat st;
  if (::fstat(handle.native(), &st) != 0) failSystem("read", file, lastError());
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size)};
}

std::optional<FileStamp> stampAt(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

FileHandle createNew(const FileName& file) {
  std::string resolved = resolvePath(file.opened());
  int fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) failSystem("create", file, lastError());
  return FileHandle(fd);
}

std::size_t readSome(const FileHandle& handle, char* buffer, std::size_t size,
                     const FileName& file) {
  ssize_t n;
  while ((n = ::read(handle.native(), buffer, size)) < 0 && errno == EINTR) pollBreak();
  if (n < 0) failSystem("read", file, lastError());
  return static_cast<std::size_t>(n);
}

std::size_t readSomeAt(const FileHandle& handle, char* buffer, std::size_t size,
                       std::uint64_t offset, const FileName& file) {
  ssize_t n;
  while ((n = ::pread(handle.native(), buffer, size, static_cast<off_t>(offset))) < 0 &&
         errno == EINTR)
    pollBreak();
  if (n < 0) failSystem("read", file, lastError());
  return static_cast<std::size_t>(n);
}

SystemError writeAll(const FileHandle& handle, std::string_view bytes) {
  const int fd = handle.native();
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SystemError error = n < 0 ? lastError() : SystemError{ENOSPC};
      // A full disk takes part of a write: cut that part off again, so that
      // the file keeps only whole records.
      off_t end = written > 0 ? ::lseek(fd, 0, SEEK_CUR) : -1;
      if (end >= 0) {
        [[maybe_unused]] int ignored = ::ftruncate(fd, end - static_cast<off_t>(written));
      }
      return error;
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

std::int64_t readAt(const FileHandle& handle, char* buffer, std::size_t size,
                    std::uint64_t offset) {
  ssize_t n;
  while ((n = ::pread(handle.native(), buffer, size, static_cast<off_t>(offset))) < 0 &&
         errno == EINTR) {
  }
  return n;
}

void closeFile(FileHandle& handle, const FileName& file) {
  if (SystemError error = handle.close()) failSystem("close", file, error);
}

bool removeIfPresent(const FileName& file) {
  if (::unlink(resolvePath(file.opened()).c_str()) == 0) return true;
  if (errno != ENOENT) failSystem("delete", file, lastError());
  return false;
}

void removeFile(const FileName& file) {
  if (!removeIfPresent(file)) failSystem("delete", file, {ENOENT});
}

void removeQuietly(const FileName& file) noexcept { (void)::unlink(file.opened().c_str()); }

namespace {

// A symbolic link whose target does not exist: named as such, since the
// system's "File exists" or "No such file" would mislead.
void failIfDanglingLink(const std::string& resolved, const FileName& file) {
  struct stat st;
  if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
  if (::stat(resolved.c_str(), &st) == 0 || errno != ENOENT) return;
  std::array<char, 4096> target;
  ssize_t n = ::readlink(resolved.c_str(), target.data(), target.size());
  std::string reason = "it is a dangling symbolic link";
  if (n >= 0) {
    reason.append(" (it points to ")
        .append(inQuotes({target.data(), static_cast<std::size_t>(n)}))
        .append(", which does not exist)");
  }
  failFile("open", file, reason);
}

// Removes the log that holdLog made unless it comes to hold it: no empty
// log is left behind, however the hold fails (a break among the ways).
class MadeLog {
 public:
  explicit MadeLog(HeldLog& log) : log_(log) {}
  MadeLog(const MadeLog&) = delete;
  MadeLog& operator=(const MadeLog&) = delete;
  ~MadeLog() {
    if (!kept_ && log_.created) removeCreatedLog(log_);
  }
  void keep() { kept_ = true; }

 private:
  HeldLog& log_;
  bool kept_ = false;
};

}  // namespace

HeldLog holdLog(const FileName& file, std::chrono::seconds limit) {
  HeldLog log;
  log.path = resolvePath(file.opened());
  // Without waiting, should it be a FIFO: that is refused below.
  int fd = ::open(log.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(log.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    log.created = fd >= 0;
    // Nothing is created where a dangling link points.
    if (fd < 0 && errno == EEXIST) failIfDanglingLink(log.path, file);
  }
  if (fd < 0) failSystem("open", file, lastError());
  log.handle = FileHandle(fd);

  MadeLog made(log);
  lockExclusive(log.handle, file, limit, "another run or program");
  struct stat st;
  if (::fstat(fd, &st) != 0) failSystem("open", file, lastError());
  made.keep();
  if (S_ISDIR(st.st_mode)) failSystem("open", file, {EISDIR});
  if (!S_ISREG(st.st_mode)) {
    std::string target = log.path;
    followLinks(target);
    failIfSpecial("open", file, target, kindOfMode(st.st_mode));
  }
  log.size = static_cast<std::uint64_t>(st.st_size);
  return log;
}

void removeCreatedLog(HeldLog& log) noexcept { ::unlink(log.path.c_str()); }

FileHandle holdLogAgain(const std::string& path, std::uint64_t size) noexcept {
  FileHandle reopened(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  struct stat now;
  if (reopened.native() >= 0 && ::flock(reopened.native(), LOCK_EX | LOCK_NB) == 0 &&
      ::fstat(reopened.native(), &now) == 0 && static_cast<std::uint64_t>(now.st_size) == size)
    return reopened;
  return {};
}

SystemError setFileSize(const FileHandle& handle, std::uint64_t size) {
  return ::ftruncate(handle.native(), static_cast<off_t>(size)) == 0 ? SystemError{} : lastError();
}

std::string_view fileKind(const FileHandle& handle, const FileName& file) {
  struct stat st;
  if (::fstat(handle.native(), &st) != 0) failSystem("open", file, lastError());
  return kindOfMode(st.st_mode);
}

SystemError syncFile(const FileHandle& handle) {
  return ::fsync(handle.native()) == 0 ? SystemError{} : lastError();
}

bool isDirectory(std::string_view path) {
  struct stat st;
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folderOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

SystemError folderWriteError(std::string_view folder) {
  std::string name(folder);
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return lastError();
  if (!S_ISDIR(st.st_mode)) return {ENOTDIR};
  // As the effective user, who creates and deletes the files.
  if (::faccessat(AT_FDCWD, name.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return lastError();
  return {};
}

FolderAccess folderAccess(std::string_view folder) {
  using State = FolderAccess::State;
  SystemError error = folderWriteError(folder);
  if (!error) return {};
  if (error == SystemError{ENOENT}) return {State::missing};
  if (error == SystemError{ENOTDIR}) return {State::notAFolder};
  return {State::refused, error};
}

void lookBeforeRemoving(const FileName& file) {
  std::string resolved = resolvePath(file.opened());
  if (!entryExists(resolved)) return;
  std::string folder = folderOf(resolved);
  if (SystemError error = folderWriteError(folder)) failSystem("delete", file, error);
  // The loop deletes every entry of the name in any letter case; a
  // directory among them stops it.
  std::size_t slash = resolved.rfind('/');
  std::string_view name =
      std::string_view(resolved).substr(slash == std::string::npos ? 0 : slash + 1);
  DIR* stream = ::opendir(folder.c_str());
  if (!stream) return;
  bool directory = false;
  // cppcheck-suppress readdirCalled
  while (dirent* entry = ::readdir(stream)) {
    if (!equalIgnoringCase(entry->d_name, name)) continue;
    struct stat st;
    std::string entryPath = slash == std::string::npos
                                ? std::string(entry->d_name)
                                : resolved.substr(0, slash + 1) + entry->d_name;
    if (::lstat(entryPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) directory = true;
  }
  ::closedir(stream);
  if (directory) failSystem("delete", file, {EISDIR});
}

void lookBeforeCreating(const FileName& file) {
  if (SystemError error = folderWriteError(folderOf(resolvePath(file.opened()))))
    failSystem("create", file, error);
}

void lookBeforeAppending(const FileName& file) {
  std::string resolved = resolvePath(file.opened());
  struct stat st;
  if (::lstat(resolved.c_str(), &st) != 0) {
    if (errno != ENOENT) failSystem("open", file, lastError());
    // Created by the append.
    if (SystemError error = folderWriteError(folderOf(resolved))) failSystem("open", file, error);
    return;
  }
  failIfDanglingLink(resolved, file);
  if (::stat(resolved.c_str(), &st) != 0) failSystem("open", file, lastError());
  if (S_ISDIR(st.st_mode)) failSystem("open", file, {EISDIR});
  std::string target = resolved;
  followLinks(target);
  failIfSpecial("open", file, target, kindOfMode(st.st_mode));
  if (::faccessat(AT_FDCWD, resolved.c_str(), R_OK | W_OK, AT_EACCESS) != 0)
    failSystem("open", file, lastError());
}

WorkingDirectory workingDirectory() {
  std::string path(256, '\0');
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return {{}, lastError()};
    path.resize(path.size() * 2);
  }
  path.resize(std::strlen(path.c_str()));
  return {path, {}};
}

}  // namespace zemvar
