#pragma once

// The system's words for the failures that the tests bring about, as the
// program puts them at the end of its messages.

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace zemvar::test {

enum class Fault {
  noFile,       // the file named is not there
  noPath,       // a directory on the way to it is not there
  isDirectory,  // a directory where a file is wanted
  readerGone,   // a write to a pipe whose reading end is closed
  crInName,     // a name ending in a CR: not there, or on Windows not a valid name
};

#ifdef _WIN32
inline std::string systemText(Fault fault) {
  DWORD error = fault == Fault::noFile       ? ERROR_FILE_NOT_FOUND
                : fault == Fault::noPath     ? ERROR_PATH_NOT_FOUND
                : fault == Fault::readerGone ? ERROR_NO_DATA
                : fault == Fault::crInName   ? ERROR_INVALID_NAME
                                             : ERROR_ACCESS_DENIED;
  wchar_t text[512] = L"";
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, 0, text, 512, nullptr);
  while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' ')) --n;
  // In the OEM code page, as the program writes it.
  std::string message(static_cast<std::size_t>(n) * 2, '\0');
  int size = ::WideCharToMultiByte(CP_OEMCP, 0, text, static_cast<int>(n), message.data(),
                                   static_cast<int>(message.size()), nullptr, nullptr);
  message.resize(static_cast<std::size_t>(size > 0 ? size : 0));
  return message;
}
#else
inline std::string systemText(Fault fault) {
  return std::strerror(fault == Fault::isDirectory  ? EISDIR
                       : fault == Fault::readerGone ? EPIPE
                                                    : ENOENT);
}
#endif

}  // namespace zemvar::test
