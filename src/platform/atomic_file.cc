/*
 * Builds the name prefix that ties temporary files to their target, sweeps up leftovers carrying
 * it, and deletes the one a guard still holds.
 */
#include "platform/atomic_file.h"

#include <algorithm>

#include "platform/atomic_file_internal.h"

namespace zemvar {
namespace {

bool isRandomPart(std::string_view text) {
  return text.size() == kTemporaryRandom &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

}  // namespace

std::string temporaryPrefix(std::string_view base) {
  // Appended rather than "." + ..., which GCC 12 at -O3 takes for an
  // overlapping copy.
  std::string prefix = ".";
  return prefix.append(base).append(".zemvar-");
}

// dir is empty or ends in its separator, since names are appended to it directly.
void removeLeftovers(const std::string& dir, std::string_view base) {
  const std::string prefix = temporaryPrefix(base);
  // The prefix alone is not enough: a tail such as "bak.txt" fails on its dot, so that file stays.
  for (const std::string& name : namesStartingWith(dir, prefix))
    if (isRandomPart(std::string_view(name).substr(prefix.size()))) removeIfAbandoned(dir + name);
}

// Clearing the path makes a second call, such as the destructor's, do nothing.
void AtomicFile::TemporaryPath::remove() {
  if (!path_.empty()) removeQuietly(FileName{"temporary file", path_});
  path_.clear();
}

}  // namespace zemvar
