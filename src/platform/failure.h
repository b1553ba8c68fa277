#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/file_name.h"

namespace zemvar {

// The one way a failed step leaves the run: thrown wherever an operation
// fails, caught only in main, which reports the message and ends. A break
// (SIGINT, SIGTERM, SIGHUP) leaves the run the same way, as the Failure of
// pollBreak or of the call the signal cut short; main tells it apart by
// pendingBreakSignal (interrupt.h) and reports no message for it.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A text as messages and the check's report show it: in double quotes,
// every byte that a terminal would not show as itself (a control byte, a
// tab, a byte past ASCII) written as \x and two hex digits, a quote as \".
// A backslash is written twice only where it would otherwise be read as
// the start of an escape (before x, a quote or another escape, or at the
// end), so that a Windows path ("C:\BBS\temp") keeps its look. Shown raw, a
// CR in a name would have the terminal write the rest of the line over its
// start.
std::string inQuotes(std::string_view text);

// The working directory as messages name it: its full path in quotes, or,
// where the system gives none, that and why.
std::string workingDirectoryText();

// A file as messages name it: `<what> "<path>"`, then ` (found as
// "<found>")` where the letter-case matching found another name, then, for
// one of the program's own files, ` in "<working directory>"`, so that a
// message in an event log says where zemvar looked. The working directory
// itself is named by its path alone.
std::string describeFile(const FileName& file);

// describeFile without the working directory, for a file that a message
// names after another one that already says where it is.
std::string describeFileByName(const FileName& file);

// "", or, for a text from the end of the command line that ends in a CR,
// what that most likely means: the shell passed on the CR of a script's
// CR LF line end as part of the last argument.
std::string carriageReturnHint(std::string_view lastArgument);

// "cannot <action> <file>: <reason>", the shape of every message about a
// file, the file named as describeFile names it; carriageReturnHint for a
// name that ends in a CR, which only the command line can give.
[[noreturn]] void failFile(std::string_view action, const FileName& file, std::string_view reason);

// The failure that failFile throws, made without throwing it: for what a
// look finds, which it returns.
Failure fileFailure(std::string_view action, const FileName& file, std::string_view reason);

// What a look that throws what it finds has found: the failure `look`
// threw, or nothing. The platform's look-aheads (lookBeforeCreating, ...)
// fail as the operations they look ahead of do; this is where that becomes
// a finding.
template <typename Look>
std::optional<Failure> findingOf(Look look) {
  try {
    look();
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

// Why a wait for a lock that another holds was given up after limit:
// "<holder> has held it for <limit> seconds".
std::string heldFor(std::string_view holder, std::chrono::seconds limit);

}  // namespace zemvar
