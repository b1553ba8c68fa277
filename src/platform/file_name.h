#pragma once

#include <string>
#include <string_view>

namespace zemvar {

// A file as the messages about it name it, and as it is opened: what it is
// to the run ("caller log", "work file"), its name as the user wrote it, and
// the name the letter-case matching found it under when that is another one
// (see foundName). Messages show it as describeFile (failure.h) does:
// `<what> "<path>"`, or `<what> "<path>" (found as "<found>")`, followed by
// where the working directory is for one of the program's own files.
struct FileName {
  std::string_view what;  // a literal, or a text that outlives the value
  std::string path;
  std::string found = {};  // empty when path names the file itself
  // zemvar.cfg, zemvar.dat, zemvar.log and the working directory "." itself:
  // named without a folder, wherever the program was started.
  bool inWorkingDirectory = false;
  // The name that the letter-case matching gave the file for the run (see
  // matchNames), which it is looked at, opened and created under from then
  // on without being matched again: its found name, or for a file whose
  // messages show none (an output), the entry its path matched. Empty
  // until then, and where nothing is kept (on Windows, whose system
  // matches names itself).
  std::string matched = {};
  // What every failure message about the file adds after its reason: why
  // the name may not be the one that was meant (the caller log's, where
  // no file has it). Empty for none.
  std::string hint = {};

  // The name the file is opened under.
  const std::string& opened() const { return found.empty() ? path : found; }
};

}  // namespace zemvar
