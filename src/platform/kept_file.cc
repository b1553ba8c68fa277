#include "platform/kept_file.h"

namespace zemvar {
namespace {

bool sameIdentity(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

// Each kept entry is looked at once, and only where there is a file to
// tell it by: with nothing at the target and nothing open there, only
// their names can make them one.
const KeptFile* keptFileAt(const EntryLook& target, const std::optional<FileStamp>& opened,
                           std::span<const KeptFile> kept) {
  const std::optional<FileStamp> id = opened ? opened : stampAt(target);
  for (const KeptFile& file : kept) {
    const EntryLook entry =
        target.exists || opened ? lookAtEntry(file.entry) : EntryLook{file.entry};
    if (sameFile(target, entry)) return &file;
    if (!id) continue;
    if (file.read && sameIdentity(*id, *file.read)) return &file;
    // What the kept name leads to now was compared above by name; an open
    // file is compared with it by identity too.
    if (opened && !file.read) {
      std::optional<FileStamp> now = stampAt(entry);
      if (now && sameIdentity(*id, *now)) return &file;
    }
  }
  return nullptr;
}

}  // namespace zemvar
