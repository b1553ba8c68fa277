#include "platform/atomic_file.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "platform/atomic_file_internal.h"
#include "platform/failure.h"
#include "platform/file_internal.h"
#include "platform/interrupt.h"
#include "platform/startup.h"

namespace zemvar {
namespace {

bool isRandomPart(std::string_view text) {
  return text.size() == kTemporaryRandom &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

// The reasons a rename cannot be used, for the check's report and for the
// message about a rewrite in place that cannot read the file.
constexpr const char* kOtherLinks = "it has another hard link";
constexpr const char* kNameTooLong = "its name is too long for a temporary file beside it";

const char* lossReason(RenameLoss loss) {
  switch (loss) {
    case RenameLoss::none:
      break;
    case RenameLoss::mountPoint:
      return "it is a mount point";
    case RenameLoss::attributes:
      return "it has an access list or extended attributes that a new file would not get";
    case RenameLoss::attributesUnread:
      return "its extended attributes cannot be read";
    case RenameLoss::folderDefault:
      return "its folder's default access list would give a new file another one";
    case RenameLoss::owner:
      return "this user cannot give a new file its owner and group";
    case RenameLoss::label:
      return "a new file there does not get its security label or other attributes";
  }
  return "";
}

std::string folderNotWritable(const std::string& target) {
  return "its folder " + inQuotes(folderOf(target)) + " is not writable";
}

// The target as a replacement meets it before its first write: where it
// is, and what it is. Fails where a replacement cannot even begin.
Target findTarget(const FileName& file, std::span<const KeptFile> kept) {
  Target target = lookAtTarget(nameOf(file));
  // Only a missing file is a new one; any other error would lose the old
  // file's mode and owner.
  if (target.error) failSystem("create", file, target.error);
  if (std::string why = linkRefusal(target.place.links); !why.empty())
    failFile(target.exists ? "replace" : "create", file, why);
  // Found anew just before it is written, since the name may have been
  // pointed at the run's own files after the configuration was checked.
  if (const KeptFile* own = keptFileAt(target.look, std::nullopt, kept))
    failFile("use", file, own->reason);
  if (!target.exists) return target;
  failIfSpecial("replace", file, target.path, target.kind);
  // A file the process may not write stays as it is, as when opening it for
  // writing would fail: a rename over it would take no notice of its mode.
  if (!target.writeRefusal.empty()) failFile("replace or rewrite", file, target.writeRefusal);
  return target;
}

// The temporary file beside the target could not be made: where the folder
// refuses it, the message says so, since the file itself may be writable.
[[noreturn]] void failBeside(const Target& target, const FileName& file, SystemError error) {
  if (!deniesWriting(error)) failSystem("create", file, error);
  failFile(target.exists ? "replace" : "create", file,
           folderNotWritable(target.path) + ": " + systemText(error) +
               (deniesAccess(error) ? ownerNote(folderOf(target.path), "the folder") : ""));
}

// A rewrite in place reads the old content, so that a failed one can put
// it back: a file this user may only write is refused.
[[noreturn]] void failUnreadable(const Target& target, const FileName& file,
                                 const std::string& why) {
  failFile("rewrite", file,
           why +
               ", so it is rewritten in place, which reads it too (to put back what a failed "
               "rewrite overwrote), and this user may not read it" +
               ownerNote(target.path, "it"));
}

// Fails as opening the target for a rewrite in place would: as action, or
// for a file this user may write but not read, as a rewrite.
[[noreturn]] void failOpenInPlace(const Target& target, const FileName& file, SystemError error,
                                  const std::string& why, std::string_view action = "open") {
  if (deniesAccess(error) && !accessError(target, false)) failUnreadable(target, file, why);
  failSystem(action, file, error);
}

// Why a new file cannot be renamed over an existing target, as far as is
// known before trying; empty when it can. For a new target, whether one
// must be created under its own name.
std::string renameRefused(const Target& target) {
  std::string dir = directoryOf(target.path);
  bool fits = temporaryNameFits(target, std::string_view(target.path).substr(dir.size()));
  if (!target.exists) return fits ? "" : kNameTooLong;
  // A rename would leave the old content under the other names.
  if (target.links > 1) return kOtherLinks;
  if (!fits) return kNameTooLong;
  return lossReason(renameLoss(target));
}

}  // namespace

std::string temporaryPrefix(std::string_view base) {
  // Appended rather than "." + ..., which GCC 12 at -O3 takes for an
  // overlapping copy.
  std::string prefix = ".";
  return prefix.append(base).append(".zemvar-");
}

std::string temporaryName(std::string_view base) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  std::string name = temporaryPrefix(base);
  for (std::size_t i = 0; i < kTemporaryRandom; ++i) name += kLetters[letter(random)];
  return name;
}

namespace {

// Whether the run judges the link by who made it.
bool judged(const LinkOnPath& link) { return runsWithAllRights() || link.sharedFolder; }

bool followed(const LinkOnPath& link) {
  return !judged(link) || link.byRoot || link.byRunUser ||
         (link.targetExists && link.byTargetOwner);
}

// Who follows judged links, and where.
std::string judge() {
  return runsWithAllRights()
             ? "a run as root"
             : "in a folder that other users may write, this run (" + runUser() + ")";
}

}  // namespace

std::string linkRefusal(const std::vector<LinkOnPath>& links) {
  for (const LinkOnPath& link : links) {
    if (followed(link)) continue;
    std::string why =
        link.named ? "it is " : "its path leads through " + inQuotes(link.path) + ", ";
    why += "a symbolic link of " + link.owner + " to " + inQuotes(link.target) + ", which " +
           (link.targetExists ? "belongs to " + link.targetOwner : std::string("does not exist"));
    why += runsWithAllRights()
               ? ": a run as root"
               : ", in a folder that other users may write: there this run (" + runUser() + ")";
    return why + (link.targetExists ? " follows another user's link only to a file of that user"
                                    : " creates no file where another user's link points");
  }
  return {};
}

std::vector<std::string> followedLinks(std::string_view path) {
  std::vector<std::string> words;
  for (const LinkOnPath& link : placeOf(resolvePath(path)).links) {
    if (!judged(link) || link.byRunUser || !followed(link)) continue;
    words.push_back(judge() + " follows " + inQuotes(link.path) + ", a symbolic link of " +
                    link.owner + ", as " +
                    (link.byRoot ? std::string("it belongs to root")
                                 : "that user owns the file it points at too"));
  }
  return words;
}

SystemError giveNewFileItsOwner(const FileHandle& made, const Place& place) {
  return runsWithAllRights() ? giveFolderOwner(made, place) : SystemError{};
}

void removeLeftovers(const Target& target, std::string_view base) {
  const std::string prefix = temporaryPrefix(base);
  for (const std::string& name : namesStartingWith(target, prefix))
    if (isRandomPart(std::string_view(name).substr(prefix.size()))) removeIfAbandoned(target, name);
}

void AtomicFile::TemporaryPath::remove() {
  if (!path_.empty()) removeTemporary(target_, path_);
  path_.clear();
}

AtomicFile::AtomicFile(const FileName& file, std::span<const KeptFile> kept, FileHandle held)
    : name_(file),
      kept_(kept),
      target_(std::make_unique<Target>(findTarget(file, kept))),
      held_(std::move(held)),
      temp_(*target_) {
  const Target& target = *target_;
  std::string dir = directoryOf(target.path);
  std::string base = target.path.substr(dir.size());
  removeLeftovers(target, base);
  if (std::string why = renameRefused(target); !why.empty()) {
    startInPlace(target.exists, why);
    return;
  }

  Opened made = makeTemporary(target, base, name_);
  // A folder the process may not write still holds a file it may.
  if (deniesAccess(made.error) && target.exists) {
    openInPlace(folderNotWritable(target.path));
    return;
  }
  if (isNameTooLong(made.error)) {
    startInPlace(target.exists, kNameTooLong);
    return;
  }
  if (made.error) failBeside(target, name_, made.error);
  // From here on, a failure leaves no temporary file behind: the members
  // remove it and close it.
  file_ = std::move(made.handle);
  temp_.hold(made.path);
  // Whether the temporary file has all a rename must keep is known only
  // now: the owner, group, mode and attributes it could be given.
  RenameLoss loss = giveWhatTheTargetHas(file_, target, name_);
  if (loss == RenameLoss::none && !target.exists) {
    if (SystemError error = giveNewFileItsOwner(file_, target.place))
      failSystem("create", name_, error);
  }
  if (loss == RenameLoss::none) return;
  temp_.remove();
  file_.close();
  openInPlace(lossReason(loss));
}

AtomicFile::~AtomicFile() = default;

const std::string& AtomicFile::replaced() const { return target_->path; }

void AtomicFile::startInPlace(bool exists, const std::string& why) {
  if (exists)
    openInPlace(why);
  else
    createInPlace();
}

void AtomicFile::openInPlace(const std::string& why, std::string_view action) {
  method_ = Method::inPlace;
  const Target& target = *target_;
  // Held, it is open to no other writer: this run's second opening too.
  Opened opened =
      held_.native() != kNoHandle ? Opened{std::move(held_), {}} : openForRewrite(target);
  if (opened.error) failOpenInPlace(target, name_, opened.error, why, action);
  file_ = std::move(opened.handle);
  // What is written is the file opened, whatever the name leads to by now.
  failIfSpecial("replace", name_, target.path, fileKind(file_, name_));
  if (const KeptFile* own = keptFileAt(lookAtEntry(target.path), stampOf(file_, name_), kept_))
    failFile("use", name_, own->reason);
}

// Created empty under its own name and held as a temporary file, so that
// it goes again unless the rewrite finishes it.
void AtomicFile::createInPlace() {
  method_ = Method::inPlace;
  Opened made = createForRewrite(*target_);
  if (made.error) failBeside(*target_, name_, made.error);
  temp_.hold(made.path);
  file_ = std::move(made.handle);
  if (SystemError error = giveNewFileItsOwner(file_, target_->place))
    failSystem("create", name_, error);
}

void AtomicFile::stage() {
  if (method_ != Method::rename || staged_) return;
  if (SystemError error = writeAll(file_, pending_)) failSystem("write", name_, error);
  if (SystemError error = syncFile(file_)) failSystem("write", name_, error);
  staged_ = true;
}

// Renamed while still open, so that it shows it is no leftover until its
// temporary name is gone.
void AtomicFile::commit() {
  if (method_ == Method::inPlace) return rewriteInPlace();
  stage();
  // A file open even to this run is one the system renames nothing over.
  (void)held_.close();
  Renamed renamed = renameOver(temp_.path(), *target_);
  if (renamed.error) {
    // A mount point, another file system or a file held open, that was not
    // seen before: the file itself can still be written.
    if (!renamed.inPlaceLeft) failSystem("replace", name_, renamed.error);
    temp_.remove();
    // Where even that cannot open it, the replacement has failed.
    openInPlace("renaming a new file over it fails (" + systemText(renamed.error) + ")", "replace");
    return rewriteInPlace();
  }
  temp_.release();
  closeFile(file_, name_);
  syncFolderOf(*target_, name_);
}

// The whole new content from the start of the file, then the new length,
// so that the file is never empty or shorter than either content. A reader
// meanwhile may find old and new bytes mixed, and a process killed between
// the two steps leaves the new content followed by the end of the old one.
// A write or truncation that fails puts the old content back.
void AtomicFile::rewriteInPlace() {
  std::uint64_t oldSize = stampOf(file_, name_).size;
  std::uint64_t newSize = pending_.size();
  std::string old(static_cast<std::size_t>(std::min(oldSize, newSize)), '\0');
  old.resize(readAllAt(file_, old, 0, name_));
  SystemError error = writeAllAt(file_, pending_, 0);
  if (!error && newSize < oldSize) error = setFileSize(file_, newSize);
  if (error) {
    putBackQuietly(file_, old, 0, oldSize);
    failSystem("write", name_, error);
  }
  if (SystemError synced = syncFile(file_)) failSystem("write", name_, synced);
  const bool created = !temp_.path().empty();
  closeFile(file_, name_);
  temp_.release();  // a file created for the rewrite is the target now
  // Its name is on the disk only once its folder is synced, as after a rename.
  if (created) syncFolderOf(*target_, name_);
}

namespace {

// The hold among those made so far that is of the same file as file, if
// any: both bulletin lines may name one file.
FileHandle* holdOfSameFile(Holds& holds, std::span<const FileName> files, const FileName& file) {
  for (std::size_t i = 0; i < holds.files.size(); ++i)
    if (holds.files[i].native() != kNoHandle && sameFile(findEntry(files[i]), findEntry(file)))
      return &holds.files[i];
  return nullptr;
}

}  // namespace

Holds holdFiles(std::span<const FileName> files, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollBreak();
    Holds holds;
    for (const FileName& file : files) {
      Opened held = holdForReplacing(file.opened());
      if (isHeldByAnother(held.error)) {
        // Held by this run already, it is held for neither output, as the
        // hold for one would keep the other from writing it.
        if (FileHandle* same = holdOfSameFile(holds, files, file)) {
          (void)same->close();
          holds.files.emplace_back();
          continue;
        }
        holds.busy = file;
        break;
      }
      // What else keeps it from being held, the replacement meets itself.
      holds.files.push_back(std::move(held.handle));
    }
    if (!holds.busy) return holds;
    // Let go of while the run waits, as nodes may show them meanwhile.
    holds.files.clear();
    if (std::chrono::steady_clock::now() >= deadline) return holds;
    pauseBeforeRetry();
  }
}

std::vector<std::string> replaceTogether(std::span<const Replacing> files, Holds holds) {
  holds.files.resize(std::max(holds.files.size(), files.size()));
  // Made in place, as an AtomicFile does not move.
  std::deque<AtomicFile> opened;
  for (std::size_t i = 0; i < files.size(); ++i) {
    pollBreak();
    const Replacing& each = files[i];
    FileName file = each.file;
    for (const AtomicFile& before : opened) {
      if (!mayMatchNow(file, before.replaced())) continue;
      const std::string target = findEntry(file);
      if (!entryExists(target) && sameFile(target, before.replaced()))
        file.matched = before.replaced();
    }
    opened.emplace_back(file, each.kept, std::move(holds.files[i])).write(each.content);
  }
  for (AtomicFile& file : opened) {
    pollBreak();
    file.stage();
  }
  pollBreak();
  std::vector<AtomicFile*> rewrites;
  for (AtomicFile& file : opened) {
    if (file.renames())
      file.commit();
    else
      rewrites.push_back(&file);
  }
  for (AtomicFile* file : rewrites) file->commit();
  std::vector<std::string> replaced(opened.size());
  std::transform(opened.begin(), opened.end(), replaced.begin(),
                 [](const AtomicFile& file) { return file.replaced(); });
  return replaced;
}

std::string replacementTarget(std::string_view path) {
  return lookAtTarget(resolvePath(path)).path;
}

Replacement lookBeforeReplacing(const FileName& file, std::span<const KeptFile> kept,
                                FolderLooks& folders) {
  Target target = findTarget(file, kept);
  SystemError folderError = folderWriteError(folderOf(target.path), folders);
  std::string why = renameRefused(target);
  if (!target.exists) {
    if (folderError) failBeside(target, file, folderError);
    return {false, !why.empty(), why};
  }
  // Held by another program, it can be opened for writing only once that
  // program lets go of it, which a run waits for.
  const bool busy = isHeldByAnother(holdForReplacing(target.path).error);
  // What the run meets only on trying: a folder that refuses the temporary
  // file, an owner or group the temporary file cannot be given.
  if (why.empty() && deniesAccess(folderError)) why = folderNotWritable(target.path);
  if (why.empty() && !canGiveOwner(target)) why = lossReason(RenameLoss::owner);
  if (why.empty()) {
    if (folderError) failBeside(target, file, folderError);
    return {true, false, why, busy};
  }
  if (SystemError error = busy ? SystemError{} : accessError(target, true))
    failOpenInPlace(target, file, error, why);
  return {true, true, why, busy};
}

}  // namespace zemvar
