#include "platform/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/file.h"

namespace zemvar {
namespace {

// The file a path finally names: symbolic links in the last component are
// followed, so that the file they point to is the one replaced.
std::string followLinks(std::string path, std::string_view what, std::string_view given) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char link[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n < 0) failSystem("create", what, given, errno);
    std::string target(link, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    if (target.front() != '/' && slash != std::string::npos) target.insert(0, path, 0, slash + 1);
    path = target;
  }
  failSystem("create", what, given, ELOOP);
}

mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

AtomicFile::AtomicFile(std::string_view path, std::string_view what) : path_(path), what_(what) {
  if (path.empty()) failSystem("create", what_, path_, ENOENT);
  if (path.back() == '/') failSystem("create", what_, path_, EISDIR);
  target_ = followLinks(resolvePath(path), what_, path_);

  struct stat st;
  bool exists = ::stat(target_.c_str(), &st) == 0;
  // Only a missing file is a new one; any other error would lose the old
  // file's mode and owner.
  if (!exists && errno != ENOENT) failSystem("create", what_, path_, errno);
  if (exists && S_ISDIR(st.st_mode)) failSystem("create", what_, path_, EISDIR);
  // A file the process may not write stays as it is, as when opening it for
  // writing would fail.
  if (exists && ::access(target_.c_str(), W_OK) != 0) failSystem("create", what_, path_, errno);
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
  if (fd_ < 0) failSystem("create", what_, path_, errno);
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

}  // namespace zemvar
