#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace zemvar {
namespace {

// A temporary file is named "." + the target's name + ".zemvar-" + six
// letters or digits, which mkostemp chooses.
std::string temporaryPrefix(std::string_view base) {
  // Appended rather than "." + ..., which GCC 12 at -O3 takes for an
  // overlapping copy.
  std::string prefix = ".";
  return prefix.append(base).append(".zemvar-");
}
constexpr std::size_t kTempRandom = 6;

bool isRandomPart(std::string_view text) {
  return text.size() == kTempRandom && std::all_of(text.begin(), text.end(), [](unsigned char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

// The file that replacing path writes, and whether it exists (st then holds
// what it is). Fails where a replacement cannot even begin.
struct Target {
  std::string path;
  bool exists = false;
  struct stat st {};
};

Target findTarget(const FileName& file, std::span<const KeptFile> kept) {
  const std::string& path = file.opened();
  if (path.empty()) failSystem("create", file, ENOENT);
  if (path.back() == '/') failSystem("create", file, EISDIR);
  // Symbolic links are followed, so that the file they point to is the one
  // replaced.
  Target target{resolvePath(path)};
  if (int error = followLinks(target.path)) failSystem("create", file, error);
  target.exists = ::stat(target.path.c_str(), &target.st) == 0;
  // Only a missing file is a new one; any other error would lose the old
  // file's mode and owner.
  if (!target.exists && errno != ENOENT) failSystem("create", file, errno);
  if (target.exists && S_ISDIR(target.st.st_mode)) failSystem("create", file, EISDIR);
  // Found anew just before it is written, since the name may have been
  // pointed at the run's own files after the configuration was checked.
  if (const KeptFile* own = keptFileAt(target.path, std::nullopt, kept))
    failFile("use", file, own->reason);
  if (target.exists) failIfSpecial("replace", file, target.path, target.st.st_mode);
  // A file the process may not write stays as it is, as when opening it for
  // writing would fail.
  if (target.exists && ::access(target.path.c_str(), W_OK) != 0) failSystem("create", file, errno);
  return target;
}

// The temporary file beside the target could not be made: where the folder
// refuses it, the message says so, since the file itself may be writable.
[[noreturn]] void failBeside(const Target& target, const FileName& file, int error) {
  if (error != EACCES && error != EPERM && error != EROFS) failSystem("create", file, error);
  failFile(target.exists ? "replace" : "create", file,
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

// Removes the temporary files of base in dir that runs killed outright (a
// power cut, SIGKILL) left behind. Runs in one working directory take
// turns, so none of them is being written. Best effort: a leftover only
// takes room, so a directory this user may not list, or a leftover it may
// not delete (another user's run left it), must not keep the bulletin from
// being written.
void removeLeftovers(const std::string& dir, std::string_view base) {
  DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!stream) return;
  const std::string prefix = temporaryPrefix(base);
  std::vector<std::string> found;
  // readdir_r is deprecated; readdir on a stream of our own is safe.
  // cppcheck-suppress readdirCalled
  while (dirent* entry = ::readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name.starts_with(prefix) && isRandomPart(name.substr(prefix.size())))
      found.push_back(dir + entry->d_name);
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

AtomicFile::AtomicFile(const FileName& file, std::span<const KeptFile> kept)
    : name_(file), kept_(kept) {
  Target target = findTarget(file, kept);
  target_ = target.path;
  const struct stat& st = target.st;
  bool exists = target.exists;

  std::string dir = directoryOf(target_);
  std::string base = target_.substr(dir.size());
  removeLeftovers(dir, base);
  // A rename would leave the old content under the other names.
  if (exists && st.st_nlink > 1) {
    openInPlace();
    return;
  }

  std::string temp = dir + temporaryPrefix(base) + std::string(kTempRandom, 'X');
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  // A directory the process may not write still holds a file it may.
  if (fd < 0 && exists && errno == EACCES) {
    openInPlace();
    return;
  }
  if (fd < 0) failBeside(target, name_, errno);
  // From here on, a failure leaves no temporary file behind: the members
  // close it and remove it.
  temp_.hold(temp);
  file_ = FileHandle(fd);
  if (!exists) {
    if (::fchmod(fd, newFileMode()) != 0) failSystem("create", name_, errno);
    return;
  }
  // Only root may give a file to another owner, so a run as a user who
  // writes the target through its group fails here; whether the temporary
  // file has the target's owner and group is checked below. The owner comes
  // first, as a change of owner clears the set-ID bits.
  [[maybe_unused]] int ignored = ::fchown(fd, st.st_uid, st.st_gid);
  if (::fchmod(fd, st.st_mode & 07777) != 0) failSystem("create", name_, errno);
  struct stat made;
  if (::fstat(fd, &made) != 0) failSystem("create", name_, errno);
  if (made.st_uid == st.st_uid && made.st_gid == st.st_gid &&
      (made.st_mode & 07777) == (st.st_mode & 07777))
    return;
  file_.close();
  temp_.remove();
  openInPlace();
}

void AtomicFile::TemporaryPath::remove() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

void AtomicFile::openInPlace() {
  method_ = Method::inPlace;
  // Read as well, for what a failed rewrite has to put back; and without
  // waiting, should a FIFO have taken the file's place.
  int fd = ::open(target_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) failSystem("open", name_, errno);
  file_ = FileHandle(fd);
  // What is written is the file opened, whatever the name leads to by now.
  struct stat st;
  if (::fstat(fd, &st) != 0) failSystem("open", name_, errno);
  failIfSpecial("replace", name_, target_, st.st_mode);
  FileStamp opened{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
  if (const KeptFile* own = keptFileAt(target_, opened, kept_)) failFile("use", name_, own->reason);
}

void AtomicFile::commit() {
  if (method_ == Method::inPlace) return rewriteInPlace();
  if (::fsync(file_.fd()) != 0) failSystem("write", name_, errno);
  closeFile(file_, name_);
  if (::rename(temp_.path().c_str(), target_.c_str()) != 0) failSystem("replace", name_, errno);
  temp_.release();
  syncDirectory();
}

// The whole new content from the start of the file, then the new length:
// a reader meanwhile finds the old content, the new one, or the new one
// followed by the end of the old one, never an empty or shorter file. A
// write or truncation that fails puts the old content back.
void AtomicFile::rewriteInPlace() {
  int fd = file_.fd();
  struct stat st;
  if (::fstat(fd, &st) != 0) failSystem("read", name_, errno);
  off_t oldSize = st.st_size;
  off_t newSize = static_cast<off_t>(pending_.size());
  std::string old(static_cast<std::size_t>(std::min(oldSize, newSize)), '\0');
  old.resize(readAllAt(file_, old, 0, name_));
  try {
    writeAllAt(file_, pending_, 0, name_);
    if (newSize < oldSize && ::ftruncate(fd, newSize) != 0) failSystem("write", name_, errno);
  } catch (const Failure&) {
    putBack(fd, old, oldSize);
    throw;
  }
  if (::fsync(fd) != 0) failSystem("write", name_, errno);
  closeFile(file_, name_);
}

void AtomicFile::syncDirectory() {
  std::string dir = directoryOf(target_);
  const std::string what = "directory of " + std::string(name_.what);
  const FileName directoryName{what, name_.path, name_.found};
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failSystem("sync", directoryName, errno);
  FileHandle directory(fd);
  if (::fsync(fd) != 0) failSystem("sync", directoryName, errno);
  closeFile(directory, directoryName);
}

std::string replacementTarget(std::string_view path) {
  std::string target = resolvePath(path);
  followLinks(target);
  return target;
}

void checkReplaceable(const FileName& file, std::span<const KeptFile> kept) {
  Target target = findTarget(file, kept);
  int folderError = folderWriteError(folderOf(target.path));
  if (!target.exists) {
    if (folderError != 0) failBeside(target, file, folderError);
    return;
  }
  // A file with other names, or in a folder that refuses a file beside it,
  // is rewritten in place, which reads it too.
  bool inPlace = target.st.st_nlink > 1 || folderError == EACCES;
  if (inPlace && ::access(target.path.c_str(), R_OK | W_OK) != 0) failSystem("open", file, errno);
  if (!inPlace && folderError != 0) failBeside(target, file, folderError);
}

}  // namespace zemvar
