#include "platform/startup.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/win32/util.h"

namespace zemvar {

void prepareStandardStreams() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

SystemError writeStandardOutput(std::string_view text) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (!text.empty()) {
    DWORD n = 0;
    if (!::WriteFile(out, text.data(), chunk(text.size()), &n, nullptr)) return lastError();
    if (n == 0) return {ERROR_DISK_FULL};
    text.remove_prefix(n);
  }
  return {};
}

// An administrator's process, even an elevated one, has the rights the
// files' permissions give it: the privileges that pass over them (backup,
// restore) are not enabled unless a program asks for them, and zemvar
// does not.
bool runsWithAllRights() { return false; }

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return {argv + (argc > 0 ? 1 : 0), argv + argc};
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(oemText(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace zemvar
