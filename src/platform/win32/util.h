#pragma once

// What the Windows platform files share: paths and texts between the
// program's bytes and the system's UTF-16, and failures with the system's
// own words.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_name.h"
#include "platform/system_error.h"

namespace zemvar {

// The error of the call that just failed.
inline SystemError lastError() { return {static_cast<std::uint32_t>(::GetLastError())}; }

// Opened so, a file stays open to every use by others: the BBS and its
// other nodes go on reading, writing, renaming and deleting it.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What one ReadFile or WriteFile of size bytes is given: at most 1 GiB,
// which its DWORD of a count holds.
inline DWORD chunk(std::size_t size) {
  return size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
}

// Where a ReadFile or WriteFile given it reads or writes: at offset.
inline OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// A path as the program holds it, in the OEM code page, as the UTF-16 that
// the system takes.
std::wstring widePath(std::string_view path);

// UTF-16 text in the OEM code page; a character it lacks becomes '?'.
std::string oemText(std::wstring_view text);

// What a file of this type (GetFileType) is, as fileKind (file_internal.h)
// tells it: for one that is no file on a disk, a device (NUL, a printer
// port) or a pipe.
std::string_view kindOfType(DWORD type);

// Set when a console event asks the run to stop, so that a wait can end.
HANDLE breakEvent();

}  // namespace zemvar
