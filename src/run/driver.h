#pragma once

#include <string_view>

#include "platform/console.h"

namespace zemvar {

// One whole run on the caller log at callerLogPath: every step once, in
// order, with its messages on the console. A failed step, or a break looked
// for between any two actions, throws Failure and nothing after it runs.
void runZemvar(std::string_view callerLogPath, ConsolePort& console);

}  // namespace zemvar
