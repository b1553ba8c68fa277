#pragma once

// Inside the platform layer, between the halves of AtomicFile: how its
// temporary files are named and which of them a replacement clears away,
// written once (atomic_file.cc), and the steps of that clearing that each
// system takes its own way (posix/atomic_file.cc, win32/atomic_file.cc).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zemvar {

// A temporary file is named "." + the target's name + ".zemvar-" +
// kTemporaryRandom letters or digits, chosen afresh for each: the part of
// that name before the random one, for a target named base.
std::string temporaryPrefix(std::string_view base);
inline constexpr std::size_t kTemporaryRandom = 6;

// Removes the temporary files of base in dir (a folder's path ending in its
// separator, or "" for the working folder) that runs ended outright (a
// power cut, a killed process) left behind, and no others: not those of
// runs still replacing the target. Best effort: a leftover only takes
// room, so a folder this user may not list, or a leftover it may not open
// or delete (another user's run left it), must not keep the bulletin from
// being written.
void removeLeftovers(const std::string& dir, std::string_view base);

// The names of the entries of dir (as above) that begin with prefix, as the
// system matches names: to the letter on POSIX, whatever their letter case
// on Windows. None where dir cannot be read.
std::vector<std::string> namesStartingWith(const std::string& dir, std::string_view prefix);

// Removes the file at path where it is a temporary file that no live run
// holds; leaves alone one that a run holds, and what is no regular file.
void removeIfAbandoned(const std::string& path);

}  // namespace zemvar
