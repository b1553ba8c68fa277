#pragma once

#include <string>
#include <string_view>

#include "platform/native_handle.h"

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
  NativeHandle fd_ = kNoHandle;
  bool direct_ = false;  // target is a device or FIFO: written in place
};

}  // namespace zemvar
