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

}  // namespace zemvar::test
