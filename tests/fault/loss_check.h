#pragma once

#include <map>
#include <string>

#include "program.h"

namespace zemvar::test {

using Files = std::map<std::string, std::string>;  // as snapshot() gives

// What a run in a BBS directory may leave, when something fails part way.
struct Promise {
  Files before;          // the directory before the run
  Files normal;          // after the same run where nothing fails
  std::string workFile;  // the work file a whole copy pass writes
};

// Checks that a run lost nothing: it ended with status 0 and left exactly
// the normal outputs (a killed run's leftover temporary file may stay), or
// with status 1 and one line on standard error, each output file as before
// or as normal (none torn), the work file holding only whole copied lines,
// no other file added or changed, none removed but what the normal run
// removes.
void expectNothingLost(const Outcome& outcome, const Files& after, const Promise& promise);

}  // namespace zemvar::test
