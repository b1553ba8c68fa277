#pragma once

#include <string>
#include <vector>

namespace zemvar::test {

// How a run of the built program ended.
struct Outcome {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out, err;
};

// How the program is started besides its arguments.
struct Start {
  std::vector<std::string> environment = {};  // variables added or replaced, "NAME=value"
  // A command (found on PATH) that is run with the program's command line
  // after its own words; none when empty.
  std::vector<std::string> launcher = {};
  // Standard output a pipe whose reading end is closed before the program
  // starts, as when the reader has gone; out is then empty.
  bool closedOutput = false;
};

// Runs the built program in dir with the given arguments, standard input
// from /dev/null and both outputs captured.
Outcome runProgram(const std::string& dir, const std::vector<std::string>& arguments,
                   const Start& start = {});

}  // namespace zemvar::test
