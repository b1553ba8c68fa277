#include <string>

#include "platform/failure.h"
#include "platform/interrupt.h"
#include "platform/run_lock.h"
#include "platform/win32_util.h"

namespace zemvar {
namespace {

constexpr const char* kWhat = "working directory";
constexpr const char* kPath = ".";
// Opened as readRunConfig opens it, so that a missing one fails alike.
constexpr const char* kConfigWhat = "configuration";
constexpr const char* kConfigName = "zemvar.cfg";

// How often a waiting run tries the lock again, in milliseconds.
constexpr DWORD kRetryMilliseconds = 10;

// The locked byte: far past the end of any configuration, so that the lock
// keeps no one from reading or writing the file itself.
OVERLAPPED lockedByte() {
  OVERLAPPED where{};
  where.Offset = 0xFFFFFFFF;
  return where;
}

}  // namespace

// A directory cannot be locked on Windows, and a lock file would be left
// behind: the run locks one byte of the configuration that every run of
// the directory reads. The handle shares everything, so the BBS and an
// editor go on using the file. The lock goes with the handle, and with the
// process however it ends.
FileHandle lockWorkingDirectory(std::chrono::seconds limit) {
  HANDLE handle = ::CreateFileW(widePath(kConfigName).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    failWin32("open", FileName{kConfigWhat, kConfigName}, ::GetLastError());
  FileHandle config(handle);

  // The wait tries the lock without blocking, then waits a little on the
  // break event, which a console event sets, so that a break ends it at
  // once; the tick count keeps the limit whatever happens to the time of
  // day.
  const ULONGLONG deadline =
      ::GetTickCount64() + static_cast<ULONGLONG>(limit.count()) * ULONGLONG{1000};
  for (;;) {
    checkBreak();
    OVERLAPPED where = lockedByte();
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
      return config;
    DWORD error = ::GetLastError();
    if (error != ERROR_LOCK_VIOLATION) failWin32("lock", FileName{kWhat, kPath}, error);
    if (::GetTickCount64() >= deadline) {
      long seconds = static_cast<long>(limit.count());
      failFile("lock", FileName{kWhat, kPath},
               "another zemvar run has held it for " + std::to_string(seconds) +
                   (seconds == 1 ? " second" : " seconds"));
    }
    HANDLE stop = breakEvent();
    if (stop)
      ::WaitForSingleObject(stop, kRetryMilliseconds);
    else
      ::Sleep(kRetryMilliseconds);
  }
}

}  // namespace zemvar
