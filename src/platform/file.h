#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_name.h"
#include "platform/native_handle.h"
#include "platform/system_error.h"

namespace zemvar {

struct KeptFile;  // kept_file.h

// Finds the entry a path names, ignoring ASCII letter case where no entry of
// exactly that name exists: each component resolves to the entry of that
// exact name, else to the first (in byte order) equal to it ignoring case.
// A component with no match is kept as given, so a file can be created.
// On Windows, whose names match ignoring case anyway, the path as given.
std::string resolvePath(std::string_view path);

// The entry a path names: found as resolvePath finds it, then symbolic
// links in its last component followed; as resolved where a link cannot be
// followed. On Windows, the path as given.
std::string findEntry(std::string_view path);

// Whether two entries, as findEntry gives them, are one file: the same
// device and inode, or the same name ignoring letter case in the same
// directory. The second covers a file that does not exist yet, as it would
// be created. On Windows, the same volume and file index, or the same full
// path ignoring case.
bool sameFile(const std::string& a, const std::string& b);

// The entry that lookup finds by the letter-case matching, when one exists
// and its name differs from file.path; else empty. As file.found, messages
// show it beside the name the user wrote, and it is the file opened. On
// Windows always empty: the system finds the entry itself.
std::string foundName(const FileName& file, std::string_view lookup);

// An open file, closed when it goes out of scope.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(NativeHandle native) : native_(native) {}
  FileHandle(FileHandle&& other) noexcept : native_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      close();
      native_ = other.release();
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  // The descriptor (POSIX) or HANDLE (Windows), kNoHandle when none is open.
  NativeHandle native() const { return native_; }
  NativeHandle release() { return std::exchange(native_, kNoHandle); }
  // Closes now; returns why a close failed, or none.
  SystemError close();

 private:
  NativeHandle native_ = kNoHandle;
};

// Opens an existing file for reading only, without locking it, so that
// other programs may go on reading and writing it. Refuses, saying what it
// is, what is no regular file: a folder, and what a read would wait on or
// never come to the end of, a FIFO, a device, a socket or a pipe. Nothing
// is opened so that it could wait, and the file opened is looked at again
// by its handle, should another have taken the name's place meanwhile.
FileHandle openForReading(const FileName& file);

// Which file a handle is open on, and how long that file is: tells a
// file that was replaced or cut short from one that only grew. On Windows
// the volume serial number and the file index.
struct FileStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
};

FileStamp stampOf(const FileHandle& handle, const FileName& file);

// Which file the entry at path is, links followed, as stampOf tells it;
// nothing when there is none or it cannot be looked at. Its size is 0.
std::optional<FileStamp> stampAt(const std::string& path);

// Creates a new file for writing; fails if one of that name exists.
FileHandle createNew(const FileName& file);

// The look-ahead of createNew, once no file of that name is left. A
// look-ahead, here and below, looks without changing anything at what the
// operation beside it would meet, and fails with the message that the
// operation would give.
void lookBeforeCreating(const FileName& file);

// Reads what the file has next, at most size bytes; 0 at its end. A break
// ends a read that waits (a FIFO that sends nothing).
std::size_t readSome(const FileHandle& handle, char* buffer, std::size_t size,
                     const FileName& file);

// Reads what the file has at offset, at most size bytes; 0 at its end.
// The handle's own position is neither used nor kept: for a reading that
// goes on from where another left off, the file being read all along.
std::size_t readSomeAt(const FileHandle& handle, char* buffer, std::size_t size,
                       std::uint64_t offset, const FileName& file);

// Writes all of bytes; where that fails, leaves none of them in the file
// (which must be open at its end, as the work file is) and returns why.
SystemError writeAll(const FileHandle& handle, std::string_view bytes);

// Reads at most size bytes at offset without moving the file's read
// position; returns how many (0 at its end), or -1 when the read fails.
std::int64_t readAt(const FileHandle& handle, char* buffer, std::size_t size, std::uint64_t offset);

void closeFile(FileHandle& handle, const FileName& file);

// Deletes a file; a file that does not exist is not an error. Returns
// whether one was deleted.
bool removeIfPresent(const FileName& file);

// Deletes a file that must exist.
void removeFile(const FileName& file);

// The look-ahead of deleting every entry the name matches, as a loop of
// removeIfPresent does.
void lookBeforeRemoving(const FileName& file);

// Deletes a file by the name it is opened under, where the system lets it,
// and reports nothing: for undoing a step once the run is stopping anyway.
void removeQuietly(const FileName& file) noexcept;

// How long appendAtEndMark waits for another run or program that holds the
// file: far longer than an append takes.
inline constexpr std::chrono::seconds kAppendLockLimit{60};

// Appends bytes to the file, creating it when absent, starting at the first
// Ctrl-Z among its last 128 bytes (that mark and what follows it are
// overwritten) or else at its end. If any step fails, the file is put back
// as it was before, then the failure is reported. The file is held from
// before its size is read until the last write, so that runs in working
// directories whose logs are one file (a link) add their entries one after
// the other: locked on POSIX, open to no other writer on Windows. While
// another holds it, waits; after `limit` fails, and a break ends the wait
// at once. A log that is one of the kept files is refused by the file
// opened, before anything is written.
void appendAtEndMark(const FileName& file, std::string_view bytes,
                     std::chrono::seconds limit = kAppendLockLimit,
                     std::span<const KeptFile> kept = {});

// The look-ahead of appendAtEndMark.
void lookBeforeAppending(const FileName& file);

// Whether an entry of any kind (a dangling symbolic link included) is at
// path, as written.
bool entryExists(std::string_view path);

// Whether path names a directory, links followed.
bool isDirectory(std::string_view path);

// The folder that holds the entry path names: path up to its last slash
// (on Windows a backslash too, and "C:" for "C:NAME"), or "." for a bare
// name.
std::string folderOf(std::string_view path);

// The working directory's full path as the system gives it; where it gives
// none (the directory was removed while the program was in it, say), an
// empty path and why.
struct WorkingDirectory {
  std::string path;
  SystemError error;
};

WorkingDirectory workingDirectory();

// While one lives, workingDirectory() asks the system once, when it is
// first called, and gives that answer from then on: a run stays in one
// working directory, and names it in many messages and in the reasons it
// readies for its refusals. One made while another lives changes nothing.
class WorkingDirectoryMemo {
 public:
  WorkingDirectoryMemo();
  WorkingDirectoryMemo(const WorkingDirectoryMemo&) = delete;
  WorkingDirectoryMemo& operator=(const WorkingDirectoryMemo&) = delete;
  ~WorkingDirectoryMemo();

 private:
  friend WorkingDirectory workingDirectory();
  std::optional<WorkingDirectory> known_;
};

// Whether this process may create and delete entries in a folder, as far
// as can be told without writing, and where it may not, why: the folder is
// missing, is no folder, or the system refuses, with the error that a
// failed write there would meet.
struct FolderAccess {
  enum class State { writable, missing, notAFolder, refused };
  State state = State::writable;
  SystemError error = {};  // for refused
};

FolderAccess folderAccess(std::string_view folder);

}  // namespace zemvar
