#pragma once

namespace zemvar {

// Ctrl-Z, which ends a text file for the BBS and its programs: a file is
// read up to its first one, and an entry added to a log starts at one that
// stands among the log's last bytes.
inline constexpr char kEndMark = 26;

}  // namespace zemvar
