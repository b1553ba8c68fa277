/*
 * Sets the output streams to binary, then splits the wide command line into arguments.
 */
#include "platform/startup.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/win32_util.h"

namespace zemvar {

std::vector<std::string> programArguments(int argc, char** argv) {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // If the split fails, argv's bytes are passed on without the oemText conversion.
  if (!wide) return {argv + (argc > 0 ? 1 : 0), argv + argc};
  std::vector<std::string> arguments;
  // Each string is copied, since wide is freed as one block below.
  for (int i = 1; i < count; ++i) arguments.push_back(oemText(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace zemvar
