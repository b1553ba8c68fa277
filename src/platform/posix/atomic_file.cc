#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef ZEMVAR_HAVE_LINUX_XATTR
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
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

// Why this user may not write the file at path, of this mode, in words:
// the mode of one that no one may write, as a rename over it would take no
// notice of it, and whose it is where its permissions refuse this user.
std::string writeRefusal(const std::string& path, mode_t mode, SystemError error) {
  const std::string why = systemText(error) + ownerNote(path, "it");
  if ((mode & 0222) == 0) {
    std::string digits = "0000";
    for (unsigned bits = mode & 07777, digit = 4; digit-- > 0; bits >>= 3)
      digits[digit] = static_cast<char>('0' + (bits & 7));
    return "it is read-only (mode " + digits + "): " + why;
  }
  if (error == SystemError{EACCES} || error == SystemError{EPERM})
    return "this user may not write it: " + why;
  return systemText(error);
}

// The target's folder and its name there, as the calls on it take them.
int folderHandle(const Target& target) { return target.place.folder.native(); }
const char* nameOf(const Target& target) { return target.place.name.c_str(); }

// What is at the target's place now, without following a link there.
bool statOf(const Target& target, struct stat& st) {
  return ::fstatat(folderHandle(target), nameOf(target), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A file mounted over the name (a bind mount) cannot be renamed over.
bool isMountPoint(const Target& target) {
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx sx;
  if (::statx(folderHandle(target), nameOf(target), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
  struct stat file, folder;
  return statOf(target, file) && ::fstat(folderHandle(target), &folder) == 0 &&
         folder.st_dev != file.st_dev;
}

#ifdef ZEMVAR_HAVE_LINUX_XATTR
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

// Whether the folder has a default access list, which a new file in it
// gets; a folder whose list cannot be read counts as having one.
bool hasDefaultAccessList(const std::string& folder) {
  return ::getxattr(folder.c_str(), "system.posix_acl_default", nullptr, 0) >= 0 ||
         (errno != ENODATA && errno != ENOTSUP);
}

// The extended attributes of a file, as listAttributes finds them, with
// their values.
bool readAttributes(const std::string& path, int fd,
                    std::map<std::string, std::string>& attributes) {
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
#else
// A system whose calls for extended attributes and access lists this build
// does not know: what a file has cannot be read, and so counts as
// something a rename would lose.
bool listAttributes(const std::string&, int, std::string& names) {
  names.clear();
  return false;
}

bool readAttributes(const std::string&, int, std::map<std::string, std::string>&) { return false; }

bool hasDefaultAccessList(const std::string&) { return false; }
#endif

// A run holds a lock on its temporary file for as long as it has it open,
// which is until the file is renamed into place or removed; the lock goes
// with the process however it ends. Runs in working directories that share
// a bulletin folder replace the same bulletin at once, so a run that
// clears leftovers tells a live run's file (locked) from a killed run's.
//
// Locks the temporary file fd just made under that name beside the target.
// False when a run clearing leftovers took it between its creation and the
// lock: that run removes it. Where the file system has no locks, no such
// run can lock it either, and leaves it alone. One that cannot be looked at
// is removed, and fails as the creation of file.
bool lockTemporary(int fd, const Target& target, const std::string& name, const FileName& file) {
  int result;
  while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result != 0) return errno != EWOULDBLOCK;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    SystemError error = lastError();
    removeTemporary(target, name);
    failSystem("create", file, error);
  }
  return st.st_nlink > 0;
}

// Asked once: nothing in the program changes the umask, and asking sets it.
mode_t newFileMode() {
  static const mode_t mode = [] {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

}  // namespace

#ifdef ZEMVAR_HAVE_GETDENTS64
namespace {

// The names of the entries of the folder open for reading as fd, each
// given to keep, read from where its reading stands (a new handle: its
// first entry); false where it cannot be read at all, as a handle held only
// to reach into a folder cannot.
template <typename Keep>
bool readNames(int fd, Keep keep) {
  std::vector<struct dirent64> records(32768 / sizeof(struct dirent64));
  const auto* bytes = reinterpret_cast<const char*>(records.data());
  for (bool first = true;; first = false) {
    const ssize_t n = ::getdents64(fd, records.data(), records.size() * sizeof records[0]);
    if (n <= 0) return n == 0 || !first;
    for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
      unsigned short size = 0;
      std::memcpy(&size, bytes + at + offsetof(struct dirent64, d_reclen), sizeof size);
      if (size == 0) return true;
      keep(std::string_view(bytes + at + offsetof(struct dirent64, d_name)));
      at += size;
    }
  }
}

}  // namespace
#endif

std::vector<std::string> namesStartingWith(const Target& target, std::string_view prefix) {
  std::vector<std::string> names;
  auto keep = [&](std::string_view name) {
    if (name.starts_with(prefix)) names.emplace_back(name);
  };
#ifdef ZEMVAR_HAVE_GETDENTS64
  // Through the place's own handle, which is read here alone, where it was
  // opened for reading.
  if (readNames(folderHandle(target), keep)) return names;
#endif
  // Opened anew to read it, as a stream takes the handle it reads, and the
  // place's may be held only to reach into the folder.
  int fd = ::openat(folderHandle(target), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* stream = ::fdopendir(fd);
  if (!stream) {
    ::close(fd);
    return names;
  }
  // readdir_r is deprecated; readdir on a stream of our own is safe.
  // cppcheck-suppress readdirCalled
  while (dirent* entry = ::readdir(stream)) keep(entry->d_name);
  ::closedir(stream);
  return names;
}

// No live run holds a file that can be locked and is still the file of
// that name while the lock is held. Opened without blocking and without
// following a link, since a FIFO or a link of that name is none of ours.
void removeIfAbandoned(const Target& target, const std::string& name) {
  const int folder = folderHandle(target);
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  FileHandle file(fd);
  struct stat opened, named;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
      ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return;
  if (S_ISREG(opened.st_mode) && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
    ::unlinkat(folder, name.c_str(), 0);
}

void removeTemporary(const Target& target, const std::string& name) noexcept {
  (void)::unlinkat(folderHandle(target), name.c_str(), 0);
}

// Symbolic links are followed, so that the file they point to is the one
// replaced; the path names it for the messages, and its place is where it
// is written. A path whose walk to its place met no link is the file's own
// name as it stands.
Target lookAtTarget(std::string_view name) {
  Target target{std::string(name)};
  if (name.empty()) {
    target.error = {ENOENT};
    return target;
  }
  if (name.back() == '/') {
    target.error = {EISDIR};
    return target;
  }
  std::optional<struct stat> entry;
  target.place = placeOf(target.path, entry);
  if (!target.place.links.empty()) target.error = followLinks(target.path);
  if (!target.error) target.error = target.place.error;
  if (target.error) return target;
  if (!entry) {
    target.look.path = target.path;
    return target;
  }
  const struct stat& st = *entry;
  target.exists = true;
  if (S_ISDIR(st.st_mode)) target.error = {EISDIR};
  if (target.error) return target;
  target.look = lookOf(target.path, st);
  target.kind = kindOfMode(st.st_mode);
  target.links = static_cast<std::uint32_t>(st.st_nlink);
  if (target.kind.empty() && ::faccessat(folderHandle(target), nameOf(target), W_OK, 0) != 0)
    target.writeRefusal = writeRefusal(target.path, st.st_mode, lastError());
  return target;
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool temporaryNameFits(const Target& target, std::string_view base) {
  long most = ::fpathconf(folderHandle(target), _PC_NAME_MAX);
  if (most <= 0) most = NAME_MAX;
  return temporaryPrefix(base).size() + kTemporaryRandom <= static_cast<std::size_t>(most);
}

// It would lose an extended attribute (an access list that lets the BBS's
// user read the bulletin, an attribute a tool relies on), or get an access
// list from the folder's default one. Security labels are left out, as a
// new file in the folder gets its label from the system's policy; whether
// it is the target's is looked at once the temporary file is made. What
// cannot be read counts as something to keep.
RenameLoss renameLoss(const Target& target) {
  if (isMountPoint(target)) return RenameLoss::mountPoint;
  std::string names;
  if (!listAttributes(target.path, -1, names)) return RenameLoss::attributesUnread;
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1)
    if (!std::string_view(names.c_str() + at).starts_with("security."))
      return RenameLoss::attributes;
  if (hasDefaultAccessList(folderOf(target.path))) return RenameLoss::folderDefault;
  return RenameLoss::none;
}

bool canGiveOwner(const Target& target) {
  if (runUid() == 0) return true;
  struct stat st;
  if (!statOf(target, st) || st.st_uid != runUid()) return false;
  if (st.st_gid == runGid()) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(n, 0), st.st_gid) !=
         groups.begin() + std::max(n, 0);
}

Opened makeTemporary(const Target& target, std::string_view base, const FileName& file) {
  for (int tries = 0; tries < kCreateTries; ++tries) {
    std::string temp = temporaryName(base);
    int fd = ::openat(folderHandle(target), temp.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {{}, lastError()};
    FileHandle made(fd);
    if (lockTemporary(fd, target, temp, file)) return {std::move(made), {}, temp};
  }
  return {{}, {EAGAIN}};
}

// Only root may give a file to another owner, so a run as a user who
// writes the target through its group fails here; whether the temporary
// file has the target's owner, group, mode and attributes (the security
// label the system gave it among them) is checked below. The owner comes
// first, as a change of owner clears the set-ID bits.
RenameLoss giveWhatTheTargetHas(const FileHandle& temporary, const Target& target,
                                const FileName& file) {
  const int fd = temporary.native();
  struct stat st;
  if (!target.exists) {
    if (::fchmod(fd, newFileMode()) != 0) failSystem("create", file, lastError());
    return RenameLoss::none;
  }
  if (!statOf(target, st)) failSystem("create", file, lastError());
  [[maybe_unused]] int ignored = ::fchown(fd, st.st_uid, st.st_gid);
  if (::fchmod(fd, st.st_mode & 07777) != 0) failSystem("create", file, lastError());
  struct stat made;
  if (::fstat(fd, &made) != 0) failSystem("create", file, lastError());
  if (made.st_uid != st.st_uid || made.st_gid != st.st_gid ||
      (made.st_mode & 07777) != (st.st_mode & 07777))
    return RenameLoss::owner;
  std::map<std::string, std::string> old, fresh;
  if (readAttributes(target.path, -1, old) && readAttributes({}, fd, fresh) && fresh == old)
    return RenameLoss::none;
  return RenameLoss::label;
}

Opened openForRewrite(const Target& target) {
  int fd =
      ::openat(folderHandle(target), nameOf(target), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? Opened{{}, lastError()} : Opened{FileHandle(fd), {}};
}

Opened createForRewrite(const Target& target) {
  int fd = ::openat(folderHandle(target), nameOf(target),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd < 0 ? Opened{{}, lastError()} : Opened{FileHandle(fd), {}, target.place.name};
}

Opened holdForReplacing(const std::string&) { return {}; }

bool isHeldByAnother(SystemError) { return false; }

SystemError accessError(const Target& target, bool reading) {
  return ::faccessat(folderHandle(target), nameOf(target), reading ? R_OK | W_OK : W_OK, 0) == 0
             ? SystemError{}
             : lastError();
}

// A mount point, or another file system, that was not seen before: the
// file itself can still be written.
Renamed renameOver(const std::string& temporary, const Target& target) {
  if (::renameat(folderHandle(target), temporary.c_str(), folderHandle(target), nameOf(target)) ==
      0)
    return {};
  SystemError error = lastError();
  return {error, error == SystemError{EBUSY} || error == SystemError{EXDEV}};
}

void syncFolderOf(const Target& target, const FileName& file) {
  if (SystemError error = syncFolder(target.place)) failFolderSync(file, error);
}

bool deniesWriting(SystemError error) {
  return error == SystemError{EACCES} || error == SystemError{EPERM} || error == SystemError{EROFS};
}

bool isNameTooLong(SystemError error) { return error == SystemError{ENAMETOOLONG}; }

}  // namespace zemvar
