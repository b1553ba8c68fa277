/*
 * Runs the program on a copy of a directory and turns the trace that run leaves into a list of
 * calls, so finding out which calls a run makes does not alter the directory.
 */
#include "fault/trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "program.h"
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
    // result is read only to reach the mark behind it. A line that ends after result leaves mark
    // empty, so failed is false.
    fields >> call.number >> call.name >> call.path >> result >> mark;
    call.failed = mark == "FAILED" || mark == "SHORT";
    calls.push_back(call);
  }
  return calls;
}

std::vector<std::string> shimVariables(const std::string& dir) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {"LD_PRELOAD=" ZEMVAR_FAULT_SHIM, "ZEMVAR_FAULT_DIR=" + dir,
          // The shim comes before the sanitizer runtime in the load order.
          std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
}

std::vector<TracedCall> callsOfACopy(const std::string& dir, const std::string& trace) {
  TempDir copy;
  std::filesystem::copy(dir, copy.path(), std::filesystem::copy_options::recursive);
  std::vector<std::string> variables = shimVariables(copy.path());
  variables.push_back("ZEMVAR_FAULT_TRACE=" + trace);
  Outcome traced = runProgram(copy.path(), {"CALLER.LOG"}, {.environment = variables});
  EXPECT_EQ(traced.status, 0) << traced.err;
  // EXPECT, unlike ASSERT, may stand in a function that returns a value, so a failed run is
  // reported and the caller still gets an empty list.
  return traced.status == 0 ? readTrace(trace) : std::vector<TracedCall>{};
}

}  // namespace zemvar::test
