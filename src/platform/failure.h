#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/file_name.h"

namespace zemvar {

// The one way a failed step leaves the run: thrown wherever an operation
// fails, caught only in main, which reports the message and ends. A break
// (SIGINT, SIGTERM, SIGHUP) leaves the run the same way, as the Failure of
// checkBreak or of the call the signal cut short; main tells it apart by
// pendingBreakSignal (interrupt.h) and reports no message for it.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "cannot <action> <file>: <reason>", the shape of every message about a
// file, the file named as FileName describes.
[[noreturn]] void failFile(std::string_view action, const FileName& file, std::string_view reason);

// Why a wait for a lock that another holds was given up after limit:
// "<holder> has held it for <limit> seconds".
std::string heldFor(std::string_view holder, std::chrono::seconds limit);

// As failFile, with the system's text for errno as the reason.
[[noreturn]] void failSystem(std::string_view action, const FileName& file, int error);

}  // namespace zemvar
