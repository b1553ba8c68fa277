/*
 * Readies the process's signals, output, rights check and arguments for a run.
 */
#include "platform/startup.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/util.h"

namespace zemvar {

void prepareStandardStreams() {
  struct sigaction ignore {};
  // A write to a closed pipe then fails with EPIPE instead of ending the process.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

SystemError writeStandardOutput(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written sets no errno, so ENOSPC stands in and the loop ends.
    if (n <= 0) return n < 0 ? lastError() : SystemError{ENOSPC};
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

bool runsWithAllRights() { return runUid() == 0; }

std::vector<std::string> programArguments(int argc, char** argv) {
  // With argc 0 both ends are argv, giving an empty list.
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

}  // namespace zemvar
