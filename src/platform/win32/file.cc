#include <chrono>
#include <map>
#include <string>

#include "platform/failure.h"
#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/interrupt.h"
#include "platform/win32/util.h"

namespace zemvar {
namespace {

DWORD attributesOf(std::string_view path) { return ::GetFileAttributesW(widePath(path).c_str()); }

// Opened for nothing but a look at what it is; directories too.
FileHandle openToLook(std::string_view path) {
  HANDLE file = ::CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return FileHandle(file == INVALID_HANDLE_VALUE ? kNoHandle : file);
}

bool sameFullPath(const std::string& a, const std::string& b) {
  wchar_t x[MAX_PATH * 2], y[MAX_PATH * 2];
  DWORD n = ::GetFullPathNameW(widePath(a).c_str(), MAX_PATH * 2, x, nullptr);
  DWORD m = ::GetFullPathNameW(widePath(b).c_str(), MAX_PATH * 2, y, nullptr);
  if (n == 0 || m == 0 || n >= MAX_PATH * 2 || m >= MAX_PATH * 2) return false;
  return ::CompareStringOrdinal(x, static_cast<int>(n), y, static_cast<int>(m), TRUE) == CSTR_EQUAL;
}

}  // namespace

// Whether the folder's access list lets this user write cannot be told
// without writing (or a long look at tokens and access lists); what is
// looked at is that the folder exists, is a folder and is not on a CD or
// DVD drive, the read-only media the system names.
SystemError folderWriteError(std::string_view folder) {
  DWORD attributes = attributesOf(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    SystemError error = lastError();
    return error == SystemError{ERROR_FILE_NOT_FOUND} ? SystemError{ERROR_PATH_NOT_FOUND} : error;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {ERROR_PATH_NOT_FOUND};
  wchar_t root[MAX_PATH];
  if (::GetVolumePathNameW(widePath(folder).c_str(), root, MAX_PATH) &&
      ::GetDriveTypeW(root) == DRIVE_CDROM)
    return {ERROR_WRITE_PROTECT};
  return {};
}

std::string resolvePath(std::string_view path) { return std::string(path); }

// The system follows links itself, as it opens a name.
Place placeOf(const std::string& path) { return {{}, path, {}, {}}; }

std::string ownerOf(const std::string&) { return {}; }

SystemError giveFolderOwner(const FileHandle&, const Place&) { return {}; }

// As the session names the user: the system's own call for it is in a
// library the program does not otherwise need.
std::string runUser() {
  wchar_t name[256 + 1];
  DWORD n = ::GetEnvironmentVariableW(L"USERNAME", name, 256 + 1);
  return n > 0 && n <= 256 ? "user " + oemText({name, n}) : std::string("this user");
}

std::string findEntry(std::string_view path) { return std::string(path); }

std::string findEntry(const FileName& file) {
  return file.matched.empty() ? file.opened() : file.matched;
}

// The system matches names itself: nothing is kept, and each entry asked
// for is the name as it stands, looked at; a name asked for twice
// (zemvar.log as the run's own file and as its output) once.
void matchNames(std::span<const NameLookup> lookups) {
  std::map<std::string, EntryLook> looked;
  for (const NameLookup& lookup : lookups) {
    if (!lookup.entry) continue;
    auto [known, fresh] = looked.try_emplace(findEntry(*lookup.file));
    if (fresh) known->second = lookAtEntry(known->first);
    *lookup.entry = known->second;
  }
}

EntryLook lookAtEntry(const FileName& file) { return lookAtEntry(findEntry(file)); }

bool mayMatchNow(const FileName&, const std::string&) { return false; }

EntryLook lookAtEntry(const std::string& entry) {
  EntryLook look{entry};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (entry.empty() ||
      !::GetFileAttributesExW(widePath(entry).c_str(), GetFileExInfoStandard, &data))
    return look;
  look.exists = true;
  look.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  look.modified = (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                  data.ftLastWriteTime.dwLowDateTime;
  return look;
}

// The same volume and file index is one file whatever the names (a hard
// link, another way there); a file not there yet is the same as another
// when their full paths match ignoring case, as the system matches them.
// Only files of the same size and time are opened to compare their index:
// opening a FIFO the caller log may be would take its writer's first bytes
// away from the run.
bool sameFile(const EntryLook& a, const EntryLook& b) {
  if (a.path.empty() || b.path.empty()) return false;
  if (sameFullPath(a.path, b.path)) return true;
  if (!a.exists || !b.exists || a.size != b.size || a.modified != b.modified) return false;
  FileHandle p = openToLook(a.path), q = openToLook(b.path);
  BY_HANDLE_FILE_INFORMATION s{}, t{};
  return p.native() != kNoHandle && q.native() != kNoHandle &&
         ::GetFileInformationByHandle(p.native(), &s) &&
         ::GetFileInformationByHandle(q.native(), &t) &&
         s.dwVolumeSerialNumber == t.dwVolumeSerialNumber && s.nFileIndexHigh == t.nFileIndexHigh &&
         s.nFileIndexLow == t.nFileIndexLow;
}

// The system finds the entry whatever the letter case of its name.
std::string foundName(const FileName&, std::string_view) { return {}; }

SystemError FileHandle::close() {
  if (native_ == kNoHandle) return {};
  BOOL closed = ::CloseHandle(native_);
  native_ = kNoHandle;
  return closed ? SystemError{} : lastError();
}

// Shared for reading, writing and deleting: the BBS and its other nodes go
// on using the file as if it were not open here.
FileHandle openForReading(const FileName& file, FileStamp* stamp) {
  HANDLE handle = ::CreateFileW(widePath(file.opened()).c_str(), GENERIC_READ, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) failSystem("open", file, lastError());
  FileHandle opened(handle);
  // A device (NUL, CON, a port) or a pipe is no log: read, NUL would be an
  // empty one, and CON or a pipe would wait for what is typed or sent.
  failIfSpecial("open", file, file.opened(), fileKind(opened, file));
  if (stamp) *stamp = stampOf(opened, file);
  return opened;
}

// A pipe has no index or size; it stays the one pipe.
FileStamp stampOf(const FileHandle& handle, const FileName& file) {
  if (::GetFileType(handle.native()) != FILE_TYPE_DISK) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.native(), &info)) failSystem("read", file, lastError());
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
          (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow};
}

std::optional<FileStamp> stampAt(const EntryLook& look) {
  return look.exists ? stampAt(look.path) : std::nullopt;
}

std::optional<FileStamp> stampAt(const std::string& path) {
  if (path.empty()) return std::nullopt;
  FileHandle file = openToLook(path);
  if (file.native() == kNoHandle || ::GetFileType(file.native()) != FILE_TYPE_DISK)
    return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.native(), &info)) return std::nullopt;
  return FileStamp{info.dwVolumeSerialNumber,
                   (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
}

FileHandle createNew(const FileName& file) {
  HANDLE handle = ::CreateFileW(widePath(file.opened()).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) failSystem("create", file, lastError());
  return FileHandle(handle);
}

std::size_t readSome(const FileHandle& handle, char* buffer, std::size_t size,
                     const FileName& file) {
  DWORD n = 0;
  if (!::ReadFile(handle.native(), buffer, chunk(size), &n, nullptr)) {
    SystemError error = lastError();
    // The writer of a pipe has closed it: its end.
    if (error == SystemError{ERROR_BROKEN_PIPE} || error == SystemError{ERROR_HANDLE_EOF}) return 0;
    failSystem("read", file, error);
  }
  return n;
}

// The file pointer moves too, which no one reading this way looks at.
std::size_t readSomeAt(const FileHandle& handle, char* buffer, std::size_t size,
                       std::uint64_t offset, const FileName& file) {
  OVERLAPPED where = at(offset);
  DWORD n = 0;
  if (!::ReadFile(handle.native(), buffer, chunk(size), &n, &where)) {
    SystemError error = lastError();
    if (error == SystemError{ERROR_HANDLE_EOF}) return 0;
    failSystem("read", file, error);
  }
  return n;
}

// A read at an offset moves the file pointer of a handle opened for
// synchronous use; it is put back where it was.
std::int64_t readAt(const FileHandle& handle, char* buffer, std::size_t size,
                    std::uint64_t offset) {
  HANDLE native = handle.native();
  LARGE_INTEGER was{};
  if (!::SetFilePointerEx(native, LARGE_INTEGER{}, &was, FILE_CURRENT)) return -1;
  OVERLAPPED where = at(offset);
  DWORD n = 0;
  bool read =
      ::ReadFile(native, buffer, chunk(size), &n, &where) || ::GetLastError() == ERROR_HANDLE_EOF;
  if (!::SetFilePointerEx(native, was, nullptr, FILE_BEGIN) || !read) return -1;
  return n;
}

SystemError writeAll(const FileHandle& handle, std::string_view bytes) {
  HANDLE native = handle.native();
  std::size_t written = 0;
  while (written < bytes.size()) {
    DWORD n = 0;
    BOOL wrote =
        ::WriteFile(native, bytes.data() + written, chunk(bytes.size() - written), &n, nullptr);
    if (!wrote || n == 0) {
      SystemError error = wrote ? SystemError{ERROR_DISK_FULL} : lastError();
      // A full disk takes part of a write: cut that part off again, so that
      // the file keeps only whole records.
      LARGE_INTEGER end{};
      if (written + n > 0 && ::SetFilePointerEx(native, LARGE_INTEGER{}, &end, FILE_CURRENT))
        (void)setFileSize(handle, static_cast<std::uint64_t>(end.QuadPart) - (written + n));
      return error;
    }
    written += n;
  }
  return {};
}

void closeFile(FileHandle& handle, const FileName& file) {
  if (SystemError error = handle.close()) failSystem("close", file, error);
}

bool removeIfPresent(const FileName& file) {
  if (::DeleteFileW(widePath(file.opened()).c_str())) return true;
  SystemError error = lastError();
  if (error != SystemError{ERROR_FILE_NOT_FOUND} && error != SystemError{ERROR_PATH_NOT_FOUND})
    failSystem("delete", file, error);
  return false;
}

void removeFile(const FileName& file) {
  if (!removeIfPresent(file)) failSystem("delete", file, {ERROR_FILE_NOT_FOUND});
}

void removeQuietly(const FileName& file) noexcept {
  (void)::DeleteFileW(widePath(file.opened()).c_str());
}

SystemError writeAllAt(const FileHandle& handle, std::string_view bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    OVERLAPPED where = at(offset);
    DWORD n = 0;
    if (!::WriteFile(handle.native(), bytes.data(), chunk(bytes.size()), &n, &where))
      return lastError();
    if (n == 0) return {ERROR_DISK_FULL};
    bytes.remove_prefix(n);
    offset += n;
  }
  return {};
}

std::size_t readAllAt(const FileHandle& handle, std::span<char> buffer, std::uint64_t offset,
                      const FileName& file) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    OVERLAPPED where = at(offset + done);
    DWORD n = 0;
    if (!::ReadFile(handle.native(), buffer.data() + done, chunk(buffer.size() - done), &n,
                    &where)) {
      SystemError error = lastError();
      if (error == SystemError{ERROR_HANDLE_EOF}) break;
      failSystem("read", file, error);
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

SystemError syncFile(const FileHandle& handle) {
  return ::FlushFileBuffers(handle.native()) ? SystemError{} : lastError();
}

// No folder is held to sync: NTFS keeps a new name in its journal, and a
// folder opened to be flushed would need rights a run may lack.
SystemError syncFolder(const Place&) { return {}; }

// Readers may look at the log meanwhile; no other writer may open it until
// the entry is written, and one that holds it open is waited for.
HeldLog holdLog(const FileName& file, Place place, std::chrono::seconds limit) {
  HeldLog log;
  log.path = file.opened();
  log.place = std::move(place);
  std::wstring wide = widePath(log.path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    SystemError error = handle == INVALID_HANDLE_VALUE ? lastError() : SystemError{};
    if (error == SystemError{ERROR_FILE_NOT_FOUND}) {
      handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      log.created = handle != INVALID_HANDLE_VALUE;
      error = log.created ? SystemError{} : lastError();
      // Another run made it meanwhile: it is opened as it is.
      if (error == SystemError{ERROR_FILE_EXISTS}) continue;
    }
    if (error != SystemError{ERROR_SHARING_VIOLATION}) {
      if (error) failSystem("open", file, error);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      failFile("open", file, heldFor("another run or program", limit));
    pauseBeforeRetry();
  }
  log.handle = FileHandle(handle);
  failIfSpecial("open", file, log.path, kindOfType(::GetFileType(handle)));

  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handle, &size)) {
    SystemError error = lastError();
    if (log.created) removeCreatedLog(log);  // no empty log left behind
    failSystem("open", file, error);
  }
  log.size = static_cast<std::uint64_t>(size.QuadPart);
  return log;
}

// Closed first: the log is open to no one else's deleting.
void removeCreatedLog(HeldLog& log) noexcept {
  log.handle.close();
  ::DeleteFileW(widePath(log.path).c_str());
}

// Held again as holdLog holds it: open to no other writer.
FileHandle holdLogAgain(const HeldLog& log, std::uint64_t size) noexcept {
  HANDLE again = ::CreateFileW(widePath(log.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (again == INVALID_HANDLE_VALUE) return {};
  FileHandle reopened(again);
  LARGE_INTEGER now{};
  if (!::GetFileSizeEx(again, &now) || static_cast<std::uint64_t>(now.QuadPart) != size) return {};
  return reopened;
}

SystemError setFileSize(const FileHandle& handle, std::uint64_t size) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(handle.native(), end, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(handle.native()))
    return lastError();
  return {};
}

// GetFileType tells an error by FILE_TYPE_UNKNOWN with the error set.
std::string_view fileKind(const FileHandle& handle, const FileName& file) {
  ::SetLastError(NO_ERROR);
  DWORD type = ::GetFileType(handle.native());
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR)
    failSystem("open", file, lastError());
  return kindOfType(type);
}

bool entryExists(std::string_view path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool isDirectory(std::string_view path) {
  DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string folderOf(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) {
    // "C:NAME" is in the drive's current folder.
    return path.size() >= 2 && path[1] == ':' ? std::string(path.substr(0, 2)) : ".";
  }
  bool root = slash == 0 || (slash == 2 && path[1] == ':');
  return std::string(path.substr(0, root ? slash + 1 : slash));
}

// With the error that creating a file there meets (see folderWriteError).
FolderAccess folderAccess(std::string_view folder) {
  using State = FolderAccess::State;
  DWORD attributes = attributesOf(folder);
  SystemError error = attributes == INVALID_FILE_ATTRIBUTES ? lastError() : SystemError{};
  if (error == SystemError{ERROR_FILE_NOT_FOUND} || error == SystemError{ERROR_PATH_NOT_FOUND})
    return {State::missing};
  if (!error && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {State::notAFolder};
  if (!error) error = folderWriteError(folder);
  if (!error) return {};
  return {State::refused, error};
}

// A directory or a read-only file refuses DeleteFileW with "access denied".
void lookBeforeRemoving(const FileName& file) {
  const std::string& path = file.opened();
  DWORD attributes = attributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    SystemError error = lastError();
    if (error != SystemError{ERROR_FILE_NOT_FOUND} && error != SystemError{ERROR_PATH_NOT_FOUND})
      failSystem("delete", file, error);
    return;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
    failSystem("delete", file, {ERROR_ACCESS_DENIED});
  if (SystemError error = folderWriteError(folderOf(path))) failSystem("delete", file, error);
}

void lookBeforeCreating(const FileName& file) {
  const std::string& path = file.opened();
  if (SystemError error = folderWriteError(folderOf(path))) failSystem("create", file, error);
}

void lookAtLog(const FileName& file, FolderLooks& folders) {
  const std::string& path = file.opened();
  DWORD attributes = attributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    SystemError error = lastError();
    if (error != SystemError{ERROR_FILE_NOT_FOUND}) failSystem("open", file, error);
    // Created by the append.
    if (SystemError folder = folderWriteError(folderOf(path), folders))
      failSystem("open", file, folder);
    return;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
    failSystem("open", file, {ERROR_ACCESS_DENIED});
  FileHandle look = openToLook(path);
  if (look.native() != kNoHandle)
    failIfSpecial("open", file, path, kindOfType(::GetFileType(look.native())));
}

void enterDirectory(const FileName& folder) {
  if (!::SetCurrentDirectoryW(widePath(folder.opened()).c_str()))
    failSystem("enter", folder, lastError());
}

WorkingDirectory askWorkingDirectory() {
  DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring path(size, L'\0');
  DWORD n = size == 0 ? 0 : ::GetCurrentDirectoryW(size, path.data());
  if (n == 0 || n >= size) return {{}, lastError()};
  path.resize(n);
  return {oemText(path), {}};
}

}  // namespace zemvar
