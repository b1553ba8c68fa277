#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zemvar {

// The one way a failed step leaves the run: thrown wherever an operation
// fails, caught only by the driver, which reports the message and ends.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "cannot <action> <what> "<path>": <reason>", the shape of every message
// about a file. path is the file's name as the user wrote it; found, when
// not empty, the name under which the letter-case matching found it, shown
// as "<path>" (found as "<found>").
[[noreturn]] void failFile(std::string_view action, std::string_view what, std::string_view path,
                           std::string_view reason, std::string_view found = {});

// As failFile, with the system's text for errno as the reason.
[[noreturn]] void failSystem(std::string_view action, std::string_view what, std::string_view path,
                             int error, std::string_view found = {});

}  // namespace zemvar
