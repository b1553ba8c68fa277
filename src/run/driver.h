#pragma once

#include <string>
#include <string_view>

#include "calllog/record.h"
#include "platform/console.h"
#include "run/command_line.h"
#include "run/config.h"

namespace zemvar {

// One whole run on the caller log that the command line names: every step
// once, in order, with its messages on the console. A failed step, or a
// break looked for between any two actions, throws Failure and nothing
// after it runs.
void runZemvar(const CommandLine& command, ConsolePort& console);

// The sysop rule: whether the sysop's name occurs in the caller's name.
bool isSysopCall(const LastCallerRecord& record, const RunConfig& config);

}  // namespace zemvar
