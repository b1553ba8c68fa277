/*
 * Converts text between the OEM code page and UTF-16, and puts Win32 error codes and file types
 * into words, systemText passing its message through oemText.
 */
#include "platform/win32/util.h"

#include "platform/failure.h"

namespace zemvar {

std::wstring widePath(std::string_view path) {
  if (path.empty()) return {};
  int size = static_cast<int>(path.size());
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  // A byte never yields more than one UTF-16 unit, so size units are enough without a measuring
  // call.
  int n = ::MultiByteToWideChar(CP_OEMCP, 0, path.data(), size, wide.data(), size);
  wide.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return wide;
}

std::string oemText(std::wstring_view text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  // Given no buffer, this call only measures: in a double-byte code page one unit can take two
  // bytes.
  int n = ::WideCharToMultiByte(CP_OEMCP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  ::WideCharToMultiByte(CP_OEMCP, 0, text.data(), size, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

std::string systemText(SystemError error) {
  wchar_t* buffer = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error.code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // Where the system has no message, buffer stays null and n is 0, which leads to the bare number
  // below.
  std::wstring text(buffer ? buffer : L"", n);
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) return "error " + std::to_string(error.code);
  return oemText(text);
}

bool deniesAccess(SystemError error) { return error == SystemError{ERROR_ACCESS_DENIED}; }

std::string_view kindOfType(DWORD type) {
  // FILE_TYPE_UNKNOWN falls through to the last words.
  return type == FILE_TYPE_DISK   ? ""
         : type == FILE_TYPE_CHAR ? "a device"
         : type == FILE_TYPE_PIPE ? "a pipe"
                                  : "a special file";
}

}  // namespace zemvar
