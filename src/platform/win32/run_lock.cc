#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "platform/failure.h"
#include "platform/interrupt.h"
#include "platform/run_files.h"
#include "platform/run_lock.h"
#include "platform/win32/util.h"

namespace zemvar {
namespace {

// The locked byte: far past the end of any configuration, so that the lock
// keeps no one from reading or writing the file itself.
OVERLAPPED lockedByte() {
  OVERLAPPED where{};
  where.Offset = 0xFFFFFFFF;
  return where;
}

// Opened as readRunConfig opens it, so that a missing one fails alike.
// Shares reading and writing but not deleting, so that while a run holds
// (or waits for) the lock no save can rename the file aside, rename a new
// one over it or delete it: a run that came later would lock that new file.
FileHandle openConfig() {
  HANDLE handle =
      ::CreateFileW(widePath(kConfigName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) failSystem("open", configFile(), lastError());
  return FileHandle(handle);
}

// The name of the pipe that stands for the working directory on this
// computer: its volume serial number and file index, which every path to it
// shares.
std::wstring pipeName() {
  const FileName directory = workingDirectoryFile();
  HANDLE handle = ::CreateFileW(L".", FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) failSystem("open", directory, lastError());
  FileStamp stamp = stampOf(FileHandle(handle), directory);
  wchar_t name[64];
  std::swprintf(name, 64, L"\\\\.\\pipe\\zemvar-run-%llx-%llx",
                static_cast<unsigned long long>(stamp.device),
                static_cast<unsigned long long>(stamp.inode));
  return name;
}

// The pipe of one instance that only its first creator gets; empty while
// another process has it.
FileHandle takePipe(const std::wstring& name) {
  HANDLE handle =
      ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 0, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return FileHandle(handle);
  SystemError error = lastError();
  if (error != SystemError{ERROR_ACCESS_DENIED} && error != SystemError{ERROR_PIPE_BUSY})
    failSystem("lock", workingDirectoryFile(), error);
  return {};
}

}  // namespace

// A directory cannot be locked on Windows, and a lock file would be left
// behind. The run locks one byte of the configuration that every run of the
// directory reads, which a run on another computer sees through the file
// server; the BBS and an editor go on reading and writing the file. A save
// that replaces the file from outside Windows's sharing (from Linux under
// wine, say) is not kept off by that, so the runs of one computer also take
// turns on a pipe named after the directory itself. Both go with their
// handles, and with the process however it ends.
std::optional<DirectoryLock> lockWorkingDirectoryBy(
    std::chrono::steady_clock::time_point deadline) {
  FileHandle config = openConfig();
  const std::wstring pipe = pipeName();

  // The wait tries the lock without blocking, then waits a little on the
  // break event, which a console event sets, so that a break ends it at
  // once; the monotonic clock keeps the limit whatever happens to the time
  // of day. The pipe is taken first and kept while the byte is waited for.
  FileHandle local;
  for (;;) {
    pollBreak();
    if (local.native() == kNoHandle) local = takePipe(pipe);
    if (local.native() != kNoHandle) {
      OVERLAPPED where = lockedByte();
      if (::LockFileEx(config.native(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                       0, &where))
        return DirectoryLock{std::move(config), std::move(local)};
      SystemError error = lastError();
      if (error != SystemError{ERROR_LOCK_VIOLATION})
        failSystem("lock", workingDirectoryFile(), error);
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    pauseBeforeRetry();
  }
}

}  // namespace zemvar
