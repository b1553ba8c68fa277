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
#include "platform/startup.h"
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
    "2 wrong usage; a run stopped by Ctrl-C, SIGTERM or SIGHUP ends by that\n"
    "signal (130 in the shell for Ctrl-C).\n";

// Help and version go to standard output; a failed write there is an error.
int printOut(const std::string& text) {
  return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = zemvar::programArguments(argc, argv);
  zemvar::CommandLine commandLine = zemvar::readCommandLine(arguments);
  switch (commandLine.request) {
    case zemvar::Request::usage:
      // Nowhere is left to report a failed write to standard error.
      (void)std::fputs(kUsage, stderr);
      return 2;
    case zemvar::Request::help:
      return printOut(std::string(kUsage) + kHelp);
    case zemvar::Request::version:
      return printOut("zemvar " ZEMVAR_VERSION "\n");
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
    (void)std::fprintf(stderr, "zemvar: %s\n", failure.c_str());
    return 1;
  }
  return 0;
}
