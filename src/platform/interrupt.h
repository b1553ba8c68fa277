#pragma once

#include <csignal>

namespace zemvar {

// The signal that asked the run to stop (SIGINT: the operator's break;
// SIGTERM or SIGHUP), or 0. Set only by the signal handler.
extern volatile std::sig_atomic_t pendingBreakSignal;

// Catches SIGINT, SIGTERM and SIGHUP from now on, so that a run can stop
// between two actions instead of dying in the middle of one. A signal that
// is ignored when the program starts stays ignored. The handlers do not ask
// for interrupted system calls to be restarted: a blocking call that is not
// retried returns at once, and its failure is then taken for the break.
void armBreak();

[[noreturn]] void throwBreak();

// The short wait between two tries at a lock that another process holds.
// A break cuts it short and is thrown then, so that a waiting run ends at
// once.
void pauseBeforeRetry();

// The break poll, between any two actions of the run: throws Break
// (failure.h) once a break signal has arrived.
inline void pollBreak() {
  if (pendingBreakSignal != 0) throwBreak();
}

// Ends the process the way the signal would have ended it had it not been
// caught: restores its default action and raises it again, so that the
// parent sees a process killed by that signal.
[[noreturn]] void endBySignal(int signal);

}  // namespace zemvar
