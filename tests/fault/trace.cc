/*
 * Parses the shim's trace file for the fault tests, one TracedCall per line.
 */
#include "fault/trace.h"

#include <sstream>

#include "temp_dir.h"

namespace zemvar::test {

std::vector<TracedCall> readTrace(const std::string& path) {
  std::vector<TracedCall> calls;
  if (!exists(path)) return calls;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    TracedCall call;
    std::string result, mark;
    fields >> call.number >> call.name >> call.path >> result >> mark;
    // A line without a fifth field leaves mark empty, so its call counts as not failed.
    call.failed = mark == "FAILED" || mark == "SHORT";
    calls.push_back(call);
  }
  return calls;
}

}  // namespace zemvar::test
