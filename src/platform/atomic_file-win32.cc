#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/replace_step.h"
#include "platform/win32_util.h"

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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openFile(const std::wstring& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The whole content of an open file, from its start; false if it could not
// be read.
bool readWhole(HANDLE file, std::string& bytes) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file, &size)) return false;
  bytes.assign(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(done);
    DWORD n = 0;
    if (!::ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                    &where) ||
        n == 0)
      return false;
    done += n;
  }
  return true;
}

// Writes bytes over the file from its start and cuts it there; the error
// code of the first step that failed, or 0.
DWORD overwrite(HANDLE file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(done);
    DWORD n = 0;
    if (!::WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                     &where))
      return ::GetLastError();
    if (n == 0) return ERROR_DISK_FULL;
    done += n;
  }
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(bytes.size());
  if (!::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file) ||
      !::FlushFileBuffers(file))
    return ::GetLastError();
  return 0;
}

// The last resort for a file that is held open: the temporary file's
// content written into it. Should that fail, the old content goes back.
DWORD rewriteInPlace(const std::wstring& temp, const std::wstring& target) {
  HANDLE input = openFile(temp, GENERIC_READ, OPEN_EXISTING);
  if (input == INVALID_HANDLE_VALUE) return ::GetLastError();
  FileHandle source(input);
  std::string fresh;
  if (!readWhole(source.fd(), fresh)) return ::GetLastError();
  HANDLE handle = openFile(target, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  FileHandle file(handle);
  std::string old;
  if (!readWhole(handle, old)) return ::GetLastError();
  DWORD error = overwrite(handle, fresh);
  if (error != 0) overwrite(handle, old);
  if (int closeError = file.close(); error == 0 && closeError != 0)
    error = static_cast<DWORD>(closeError);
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
      return rewriteInPlace(temp, target);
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
  for (int i = 0; i < 6; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    suffix += kLetters[(x >> 33) % 36];
  }
  return suffix;
}

}  // namespace

AtomicFile::AtomicFile(std::string_view path, std::string_view what) : path_(path), what_(what) {
  if (path.empty()) failWin32("create", what_, path_, ERROR_PATH_NOT_FOUND);
  if (path.back() == '/' || path.back() == '\\')
    failWin32("create", what_, path_, ERROR_INVALID_NAME);
  target_ = resolvePath(path);
  std::wstring wide = widePath(target_);

  // A look at what is there now, without opening it for anything.
  HANDLE probe = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) failWin32("create", what_, path_, error);
  } else {
    bool disk = ::GetFileType(probe) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION info{};
    bool known = disk && ::GetFileInformationByHandle(probe, &info);
    ::CloseHandle(probe);
    // A directory, or a file the process may not write, stays as it is, as
    // when opening it for writing would fail.
    if (known && (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
      failWin32("create", what_, path_, ERROR_ACCESS_DENIED);
    if (!disk) {
      // A device (NUL, a printer port) cannot be replaced; it is written to.
      direct_ = true;
      fd_ = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
      if (fd_ == INVALID_HANDLE_VALUE) {
        fd_ = kNoHandle;
        failWin32("create", what_, path_, ::GetLastError());
      }
      return;
    }
  }

  std::size_t slash = target_.find_last_of("/\\:");
  std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string temp = dir + "." + base + ".zemvar-" + randomSuffix(attempt);
    HANDLE file = ::CreateFileW(widePath(temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      fd_ = file;
      temp_ = temp;
      return;
    }
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      failWin32("create", what_, path_, error);
  }
  failWin32("create", what_, path_, ERROR_FILE_EXISTS);
}

AtomicFile::~AtomicFile() {
  if (fd_ != kNoHandle) ::CloseHandle(fd_);
  if (!temp_.empty()) ::DeleteFileW(widePath(temp_).c_str());
}

void AtomicFile::write(std::string_view bytes) { writeAll(fd_, bytes, what_, path_); }

void AtomicFile::commit() {
  if (!direct_ && !::FlushFileBuffers(fd_)) failWin32("write", what_, path_, ::GetLastError());
  HANDLE file = fd_;
  fd_ = kNoHandle;
  if (!::CloseHandle(file)) failWin32("close", what_, path_, ::GetLastError());
  if (direct_) return;
  std::wstring temp = widePath(temp_), target = widePath(target_);
  ReplaceStep step = ReplaceStep::rename;
  // Each way once at most, and renaming once more after a replacement that
  // moved the old file aside.
  for (int tries = 0; tries < 4; ++tries) {
    DWORD error = tryStep(step, temp, target);
    if (error == 0) {
      temp_.clear();
      return;
    }
    step = nextReplaceStep(step, error);
    if (step == ReplaceStep::giveUp || tries == 3) failWin32("replace", what_, path_, error);
  }
}

}  // namespace zemvar
