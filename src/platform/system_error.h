#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_name.h"

namespace zemvar {

// Why a call to the system failed, as the system gives it: errno on POSIX,
// the Win32 error code on Windows; none when the call did not fail. The one
// form in which the platform layer hands back a failure that its caller
// decides about (a look, an undo, a wait); a failure that ends the step is
// thrown instead, by failSystem.
struct SystemError {
  std::uint32_t code = 0;

  explicit operator bool() const { return code != 0; }
  bool operator==(const SystemError&) const = default;
};

// The system's words for an error, without a line end.
std::string systemText(SystemError error);

// Whether an error is the system refusing this user (EACCES;
// ERROR_ACCESS_DENIED).
bool deniesAccess(SystemError error);

// failFile (failure.h) with the system's words for error as the reason,
// and, where the system refuses this user, whose the file is (ownerNote,
// file.h): the folder's, where an entry is to be made or removed there or
// is not there yet.
[[noreturn]] void failSystem(std::string_view action, const FileName& file, SystemError error);

}  // namespace zemvar
