#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/kept_file.h"

namespace zemvar {

struct Target;  // atomic_file_internal.h

// Replaces a file's content whole or not at all, keeping the file the BBS
// knows: the new content goes to a temporary file created beside the
// target, which commit() puts in the target's place, on the disk by the
// time it returns. Until then the target keeps its old content; if
// commit() is never reached, the temporary file goes with the AtomicFile.
// Where a new file in the target's place would lose what the target has (a
// second hard link, and what else the system keeps with a file: see each
// system's atomic_file.cc) or cannot be put there (the folder may not be
// written, the name leaves no room for the temporary file's, the system
// refuses), commit() rewrites the file in place instead: the whole new
// content over the old from its start, then the new length, so that it is
// never empty; a failed rewrite puts the old content back as far as the
// file system lets it. A reader meanwhile may find old and new bytes mixed,
// and a process killed between the two steps leaves the new content
// followed by the end of the old one until the next replacement. A new file
// whose name leaves no room for a temporary one is created under its own
// name, and removed again if commit() does not finish it.
// Refused, before anything is written: a target that is no regular file (a
// FIFO, a device, a socket, a pipe), one that is one of the kept files,
// looked at when the target is found and again on the file opened for a
// rewrite, and one reached through a symbolic link that another user may
// have planted (see linkRefusal in atomic_file_internal.h). What is made,
// renamed and removed beside the target is made in the folder found then,
// whatever becomes of its path meanwhile. Temporary files of this target
// that killed runs left behind are removed when the target is opened;
// those of runs still replacing it are not. A file held for the
// replacement (holdFiles) is let go just before the rename, and is the file
// written where it is rewritten in place, so that what held it keeps others
// from writing it until then.
class AtomicFile {
 public:
  // kept must outlive the AtomicFile; held is the target as holdFiles
  // holds it, or none.
  AtomicFile(const FileName& file, std::span<const KeptFile> kept, FileHandle held = {});
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Collected, and written whole by stage() or commit().
  void write(std::string_view bytes) { pending_ += bytes; }
  // Where the content is to be renamed into place: writes it to the
  // temporary file and puts it on the disk, the target still as it was. A
  // rewrite in place writes nothing before commit().
  void stage();
  // Whether commit() renames the temporary file into place, as far as is
  // known before trying.
  bool renames() const { return method_ == Method::rename; }
  // Puts the content in place, on disk, and closes the file.
  void commit();
  // The file replaced: the entry the name led to, symbolic links followed.
  const std::string& replaced() const;

 private:
  enum class Method {
    rename,   // a temporary file renamed over the target
    inPlace,  // the target rewritten from its start
  };

  // The name of the temporary file beside the target, which is removed with
  // the guard unless it was renamed into place first.
  class TemporaryPath {
   public:
    explicit TemporaryPath(const Target& target) : target_(target) {}
    TemporaryPath(const TemporaryPath&) = delete;
    TemporaryPath& operator=(const TemporaryPath&) = delete;
    ~TemporaryPath() { remove(); }

    // From now on the file of that name is the guard's to remove.
    void hold(std::string path) { path_ = std::move(path); }
    const std::string& path() const { return path_; }
    // Removes the file now, as far as it can be; then none is held.
    void remove();
    // The file is in place under the target's name: none is held.
    void release() { path_.clear(); }

   private:
    const Target& target_;
    std::string path_;
  };

  // why: what keeps the rename path from being used, for the message when
  // this user may write the file but not read it; action: what a failed
  // opening fails as. A target that does not exist yet is created under its
  // own name.
  void startInPlace(bool exists, const std::string& why);
  void openInPlace(const std::string& why, std::string_view action = "open");
  void createInPlace();
  void rewriteInPlace();

  FileName name_;
  std::span<const KeptFile> kept_;
  std::unique_ptr<Target> target_;  // the file that is replaced, and where
  std::string pending_;
  FileHandle held_;
  FileHandle file_;
  // After file_, so that the file is removed while it is still open: its
  // lock (or, on Windows, its open handle) shows until then that it is no
  // leftover.
  TemporaryPath temp_;
  Method method_ = Method::rename;
  bool staged_ = false;
};

// The file that replacing path writes: the entry the name matches, symbolic
// links followed (as far as they can be read).
std::string replacementTarget(std::string_view path);

// How an AtomicFile would put its content in place, as far as can be told
// before trying.
struct Replacement {
  bool exists = false;   // the target is there: replaced or rewritten, not created
  bool inPlace = false;  // rewritten (or created) under its own name, with no rename
  std::string why;       // for inPlace: what keeps a rename from being used
  bool busy = false;     // another program holds it so that a run waits for it (holdFiles)
};

// The symbolic links of other users on the way to the file that path names
// which a run follows, though it judges them by who made them (where it is
// root, or another user may write their folders), each in words with why
// it follows it: for the check's report. What it does not follow, the look
// before writing the file finds as its failure.
std::vector<std::string> followedLinks(std::string_view path);

// One file that replaceTogether replaces, and its new content.
struct Replacing {
  FileName file;
  std::span<const KeptFile> kept;  // as AtomicFile takes them
  std::string_view content;
};

// How long a run waits for another program that holds a file it replaces
// so that it cannot be replaced: far longer than a node takes to show a
// bulletin to a caller.
inline constexpr std::chrono::seconds kHeldFileLimit{60};

// The files that replaceTogether is to replace, held, or the file that
// another program holds so that none is.
struct Holds {
  std::vector<FileHandle> files;      // one for each file, in order; empty where none is held
  std::optional<FileName> busy = {};  // where none is held: the file another program holds
};

// Holds each of the files (those that exist), so that until replaceTogether
// has replaced it no other program can open it in a way that would keep it
// from being replaced; nothing is held where the system has no such thing
// (on POSIX). On Windows, a program that opened one sharing nothing but
// reading (a node showing a bulletin to a caller) keeps it from being
// renamed over and from being written: while one is held so, none is held,
// and it is tried again until deadline, then returned as busy. A break ends
// the wait at once.
Holds holdFiles(std::span<const FileName> files, std::chrono::steady_clock::time_point deadline);

// Replaces the files together, so that a failure before the first rename
// leaves every one as it was: each is looked at and opened (AtomicFile)
// in the order given, those that a rename puts in place are written to
// their temporary files and put on the disk, then renamed in that order,
// and only then are those rewritten in place rewritten, in that order. A
// break is looked for until the first rename, and not after it. A file not
// there yet that an earlier one will be (its name in another letter case)
// is replaced under the earlier one's name, as it would be found once that
// one is in place. Each file is replaced as held, its hold the one of the
// same place in holds (holdFiles), which it lets go of when it is replaced.
// Returns the file each replaced (AtomicFile::replaced), in that order.
std::vector<std::string> replaceTogether(std::span<const Replacing> files, Holds holds = {});

// Looks, without writing anything, at what an AtomicFile for path would meet
// before its first write, and fails with the message it would give; else
// tells how it would write the file. A folder it looks at is looked at once
// with the others of folders.
Replacement lookBeforeReplacing(const FileName& file, std::span<const KeptFile> kept,
                                FolderLooks& folders);

}  // namespace zemvar
