#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zemvar {

enum class Request { run, check, help, version, usage };

// The recent-callers list a run is asked for: how many calls it holds and
// the files it goes to; an empty path is a form not asked for, and a list
// with neither path is none.
struct RecentList {
  std::size_t count = 10;
  std::string monoPath;
  std::string ansiPath;
};

struct CommandLine {
  Request request = Request::usage;
  // For a run or a check: the caller log's name as typed, for messages, and
  // that name with a to z upper-cased, the key the log is looked up by.
  std::string callerLogName;
  std::string callerLogKey;
  RecentList recent;
  // For Request::usage: what is wrong with the command line, to be shown
  // before the usage.
  std::string usageError;
};

// What the program's arguments ask for. Options come first, in any order,
// each at most once; "--" ends them. The first argument that does not begin
// with "-", and every argument after it whatever it holds, name the caller
// log: joined with single blanks, leading blanks removed, not split into
// words. --help, -h (and "/?" where that is the system's way) and --version
// stand alone.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace zemvar
