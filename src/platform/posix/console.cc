#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/color_sequence.h"

namespace zemvar {
namespace {

// Palette number (low three bits) to the ANSI colour number.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string cursorSequence(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Best effort: the display shows the operator what happens but never ends
// the run, so a terminal that refuses output is left alone.
void writeAllBestEffort(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string colorSequence(int foreground, int background) {
  foreground &= 15;
  background &= 15;
  std::string sequence = "\x1b[0;";
  if (foreground >= 8) sequence += "1;";
  sequence.append("3").append(std::to_string(kAnsiColor[foreground & 7])).append(";");
  sequence.append(background >= 8 ? "10" : "4").append(std::to_string(kAnsiColor[background & 7]));
  return sequence.append("m");
}

void ConsolePort::send(std::string_view bytes) const {
  if (terminal_ >= 0) writeAllBestEffort(terminal_, bytes);
}

void ConsolePort::clear() {
  clearScreen(screen_);
  // Erased in the terminal's own rendition, so that the display leaves no
  // coloured background behind; then the current colours again.
  send("\x1b[0m\x1b[2J\x1b[H" + colorSequence(screen_.foreground, screen_.background));
}

// The line goes to the terminal with its colours and place in one write, so
// a line costs one system call.
void ConsolePort::writeLine(std::string_view text) {
  // A line the terminal already shows, in these colours and at this place,
  // is not drawn again: the progress pair is rewritten after every line of
  // a call, which would otherwise keep a slow terminal busy.
  if (terminal_ < 0 || screenShows(screen_, text)) {
    writeScreenLine(screen_, text);
    return;
  }
  // Placed first: the terminal's own echo (the "^C" of a break) may have
  // moved its cursor away from the screen's.
  std::string bytes = colorSequence(screen_.foreground, screen_.background);
  bytes += cursorSequence(screen_.row, screen_.column);
  bytes += writeScreenLine(screen_, text);
  // Then placed on the next row rather than moved by a line feed, so the
  // screen cannot scroll.
  send(bytes + cursorSequence(screen_.row, screen_.column));
}

ConsolePort openConsole() { return ConsolePort(::isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1); }

void finishConsole(const ConsolePort& console) {
  const ConsoleScreen& screen = console.screen();
  if (console.terminal() >= 0) {
    writeAllBestEffort(console.terminal(), "\x1b[0m" + cursorSequence(rowAfterDisplay(screen), 1));
  } else {
    writeAllBestEffort(STDOUT_FILENO, screenText(screen));
  }
}

bool canAskForKey() { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }

void waitForKey() {
  termios saved;
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return;
  char key;
  [[maybe_unused]] ssize_t ignored = ::read(STDIN_FILENO, &key, 1);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace zemvar
