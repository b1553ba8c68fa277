#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace zemvar {

// Replaces a file's content, keeping what the BBS relies on: its owner,
// group, mode and hard links. The new content goes to a temporary file
// created beside the target, given the target's owner, group and mode, and
// renamed over it by commit(); then the directory is synced, so that a
// power cut cannot lose the new name. Until then the target keeps its old
// content; if commit() is never reached the destructor removes the
// temporary file. Where a rename would lose something (the file has a
// second hard link, or the temporary file cannot be given its owner, group
// or mode) or cannot be made (the directory may not be written), commit()
// rewrites the file in place instead: the whole new content over the old
// from its start, then the new length, so that it is never empty; a failed
// rewrite puts the old content back as far as the file system lets it.
// Temporary files of this target that a killed run left behind are removed
// when the target is opened.
class AtomicFile {
 public:
  // `what` names the file in messages ("monochrome bulletin").
  AtomicFile(std::string_view path, std::string_view what);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::string_view bytes);
  // Puts the content in place, on disk, and closes the file.
  void commit();

 private:
  enum class Method {
    rename,   // a temporary file renamed over the target
    inPlace,  // the target rewritten from its start, the content kept until commit()
    direct,   // a device or FIFO, written to as it comes
  };

  void openInPlace();
  void discardTemporary();
  void rewriteInPlace();
  void syncDirectory();

  std::string path_;  // as the configuration gives it, for messages
  std::string what_;
  std::string target_;  // the file that is replaced, links followed
  std::string temp_;    // empty when there is no temporary file to remove
  std::string pending_;
  FileHandle file_;
  Method method_ = Method::rename;
};

// The file that replacing path writes: the entry the name matches, symbolic
// links followed (as far as they can be read).
std::string replacementTarget(std::string_view path);

// Looks, without writing anything, at what an AtomicFile for path would meet
// before its first write, and fails with the message it would give.
void checkReplaceable(std::string_view path, std::string_view what);

}  // namespace zemvar
