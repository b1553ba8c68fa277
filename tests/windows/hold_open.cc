// A second program for the Windows tests: holds a file open as a node of
// the BBS does while it shows a bulletin to a caller, for reading and
// sharing nothing but reading, until its standard input ends.
//
// usage: zemvar_hold_open PATH (prints "held" once it holds the file)

#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zemvar_hold_open PATH\n");
    return 2;
  }
  HANDLE file = ::CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open %s: Win32 error %lu\n", argv[1], ::GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  ::CloseHandle(file);
  return 0;
}
