#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/native_handle.h"

namespace zemvar {

// Finds the entry a path names, ignoring ASCII letter case where no entry of
// exactly that name exists: each component resolves to the entry of that
// exact name, else to the first (in byte order) equal to it ignoring case.
// A component with no match is kept as given, so a file can be created.
// On Windows, whose names match ignoring case anyway, the path as given.
std::string resolvePath(std::string_view path);

// An open file, closed when it goes out of scope.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(NativeHandle fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  NativeHandle fd() const { return fd_; }
  NativeHandle release() { return std::exchange(fd_, kNoHandle); }
  // Closes now; returns the system's error code of a failed close, or 0.
  int close();

 private:
  NativeHandle fd_ = kNoHandle;
};

// Opens an existing file for reading only, without locking it, so that
// other programs may go on reading and writing it.
FileHandle openForReading(std::string_view path, std::string_view what);

// Creates a new file for writing; fails if one of that name exists.
FileHandle createNew(std::string_view path, std::string_view what);

// Reads what the file has next, at most size bytes; 0 at its end.
std::size_t readSome(const FileHandle& file, char* buffer, std::size_t size, std::string_view what,
                     std::string_view path);

// Writes all of bytes, or fails naming the file and leaves none of them in
// it (the file must be open at its end, as the work file is).
void writeAll(NativeHandle fd, std::string_view bytes, std::string_view what,
              std::string_view path);

void closeFile(FileHandle& file, std::string_view what, std::string_view path);

// Deletes a file; a file that does not exist is not an error. Returns
// whether one was deleted.
bool removeIfPresent(std::string_view path, std::string_view what);

// Deletes a file that must exist.
void removeFile(std::string_view path, std::string_view what);

// Appends bytes to the file at path, creating it when absent, starting at
// the first Ctrl-Z among its last 128 bytes (that mark and what follows it
// are overwritten) or else at its end. If any step fails, the file is put
// back as it was before, then the failure is reported.
void appendAtEndMark(std::string_view path, std::string_view what, std::string_view bytes);

}  // namespace zemvar
