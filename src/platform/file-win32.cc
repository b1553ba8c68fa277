/*
 * File access through the Windows API, with each failure thrown as a message built from
 * GetLastError. Paths are widened for the W functions and handles are owned by FileHandle, whose
 * empty state is kNoHandle, while CreateFileW reports failure as INVALID_HANDLE_VALUE. Sequential
 * reads and writes use the handle's own position, whereas appendAtEndMark names an offset for each
 * transfer, and uses it again to put the old bytes back when a step fails.
 */
#include <array>
#include <cstring>

#include "platform/failure.h"
#include "platform/file.h"
#include "platform/win32_util.h"

namespace zemvar {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ReadFile and WriteFile take a 32-bit count, so a larger size_t must not simply be cast. Longer
// transfers are done in pieces of at most 0x40000000 bytes by the loops that call this.
DWORD chunk(std::size_t size) { return size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size); }

// Splits a 64-bit offset into the two halves that OVERLAPPED holds: 0x140000000 gives Offset
// 0x40000000 and OffsetHigh 1. The handles here are opened without FILE_FLAG_OVERLAPPED, so the
// calls still finish before they return.
OVERLAPPED at(LONGLONG offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// SetEndOfFile cuts at the current position, so the pointer has to be moved first; it is left at
// the new end.
bool cutAt(HANDLE file, LONGLONG size) {
  LARGE_INTEGER end;
  end.QuadPart = size;
  return ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

}  // namespace

// Nothing to look up: the system itself matches names whatever their letter case.
std::string resolvePath(std::string_view path) { return std::string(path); }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    // This handle's own file is closed first; release then empties other, so the file taken over
    // has one owner.
    fd_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() { close(); }

int FileHandle::close() {
  if (fd_ == kNoHandle) return 0;
  BOOL closed = ::CloseHandle(fd_);
  // Emptied whether or not CloseHandle succeeded, so that a second close, or the destructor, does
  // nothing and returns 0.
  fd_ = kNoHandle;
  return closed ? 0 : static_cast<int>(::GetLastError());
}

// Shared for reading, writing and deleting: the BBS and its other nodes go
// on using the file as if it were not open here.
FileHandle openForReading(std::string_view path, std::string_view what) {
  HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) failWin32("open", what, path, ::GetLastError());
  return FileHandle(file);
}

FileHandle createNew(std::string_view path, std::string_view what) {
  // CREATE_NEW fails if the name exists. Others may read the file while it is written, but not
  // write or delete it.
  HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) failWin32("create", what, path, ::GetLastError());
  return FileHandle(file);
}

std::size_t readSome(const FileHandle& file, char* buffer, std::size_t size, std::string_view what,
                     std::string_view path) {
  DWORD n = 0;
  if (!::ReadFile(file.fd(), buffer, chunk(size), &n, nullptr)) {
    DWORD error = ::GetLastError();
    // The writer of a pipe has closed it: its end.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    failWin32("read", what, path, error);
  }
  // May be less than size, and is 0 at the end of the file; callers that need more have to call
  // again.
  return n;
}

void writeAll(NativeHandle fd, std::string_view bytes, std::string_view what,
              std::string_view path) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    DWORD n = 0;
    BOOL wrote =
        ::WriteFile(fd, bytes.data() + written, chunk(bytes.size() - written), &n, nullptr);
    if (!wrote || n == 0) {
      // GetLastError means something only after a failed call; a write that succeeds with 0 bytes
      // is reported as a full disk instead of looping for ever.
      DWORD error = wrote ? ERROR_DISK_FULL : ::GetLastError();
      // A full disk takes part of a write: cut that part off again, so that
      // the file keeps only whole records.
      LARGE_INTEGER end{};
      // n is added because the failing call may have moved some bytes too. With 300 bytes written
      // from 1000, the position is 1300 and the file is cut back to 1000; where the position
      // cannot be read, nothing is cut.
      if (written + n > 0 && ::SetFilePointerEx(fd, LARGE_INTEGER{}, &end, FILE_CURRENT))
        cutAt(fd, end.QuadPart - static_cast<LONGLONG>(written + n));
      failWin32("write", what, path, error);
    }
    written += n;
  }
}

void closeFile(FileHandle& file, std::string_view what, std::string_view path) {
  if (int error = file.close()) failWin32("close", what, path, static_cast<DWORD>(error));
}

bool removeIfPresent(std::string_view path, std::string_view what) {
  if (::DeleteFileW(widePath(path).c_str())) return true;
  DWORD error = ::GetLastError();
  // A missing folder counts as a missing file too: either way there is nothing to delete.
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
    failWin32("delete", what, path, error);
  return false;
}

void removeFile(std::string_view path, std::string_view what) {
  if (!removeIfPresent(path, what)) failWin32("delete", what, path, ERROR_FILE_NOT_FOUND);
}

namespace {

// Carries on after a short write with the rest of bytes at the advanced offset, until nothing is
// left.
void writeAllAt(HANDLE file, std::string_view bytes, LONGLONG offset, std::string_view what,
                std::string_view path) {
  while (!bytes.empty()) {
    OVERLAPPED where = at(offset);
    DWORD n = 0;
    if (!::WriteFile(file, bytes.data(), chunk(bytes.size()), &n, &where))
      failWin32("write", what, path, ::GetLastError());
    if (n == 0) failWin32("write", what, path, ERROR_DISK_FULL);
    bytes.remove_prefix(n);
    offset += n;
  }
}

std::size_t readAllAt(HANDLE file, char* buffer, std::size_t size, LONGLONG offset,
                      std::string_view what, std::string_view path) {
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED where = at(offset + static_cast<LONGLONG>(done));
    DWORD n = 0;
    if (!::ReadFile(file, buffer + done, chunk(size - done), &n, &where)) {
      DWORD error = ::GetLastError();
      // A read that names an offset at or past the end fails with this error rather than giving 0
      // bytes, so it ends the loop like the n == 0 case below.
      if (error == ERROR_HANDLE_EOF) break;
      failWin32("read", what, path, error);
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

// Readers may look at the log meanwhile; a second writer is refused rather
// than mixed in.
void appendAtEndMark(std::string_view path, std::string_view what, std::string_view bytes) {
  constexpr std::size_t kTail = 128;
  std::wstring wide = widePath(path);
  bool created = false;
  HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Only a missing file leads to creation; a sharing violation from another writer goes on to the
  // throw below.
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
    handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Set only when this call made the file, because the failure paths delete a created file.
    created = handle != INVALID_HANDLE_VALUE;
  }
  if (handle == INVALID_HANDLE_VALUE) failWin32("open", what, path, ::GetLastError());
  FileHandle file(handle);

  LARGE_INTEGER fileSize;
  if (!::GetFileSizeEx(handle, &fileSize)) {
    // Read before the cleanup, whose own calls may replace the last error.
    DWORD error = ::GetLastError();
    if (created) {
      // The handle was opened without FILE_SHARE_DELETE, so the file cannot be deleted until it is
      // closed.
      file.close();
      ::DeleteFileW(wide.c_str());  // no empty log left behind
    }
    failWin32("open", what, path, error);
  }
  LONGLONG size = fileSize.QuadPart;

  // The bytes from the writing position to the old end: what the entry
  // overwrites, kept so that a failed append can be undone.
  std::array<char, kTail> tail;
  // A file of 300 bytes has its tail read from 172. A first byte 26 at tail offset 120 puts the
  // entry at 292 and keeps 8 bytes for the undoing; with none the entry goes at 300 and nothing is
  // kept.
  LONGLONG tailStart =
      size > static_cast<LONGLONG>(kTail) ? size - static_cast<LONGLONG>(kTail) : 0;
  std::size_t tailSize = readAllAt(handle, tail.data(), static_cast<std::size_t>(size - tailStart),
                                   tailStart, what, path);
  const void* mark = std::memchr(tail.data(), 26, tailSize);
  std::size_t markOffset =
      mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - tail.data()) : tailSize;
  LONGLONG position = tailStart + static_cast<LONGLONG>(markOffset);
  std::string_view overwritten(tail.data() + markOffset, tailSize - markOffset);

  try {
    writeAllAt(handle, bytes, position, what, path);
    // Flushed inside the try, so that data the disk does not take is still undone and reported.
    if (!::FlushFileBuffers(handle)) failWin32("write", what, path, ::GetLastError());
    closeFile(file, what, path);
  } catch (const Failure&) {
    if (created) {
      // Does nothing if closeFile has already emptied the handle; otherwise it must come before
      // the deletion.
      file.close();
      ::DeleteFileW(wide.c_str());
    } else {
      // Owns the handle opened again after a failed close, so that it is closed when this block
      // ends.
      FileHandle reopened;
      if (file.fd() == kNoHandle) {
        HANDLE again = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (again != INVALID_HANDLE_VALUE) reopened = FileHandle(again);
      }
      HANDLE restore = file.fd() != kNoHandle ? file.fd() : reopened.fd();
      if (restore != kNoHandle) {
        OVERLAPPED where = at(position);
        DWORD ignored = 0;
        ::WriteFile(restore, overwritten.data(), static_cast<DWORD>(overwritten.size()), &ignored,
                    &where);
        // Comes after the old bytes are back in place: a 50-byte entry at 292 had grown the file
        // to 342, and this returns it to 300.
        cutAt(restore, size);
      }
    }
    throw;
  }
}

}  // namespace zemvar
