#pragma once

#include <string>
#include <vector>

namespace zemvar {

enum class Request { run, check, help, version, usage };

struct CommandLine {
  Request request;
  // For a run or a check: the caller log's name as typed, for messages, and
  // that name with a to z upper-cased, the key the log is looked up by.
  std::string callerLogName;
  std::string callerLogKey;
};

// A first argument of exactly "--check" asks for a check of the caller log
// that the other arguments name; any other text names the log of a run:
// the arguments joined with single blanks, leading blanks removed, not
// split into words.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace zemvar
