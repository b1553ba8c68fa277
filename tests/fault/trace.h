#pragma once

#include <string>
#include <vector>

namespace zemvar::test {

// One call of a run traced by the shim (shim.cc), as it reports it.
struct TracedCall {
  long number;
  std::string name, path;
  bool failed;  // the call the shim was told to fail
};

// The calls of the trace file at path, in order; none if there is no file.
std::vector<TracedCall> readTrace(const std::string& path);

// The environment that has a run load the shim, watching the files below
// dir; its other variables (ZEMVAR_FAULT_TRACE, ...) come on top.
std::vector<std::string> shimVariables(const std::string& dir);

// The calls of a run on CALLER.LOG in a copy of dir as it stands, traced to
// the file trace, so that a test can pick the call to hold a run of dir at;
// none, and a failed test, where that run does not succeed.
std::vector<TracedCall> callsOfACopy(const std::string& dir, const std::string& trace);

}  // namespace zemvar::test
