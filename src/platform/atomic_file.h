#pragma once

#include <string>
#include <string_view>

namespace zemvar {

// Replaces a file whole or not at all: the new content goes to a temporary
// file created beside the target and is renamed over it by commit(). Until
// then the target keeps its old content; if commit() is never reached the
// destructor removes the temporary file.
class AtomicFile {
 public:
  // `what` names the file in messages ("monochrome bulletin").
  AtomicFile(std::string_view path, std::string_view what);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::string_view bytes);
  // Flushes to disk, closes and renames over the target.
  void commit();

 private:
  std::string path_;  // as the configuration gives it, for messages
  std::string what_;
  std::string target_;  // the file that is replaced, links followed
  std::string temp_;    // empty when there is no temporary file to remove
  int fd_ = -1;
  bool direct_ = false;  // target is a device or FIFO: written in place
};

// The file that replacing path writes: the entry the name matches, symbolic
// links followed (as far as they can be read).
std::string replacementTarget(std::string_view path);

// Looks, without writing anything, at what an AtomicFile for path would meet
// before its first write, and fails with the message it would give.
void checkReplaceable(std::string_view path, std::string_view what);

}  // namespace zemvar
