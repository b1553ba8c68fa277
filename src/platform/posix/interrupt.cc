#include "platform/interrupt.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace zemvar {

namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onBreakSignal(int signal) { pendingBreakSignal = signal; }

}  // namespace

void armBreak() {
  for (int signal : kBreakSignals) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onBreakSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(signal, &action, nullptr);
  }
}

// Cut short by a signal, the sleep returns at once. A signal that lands
// just before it is lost for one short sleep at most.
void pauseBeforeRetry() {
  constexpr timespec kPause{0, 10'000'000};
  ::nanosleep(&kPause, nullptr);
  pollBreak();
}

void endBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  // Whether or not raise() succeeds, the process must end here.
  (void)::raise(signal);
  // Only reached when the signal could not end the process.
  ::_exit(128 + signal);
}

}  // namespace zemvar
