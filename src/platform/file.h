#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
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

// Which file a handle is open on, and how long that file is: tells a
// file that was replaced or cut short from one that only grew. On Windows
// the volume serial number and the file index.
struct FileStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
};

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

// The entry a file's name leads to, as findEntry finds it, from its
// matched name where it has one.
std::string findEntry(const FileName& file);

// The entry that lookup finds by the letter-case matching, when one exists
// and its name differs from file.path; else empty. As file.found, messages
// show it beside the name the user wrote, and it is the file opened. On
// Windows always empty: the system finds the entry itself.
std::string foundName(const FileName& file, std::string_view lookup);

// Whether made, the entry of a file written since file's name was matched,
// may be what that name matches by now: its last component is that of
// the match in another letter case. Never on Windows, where nothing is
// kept of the matching.
bool mayMatchNow(const FileName& file, const std::string& made);

struct EntryLook;

// A file whose name matchNames matches: by the name it is looked up by (its
// path; for the caller log, its key), whether messages show the match as
// its found name, as they do for the caller log and zemvar.cfg, and where
// to put the look at the entry that the match leads to, if anywhere.
struct NameLookup {
  FileName* file;
  std::string_view lookup;
  bool shown = false;
  EntryLook* entry = nullptr;
};

// Matches each name as resolvePath does, reading each folder at most once
// for them all, and keeps the match in its file (FileName::matched; where
// shown, also as its found name, as foundName gives it), so that the run
// does not match it again; and where asked, looks at the entry it leads
// to, as lookAtEntry of the file does. A shown name that matches no entry
// keeps nothing, and is matched again where it is opened. On Windows
// nothing is kept: the system matches names itself.
void matchNames(std::span<const NameLookup> lookups);

// An entry (as findEntry gives it) as the system tells it by its name,
// looked at once, so that it can be compared with several others
// (sameFile) without a look at it for each.
struct EntryLook {
  std::string path;
  bool exists = false;  // something is there, links followed
  // Which file it is, where the system tells that without opening it (on
  // POSIX); on Windows none, as only an opened file tells it (see stampAt).
  std::optional<FileStamp> stamp = {};
  // Its size and its time of last write in the system's own units: files
  // that differ in them are not one.
  std::uint64_t size = 0, modified = 0;
};

EntryLook lookAtEntry(const std::string& entry);

// The entry that a file's name leads to, found as findEntry of the file
// finds it, and looked at.
EntryLook lookAtEntry(const FileName& file);

// Whether two entries are one file, as sameFile of their paths tells, from
// what their looks found.
bool sameFile(const EntryLook& a, const EntryLook& b);

// Which file the look found, as stampAt of its path tells: on POSIX what
// the look holds, on Windows the file opened to tell it.
std::optional<FileStamp> stampAt(const EntryLook& look);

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
// Where opened is given, it is set to which file that is and how long, as
// stampOf tells it then.
FileHandle openForReading(const FileName& file, FileStamp* opened = nullptr);

// Which file a handle is open on (see FileStamp).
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

// What one look at several files found of the folders they are in, so
// that it looks at each folder once for them all: for each folder looked
// at, the error that making an entry there would meet, or none.
using FolderLooks = std::map<std::string, SystemError>;

// The look-ahead of appendAtEndMark; a folder it looks at is looked at
// once with the others of folders.
void lookBeforeAppending(const FileName& file, FolderLooks& folders);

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

// Makes the folder the process's working directory, or fails saying why
// it cannot be entered. Before anything asks for the working directory:
// a WorkingDirectoryMemo keeps the first answer.
void enterDirectory(const FileName& folder);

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

// Whose the file or folder at path is and whose rights the run has, where
// the two differ, as messages about permissions add it to the system's
// words: "; it belongs to root; this run is user bbs", subject standing for
// the entry ("it", "the folder"). Empty where they are one user or the
// owner cannot be told, as on Windows, where a file's owner is not looked
// at.
std::string ownerNote(const std::string& path, std::string_view subject);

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
