#pragma once

// Inside the platform layer, between the halves of AtomicFile: its
// decisions are written once (atomic_file.cc), and each system gives the
// steps below its own way (posix/atomic_file.cc, win32/atomic_file.cc):
// what is at the target's name, what a new file renamed over it would not
// keep, the temporary file beside it and the rename that puts it in place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/system_error.h"

namespace zemvar {

// A temporary file is named "." + the target's name + ".zemvar-" +
// kTemporaryRandom letters or digits, chosen afresh for each: the part of
// that name before the random one, for a target named base.
std::string temporaryPrefix(std::string_view base);
inline constexpr std::size_t kTemporaryRandom = 6;

// A temporary file's name for base, with a random part of its own.
std::string temporaryName(std::string_view base);

// Why a run follows no further one of the links a path leads through, in
// words, or empty where it may follow them all. Where the run is root, or
// a user other than root and the run's may write the folder that holds a
// link, it follows the link only where the link belongs to root, to the
// run's user or to the owner of the file it points at, and one to a file
// not there yet only where it belongs to root or to the run's user: a link
// that such a user planted would have the run write wherever it pointed,
// over a file of root's or a new file anywhere.
std::string linkRefusal(const std::vector<LinkOnPath>& links);

// A file that a run as root creates (a new output, or the temporary file
// that becomes one) is given the owner and group of its folder, as a
// replaced file keeps its own: left root's, it would be one that the BBS's
// user could not replace on its next run. Returns why it could not be, or
// none.
SystemError giveNewFileItsOwner(const FileHandle& made, const Place& place);

// What is at the name that a replacement writes, as the system tells it
// without opening anything for writing.
struct Target {
  std::string path;  // the file replaced: the entry the name leads to, symbolic links followed
  Place place = {};  // where the writes go, as the temporary file and the rename take it
  SystemError error = {};  // why nothing can be put there: the name is none a file can have, or
                           // names a folder, or the look failed; none for a file or for no entry
  bool exists = false;     // a file is there: replaced or rewritten, not created
  std::string_view kind = {};     // for a file that is no regular file: what it is (see fileKind)
  std::uint32_t links = 1;        // the names the file has
  std::string writeRefusal = {};  // why this user may not write the file, in words; empty if it may
  EntryLook look = {};            // the entry at path, as the look found it
};

// The look at the target of name, a name already matched (see nameOf).
Target lookAtTarget(std::string_view name);

// Removes the temporary files of base beside the target that runs ended
// outright (a power cut, a killed process) left behind, and no others: not
// those of runs still replacing the target. Best effort: a leftover only
// takes room, so a folder this user may not list, or a leftover it may not
// open or delete (another user's run left it), must not keep the bulletin
// from being written.
void removeLeftovers(const Target& target, std::string_view base);

// The names of the entries of the target's folder that begin with prefix,
// as the system matches names: to the letter on POSIX, whatever their
// letter case on Windows. None where the folder cannot be read.
std::vector<std::string> namesStartingWith(const Target& target, std::string_view prefix);

// Removes the entry of that name in the target's folder where it is a
// temporary file that no live run holds; leaves alone one that a run
// holds, and what is no regular file.
void removeIfAbandoned(const Target& target, const std::string& name);

// Removes a temporary file that this run made beside the target, under the
// name that makeTemporary or createForRewrite gave, and reports nothing:
// for undoing a step once the replacement is failing anyway.
void removeTemporary(const Target& target, const std::string& name) noexcept;

// The directory part of a path with its separator, or "" for a bare name.
std::string directoryOf(const std::string& path);

// Whether a temporary file's name for base fits beside the target, where
// the file system sets the longest name an entry may have.
bool temporaryNameFits(const Target& target, std::string_view base);

// What a new file renamed over an existing target would not keep of it, or
// would be given that it lacks, where a system keeps more with a file than
// its content and its names.
enum class RenameLoss {
  none,
  mountPoint,        // a file mounted over the name cannot be renamed over
  attributes,        // an access list or extended attributes
  attributesUnread,  // extended attributes that cannot be read, so may be lost
  folderDefault,     // the folder's default access list, which a new file would get
  owner,             // its owner and group, which this user cannot give a new file
  label,             // its security label, or attributes a new file there gets
};

// What a rename would lose, as far as can be told before a temporary file is
// made.
RenameLoss renameLoss(const Target& target);

// Whether this user can give a new file the target's owner and group, as a
// look before the temporary file is made tells.
bool canGiveOwner(const Target& target);

// A file opened, or why it could not be.
struct Opened {
  FileHandle handle;
  SystemError error;
  // Of a file made: the name it was made under, as removeTemporary and
  // renameOver take it.
  std::string path = {};
};

// Makes a temporary file for the target named base beside it, open for
// writing and marked as a live run's (see removeIfAbandoned); tried again
// under another random name while one made is there or is taken for a
// leftover. Where it cannot be made, why; where one made cannot be marked,
// fails as the creation of file.
Opened makeTemporary(const Target& target, std::string_view base, const FileName& file);

// Gives the temporary file what the target has that a system keeps with a
// file (on POSIX, its owner, group and mode; a new target's, the mode a
// new file gets), and tells what it still lacks. Fails as a creation.
RenameLoss giveWhatTheTargetHas(const FileHandle& temporary, const Target& target,
                                const FileName& file);

// Opens the target for a rewrite in place: reading too, for what a failed
// rewrite puts back; without waiting, should a FIFO have taken its place.
Opened openForRewrite(const Target& target);

// Creates the target, which must not exist yet, for a rewrite in place.
Opened createForRewrite(const Target& target);

// Opens the file at path, where it exists, so that until the handle is
// closed no other program may open it in a way that would keep it from
// being replaced: on Windows for reading and writing, open to no other
// writer, as a program that shares only reading keeps a file from being
// renamed over or rewritten. Where another program holds it so already,
// the error says so (isHeldByAnother). On POSIX, where no program that
// holds a file keeps it from being replaced, nothing is opened.
Opened holdForReplacing(const std::string& path);

// Whether an error is another program holding a file open so that it
// cannot be held (holdForReplacing) now; never on POSIX.
bool isHeldByAnother(SystemError error);

// Whether this user may write the target, and, with reading, read it too:
// none where it may, else the error that opening it so meets.
SystemError accessError(const Target& target, bool reading);

// How renaming the finished temporary file over the target went: none, or
// the error of the last way tried; inPlaceLeft where the system refuses a
// new file at that name but the file there can still be written into.
struct Renamed {
  SystemError error;
  bool inPlaceLeft = false;
};

Renamed renameOver(const std::string& temporary, const Target& target);

// Makes the rename into target last through a power cut, where the system
// needs a step for that; fails as a sync of the file's folder.
void syncFolderOf(const Target& target, const FileName& file);

// Whether an error is a folder refusing a new entry: access denied, an
// operation not permitted, a read-only medium.
bool deniesWriting(SystemError error);

// Whether an error is a name too long for the file system.
bool isNameTooLong(SystemError error);

}  // namespace zemvar
