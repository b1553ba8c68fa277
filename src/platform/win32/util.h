#pragma once

// What the Windows platform files share: paths and texts between the
// program's bytes and the system's UTF-16, and failures with the system's
// own words.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/file_name.h"

namespace zemvar {

// A path as the program holds it, in the OEM code page, as the UTF-16 that
// the system takes.
std::wstring widePath(std::string_view path);

// UTF-16 text in the OEM code page; a character it lacks becomes '?'.
std::string oemText(std::wstring_view text);

// The system's text for a Win32 error code, without its line end.
std::string systemText(DWORD error);

// failFile with the system's text for a Win32 error code as the reason.
[[noreturn]] void failWin32(std::string_view action, const FileName& file, DWORD error);

// Fails, saying what it is, for a file of this type (GetFileType) that is
// no file on a disk: a device (NUL, a printer port) or a pipe, which no
// bulletin or activity log may be, since writing one fails after the fact
// or cannot be put back.
void failIfSpecial(std::string_view action, const FileName& file, DWORD type);

// The Win32 error that creating a file in folder would meet, or 0, as far
// as can be told without writing (see win32/file.cc).
DWORD folderWin32Error(std::string_view folder);

// Set when a console event asks the run to stop, so that a wait can end.
HANDLE breakEvent();

}  // namespace zemvar
