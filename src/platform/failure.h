#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/file_name.h"

namespace zemvar {

// The one way a failed step leaves the run. The rule the code keeps: an
// operation that fails throws Failure, and the throw ends the run; main is
// where it is caught, reports the message and ends. A look, which tells
// what an operation would meet, returns what it found (a Failure, where
// the operation would fail) and throws nothing for it. Besides main, only
// findingOf below goes on after a Failure: the platform's look-aheads fail
// as the operations they look ahead of do, and there such a throw becomes
// a finding, which is also how a check takes a step that it must go on
// past. Code that undoes a half-done step on the way out lets the failure
// go on.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A break (SIGINT, SIGTERM, SIGHUP) ends the run as a Failure of its own
// type, which main tells apart and reports no message for: thrown by
// pollBreak between two actions, and by an operation that fails while a
// break is pending, as one that the signal cut short.
struct Break : Failure {
  explicit Break(int signal) : Failure("stopped by signal " + std::to_string(signal)) {}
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

// "", or, for a name that holds what this system does not take as a folder
// (on POSIX a backslash or a drive letter), what a run makes of it:
// "holds a drive letter, which this system does not take as a folder: a
// run <act> a file of that very name in the folder "..."".
std::string foreignFolderNote(std::string_view path, std::string_view act);

// Throws the failure, which ends the run; or, where a break is pending by
// now, the break, since the operation that failed is most likely one the
// signal cut short.
[[noreturn]] void fail(const Failure& failure);

// "cannot <action> <file>: <reason>", the shape of every message about a
// file, the file named as describeFile names it; carriageReturnHint for a
// name that ends in a CR, which only the command line can give, and the
// file's own hint. Thrown by fail.
[[noreturn]] void failFile(std::string_view action, const FileName& file, std::string_view reason);

// The failure that failFile throws, made without throwing it: for what a
// look finds, which it returns.
Failure fileFailure(std::string_view action, const FileName& file, std::string_view reason);

// What a look that throws what it finds has found: the failure `look`
// threw, or nothing. A break is no finding, and goes on to end the run.
template <typename Look>
std::optional<Failure> findingOf(Look look) {
  try {
    look();
  } catch (const Break&) {
    throw;
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

// Why a wait for a lock that another holds was given up after limit:
// "<holder> has held it for <limit> seconds".
std::string heldFor(std::string_view holder, std::chrono::seconds limit);

}  // namespace zemvar
