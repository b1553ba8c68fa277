#include "platform/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/file.h"

namespace zemvar {
namespace {

// The file a path finally names: symbolic links in the last component are
// followed, so that the file they point to is the one replaced. Returns 0,
// or the error of a link that cannot be read, path then naming that link.
int followLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    char link[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n < 0) return errno;
    std::string target(link, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    if (target.front() != '/' && slash != std::string::npos) target.insert(0, path, 0, slash + 1);
    path = target;
  }
  return ELOOP;
}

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

}  // namespace

AtomicFile::AtomicFile(std::string_view path, std::string_view what) : path_(path), what_(what) {
  Target target = findTarget(path, what);
  target_ = target.path;
  const struct stat& st = target.st;
  bool exists = target.exists;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or FIFO cannot be replaced by renaming; it is written to.
    direct_ = true;
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) failSystem("create", what_, path_, errno);
    return;
  }

  std::size_t slash = target_.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string temp = dir + "." + base + ".zemvar-XXXXXX";
  fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd_ < 0) failBeside(target, what_, path_, errno);
  temp_ = temp;
  if (::fchmod(fd_, exists ? (st.st_mode & 07777) : newFileMode()) != 0) {
    // The destructor does not run for a constructor that throws.
    int error = errno;
    ::close(fd_);
    ::unlink(temp_.c_str());
    failSystem("create", what_, path_, error);
  }
  if (exists) {
    // Keeps the owner where the process may (as root); harmless otherwise.
    [[maybe_unused]] int ignored = ::fchown(fd_, st.st_uid, st.st_gid);
  }
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFile::write(std::string_view bytes) { writeAll(fd_, bytes, what_, path_); }

void AtomicFile::commit() {
  if (!direct_ && ::fsync(fd_) != 0) failSystem("write", what_, path_, errno);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) failSystem("close", what_, path_, errno);
  if (direct_) return;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) failSystem("replace", what_, path_, errno);
  temp_.clear();
}

std::string replacementTarget(std::string_view path) {
  std::string target = resolvePath(path);
  followLinks(target);
  return target;
}

void checkReplaceable(std::string_view path, std::string_view what) {
  Target target = findTarget(path, what);
  if (target.exists && !S_ISREG(target.st.st_mode)) return;  // written in place
  if (int error = folderWriteError(folderOf(target.path))) failBeside(target, what, path, error);
}

}  // namespace zemvar
