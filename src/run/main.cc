// zemvar: rewrites the "last caller" bulletins of a BBS from its caller log
// and adds the call to the activity log.

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/interrupt.h"
#include "run/command_line.h"
#include "run/driver.h"

namespace {

constexpr const char* kUsage = "usage: zemvar CALLER-LOG\n";

constexpr const char* kHelp =
    "\n"
    "Reads the BBS caller log CALLER-LOG, takes the last call (the lines after\n"
    "the last line starting with \"*****\"), rewrites the monochrome and ANSI\n"
    "last-caller bulletins named in zemvar.cfg and adds an entry for the call\n"
    "to zemvar.log. zemvar.cfg, zemvar.log and the work file zemvar.dat are\n"
    "in the working directory. File names are matched ignoring letter case.\n"
    "\n"
    "Exit status: 0 done, 1 failed (the reason is on standard error),\n"
    "2 wrong usage.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  zemvar::CommandLine commandLine = zemvar::readCommandLine(arguments);
  switch (commandLine.request) {
    case zemvar::Request::usage:
      std::fputs(kUsage, stderr);
      return 2;
    case zemvar::Request::help:
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    case zemvar::Request::version:
      std::puts("zemvar " ZEMVAR_VERSION);
      return 0;
    case zemvar::Request::run:
      break;
  }

  zemvar::armBreak();
  zemvar::ConsolePort console = zemvar::openConsole();
  std::string failure;
  try {
    zemvar::runZemvar(commandLine.callerLogPath, console);
  } catch (const zemvar::Failure& error) {
    failure = error.what();
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  }
  // A break, or an operation that a break signal cut short, is no failure
  // to report.
  if (zemvar::pendingBreakSignal != 0) failure.clear();

  // Every file is closed and every half-done replacement undone by now.
  int signal = zemvar::pendingBreakSignal;
  if (signal == SIGINT) {
    console.writeLine("*Break*");
    if (zemvar::canAskForKey()) {
      console.writeLine("Hit any key to return to system");
      zemvar::waitForKey();
    }
  }
  zemvar::finishConsole(console);
  // A signal during the wait (Ctrl-C as the key, SIGTERM) is the one the
  // program ends by.
  signal = zemvar::pendingBreakSignal;
  if (signal != 0) zemvar::endBySignal(signal);
  // After the display is finished, so that on a terminal the message stands
  // below it, where the shell goes on.
  if (!failure.empty()) {
    std::fprintf(stderr, "zemvar: %s\n", failure.c_str());
    return 1;
  }
  return 0;
}
