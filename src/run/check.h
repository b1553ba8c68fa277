#pragma once

#include <string>

#include "run/command_line.h"

namespace zemvar {

// A dry run on the caller log that the command line names: the run's own
// steps (runSteps) in Mode::check, which read zemvar.cfg and the caller log
// as a run does and write nothing. Appends to report what they hold and
// what a run would do now, with a line starting "warning: " for each thing
// that a sysop would want to fix. Draws no screen. Where a run would fail,
// throws the Failure that the run would throw, the report then holding
// what was learnt up to there.
void checkZemvar(const CommandLine& command, std::string& report);

}  // namespace zemvar
