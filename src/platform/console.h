#pragma once

#include <string>
#include <string_view>

#include "platform/console_screen.h"
#include "platform/native_handle.h"

namespace zemvar {

// The run's console: an 80 x 25 text screen kept in memory and, when the
// program's output is a terminal, drawn on it live: with ECMA-48 sequences
// on POSIX, with the console API on Windows.
// Nothing it writes can end the run: a terminal that takes no more output
// (hung up) just stops showing.
class ConsolePort {
 public:
  // terminal: the terminal or console drawn on, or kNoHandle to keep the
  // screen in memory only.
  explicit ConsolePort(NativeHandle terminal) : terminal_(terminal) {}

  void clear();
  // These two change the screen in memory only: colours and place reach
  // the terminal with the next line written.
  void setColors(int foreground, int background) {
    setScreenColors(screen_, foreground, background);
  }
  void moveTo(int row, int column) { moveScreenCursor(screen_, row, column); }
  void writeLine(std::string_view text);

  const ConsoleScreen& screen() const { return screen_; }
  NativeHandle terminal() const { return terminal_; }

 private:
  void send(std::string_view bytes) const;

  NativeHandle terminal_;
  ConsoleScreen screen_;
};

// The console of this process: drawn on standard output when that is a
// terminal, else kept in memory only, so nothing is written during the run.
ConsolePort openConsole();

// At the end of a run, whatever the path. On a terminal: the rendition
// reset and the cursor at column 1 of row 23, or of the row below the last
// line written when that is lower, so that the shell goes on below the
// display. Without one: the screen as plain text on standard output.
void finishConsole(const ConsolePort& console);

// Whether standard input and standard output are both terminals, so that
// the program can ask the operator for a key.
bool canAskForKey();

// Waits for one key on standard input, read without echo and without
// waiting for Enter; the terminal's settings are put back afterwards. Keys
// typed before the call do not count. A signal also ends the wait.
void waitForKey();

}  // namespace zemvar
