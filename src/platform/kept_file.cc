#include "platform/kept_file.h"

namespace zemvar {
namespace {

bool sameIdentity(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

const KeptFile* keptFileAt(const std::string& target, const std::optional<FileStamp>& opened,
                           std::span<const KeptFile> kept) {
  std::optional<FileStamp> id = opened ? opened : stampAt(target);
  for (const KeptFile& file : kept) {
    if (sameFile(target, file.entry)) return &file;
    if (!id) continue;
    if (file.read && sameIdentity(*id, *file.read)) return &file;
    // What the kept name leads to now was compared above by name; an open
    // file is compared with it by identity too.
    if (opened && !file.read) {
      std::optional<FileStamp> now = stampAt(file.entry);
      if (now && sameIdentity(*id, *now)) return &file;
    }
  }
  return nullptr;
}

}  // namespace zemvar
