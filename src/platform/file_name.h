#pragma once

#include <string>
#include <string_view>

namespace zemvar {

// A file as the messages about it name it, and as it is opened: what it is
// to the run ("caller log", "work file"), its name as the user wrote it, and
// the name the letter-case matching found it under when that is another one
// (see foundName). Messages show it as `<what> "<path>"`, or as
// `<what> "<path>" (found as "<found>")`.
struct FileName {
  std::string_view what;  // a literal, or a text that outlives the value
  std::string path;
  std::string found = {};  // empty when path names the file itself

  // The name the file is opened under.
  const std::string& opened() const { return found.empty() ? path : found; }
};

}  // namespace zemvar
