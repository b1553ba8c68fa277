#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/atomic_file_internal.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/kept_file.h"
#include "platform/win32/replace_step.h"
#include "platform/win32/util.h"

// On Windows, beyond what atomic_file.h says: the temporary file takes the
// folder's inherited permissions (Windows keeps no owner and mode to copy
// as POSIX does), and a bulletin that the BBS holds open, which refuses the
// rename, is replaced by the system's own replacement, and failing that
// rewritten in place.

namespace zemvar {

ReplaceStep nextReplaceStep(ReplaceStep failed, unsigned long error) {
  bool heldOpen = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                  error == ERROR_LOCK_VIOLATION;
  switch (failed) {
    case ReplaceStep::rename:
      return heldOpen ? ReplaceStep::replaceFile : ReplaceStep::giveUp;
    case ReplaceStep::replaceFile:
      // The old file was moved aside and its name is free: renaming now
      // puts the new one there.
      if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) return ReplaceStep::rename;
      // The file keeps its place and content; whatever refused the
      // replacement, what is left is writing into it.
      return ReplaceStep::rewriteInPlace;
    case ReplaceStep::rewriteInPlace:
    case ReplaceStep::giveUp:
      break;
  }
  return ReplaceStep::giveUp;
}

namespace {

[[noreturn]] void failWin32(std::string_view action, const FileName& file, DWORD error) {
  failSystem(action, file, {static_cast<std::uint32_t>(error)});
}

HANDLE openFile(const std::wstring& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Up to size bytes of an open file from its start; false if they could not
// be read.
bool readStart(HANDLE file, std::size_t size, std::string& bytes) {
  bytes.assign(size, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED where = at(done);
    DWORD n = 0;
    if (!::ReadFile(file, bytes.data() + done, chunk(bytes.size() - done), &n, &where)) {
      if (::GetLastError() != ERROR_HANDLE_EOF) return false;
      break;
    }
    if (n == 0) break;
    done += n;
  }
  bytes.resize(done);
  return true;
}

LONGLONG sizeOf(HANDLE file) {
  LARGE_INTEGER size;
  return ::GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// Writes bytes at offset 0; the error code, or 0.
DWORD writeFromStart(HANDLE file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED where = at(done);
    DWORD n = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk(bytes.size() - done), &n, &where))
      return ::GetLastError();
    if (n == 0) return ERROR_DISK_FULL;
    done += n;
  }
  return 0;
}

// The whole new content from the start of the file, then the new length,
// so that the file is never empty or shorter than either content. A reader
// meanwhile may find old and new bytes mixed, and a process ended between
// the two steps leaves the new content followed by the end of the old one.
// A write or cut that fails puts back what it overwrote and the old length,
// as far as the file system lets it. The error code, or 0.
DWORD rewrite(HANDLE file, std::string_view fresh) {
  LONGLONG oldSize = sizeOf(file);
  if (oldSize < 0) return ::GetLastError();
  auto newSize = static_cast<LONGLONG>(fresh.size());
  std::string old;
  if (!readStart(file, static_cast<std::size_t>(std::min(oldSize, newSize)), old))
    return ::GetLastError();
  DWORD error = writeFromStart(file, fresh);
  if (error == 0 && newSize < oldSize && !cutAt(file, newSize)) error = ::GetLastError();
  if (error != 0) {
    writeFromStart(file, old);
    cutAt(file, oldSize);
    return error;
  }
  return ::FlushFileBuffers(file) ? 0 : ::GetLastError();
}

// The last resort for a file that is held open: the temporary file's
// content written into it.
DWORD rewriteFromTemporary(const std::wstring& temp, const std::wstring& target) {
  HANDLE input = openFile(temp, GENERIC_READ, OPEN_EXISTING);
  if (input == INVALID_HANDLE_VALUE) return ::GetLastError();
  FileHandle source(input);
  LONGLONG size = sizeOf(input);
  std::string fresh;
  if (size < 0 || !readStart(input, static_cast<std::size_t>(size), fresh)) return ::GetLastError();
  HANDLE handle = openFile(target, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  FileHandle file(handle);
  DWORD error = rewrite(handle, fresh);
  if (SystemError closeError = file.close(); error == 0 && closeError) error = closeError.code;
  if (error == 0) {
    source.close();
    ::DeleteFileW(temp.c_str());
  }
  return error;
}

// Error code of one way of putting temp in target's place, or 0.
DWORD tryStep(ReplaceStep step, const std::wstring& temp, const std::wstring& target) {
  BOOL done = FALSE;
  switch (step) {
    case ReplaceStep::rename:
      done = ::MoveFileExW(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      break;
    case ReplaceStep::replaceFile:
      done = ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                            nullptr, nullptr);
      break;
    case ReplaceStep::rewriteInPlace:
      return rewriteFromTemporary(temp, target);
    case ReplaceStep::giveUp:
      return ERROR_INVALID_FUNCTION;
  }
  return done ? 0 : ::GetLastError();
}

std::string randomSuffix(unsigned attempt) {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned long long x = ::GetTickCount64() * 6364136223846793005ULL +
                         ::GetCurrentProcessId() * 1442695040888963407ULL + attempt;
  std::string suffix;
  for (std::size_t i = 0; i < kTemporaryRandom; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    suffix += kLetters[(x >> 33) % 36];
  }
  return suffix;
}

// The file that replacing path writes, and what it is. Fails where a
// replacement cannot even begin.
struct Target {
  std::string path;
  bool exists = false;
  DWORD links = 0;
};

Target findTarget(const FileName& file, std::span<const KeptFile> kept) {
  const std::string& path = file.opened();
  if (path.empty()) failWin32("create", file, ERROR_PATH_NOT_FOUND);
  if (path.back() == '/' || path.back() == '\\') failWin32("create", file, ERROR_INVALID_NAME);
  Target target{resolvePath(path)};
  // A look at what is there now, without opening it for anything.
  HANDLE probe = ::CreateFileW(widePath(target.path).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD type = FILE_TYPE_DISK;
  if (probe == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) failWin32("create", file, error);
  } else {
    target.exists = true;
    type = ::GetFileType(probe);
    BY_HANDLE_FILE_INFORMATION info{};
    bool known = type == FILE_TYPE_DISK && ::GetFileInformationByHandle(probe, &info);
    ::CloseHandle(probe);
    target.links = known ? info.nNumberOfLinks : 1;
    // A directory, or a file the process may not write, stays as it is, as
    // when opening it for writing would fail.
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      failWin32("create", file, ERROR_ACCESS_DENIED);
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
      failFile("replace or rewrite", file, "it is read-only (it has the read-only attribute)");
  }
  // Found anew just before it is written, since the name may have been
  // given to the run's own files after the configuration was checked.
  if (const KeptFile* own = keptFileAt(target.path, std::nullopt, kept))
    failFile("use", file, own->reason);
  failIfSpecial("replace", file, type);
  return target;
}

// A look at the file a rewrite in place is about to write: a special file
// or one of the kept files that has taken the name is refused.
void refuseForRewrite(HANDLE file, const std::string& target, const FileName& name,
                      std::span<const KeptFile> kept) {
  failIfSpecial("replace", name, ::GetFileType(file));
  BY_HANDLE_FILE_INFORMATION info{};
  std::optional<FileStamp> opened;
  if (::GetFileInformationByHandle(file, &info))
    opened = FileStamp{info.dwVolumeSerialNumber,
                       (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
  if (const KeptFile* own = keptFileAt(target, opened, kept)) failFile("use", name, own->reason);
}

// Whether the name leaves no room for a temporary file's beside it: the
// longest name a component may have is 255 UTF-16 units on the file
// systems Windows writes.
bool nameTooLong(std::string_view base) {
  constexpr std::size_t kMostUnits = 255;
  return widePath(temporaryPrefix(base)).size() + kTemporaryRandom > kMostUnits;
}

// The temporary file beside the target could not be made: where the folder
// refuses it, the message says so, since the file itself may be writable.
[[noreturn]] void failBeside(const Target& target, const FileName& file, DWORD error) {
  if (error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT)
    failWin32("create", file, error);
  failFile(target.exists ? "replace" : "create", file,
           "its folder " + inQuotes(folderOf(target.path)) +
               " is not writable: " + systemText({static_cast<std::uint32_t>(error)}));
}

// The directory part of a path with its separator, or "" for a bare name.
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

// The system's own pattern matches a short (8.3) name too, and names
// whatever their letter case: the prefix is compared again as the system
// compares names.
std::vector<std::string> namesStartingWith(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  HANDLE search = ::FindFirstFileW(widePath(dir + std::string(prefix) + "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  const std::wstring widePrefix = widePath(prefix);
  do {
    std::string name = oemText(entry.cFileName);
    if (name.size() >= prefix.size() &&
        ::CompareStringOrdinal(widePath(std::string_view(name).substr(0, prefix.size())).c_str(),
                               -1, widePrefix.c_str(), -1, TRUE) == CSTR_EQUAL)
      names.push_back(name);
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return names;
}

// A run keeps its temporary file open from its creation, which opens it,
// until it is renamed into place or removed; the system closes it however
// the process ends. Runs in working directories that share a bulletin
// folder replace the same bulletin at once, so a run that clears leftovers
// tells a live run's file (open) from one that a run ended outright left:
// only a file that no one has open can be opened without sharing, and it
// goes when that handle is closed. A folder cannot be opened so.
void removeIfAbandoned(const std::string& path) {
  HANDLE file = ::CreateFileW(widePath(path).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

AtomicFile::AtomicFile(const FileName& file, std::span<const KeptFile> kept)
    : name_(file), kept_(kept) {
  Target target = findTarget(file, kept);
  target_ = target.path;

  std::string dir = directoryOf(target_);
  std::string base = target_.substr(dir.size());
  removeLeftovers(dir, base);
  // A rename would leave the old content under the other names.
  if (target.links > 1) {
    openInPlace("");
    return;
  }
  if (nameTooLong(base)) {
    if (target.exists)
      openInPlace("");
    else
      createInPlace();
    return;
  }
  // The new file takes the folder's inherited permissions; a file given
  // permissions of its own loses them (Windows keeps no owner and mode to
  // copy as POSIX does). It is shared for everything, so that it can be
  // renamed and read while it stays open.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string temp = dir + temporaryPrefix(base) + randomSuffix(attempt);
    HANDLE made = ::CreateFileW(widePath(temp).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != INVALID_HANDLE_VALUE) {
      file_ = FileHandle(made);
      temp_.hold(temp);
      return;
    }
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    // A folder the process may not write still holds a file it may.
    if (target.exists && error == ERROR_ACCESS_DENIED) {
      openInPlace("");
      return;
    }
    failBeside(target, name_, error);
  }
  failWin32("create", name_, ERROR_FILE_EXISTS);
}

// Windows cannot tell a file this user may write but not read before
// opening it, so the reason a rename is not used goes unsaid.
void AtomicFile::openInPlace(const std::string&) {
  method_ = Method::inPlace;
  // Read as well, for what a failed rewrite has to put back.
  HANDLE file = openFile(widePath(target_), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) failWin32("open", name_, ::GetLastError());
  file_ = FileHandle(file);
  refuseForRewrite(file, target_, name_, kept_);
}

// Created empty under its own name and held as a temporary file, so that
// it goes again unless the rewrite finishes it.
void AtomicFile::createInPlace() {
  method_ = Method::inPlace;
  HANDLE file = openFile(widePath(target_), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  if (file == INVALID_HANDLE_VALUE) failBeside(Target{target_}, name_, ::GetLastError());
  temp_.hold(target_);
  file_ = FileHandle(file);
}

void AtomicFile::rewriteInPlace() {
  if (DWORD error = rewrite(file_.native(), pending_)) failWin32("write", name_, error);
  closeFile(file_, name_);
  temp_.release();  // a file created for the rewrite is the target now
}

// No sync of the folder follows the rename, as on POSIX: Windows has none,
// and MOVEFILE_WRITE_THROUGH returns only once the rename is on disk. The
// temporary file stays open until it is in place, so that it is never
// taken for a leftover.
void AtomicFile::commit() {
  if (method_ == Method::inPlace) return rewriteInPlace();
  writeAll(file_, pending_, name_);
  if (SystemError error = syncFile(file_)) failSystem("write", name_, error);
  std::wstring temp = widePath(temp_.path()), target = widePath(target_);
  ReplaceStep step = ReplaceStep::rename;
  // Each way once at most, and renaming once more after a replacement that
  // moved the old file aside.
  for (int tries = 0; tries < 4; ++tries) {
    if (step == ReplaceStep::rewriteInPlace) {
      HANDLE probe = ::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
      FileHandle look(probe == INVALID_HANDLE_VALUE ? kNoHandle : probe);
      if (look.native() != kNoHandle) refuseForRewrite(look.native(), target_, name_, kept_);
    }
    DWORD error = tryStep(step, temp, target);
    if (error == 0) {
      temp_.release();
      return closeFile(file_, name_);
    }
    step = nextReplaceStep(step, error);
    if (step == ReplaceStep::giveUp || tries == 3) failWin32("replace", name_, error);
  }
}

std::string replacementTarget(std::string_view path) { return resolvePath(path); }

Replacement lookBeforeReplacing(const FileName& file, std::span<const KeptFile> kept) {
  Target target = findTarget(file, kept);
  DWORD error = folderWriteError(folderOf(target.path)).code;
  // A file with other names, a name with no room for a temporary one's
  // beside it, or a file in a folder that refuses one, is rewritten in
  // place; a new file with such a name is created under it.
  std::string dir = directoryOf(target.path);
  std::string why;
  if (target.exists && target.links > 1)
    why = "it has another hard link";
  else if (nameTooLong(target.path.substr(dir.size())))
    why = "its name is too long for a temporary file beside it";
  if (!target.exists) {
    if (error != 0) failBeside(target, file, error);
    return {false, !why.empty(), why};
  }
  if (why.empty() && error == ERROR_ACCESS_DENIED)
    why = "its folder \"" + folderOf(target.path) + "\" is not writable";
  if (why.empty() && error != 0) failBeside(target, file, error);
  return {true, !why.empty(), why};
}

}  // namespace zemvar
