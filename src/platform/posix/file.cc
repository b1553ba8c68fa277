#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/file_internal.h"
#include "platform/interrupt.h"
#include "platform/posix/util.h"

namespace zemvar {
namespace {

// Folds only A to Z, whatever the locale, so "LOG.TXT" equals "log.txt" while bytes outside ASCII
// must match exactly.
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

// The names in the folders that one matching has read, so that it reads
// each folder once for all the names it matches there.
using Listings = std::map<std::string, std::vector<std::string>>;

// The names of the entries of dir (a folder's path ending in '/', or ""
// for the working directory) as the matching read them; none where it
// cannot be read.
const std::vector<std::string>& namesIn(const std::string& dir, Listings& listings) {
  auto [listing, fresh] = listings.try_emplace(dir);
  if (!fresh) return listing->second;
  DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!stream) return listing->second;
  // readdir_r is deprecated; readdir on a stream of our own is safe.
  // cppcheck-suppress readdirCalled
  while (dirent* entry = ::readdir(stream)) listing->second.emplace_back(entry->d_name);
  ::closedir(stream);
  return listing->second;
}

// The first of the names, in byte order, that equals name ignoring case;
// nullptr when none does.
const std::string* matchIn(const std::vector<std::string>& names, std::string_view name) {
  const std::string* best = nullptr;
  for (const std::string& candidate : names)
    if (equalIgnoringCase(candidate, name) && (!best || candidate < *best)) best = &candidate;
  return best;
}

// A path as the matching gives it, and whether an entry is there; where
// the entry was looked at as written, what lstat gave for it.
struct Match {
  std::string path;
  bool exists = false;
  std::optional<struct stat> looked = {};
};

// resolvePath's matching of a path whose entry is not there as written,
// component by component. Its last one is not looked for as written
// again while what comes before it is as written.
Match matchMissing(std::string_view path, Listings& listings) {
  Match match;
  std::string& resolved = match.path;
  std::size_t start = 0;
  if (path.front() == '/') {
    resolved = "/";
    start = 1;
  }
  bool asWritten = true;
  for (;;) {
    std::size_t slash = path.find('/', start);
    const bool last = slash == std::string_view::npos;
    std::string_view name = path.substr(start, (last ? path.size() : slash) - start);
    if (name.empty() || name == "." || name == "..") {
      resolved += name;
      if (last) match.exists = entryExists(resolved);
    } else if (!(last && asWritten) && entryExists(resolved + std::string(name))) {
      resolved += name;
      match.exists = true;
    } else if (const std::string* found = matchIn(namesIn(resolved, listings), name)) {
      asWritten = asWritten && *found == name;
      resolved += *found;
      match.exists = true;
    } else {
      asWritten = false;
      resolved += name;
      match.exists = false;
    }
    if (last) return match;
    resolved += '/';
    start = slash + 1;
  }
}

// The entry at path as the matching finds it, as written where it is there.
Match matchPath(const std::string& path, Listings& listings) {
  if (path.empty()) return {};
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return {path, true, st};
  return matchMissing(path, listings);
}

// The entry at path with the symbolic links in its last component
// followed; path itself where a link cannot be followed.
std::string followed(const std::string& path) {
  std::string entry = path;
  return followLinks(entry) ? path : entry;
}

// The look at the entry that name leads to, links followed, from what lstat
// gave for name (nothing: no entry is there).
EntryLook lookFrom(const std::string& name, const std::optional<struct stat>& st) {
  if (!st) return {name};
  if (!S_ISLNK(st->st_mode)) return lookOf(name, *st);
  return lookAtEntry(followed(name));
}

// The same, lstat asked now.
EntryLook lookUp(const std::string& name) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return {name};
  return lookFrom(name, st);
}

// The look at the entry that the matching led to.
EntryLook lookAtMatch(const Match& match) {
  if (match.looked) return lookFrom(match.path, match.looked);
  return match.exists ? lookUp(match.path) : EntryLook{match.path};
}

}  // namespace

// Uses lstat, so a symbolic link counts as an entry even when its target is missing. Any error,
// such as a folder that may not be searched, reads as absent.
bool entryExists(std::string_view path) {
  struct stat st;
  return ::lstat(std::string(path).c_str(), &st) == 0;
}

std::string resolvePath(std::string_view path) {
  Listings listings;
  return matchPath(std::string(path), listings).path;
}

namespace {

// The directory of an entry ("." for a bare name) and the entry's name.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // The slash stays with the directory, so "/a" splits into "/" and "a" rather than leaving the
  // directory empty.
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// An inode number is unique only within its device, so both are compared. stat follows links,
// which makes a link and its target the same file.
bool sameInode(const std::string& a, const std::string& b) {
  struct stat x, y;
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

}  // namespace

// The name's own entry, as written, needs no matching, and one that is no
// symbolic link no following: one look at it.
std::string findEntry(std::string_view path) {
  std::string given(path);
  struct stat st;
  if (given.empty()) return given;
  if (::lstat(given.c_str(), &st) == 0) return S_ISLNK(st.st_mode) ? followed(given) : given;
  Listings listings;
  Match match = matchMissing(given, listings);
  return match.exists ? followed(match.path) : match.path;
}

std::string findEntry(const FileName& file) {
  return file.matched.empty() ? findEntry(file.opened()) : followed(file.matched);
}

EntryLook lookAtEntry(const FileName& file) {
  if (!file.matched.empty()) return lookUp(file.matched);
  Listings listings;
  return lookAtMatch(matchPath(file.opened(), listings));
}

// A name asked for twice (zemvar.log as the run's own file and as its
// output) is matched and looked at once.
void matchNames(std::span<const NameLookup> lookups) {
  Listings listings;
  std::map<std::string_view, std::pair<Match, std::optional<EntryLook>>> done;
  for (const NameLookup& lookup : lookups) {
    FileName& file = *lookup.file;
    auto [known, fresh] = done.try_emplace(lookup.lookup);
    Match& match = known->second.first;
    if (fresh) match = matchPath(std::string(lookup.lookup), listings);
    if (lookup.entry) {
      std::optional<EntryLook>& look = known->second.second;
      if (!look) look = lookAtMatch(match);
      *lookup.entry = *look;
    }
    if (!lookup.shown) {
      file.matched = match.path;
      continue;
    }
    file.found = match.exists && match.path != file.path ? match.path : std::string();
    file.matched = match.exists ? match.path : std::string();
  }
}

bool mayMatchNow(const FileName& file, const std::string& made) {
  if (file.matched.empty() || file.matched == made) return false;
  return equalIgnoringCase(splitPath(file.matched).second, splitPath(made).second);
}

EntryLook lookAtEntry(const std::string& entry) {
  struct stat st;
  if (entry.empty() || ::stat(entry.c_str(), &st) != 0) return {entry};
  return lookOf(entry, st);
}

// The same device and inode, or the same name ignoring case in the same
// directory, which covers a file not there yet as it would be created.
bool sameFile(const EntryLook& a, const EntryLook& b) {
  if (a.path.empty() || b.path.empty()) return false;
  if (a.stamp && b.stamp && a.stamp->device == b.stamp->device && a.stamp->inode == b.stamp->inode)
    return true;
  auto [dirA, nameA] = splitPath(a.path);
  auto [dirB, nameB] = splitPath(b.path);
  return !nameA.empty() && equalIgnoringCase(nameA, nameB) && sameInode(dirA, dirB);
}

std::optional<FileStamp> stampAt(const EntryLook& look) { return look.stamp; }

namespace {

// The most links a path may lead through, as the kernel allows.
constexpr int kMostLinks = 40;

// A user, in words.
std::string userWords(uid_t uid) {
  if (uid == 0) return "root";
  std::vector<char> buffer(1024);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  return "user " + (found ? std::string(entry.pw_name) : std::to_string(uid));
}

// Whether a user other than root and this one may write the folder: its
// owner may always give itself the right, its group and everyone where
// they have it.
bool sharedFolder(int folder) {
  struct stat st;
  if (::fstat(folder, &st) != 0) return true;
  return (st.st_uid != 0 && st.st_uid != runUid()) || (st.st_mode & 022) != 0;
}

// Opens the folder of that name in another (or from the root or the
// working directory) as the place's, without following a link at its own
// place; false, with why, where it cannot. Opened for reading where this
// user may read it, so that the folder that holds the entry can be synced
// through the place's handle; else, where the system has a way, only to
// reach past it, which needs no right to read it.
bool enterFolder(Place& place, int from, const char* name) {
  constexpr int kFolder = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(from, name, O_RDONLY | kFolder);
#ifdef O_PATH
  if (fd < 0 && errno == EACCES) fd = ::openat(from, name, O_PATH | kFolder);
#endif
  if (fd < 0) {
    place.error = lastError();
    return false;
  }
  place.folder = FileHandle(fd);
  return true;
}

// The text of the link of that name in the folder.
bool readLinkAt(int folder, const std::string& name, std::size_t size, std::string& text) {
  text.resize(size + 1);
  for (;;) {
    ssize_t n = ::readlinkat(folder, name.c_str(), text.data(), text.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return true;
    }
    text.resize(text.size() * 2);
  }
}

// The parts of a path that name entries, in order, each marked as the
// path's own (not a link's), "." and empty ones left out.
struct Part {
  std::string name;
  bool own;
};

void pushParts(std::deque<Part>& parts, const std::string& path, bool own) {
  std::deque<Part> added;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t slash = path.find('/', start);
    std::size_t stop = slash == std::string::npos ? path.size() : slash;
    std::string name = path.substr(start, stop - start);
    if (!name.empty() && name != ".") added.push_back({name, own});
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  parts.insert(parts.begin(), added.begin(), added.end());
}

}  // namespace

Place placeOf(const std::string& path) {
  std::optional<struct stat> entry;
  return placeOf(path, entry);
}

// Walked an entry at a time, each folder opened from the one before it,
// so that no link is followed but those looked at here.
Place placeOf(const std::string& path, std::optional<struct stat>& entry) {
  entry.reset();
  Place place;
  std::deque<Part> parts;
  pushParts(parts, path, true);
  std::string at = !path.empty() && path.front() == '/' ? "/" : "";
  if (!enterFolder(place, AT_FDCWD, at.empty() ? "." : "/")) return place;
  int links = 0;
  while (!parts.empty()) {
    const bool last = parts.size() == 1;
    const Part part = parts.front();
    parts.pop_front();
    const int folder = place.folder.native();
    struct stat st;
    if (::fstatat(folder, part.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A new file, where the last entry is missing.
      if (errno == ENOENT && last) place.name = part.name;
      if (errno != ENOENT || !last) place.error = lastError();
      return place;
    }
    if (S_ISLNK(st.st_mode)) {
      std::string text;
      if (++links > kMostLinks) {
        place.error = {ELOOP};
        return place;
      }
      if (!readLinkAt(folder, part.name, static_cast<std::size_t>(st.st_size), text) ||
          text.empty()) {
        place.error = text.empty() ? SystemError{ENOENT} : lastError();
        return place;
      }
      LinkOnPath link;
      link.path = at + part.name;
      link.target = text.front() == '/' ? text : at + text;
      link.named = part.own && last;
      link.owner = userWords(st.st_uid);
      link.byRoot = st.st_uid == 0;
      link.byRunUser = st.st_uid == runUid();
      struct stat to;
      link.targetExists = ::fstatat(folder, part.name.c_str(), &to, 0) == 0;
      if (link.targetExists) {
        link.targetOwner = userWords(to.st_uid);
        link.byTargetOwner = to.st_uid == st.st_uid;
      }
      link.sharedFolder = sharedFolder(folder);
      place.links.push_back(link);
      pushParts(parts, text, false);
      if (text.front() == '/') {
        at = "/";
        if (!enterFolder(place, AT_FDCWD, "/")) return place;
      }
      continue;
    }
    if (last) {
      place.name = part.name;
      entry = st;
      return place;
    }
    if (!S_ISDIR(st.st_mode)) {
      place.error = {ENOTDIR};
      return place;
    }
    if (!enterFolder(place, folder, part.name.c_str())) return place;
    at += part.name + "/";
  }
  place.error = {EISDIR};  // the path names a folder
  return place;
}

std::string runUser() { return userWords(runUid()); }

std::string ownerOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? userWords(st.st_uid) : std::string();
}

// A file just made has the user the program runs as, and its group or the
// folder's: where the folder has the program's user and group, the file
// has the folder's already.
SystemError giveFolderOwner(const FileHandle& made, const Place& place) {
  struct stat folder;
  if (::fstat(place.folder.native(), &folder) != 0) return lastError();
  if (folder.st_uid == runUid() && folder.st_gid == runGid()) return {};
  if (::fchown(made.native(), folder.st_uid, folder.st_gid) != 0) return lastError();
  return {};
}

SystemError FileHandle::close() {
  if (native_ < 0) return {};
  int result = ::close(native_);
  native_ = -1;
  return result == 0 ? SystemError{} : lastError();
}

std::string foundName(const FileName& file, std::string_view lookup) {
  std::string resolved = resolvePath(lookup);
  // An empty result means there is nothing to tell: the name was found as spelled, or no entry
  // exists.
  return resolved != file.path && entryExists(resolved) ? resolved : std::string();
}

namespace {

// Which file an open file is and how long, from what fstat gave for it.
FileStamp stampFrom(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size)};
}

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
// the descriptor's O_NONBLOCK changes nothing for a regular file. A name
// that is there as it stands needs no matching.
FileHandle openForReading(const FileName& file, FileStamp* opened) {
  std::string resolved = file.matched.empty() ? file.opened() : file.matched;
  struct stat st;
  bool there = ::stat(resolved.c_str(), &st) == 0;
  if (!there && file.matched.empty()) {
    resolved = resolvePath(resolved);
    there = ::stat(resolved.c_str(), &st) == 0;
  }
  if (there) refuseForReading(file, resolved, st.st_mode);
  int fd;
  while ((fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0 &&
         errno == EINTR)
    pollBreak();
  if (fd < 0) failSystem("open", file, lastError());
  FileHandle handle(fd);
  if (::fstat(fd, &st) != 0) failSystem("open", file, lastError());
  refuseForReading(file, resolved, st.st_mode);
  if (opened) *opened = stampFrom(st);
  return handle;
}

FileStamp stampOf(const FileHandle& handle, const FileName& file) {
  struct stat st;
  if (::fstat(handle.native(), &st) != 0) failSystem("read", file, lastError());
  return stampFrom(st);
}

std::optional<FileStamp> stampAt(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  // The size is always 0 here, so only the device and inode carry information.
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

FileHandle createNew(const FileName& file) {
  std::string resolved = nameOf(file);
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

// Unlike readSome, returns a negative count on failure and leaves errno to the caller. pread does
// not move the file position.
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

// A name that is there as it stands needs no matching.
bool removeIfPresent(const FileName& file) {
  const std::string& name = file.matched.empty() ? file.opened() : file.matched;
  if (::unlink(name.c_str()) == 0) return true;
  if (errno != ENOENT) failSystem("delete", file, lastError());
  if (!file.matched.empty() || name.empty()) return false;
  Listings listings;
  const std::string resolved = matchMissing(name, listings).path;
  if (resolved == name) return false;
  if (::unlink(resolved.c_str()) == 0) return true;
  if (errno != ENOENT) failSystem("delete", file, lastError());
  return false;
}

void removeFile(const FileName& file) {
  if (!removeIfPresent(file)) failSystem("delete", file, {ENOENT});
}

// Unlinks only the exact spelling, without the letter-case matching, and drops any error.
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
  // readlink adds no terminating NUL, so its count gives the length; if it fails, the message goes
  // without the target.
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

// Opened at its place, so that no link is followed there but those placeOf
// looked at.
HeldLog holdLog(const FileName& file, Place place, std::chrono::seconds limit) {
  HeldLog log;
  log.path = nameOf(file);
  if (place.error) failSystem("open", file, place.error);
  log.place = std::move(place);
  const int folder = log.place.folder.native();
  const char* name = log.place.name.c_str();
  // Made and removed by others as often, the log is given up on.
  constexpr int kOpenTries = 10;
  int fd = -1;
  for (int tries = 0; tries < kOpenTries; ++tries) {
    // Without waiting, should it be a FIFO: that is refused below.
    fd = ::openat(folder, name, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) break;
    // Nothing is created where a dangling link points.
    if (!log.place.links.empty()) failIfDanglingLink(log.path, file);
    fd = ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    log.created = fd >= 0;
    // Another run (in another directory, of a log they share) made it
    // meanwhile: it is opened as it is.
    if (fd >= 0 || errno != EEXIST) break;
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

void removeCreatedLog(HeldLog& log) noexcept {
  ::unlinkat(log.place.folder.native(), log.place.name.c_str(), 0);
}

FileHandle holdLogAgain(const HeldLog& log, std::uint64_t size) noexcept {
  FileHandle reopened(::openat(log.place.folder.native(), log.place.name.c_str(),
                               O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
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

// Through the place's handle where the walk could open it for reading;
// else opened anew, as that handle is held only to reach into the folder.
SystemError syncFolder(const Place& place) {
  if (::fsync(place.folder.native()) == 0) return {};
  if (errno != EBADF) return lastError();
  FileHandle folder(::openat(place.folder.native(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.native() < 0 || ::fsync(folder.native()) != 0) return lastError();
  return folder.close();
}

bool isDirectory(std::string_view path) {
  struct stat st;
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Drops the slash that splitPath keeps: "logs/a" gives "logs", "/a" gives "/" and "a" gives ".".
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
  std::string resolved = nameOf(file);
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
  if (SystemError error = folderWriteError(folderOf(nameOf(file))))
    failSystem("create", file, error);
}

void lookAtLog(const FileName& file, FolderLooks& folders) {
  std::string resolved = nameOf(file);
  struct stat st;
  if (::lstat(resolved.c_str(), &st) != 0) {
    if (errno != ENOENT) failSystem("open", file, lastError());
    // Created by the append.
    if (SystemError error = folderWriteError(folderOf(resolved), folders))
      failSystem("open", file, error);
    return;
  }
  if (S_ISLNK(st.st_mode)) {
    failIfDanglingLink(resolved, file);
    if (::stat(resolved.c_str(), &st) != 0) failSystem("open", file, lastError());
  }
  if (S_ISDIR(st.st_mode)) failSystem("open", file, {EISDIR});
  if (std::string_view kind = kindOfMode(st.st_mode); !kind.empty()) {
    std::string target = resolved;
    followLinks(target);
    failIfSpecial("open", file, target, kind);
  }
  if (::faccessat(AT_FDCWD, resolved.c_str(), R_OK | W_OK, AT_EACCESS) != 0)
    failSystem("open", file, lastError());
}

void enterDirectory(const FileName& folder) {
  if (::chdir(folder.opened().c_str()) != 0) failSystem("enter", folder, lastError());
}

WorkingDirectory askWorkingDirectory() {
  std::string path(256, '\0');
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return {{}, lastError()};
    path.resize(path.size() * 2);
  }
  path.resize(std::strlen(path.c_str()));
  return {path, {}};
}

}  // namespace zemvar
