#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "run/outputs.h"

namespace zemvar {

enum class Request { run, check, help, version, usage };

struct CommandLine {
  Request request = Request::usage;
  // For a run or a check: the caller log's name as typed, for messages, and
  // that name with a to z upper-cased, the key the log is looked up by.
  std::string callerLogName;
  std::string callerLogKey;
  // What a message about the caller log adds where no file has that name:
  // the options typed after it, which are part of the name, and what in
  // the name this system does not take as a folder. Empty for none.
  std::string callerLogHint;
  // The files that the options of the output forms name, by form; and how
  // many calls the recent-callers list holds, which --recent sets for the
  // forms of the list.
  std::map<OutputKind, std::string> paths;
  std::size_t recent = 10;
  // --quiet: a run shows no display and writes nothing on standard output,
  // nor that it waits for another run; its failure is still its one line.
  bool quiet = false;
  // The directory the run works in (-C), as if started there; empty: where
  // it was started.
  std::string directory;
  // The node whose last call a run takes (--node), 1 to 8; 0: the log's
  // last call, whatever its node.
  int node = 0;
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

// The usage, which a usage error and --help show, and the help that
// follows it: every option, those of the output forms as kOutputForms
// names them.
std::string usageText();
std::string helpText();

}  // namespace zemvar
