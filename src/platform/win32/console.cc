#include <string>

#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/win32/util.h"

namespace zemvar {
namespace {

// The console as the run found it, put back when it ends.
WORD savedAttributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
DWORD savedMode = 0;

// The palette numbers are the console's own colour bits: blue 1, green 2,
// red 4, bright 8; the background in the high four bits.
WORD attributes(int foreground, int background) {
  return static_cast<WORD>((foreground & 15) | (background & 15) << 4);
}

COORD place(int row, int column) {
  return {static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)};
}

// Code page 437 text as the glyphs a PC shows for it, the control codes as
// their pictures (a smiling face for 1, arrows for 24 to 27) as well.
std::wstring glyphs(std::string_view text) {
  std::wstring wide(text.size(), L' ');
  int n = ::MultiByteToWideChar(437, MB_USEGLYPHCHARS, text.data(), static_cast<int>(text.size()),
                                wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return wide;
}

bool isConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// Best effort: the screen as text on standard output when it is no console.
void writeOut(std::string_view bytes) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty() && out != nullptr && out != INVALID_HANDLE_VALUE) {
    DWORD n = 0;
    if (!::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0)
      return;
    bytes.remove_prefix(n);
  }
}

}  // namespace

// The whole buffer is cleared and the display starts at its top, as the
// console's own "cls" does, so that all 25 rows have room below it.
void ConsolePort::clear() {
  clearScreen(screen_);
  if (terminal_ == kNoHandle) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(terminal_, &info)) return;
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done;
  ::FillConsoleOutputCharacterW(terminal_, L' ', cells, {0, 0}, &done);
  ::FillConsoleOutputAttribute(terminal_, savedAttributes, cells, {0, 0}, &done);
  ::SetConsoleCursorPosition(terminal_, {0, 0});
  ::SetConsoleTextAttribute(terminal_, attributes(screen_.foreground, screen_.background));
}

void ConsolePort::writeLine(std::string_view text) {
  // A line the console already shows, in these colours and at this place,
  // is not drawn again (the progress pair is rewritten after every line).
  if (terminal_ == kNoHandle || screenShows(screen_, text)) {
    writeScreenLine(screen_, text);
    return;
  }
  ::SetConsoleTextAttribute(terminal_, attributes(screen_.foreground, screen_.background));
  ::SetConsoleCursorPosition(terminal_, place(screen_.row, screen_.column));
  std::wstring shown = glyphs(writeScreenLine(screen_, text));
  DWORD done;
  if (!shown.empty())
    ::WriteConsoleW(terminal_, shown.data(), static_cast<DWORD>(shown.size()), &done, nullptr);
  // Placed on the next row rather than moved by a line end, so the screen
  // cannot scroll.
  ::SetConsoleCursorPosition(terminal_, place(screen_.row, screen_.column));
}

// Wrapping at the end of a row is turned off for the run: a line that
// fills row 25 to column 80 would otherwise scroll the display.
ConsolePort openConsole() {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (!isConsole(out)) return ConsolePort(kNoHandle);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (::GetConsoleScreenBufferInfo(out, &info)) savedAttributes = info.wAttributes;
  ::GetConsoleMode(out, &savedMode);
  ::SetConsoleMode(out, savedMode & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
  return ConsolePort(out);
}

void finishConsole(const ConsolePort& console) {
  const ConsoleScreen& screen = console.screen();
  if (console.terminal() != kNoHandle) {
    ::SetConsoleTextAttribute(console.terminal(), savedAttributes);
    ::SetConsoleCursorPosition(console.terminal(), place(rowAfterDisplay(screen), 1));
    ::SetConsoleMode(console.terminal(), savedMode);
  } else {
    writeOut(screenText(screen));
  }
}

bool canAskForKey() {
  return isConsole(::GetStdHandle(STD_INPUT_HANDLE)) &&
         isConsole(::GetStdHandle(STD_OUTPUT_HANDLE));
}

// Ctrl-C is read as a key here, not as another break. The wait also ends
// when the console is closed.
void waitForKey() {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (!::GetConsoleMode(in, &mode)) return;
  HANDLE stop = breakEvent();
  if (stop) ::ResetEvent(stop);
  // The console closing since the break: no one is left to press a key.
  if (pendingBreakSignal == SIGTERM) return;
  ::SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                  ENABLE_ECHO_INPUT));
  ::FlushConsoleInputBuffer(in);
  // cppcheck's Windows library takes the flush for a call that never returns.
  // cppcheck-suppress unreachableCode
  HANDLE waits[] = {in, stop};
  for (;;) {
    if (::WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, INFINITE) != WAIT_OBJECT_0) break;
    INPUT_RECORD input;
    DWORD n = 0;
    if (!::ReadConsoleInputW(in, &input, 1, &n) || n == 0) break;
    if (input.EventType != KEY_EVENT || !input.Event.KeyEvent.bKeyDown) continue;
    WORD key = input.Event.KeyEvent.wVirtualKeyCode;
    // Shift, Ctrl, Alt and the lock keys alone are no key to a PC program.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL ||
        key == VK_NUMLOCK || key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN)
      continue;
    break;
  }
  ::SetConsoleMode(in, mode);
}

}  // namespace zemvar
