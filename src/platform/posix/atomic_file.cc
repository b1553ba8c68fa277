#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_file_internal.h"
#include "platform/failure.h"
#include "platform/file_internal.h"
#include "platform/posix/util.h"

// What a replacement keeps on POSIX, beyond what atomic_file.h says: the
// target's owner, group and mode, which the temporary file is given, and
// its access list and extended attributes. A target that has an access
// list or other extended attributes, whose folder has a default access
// list, that is a mount point, or whose temporary file cannot be given its
// owner, group, mode or security label, is rewritten in place; so is one
// that the kernel refuses to rename over (EBUSY, EXDEV). The folder is
// synced after the rename, so that a power cut cannot lose the new name.

namespace zemvar {
namespace {

// How often a temporary file is made anew when the one made was taken
// for a leftover before it could be locked.
constexpr int kCreateTries = 10;

// The file that replacing path writes, and whether it exists (st then holds
// what it is). Fails where a replacement cannot even begin.
struct Target {
  std::string path;
  bool exists = false;
  struct stat st {};
};

// A file the process may not write stays as it is, as when opening it for
// writing would fail: a rename over it would take no notice of its mode.
[[noreturn]] void failNotWritable(const FileName& file, const Target& target, SystemError error) {
  std::string why = systemText(error);
  if ((target.st.st_mode & 0222) == 0) {
    std::string mode = "0000";
    for (unsigned bits = target.st.st_mode & 07777, digit = 4; digit-- > 0; bits >>= 3)
      mode[digit] = static_cast<char>('0' + (bits & 7));
    why = "it is read-only (mode " + mode + "): " + why;
  } else if (error == SystemError{EACCES} || error == SystemError{EPERM}) {
    why = "this user may not write it: " + why;
  }
  failFile("replace or rewrite", file, why);
}

Target findTarget(const FileName& file, std::span<const KeptFile> kept) {
  const std::string& path = file.opened();
  if (path.empty()) failSystem("create", file, {ENOENT});
  if (path.back() == '/') failSystem("create", file, {EISDIR});
  // Symbolic links are followed, so that the file they point to is the one
  // replaced.
  Target target{resolvePath(path)};
  if (SystemError error = followLinks(target.path)) failSystem("create", file, error);
  target.exists = ::stat(target.path.c_str(), &target.st) == 0;
  // Only a missing file is a new one; any other error would lose the old
  // file's mode and owner.
  if (!target.exists && errno != ENOENT) failSystem("create", file, lastError());
  if (target.exists && S_ISDIR(target.st.st_mode)) failSystem("create", file, {EISDIR});
  // Found anew just before it is written, since the name may have been
  // pointed at the run's own files after the configuration was checked.
  if (const KeptFile* own = keptFileAt(target.path, std::nullopt, kept))
    failFile("use", file, own->reason);
  if (target.exists) failIfSpecial("replace", file, target.path, target.st.st_mode);
  if (target.exists && ::access(target.path.c_str(), W_OK) != 0)
    failNotWritable(file, target, lastError());
  return target;
}

// The temporary file beside the target could not be made: where the folder
// refuses it, the message says so, since the file itself may be writable.
[[noreturn]] void failBeside(const Target& target, const FileName& file, SystemError error) {
  if (error != SystemError{EACCES} && error != SystemError{EPERM} && error != SystemError{EROFS})
    failSystem("create", file, error);
  failFile(
      target.exists ? "replace" : "create", file,
      "its folder " + inQuotes(folderOf(target.path)) + " is not writable: " + systemText(error));
}

// The reasons a rename cannot be used, for the message about a rewrite in
// place that cannot read the file.
constexpr const char* kOtherLinks = "it has another hard link";
constexpr const char* kNameTooLong = "its name is too long for a temporary file beside it";
constexpr const char* kMountPoint = "it is a mount point";
constexpr const char* kOwnerNotGiven = "this user cannot give a new file its owner and group";
constexpr const char* kAttributesKept =
    "it has an access list or extended attributes that a new file would not get";
constexpr const char* kAttributesUnread = "its extended attributes cannot be read";
constexpr const char* kFolderDefault =
    "its folder's default access list would give a new file another one";
constexpr const char* kLabelNotGiven =
    "a new file there does not get its security label or other attributes";

std::string folderNotWritable(const std::string& target) {
  return "its folder " + inQuotes(folderOf(target)) + " is not writable";
}

// A rewrite in place reads the old content, so that a failed one can put
// it back: a file this user may only write is refused.
[[noreturn]] void failUnreadable(const FileName& file, const std::string& why) {
  failFile("rewrite", file,
           why +
               ", so it is rewritten in place, which reads it too (to put back what a failed "
               "rewrite overwrote), and this user may not read it");
}

// Fails as opening the target for a rewrite in place would.
[[noreturn]] void failOpenInPlace(const std::string& target, const FileName& file,
                                  SystemError error, const std::string& why) {
  if (error == SystemError{EACCES} && ::access(target.c_str(), W_OK) == 0)
    failUnreadable(file, why);
  failSystem("open", file, error);
}

// The directory part of a path with its slash, or "" for a bare name.
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool nameTooLong(const std::string& dir, std::string_view base) {
  long most = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  if (most <= 0) most = NAME_MAX;
  return temporaryPrefix(base).size() + kTemporaryRandom > static_cast<std::size_t>(most);
}

// A file mounted over the name (a bind mount) cannot be renamed over.
bool isMountPoint(const Target& target) {
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx sx;
  if (::statx(AT_FDCWD, target.path.c_str(), 0, STATX_TYPE, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
  struct stat folder;
  return ::stat(folderOf(target.path).c_str(), &folder) == 0 && folder.st_dev != target.st.st_dev;
}

// What a call that fills a buffer of a size it is given gives: the size is
// asked for only when the first guess is too small, since most files have
// no extended attribute, or one.
template <typename Call>
bool readSized(Call call, std::string& bytes) {
  bytes.resize(256);
  for (;;) {
    ssize_t n = call(bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (errno != ERANGE || (n = call(nullptr, 0)) < 0) return false;
    bytes.resize(static_cast<std::size_t>(n) + 1);
  }
}

// The names of the extended attributes of a file (its access list is one),
// each ended by a NUL: of the file at path, or of the open file fd when
// that is not -1. False when they cannot be read; a file system without
// them gives none.
bool listAttributes(const std::string& path, int fd, std::string& names) {
  if (readSized(
          [&](char* bytes, std::size_t size) {
            return fd < 0 ? ::listxattr(path.c_str(), bytes, size) : ::flistxattr(fd, bytes, size);
          },
          names))
    return true;
  names.clear();
  return errno == ENOTSUP;
}

using Attributes = std::map<std::string, std::string>;

// The extended attributes of a file, as listAttributes finds them, with
// their values.
bool readAttributes(const std::string& path, int fd, Attributes& attributes) {
  std::string names;
  if (!listAttributes(path, fd, names)) return false;
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    std::string value;
    if (!readSized(
            [&](char* bytes, std::size_t size) {
              return fd < 0 ? ::getxattr(path.c_str(), name, bytes, size)
                            : ::fgetxattr(fd, name, bytes, size);
            },
            value))
      return false;
    attributes[name] = value;
  }
  return true;
}

// Why a new file renamed over the target would not keep its attributes:
// it would lose an extended attribute (an access list that lets the BBS's
// user read the bulletin, an attribute a tool relies on), or get an access
// list from the folder's default one; empty when it would keep them.
// Security labels are left out, as a new file in the folder gets its label
// from the system's policy; whether it is the target's is looked at once
// the temporary file is made. What cannot be read counts as something to
// keep.
std::string attributesRefuseRename(const std::string& target) {
  std::string names;
  if (!listAttributes(target, -1, names)) return kAttributesUnread;
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1)
    if (!std::string_view(names.c_str() + at).starts_with("security.")) return kAttributesKept;
  std::string folder = folderOf(target);
  if (::getxattr(folder.c_str(), "system.posix_acl_default", nullptr, 0) >= 0 ||
      (errno != ENODATA && errno != ENOTSUP))
    return kFolderDefault;
  return {};
}

// Why a new file cannot be renamed over an existing target, as far as is
// known before trying; empty when it can. For a new target, whether one
// must be created under its own name.
std::string renameRefused(const Target& target) {
  std::string dir = directoryOf(target.path);
  if (!target.exists) return nameTooLong(dir, target.path.substr(dir.size())) ? kNameTooLong : "";
  // A rename would leave the old content under the other names.
  if (target.st.st_nlink > 1) return kOtherLinks;
  if (nameTooLong(dir, target.path.substr(dir.size()))) return kNameTooLong;
  if (isMountPoint(target)) return kMountPoint;
  return attributesRefuseRename(target.path);
}

// Whether this user can give a new file the target's owner and group.
bool canGiveOwner(const struct stat& st) {
  if (::geteuid() == 0) return true;
  if (st.st_uid != ::geteuid()) return false;
  if (st.st_gid == ::getegid()) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(n, 0), st.st_gid) !=
         groups.begin() + std::max(n, 0);
}

mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A run holds a lock on its temporary file for as long as it has it open,
// which is until the file is renamed into place or removed; the lock goes
// with the process however it ends. Runs in working directories that share
// a bulletin folder replace the same bulletin at once, so a run that
// clears leftovers tells a live run's file (locked) from a killed run's.
//
// Locks the temporary file fd just made. False when a run clearing
// leftovers took it between its creation and the lock: that run removes it.
// Where the file system has no locks, no such run can lock it either, and
// leaves it alone.
bool lockTemporary(int fd, const FileName& file) {
  int result;
  while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0) return errno != EWOULDBLOCK;
  struct stat st;
  if (::fstat(fd, &st) != 0) failSystem("create", file, lastError());
  return st.st_nlink > 0;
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

// After the rename, so that a power cut cannot lose the new name.
void syncDirectoryOf(const std::string& target, const FileName& file) {
  std::string dir = directoryOf(target);
  const std::string what = "directory of " + std::string(file.what);
  const FileName directoryName{what, file.path, file.found};
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failSystem("sync", directoryName, lastError());
  FileHandle directory(fd);
  if (::fsync(fd) != 0) failSystem("sync", directoryName, lastError());
  closeFile(directory, directoryName);
}

}  // namespace

std::vector<std::string> namesStartingWith(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> names;
  DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!stream) return names;
  // readdir_r is deprecated; readdir on a stream of our own is safe.
  // cppcheck-suppress readdirCalled
  while (dirent* entry = ::readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name.starts_with(prefix)) names.emplace_back(name);
  }
  ::closedir(stream);
  return names;
}

// No live run holds a file that can be locked and is still the file of
// that name while the lock is held. Opened without blocking and without
// following a link, since a FIFO or a link of that name is none of ours.
void removeIfAbandoned(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  FileHandle file(fd);
  struct stat opened, named;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
      ::lstat(path.c_str(), &named) != 0)
    return;
  if (S_ISREG(opened.st_mode) && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
    ::unlink(path.c_str());
}

AtomicFile::AtomicFile(const FileName& file, std::span<const KeptFile> kept)
    : name_(file), kept_(kept) {
  Target target = findTarget(file, kept);
  target_ = target.path;
  const struct stat& st = target.st;
  bool exists = target.exists;

  std::string dir = directoryOf(target_);
  std::string base = target_.substr(dir.size());
  removeLeftovers(dir, base);
  if (std::string why = renameRefused(target); !why.empty()) {
    if (exists)
      openInPlace(why);
    else
      createInPlace();
    return;
  }

  int fd = -1;
  for (int tries = 0; fd < 0; ++tries) {
    if (tries == kCreateTries) failSystem("create", name_, {EAGAIN});
    std::string temp = dir + temporaryPrefix(base) + std::string(kTemporaryRandom, 'X');
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
    // A directory the process may not write still holds a file it may.
    if (fd < 0 && exists && errno == EACCES) {
      openInPlace(folderNotWritable(target_));
      return;
    }
    if (fd < 0 && errno == ENAMETOOLONG) {
      if (exists)
        openInPlace(kNameTooLong);
      else
        createInPlace();
      return;
    }
    if (fd < 0) failBeside(target, name_, lastError());
    // From here on, a failure leaves no temporary file behind: the members
    // remove it and close it.
    file_ = FileHandle(fd);
    temp_.hold(temp);
    if (!lockTemporary(fd, name_)) {
      temp_.release();
      file_.close();
      fd = -1;
    }
  }
  if (!exists) {
    if (::fchmod(fd, newFileMode()) != 0) failSystem("create", name_, lastError());
    return;
  }
  // Only root may give a file to another owner, so a run as a user who
  // writes the target through its group fails here; whether the temporary
  // file has the target's owner, group, mode and attributes (the security
  // label the system gave it among them) is checked below. The owner comes
  // first, as a change of owner clears the set-ID bits.
  [[maybe_unused]] int ignored = ::fchown(fd, st.st_uid, st.st_gid);
  if (::fchmod(fd, st.st_mode & 07777) != 0) failSystem("create", name_, lastError());
  struct stat made;
  if (::fstat(fd, &made) != 0) failSystem("create", name_, lastError());
  bool owned = made.st_uid == st.st_uid && made.st_gid == st.st_gid &&
               (made.st_mode & 07777) == (st.st_mode & 07777);
  Attributes old, fresh;
  if (owned && readAttributes(target_, -1, old) && readAttributes(temp_.path(), fd, fresh) &&
      fresh == old)
    return;
  temp_.remove();
  file_.close();
  openInPlace(owned ? kLabelNotGiven : kOwnerNotGiven);
}

void AtomicFile::openInPlace(const std::string& why) {
  method_ = Method::inPlace;
  // Read as well, for what a failed rewrite has to put back; and without
  // waiting, should a FIFO have taken the file's place.
  int fd = ::open(target_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) failOpenInPlace(target_, name_, lastError(), why);
  file_ = FileHandle(fd);
  // What is written is the file opened, whatever the name leads to by now.
  struct stat st;
  if (::fstat(fd, &st) != 0) failSystem("open", name_, lastError());
  failIfSpecial("replace", name_, target_, st.st_mode);
  FileStamp opened{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
  if (const KeptFile* own = keptFileAt(target_, opened, kept_)) failFile("use", name_, own->reason);
}

// Created empty under its own name and held as a temporary file, so that
// it goes again unless the rewrite finishes it.
void AtomicFile::createInPlace() {
  method_ = Method::inPlace;
  int fd = ::open(target_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
    failBeside(Target{target_}, name_, lastError());
  if (fd < 0) failSystem("create", name_, lastError());
  temp_.hold(target_);
  file_ = FileHandle(fd);
}

// Renamed while still open, so that its lock shows it is no leftover until
// its temporary name is gone.
void AtomicFile::commit() {
  if (method_ == Method::inPlace) return rewriteInPlace();
  writeAll(file_, pending_, name_);
  if (SystemError error = syncFile(file_)) failSystem("write", name_, error);
  if (::rename(temp_.path().c_str(), target_.c_str()) != 0) {
    SystemError error = lastError();
    // A mount point, or another file system, that was not seen before: the
    // file itself can still be written.
    if (error != SystemError{EBUSY} && error != SystemError{EXDEV})
      failSystem("replace", name_, error);
    temp_.remove();
    openInPlace("renaming a new file over it fails (" + systemText(error) + ")");
    return rewriteInPlace();
  }
  temp_.release();
  closeFile(file_, name_);
  syncDirectoryOf(target_, name_);
}

// The whole new content from the start of the file, then the new length,
// so that the file is never empty or shorter than either content. A reader
// meanwhile may find old and new bytes mixed, and a process killed between
// the two steps leaves the new content followed by the end of the old one.
// A write or truncation that fails puts the old content back.
void AtomicFile::rewriteInPlace() {
  int fd = file_.native();
  struct stat st;
  if (::fstat(fd, &st) != 0) failSystem("read", name_, lastError());
  off_t oldSize = st.st_size;
  off_t newSize = static_cast<off_t>(pending_.size());
  std::string old(static_cast<std::size_t>(std::min(oldSize, newSize)), '\0');
  old.resize(readAllAt(file_, old, 0, name_));
  try {
    if (SystemError error = writeAllAt(file_, pending_, 0)) failSystem("write", name_, error);
    if (newSize < oldSize && ::ftruncate(fd, newSize) != 0) failSystem("write", name_, lastError());
  } catch (const Failure&) {
    putBack(fd, old, oldSize);
    throw;
  }
  if (SystemError error = syncFile(file_)) failSystem("write", name_, error);
  closeFile(file_, name_);
  temp_.release();  // a file created for the rewrite is the target now
}

std::string replacementTarget(std::string_view path) {
  std::string target = resolvePath(path);
  followLinks(target);
  return target;
}

Replacement lookBeforeReplacing(const FileName& file, std::span<const KeptFile> kept) {
  Target target = findTarget(file, kept);
  SystemError folderError = folderWriteError(folderOf(target.path));
  std::string why = renameRefused(target);
  if (!target.exists) {
    if (folderError) failBeside(target, file, folderError);
    return {false, !why.empty(), why};
  }
  // What the run meets only on trying: a folder that refuses the temporary
  // file, an owner or group the temporary file cannot be given.
  if (why.empty() && folderError == SystemError{EACCES}) why = folderNotWritable(target.path);
  if (why.empty() && !canGiveOwner(target.st)) why = kOwnerNotGiven;
  if (why.empty()) {
    if (folderError) failBeside(target, file, folderError);
    return {true, false, why};
  }
  if (::access(target.path.c_str(), R_OK | W_OK) != 0)
    failOpenInPlace(target.path, file, lastError(), why);
  return {true, true, why};
}

}  // namespace zemvar
