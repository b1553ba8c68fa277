#pragma once

#include <cstdio>
#include <cstdlib>

namespace zemvar::fuzz {

// Stops the fuzzer with a finding when ok is false; libFuzzer then saves
// the input that did it.
inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
  }
}

}  // namespace zemvar::fuzz
