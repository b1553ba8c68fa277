#pragma once

#include <string>
#include <vector>

namespace zemvar {

enum class Request { run, check, help, version, usage };

struct CommandLine {
  Request request;
  std::string callerLogPath;  // set when request is run or check
  std::string callerLogName;  // the same as typed, for messages
};

// The arguments joined with single blanks are the command-line text; its
// leading blanks are removed, and the whole rest, not split into words, is
// the caller log's name as typed.
std::string readCallerLogName(const std::vector<std::string>& arguments);

// The caller-log path: the name as typed with a to z upper-cased.
std::string readCallerLogPath(const std::vector<std::string>& arguments);

// A first argument of exactly "--check" asks for a check of the caller log
// that the other arguments name; any other text names the log of a run.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

}  // namespace zemvar
