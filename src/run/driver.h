#pragma once

#include <string_view>

namespace zemvar {

// One whole run on the caller log at callerLogPath: every step once, in
// order. A failed step throws Failure and nothing after it runs.
void runZemvar(std::string_view callerLogPath);

}  // namespace zemvar
