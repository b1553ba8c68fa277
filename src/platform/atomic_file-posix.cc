#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/failure.h"

namespace zemvar {
namespace {

// A temporary file is named "." + the target's name + this + six letters or
// digits, which mkostemp chooses.
constexpr std::string_view kTempMark = ".zemvar-";
constexpr std::size_t kTempRandom = 6;

// The file that replacing path writes, and whether it exists (st then holds
// what it is). Fails where a replacement cannot even begin.
struct Target {
  std::string path;
  bool exists = false;
  struct stat st {};
};

Target findTarget(std::string_view path, std::string_view what) {
  if (path.empty()) failSystem("create", what, path, ENOENT);
  if (path.back() == '/') failSystem("create", what, path, EISDIR);
  // Symbolic links are followed, so that the file they point to is the one
  // replaced.
  Target target{resolvePath(path)};
  if (int error = followLinks(target.path)) failSystem("create", what, path, error);
  target.exists = ::stat(target.path.c_str(), &target.st) == 0;
  // Only a missing file is a new one; any other error would lose the old
  // file's mode and owner.
  if (!target.exists && errno != ENOENT) failSystem("create", what, path, errno);
  if (target.exists && S_ISDIR(target.st.st_mode)) failSystem("create", what, path, EISDIR);
  // A file the process may not write stays as it is, as when opening it for
  // writing would fail.
  if (target.exists && ::access(target.path.c_str(), W_OK) != 0)
    failSystem("create", what, path, errno);
  return target;
}

// The temporary file beside the target could not be made: where the folder
// refuses it, the message says so, since the file itself may be writable.
[[noreturn]] void failBeside(const Target& target, std::string_view what, std::string_view path,
                             int error) {
  if (error != EACCES && error != EPERM && error != EROFS) failSystem("create", what, path, error);
  failFile(target.exists ? "replace" : "create", what, path,
           "its folder \"" + folderOf(target.path) + "\" is not writable: " + std::strerror(error));
}

mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The directory part of a path with its slash, or "" for a bare name.
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool isTemporaryOf(std::string_view name, std::string_view base) {
  std::string prefix = "." + std::string(base) + std::string(kTempMark);
  if (name.size() != prefix.size() + kTempRandom || !name.starts_with(prefix)) return false;
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      });
}

// Removes the temporary files of base in dir that runs killed outright (a
// power cut, SIGKILL) left behind. Runs in one working directory take
// turns, so none of them is being written. Best effort: a leftover only
// takes room, so a directory this user may not list, or a leftover it may
// not delete (another user's run left it), must not keep the bulletin from
// being written.
void removeLeftovers(const std::string& dir, std::string_view base) {
  DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!stream) return;
  std::vector<std::string> found;
  // readdir_r is deprecated; readdir on a stream of our own is safe.
  // cppcheck-suppress readdirCalled
  while (dirent* entry = ::readdir(stream)) {
    if (isTemporaryOf(entry->d_name, base)) found.push_back(dir + entry->d_name);
  }
  ::closedir(stream);
  for (const std::string& name : found) ::unlink(name.c_str());
}

// Puts back what a failed rewrite in place overwrote, and the old length,
// as far as the file system lets it: writing over bytes a file already
// has needs no new space.
void putBack(int fd, std::string_view old, off_t size) {
  off_t offset = 0;
  while (!old.empty()) {
    ssize_t n = ::pwrite(fd, old.data(), old.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    old.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  [[maybe_unused]] int ignored = ::ftruncate(fd, size);
}

}  // namespace

AtomicFile::AtomicFile(std::string_view path, std::string_view what) : path_(path), what_(what) {
  Target target = findTarget(path, what);
  target_ = target.path;
  const struct stat& st = target.st;
  bool exists = target.exists;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or FIFO cannot be replaced by renaming; it is written to.
    method_ = Method::direct;
    int fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) failSystem("create", what_, path_, errno);
    file_ = FileHandle(fd);
    return;
  }

  std::string dir = directoryOf(target_);
  std::string base = target_.substr(dir.size());
  removeLeftovers(dir, base);
  // A rename would leave the old content under the other names.
  if (exists && st.st_nlink > 1) {
    openInPlace();
    return;
  }

  std::string temp = dir + "." + base + std::string(kTempMark) + "XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  // A directory the process may not write still holds a file it may.
  if (fd < 0 && exists && errno == EACCES) {
    openInPlace();
    return;
  }
  if (fd < 0) failBeside(target, what_, path_, errno);
  file_ = FileHandle(fd);
  temp_ = temp;
  try {
    if (!exists) {
      if (::fchmod(fd, newFileMode()) != 0) failSystem("create", what_, path_, errno);
      return;
    }
    // Only root may give a file to another owner, so a run as a user who
    // writes the target through its group fails here; whether the
    // temporary file has the target's owner and group is checked below.
    // The owner comes first, as a change of owner clears the set-ID bits.
    [[maybe_unused]] int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    if (::fchmod(fd, st.st_mode & 07777) != 0) failSystem("create", what_, path_, errno);
    struct stat made;
    if (::fstat(fd, &made) != 0) failSystem("create", what_, path_, errno);
    if (made.st_uid == st.st_uid && made.st_gid == st.st_gid &&
        (made.st_mode & 07777) == (st.st_mode & 07777))
      return;
  } catch (const Failure&) {
    discardTemporary();
    throw;
  }
  discardTemporary();
  openInPlace();
}

AtomicFile::~AtomicFile() { discardTemporary(); }

void AtomicFile::openInPlace() {
  method_ = Method::inPlace;
  // Read as well, for what a failed rewrite has to put back.
  int fd = ::open(target_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) failSystem("open", what_, path_, errno);
  file_ = FileHandle(fd);
}

void AtomicFile::discardTemporary() {
  file_.close();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void AtomicFile::write(std::string_view bytes) {
  if (method_ == Method::inPlace)
    pending_ += bytes;
  else
    writeAll(file_.fd(), bytes, what_, path_);
}

void AtomicFile::commit() {
  if (method_ == Method::inPlace) return rewriteInPlace();
  if (method_ == Method::rename && ::fsync(file_.fd()) != 0)
    failSystem("write", what_, path_, errno);
  closeFile(file_, what_, path_);
  if (method_ == Method::direct) return;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) failSystem("replace", what_, path_, errno);
  temp_.clear();
  syncDirectory();
}

// The whole new content from the start of the file, then the new length:
// a reader meanwhile finds the old content, the new one, or the new one
// followed by the end of the old one, never an empty or shorter file. A
// write or truncation that fails puts the old content back.
void AtomicFile::rewriteInPlace() {
  int fd = file_.fd();
  struct stat st;
  if (::fstat(fd, &st) != 0) failSystem("read", what_, path_, errno);
  off_t oldSize = st.st_size;
  off_t newSize = static_cast<off_t>(pending_.size());
  std::string old(static_cast<std::size_t>(std::min(oldSize, newSize)), '\0');
  old.resize(readAllAt(fd, old.data(), old.size(), 0, what_, path_));
  try {
    writeAllAt(fd, pending_, 0, what_, path_);
    if (newSize < oldSize && ::ftruncate(fd, newSize) != 0)
      failSystem("write", what_, path_, errno);
  } catch (const Failure&) {
    putBack(fd, old, oldSize);
    throw;
  }
  if (::fsync(fd) != 0) failSystem("write", what_, path_, errno);
  closeFile(file_, what_, path_);
}

void AtomicFile::syncDirectory() {
  std::string dir = directoryOf(target_);
  std::string what = "directory of " + what_;
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failSystem("sync", what, path_, errno);
  FileHandle directory(fd);
  if (::fsync(fd) != 0) failSystem("sync", what, path_, errno);
  closeFile(directory, what, path_);
}

std::string replacementTarget(std::string_view path) {
  std::string target = resolvePath(path);
  followLinks(target);
  return target;
}

void checkReplaceable(std::string_view path, std::string_view what) {
  Target target = findTarget(path, what);
  int folderError = folderWriteError(folderOf(target.path));
  if (!target.exists) {
    if (folderError != 0) failBeside(target, what, path, folderError);
    return;
  }
  // A device or FIFO is written to. A file with other names, or in a folder
  // that refuses a file beside it, is rewritten in place, which reads it too.
  bool inPlace = target.st.st_nlink > 1 || folderError == EACCES;
  if (S_ISREG(target.st.st_mode) && inPlace && ::access(target.path.c_str(), R_OK | W_OK) != 0)
    failSystem("open", what, path, errno);
  if (S_ISREG(target.st.st_mode) && !inPlace && folderError != 0)
    failBeside(target, what, path, folderError);
}

}  // namespace zemvar
