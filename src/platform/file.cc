#include "platform/file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/atomic_file_internal.h"
#include "platform/end_mark.h"
#include "platform/failure.h"
#include "platform/file_internal.h"
#include "platform/kept_file.h"
#include "platform/system_error.h"

namespace zemvar {
namespace {

// The memo that workingDirectory() answers from, while one lives.
WorkingDirectoryMemo* memo = nullptr;

}  // namespace

WorkingDirectoryMemo::WorkingDirectoryMemo() {
  if (!memo) memo = this;
}

WorkingDirectoryMemo::~WorkingDirectoryMemo() {
  if (memo == this) memo = nullptr;
}

WorkingDirectory workingDirectory() {
  if (!memo) return askWorkingDirectory();
  if (!memo->known_) memo->known_ = askWorkingDirectory();
  return *memo->known_;
}

SystemError folderWriteError(std::string_view folder, FolderLooks& folders) {
  auto [look, fresh] = folders.try_emplace(std::string(folder));
  if (fresh) look->second = folderWriteError(folder);
  return look->second;
}

std::string nameOf(const FileName& file) {
  return file.matched.empty() ? resolvePath(file.opened()) : file.matched;
}

bool sameFile(const std::string& a, const std::string& b) {
  return sameFile(lookAtEntry(a), lookAtEntry(b));
}

namespace {

// Where the log's name leads; fails, as the opening, where it leads through
// a link that the run does not follow.
Place placeOfLog(const FileName& file) {
  Place place = placeOf(nameOf(file));
  if (std::string why = linkRefusal(place.links); !why.empty()) failFile("open", file, why);
  return place;
}

}  // namespace

void appendAtEndMark(const FileName& file, std::string_view bytes, std::chrono::seconds limit,
                     std::span<const KeptFile> kept) {
  constexpr std::size_t kTail = 128;
  HeldLog log = holdLog(file, placeOfLog(file), limit);
  if (SystemError error =
          log.created ? giveNewFileItsOwner(log.handle, log.place) : SystemError{}) {
    removeCreatedLog(log);
    failSystem("create", file, error);
  }
  // What is written is the file opened, whatever the name leads to by now;
  // one that the opening created is none of the kept files.
  if (!log.created && !kept.empty()) {
    const FileName opened{file.what, file.path, file.found, file.inWorkingDirectory, log.path};
    if (const KeptFile* own =
            keptFileAt(lookAtEntry(findEntry(opened)), stampOf(log.handle, file), kept))
      failFile("use", file, own->reason);
  }

  // The bytes from the writing position to the old end: what the entry
  // overwrites, kept so that a failed append can be undone.
  std::array<char, kTail> tail;
  std::uint64_t tailStart = log.size > kTail ? log.size - kTail : 0;
  std::size_t tailSize = readAllAt(
      log.handle, {tail.data(), static_cast<std::size_t>(log.size - tailStart)}, tailStart, file);
  const void* mark = std::memchr(tail.data(), kEndMark, tailSize);
  std::size_t markOffset =
      mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - tail.data()) : tailSize;
  std::uint64_t position = tailStart + markOffset;
  std::string_view overwritten(tail.data() + markOffset, tailSize - markOffset);

  std::string_view failed = "write";
  SystemError error = writeAllAt(log.handle, bytes, position);
  if (!error) error = syncFile(log.handle);
  // A new log's name is on the disk only once its folder is synced too.
  if (!error && log.created) {
    failed = "sync";
    error = syncFolder(log.place);
  }
  if (!error) {
    failed = "close";
    error = log.handle.close();
  }
  if (!error) return;
  if (log.created) {
    removeCreatedLog(log);
  } else {
    // A failed close let go of the log: it is put back only if it can be
    // held again and no other entry came meanwhile.
    FileHandle reopened;
    if (log.handle.native() == kNoHandle)
      reopened = holdLogAgain(log, std::max(log.size, position + bytes.size()));
    const FileHandle& restore = log.handle.native() != kNoHandle ? log.handle : reopened;
    if (restore.native() != kNoHandle) putBackQuietly(restore, overwritten, position, log.size);
  }
  if (failed == "sync") failFolderSync(file, error);
  failSystem(failed, file, error);
}

void failFolderSync(const FileName& file, SystemError error) {
  const std::string what = "directory of " + std::string(file.what);
  failSystem("sync", FileName{what, file.path, file.found}, error);
}

std::string ownerNote(const std::string& path, std::string_view subject) {
  const std::string owner = ownerOf(path);
  const std::string user = runUser();
  if (owner.empty() || owner == user) return {};
  return "; " + std::string(subject) + " belongs to " + owner + "; this run is " + user;
}

void lookBeforeAppending(const FileName& file, FolderLooks& folders) {
  placeOfLog(file);
  lookAtLog(file, folders);
}

void putBackQuietly(const FileHandle& handle, std::string_view bytes, std::uint64_t offset,
                    std::uint64_t size) noexcept {
  (void)writeAllAt(handle, bytes, offset);
  (void)setFileSize(handle, size);
}

void failIfSpecial(std::string_view action, const FileName& file, const std::string& target,
                   std::string_view kind) {
  if (kind.empty()) return;
  std::string reason = "it is ";
  if (target != nameOf(file))
    reason.append("a symbolic link to ").append(inQuotes(target)).append(", which is ");
  failFile(action, file, reason.append(kind).append(", not a regular file"));
}

}  // namespace zemvar
