#pragma once

#include <string>
#include <vector>

namespace zemvar {

enum class Request { run, help, version, usage };

struct CommandLine {
  Request request;
  std::string callerLogPath;  // set when request is run
};

// The arguments joined with single blanks are the command-line text; its
// leading blanks are removed and a to z upper-cased, and the whole rest, not
// split into words, is the caller-log path.
std::string readCallerLogPath(const std::vector<std::string>& arguments);

CommandLine readCommandLine(const std::vector<std::string>& arguments);

}  // namespace zemvar
