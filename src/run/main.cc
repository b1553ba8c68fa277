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
#include "platform/native_handle.h"
#include "platform/startup.h"
#include "platform/system_error.h"
#include "run/check.h"
#include "run/command_line.h"
#include "run/driver.h"

namespace {

// What --version prints after the version, which is the build's own (the
// project version CMake gives): the holder and the licence that
// doc/copyright names, fixed text to keep alike with it. The banner and the
// bulletins' footer keep their fixed "1.0" whatever this version is.
constexpr const char* kCopyright =
    "Copyright (C) 2026 Brunelworks and the Zemvar developers\n"
    "License: proprietary. All rights reserved.\n"
    "Zemvar may be used and passed on free of charge, as shareware; a voluntary\n"
    "contribution to its authors is appreciated.\n";

// Help, version and the check's report go to standard output, and are all
// that these requests do: where the text cannot be written (its reader
// gone, a full disk), they fail. Returns why, or nothing.
std::string printOut(const std::string& text) {
  const zemvar::SystemError error = zemvar::writeStandardOutput(text);
  return error ? "cannot write to standard output: " + zemvar::systemText(error) : std::string();
}

// The status for a failure, or for none, with the failure's one line.
int endWith(const std::string& failure) {
  if (failure.empty()) return 0;
  (void)std::fprintf(stderr, "zemvar: %s\n", failure.c_str());
  return 1;
}

// Where a failure that ends the run is caught (failure.h has the rule):
// what stopped `work`, or nothing. A break is no failure to report.
template <typename Work>
std::string failureOf(Work work) {
  try {
    work();
  } catch (const zemvar::Break&) {
    return {};
  } catch (const zemvar::Failure& error) {
    return error.what();
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
  return {};
}

// The dry run: the report on standard output, then, where a run would fail,
// the line the run would print; that line also where the report could not
// be written.
int check(const zemvar::CommandLine& commandLine) {
  std::string report;
  std::string failure = failureOf([&] { zemvar::checkZemvar(commandLine, report); });
  std::string unwritten = printOut(report);
  return endWith(failure.empty() ? unwritten : failure);
}

}  // namespace

int main(int argc, char** argv) {
  zemvar::prepareStandardStreams();
  std::vector<std::string> arguments = zemvar::programArguments(argc, argv);
  zemvar::CommandLine commandLine = zemvar::parseCommandLine(arguments);
  switch (commandLine.request) {
    case zemvar::Request::usage:
      // Before anything is read or written. Nowhere is left to report a
      // failed write to standard error.
      (void)std::fprintf(stderr, "zemvar: %s\n%s", commandLine.usageError.c_str(),
                         zemvar::usageText().c_str());
      return 2;
    case zemvar::Request::help:
      return endWith(printOut(zemvar::usageText() + zemvar::helpText()));
    case zemvar::Request::version:
      return endWith(printOut(std::string("zemvar " ZEMVAR_VERSION "\n") + kCopyright));
    case zemvar::Request::check:
      return check(commandLine);
    case zemvar::Request::run:
      break;
  }

  zemvar::armBreak();
  // A quiet run's screen is kept in memory only, as a check's is.
  const bool quiet = commandLine.quiet;
  zemvar::ConsolePort console =
      quiet ? zemvar::ConsolePort(zemvar::kNoHandle) : zemvar::openConsole();
  std::string failure = failureOf([&] { zemvar::runZemvar(commandLine, console); });

  // Every file is closed, every half-done replacement undone and, after a
  // break, the work file deleted by now; the directory is no longer held.
  // A signal that came after the run's last action is taken as a break
  // too.
  int signal = zemvar::pendingBreakSignal;
  if (signal == SIGINT && !quiet) {
    console.writeLine("*Break*");
    if (zemvar::canAskForKey()) {
      console.writeLine("Hit any key to return to system");
      zemvar::waitForKey();
    }
  }
  if (!quiet) zemvar::finishConsole(console);
  // A signal during the wait (Ctrl-C as the key, SIGTERM) is the one the
  // program ends by.
  signal = zemvar::pendingBreakSignal;
  if (signal != 0) zemvar::endBySignal(signal);
  // After the display is finished, so that on a terminal the message stands
  // below it, where the shell goes on.
  return endWith(failure);
}
