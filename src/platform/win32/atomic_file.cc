#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/atomic_file_internal.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/win32/replace_step.h"
#include "platform/win32/util.h"

// On Windows, beyond what atomic_file.h says: the temporary file takes the
// folder's inherited permissions (Windows keeps no owner and mode to copy
// as POSIX does), and a bulletin that the BBS holds open, which refuses the
// rename, is replaced by the system's own replacement, and failing that
// rewritten in place. No sync of the folder follows the rename, as on
// POSIX: Windows has none, and MOVEFILE_WRITE_THROUGH returns only once the
// rename is on disk.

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

// How often a temporary file is made anew under another name when one of
// its name is there.
constexpr unsigned kCreateTries = 100;

// The folder of the target, as the names of the files beside it begin.
std::string folderPrefix(const Target& target) { return directoryOf(target.path); }

// Opened so, a file stays open to every use by others.
Opened openShared(const std::string& path, DWORD access, DWORD disposition) {
  HANDLE file = ::CreateFileW(widePath(path).c_str(), access, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {{}, lastError()};
  return {FileHandle(file), {}};
}

// One way of putting temp in target's place: none, or why it failed.
SystemError tryStep(ReplaceStep step, const std::wstring& temp, const std::wstring& target) {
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
    case ReplaceStep::giveUp:
      return {ERROR_INVALID_FUNCTION};
  }
  return done ? SystemError{} : lastError();
}

}  // namespace

// The system's own pattern matches a short (8.3) name too, and names
// whatever their letter case: the prefix is compared again as the system
// compares names.
std::vector<std::string> namesStartingWith(const Target& target, std::string_view prefix) {
  const std::string dir = folderPrefix(target);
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
void removeIfAbandoned(const Target& target, const std::string& name) {
  HANDLE file = ::CreateFileW(widePath(folderPrefix(target) + name).c_str(), DELETE, 0, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

// The name is the file's path: Windows holds no folder open for the target.
void removeTemporary(const Target&, const std::string& name) noexcept {
  (void)::DeleteFileW(widePath(name).c_str());
}

// The system follows links itself: the target is the name as given. A look
// at what is there now, without opening it for anything.
Target lookAtTarget(std::string_view name) {
  Target target{std::string(name)};
  target.place = placeOf(target.path);
  target.look.path = target.path;
  if (name.empty()) {
    target.error = {ERROR_PATH_NOT_FOUND};
    return target;
  }
  if (name.back() == '/' || name.back() == '\\') {
    target.error = {ERROR_INVALID_NAME};
    return target;
  }
  HANDLE probe = ::CreateFileW(widePath(target.path).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    SystemError error = lastError();
    if (error != SystemError{ERROR_FILE_NOT_FOUND}) target.error = error;
    return target;
  }
  FileHandle look(probe);
  target.exists = true;
  DWORD type = ::GetFileType(probe);
  BY_HANDLE_FILE_INFORMATION info{};
  bool known = type == FILE_TYPE_DISK && ::GetFileInformationByHandle(probe, &info);
  target.links = known ? info.nNumberOfLinks : 1;
  if (known) {
    target.look.exists = true;
    target.look.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    target.look.modified = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                           info.ftLastWriteTime.dwLowDateTime;
  } else {
    target.look = lookAtEntry(target.path);
  }
  // A folder stays as it is, as when opening it for writing would fail.
  if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    target.error = {ERROR_ACCESS_DENIED};
    return target;
  }
  target.kind = kindOfType(type);
  if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
    target.writeRefusal = "it is read-only (it has the read-only attribute)";
  return target;
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The longest name a component may have is 255 UTF-16 units on the file
// systems Windows writes.
bool temporaryNameFits(const Target&, std::string_view base) {
  constexpr std::size_t kMostUnits = 255;
  return widePath(temporaryPrefix(base)).size() + kTemporaryRandom <= kMostUnits;
}

// A new file loses nothing that Windows keeps with a file beyond its names:
// it takes the folder's inherited permissions, as a file given permissions
// of its own does not keep them (Windows keeps no owner and mode to copy
// as POSIX does).
RenameLoss renameLoss(const Target&) { return RenameLoss::none; }

bool canGiveOwner(const Target&) { return true; }

// Shared for everything, so that it can be renamed and read while it stays
// open.
Opened makeTemporary(const Target& target, std::string_view base, const FileName&) {
  for (unsigned attempt = 0; attempt < kCreateTries; ++attempt) {
    std::string temp = folderPrefix(target) + temporaryName(base);
    Opened made = openShared(temp, GENERIC_WRITE, CREATE_NEW);
    if (made.error == SystemError{ERROR_FILE_EXISTS} ||
        made.error == SystemError{ERROR_ALREADY_EXISTS})
      continue;
    made.path = temp;
    return made;
  }
  return {{}, {ERROR_FILE_EXISTS}};
}

RenameLoss giveWhatTheTargetHas(const FileHandle&, const Target&, const FileName&) {
  return RenameLoss::none;
}

Opened openForRewrite(const Target& target) {
  return openShared(target.path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
}

Opened createForRewrite(const Target& target) {
  Opened made = openShared(target.path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  made.path = target.path;
  return made;
}

// Open to readers, as the BBS's nodes show the bulletin meanwhile, and to
// no one who would write it or keep it from being written.
Opened holdForReplacing(const std::string& path) {
  HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) return {FileHandle(file), {}};
  SystemError error = lastError();
  if (error == SystemError{ERROR_FILE_NOT_FOUND}) return {};
  return {{}, error};
}

bool isHeldByAnother(SystemError error) {
  return error == SystemError{ERROR_SHARING_VIOLATION} ||
         error == SystemError{ERROR_LOCK_VIOLATION};
}

// Windows tells what a user may do with a file only on opening it: it is
// opened so, and closed again at once.
SystemError accessError(const Target& target, bool reading) {
  return openShared(target.path, GENERIC_WRITE | (reading ? GENERIC_READ : 0), OPEN_EXISTING).error;
}

// Each way once at most, and renaming once more after a replacement that
// moved the old file aside.
Renamed renameOver(const std::string& temporary, const Target& target) {
  const std::wstring temp = widePath(temporary), wide = widePath(target.path);
  ReplaceStep step = ReplaceStep::rename;
  for (int tries = 0;; ++tries) {
    SystemError error = tryStep(step, temp, wide);
    if (!error) return {};
    step = nextReplaceStep(step, error.code);
    if (step == ReplaceStep::giveUp || tries == 3) return {error, false};
    if (step == ReplaceStep::rewriteInPlace) return {error, true};
  }
}

void syncFolderOf(const Target&, const FileName&) {}

bool deniesWriting(SystemError error) {
  return error == SystemError{ERROR_ACCESS_DENIED} || error == SystemError{ERROR_WRITE_PROTECT};
}

bool isNameTooLong(SystemError error) { return error == SystemError{ERROR_FILENAME_EXCED_RANGE}; }

}  // namespace zemvar
