#pragma once

// Inside the platform layer: the steps that the code of file.h written once
// for both systems (file.cc) takes through each system's own calls. Each is
// defined in posix/ and in win32/, with the same meaning on both.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/file_name.h"

namespace zemvar {

// Writes all of bytes at offset; returns why it could not, or none.
SystemError writeAllAt(const FileHandle& handle, std::string_view bytes, std::uint64_t offset);

// Fills buffer from offset on, less of it only where the file ends; returns
// how many bytes it read.
std::size_t readAllAt(const FileHandle& handle, std::span<char> buffer, std::uint64_t offset,
                      const FileName& file);

// None when this process may create and delete entries in folder, else the
// error that doing so meets (the folder is missing or no folder, the system
// refuses), as far as can be told without writing.
SystemError folderWriteError(std::string_view folder);

// The same, where folders holds no answer for the folder yet; kept there.
SystemError folderWriteError(std::string_view folder, FolderLooks& folders);

// The name a file is looked at, opened and created under: its matched name
// where the run has matched it (see matchNames), else its name as
// resolvePath matches it now.
std::string nameOf(const FileName& file);

// A symbolic link that the path to a file the run writes leads through, as
// the system tells of it: what the rule of which links a run follows
// (linkRefusal, atomic_file_internal.h) looks at.
struct LinkOnPath {
  std::string path;    // the link, as the path to it reads
  std::string target;  // where it points, from its folder (as the link is read there)
  bool named = false;  // it is the entry the path itself names, not a folder or link on the way
  std::string owner;   // whose it is, in words: "root", "user bbs"
  bool byRoot = false;
  bool byRunUser = false;
  bool targetExists = false;   // what it finally points at is there
  std::string targetOwner;     // whose that is, in words, where it is there
  bool byTargetOwner = false;  // the link's owner owns that too
  // A user other than root and the run's may write the folder that holds
  // it: its owner is another, or its group or everyone may write it.
  bool sharedFolder = false;
};

// Where a path leads a write: the folder that holds the entry, open and
// reached without following a link at its own place or on the way there
// (so that what is created, renamed or removed in it stays in that folder,
// whatever becomes of the path meanwhile), the entry's name in it, and the
// links the path led through, in the order they were followed. On Windows,
// where the system follows links itself, no folder is held, the name is
// the path and no link is told.
struct Place {
  FileHandle folder;
  std::string name;
  std::vector<LinkOnPath> links;
  SystemError error;  // why the path leads to no entry's place: a folder on the way is missing,
                      // no folder, cannot be looked at, or the path names a folder
};

// The place of path, as resolvePath gives it.
Place placeOf(const std::string& path);

// Whose rights the run has, in words: "root", "user bbs".
std::string runUser();

// The working directory as the system gives it now (see workingDirectory).
WorkingDirectory askWorkingDirectory();

// Whose the entry at path is (links followed), in the same words; empty
// where that cannot be told, and on Windows.
std::string ownerOf(const std::string& path);

// Gives a file just made at the place the owner and group of the place's
// folder; returns why it could not, or none. On Windows, which keeps no
// owner and group to copy as POSIX does, it does nothing.
SystemError giveFolderOwner(const FileHandle& made, const Place& place);

// Puts what was written to the open file on the disk; returns why it could
// not, or none.
SystemError syncFile(const FileHandle& handle);

// Puts the names made in the place's folder on the disk, so that a power
// cut cannot lose a new file's name; returns why it could not, or none. On
// Windows, which holds no folder and has no such step (NTFS journals a new
// name), none.
SystemError syncFolder(const Place& place);

// Fails as a sync of the folder that holds file ("directory of <what>").
[[noreturn]] void failFolderSync(const FileName& file, SystemError error);

// A log that appendAtEndMark has open and holds, so that no other run or
// program writes it meanwhile: locked on POSIX, open to no other writer on
// Windows. The hold goes with the handle.
struct HeldLog {
  FileHandle handle;
  std::string path;      // the name it is open under
  Place place;           // where that name led
  bool created = false;  // made by this opening, and so removed if the append fails
  std::uint64_t size = 0;
};

// Opens the log at its place, creating it when absent, and holds it; fails
// for a folder, for a dangling link and for what is no file on a disk, as
// appendAtEndMark does. While another holds it, waits; after `limit` fails,
// and a break ends the wait at once. A log it created and then fails on is
// removed again.
HeldLog holdLog(const FileName& file, Place place, std::chrono::seconds limit);

// Removes the log that holdLog created, for undoing a failed append.
void removeCreatedLog(HeldLog& log) noexcept;

// The log open and held again after its handle was closed, where it can be
// held at once and is still size bytes long (no other entry came
// meanwhile); else no handle.
FileHandle holdLogAgain(const HeldLog& log, std::uint64_t size) noexcept;

// What lookBeforeAppending looks at once the log's links are found
// followable: what is at its name; a folder it looks at is looked at once
// with the others of folders.
void lookAtLog(const FileName& file, FolderLooks& folders);

// Makes the open file size bytes long; returns why it could not, or none.
SystemError setFileSize(const FileHandle& handle, std::uint64_t size);

// Writes bytes at offset and makes the file size bytes long, as far as the
// system lets it, and reports nothing: for putting back what a failed
// append or rewrite overwrote.
void putBackQuietly(const FileHandle& handle, std::string_view bytes, std::uint64_t offset,
                    std::uint64_t size) noexcept;

// What an open file is, where it is neither a regular file nor a folder,
// in words ("a FIFO", "a character device", "a pipe"); empty for a regular
// file or a folder. Fails as the opening of file where the system cannot
// tell.
std::string_view fileKind(const FileHandle& handle, const FileName& file);

// Fails, saying what the file is, where kind (as fileKind gives it) is not
// empty: a FIFO, a device, a socket or a pipe, which no bulletin or
// activity log may be, since writing one blocks, fails after the fact or
// cannot be put back. target is the entry the name led to, links
// followed; the message shows it where a link led there.
void failIfSpecial(std::string_view action, const FileName& file, const std::string& target,
                   std::string_view kind);

}  // namespace zemvar
