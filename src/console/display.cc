#include "console/display.h"

#include <string>

#include "platform/interrupt.h"

namespace zemvar {
namespace {

enum Color {
  white = 7,
  lightBlue = 9,
  lightRed = 12,
  lightCyan = 11,
  lightMagenta = 13,
  yellow = 14,
  brightWhite = 15
};
constexpr int kBlack = 0;

// One message: colours, place, text, in that order.
void show(ConsolePort& console, int row, int column, Color foreground, std::string_view text) {
  pollBreak();
  console.setColors(foreground, kBlack);
  console.moveTo(row, column);
  console.writeLine(text);
}

// A wait line as it fits on the screen: what is waited for, between the
// words before and after it, cut to its end where it is too long.
std::string waitText(std::string_view before, std::string_view name, std::string_view after) {
  constexpr std::size_t kWidest = 79;
  const std::size_t room = kWidest - before.size() - after.size();
  std::string shown(name);
  if (shown.size() > room) shown = "\"..." + shown.substr(shown.size() - (room - 4));
  return std::string(before) + shown + std::string(after);
}

std::string lockWaitText(std::string_view directory) {
  return waitText("Waiting for another zemvar run in ", directory, " to end");
}

std::string heldFileWaitText(std::string_view file) {
  return waitText("Waiting for another program to close ", file, "");
}

// A text centred on the row, at its column.
void showCentred(ConsolePort& console, int row, Color foreground, const std::string& text) {
  const ConsoleScreen& screen = console.screen();
  const int cursorRow = screen.row, cursorColumn = screen.column;
  const int oldForeground = screen.foreground, oldBackground = screen.background;
  show(console, row, (kScreenColumns - static_cast<int>(text.size())) / 2 + 1, foreground, text);
  console.moveTo(cursorRow, cursorColumn);
  console.setColors(oldForeground, oldBackground);
}

}  // namespace

// The four lines are fixed to the byte, as the sysop knows them from every
// run: the version and the date in the first are the banner's own and stay
// as they are whatever this build's version is, which --version gives.
void showBanner(ConsolePort& console) {
  pollBreak();
  console.clear();
  show(console, 1, 18, brightWhite, "Pellmarrowvantage  (V 1.0)       October 16, 1994");
  show(console, 3, 22, brightWhite, "Brunelworks Software  BBS: (612) 555-0147");
  show(console, 5, 17, lightCyan, "Last caller bulletins for multi-node BBS systems");
  show(console, 22, 16, lightMagenta, "Like Zemvar? A voluntary contribution is appreciated");
}

void showLockWait(ConsolePort& console, std::string_view directory) {
  showCentred(console, 7, white, lockWaitText(directory));
}

void clearLockWait(ConsolePort& console, std::string_view directory) {
  showCentred(console, 7, white, std::string(lockWaitText(directory).size(), ' '));
}

void showHeldFileWait(ConsolePort& console, std::string_view file) {
  showCentred(console, 7, white, heldFileWaitText(file));
}

void clearHeldFileWait(ConsolePort& console, std::string_view file) {
  showCentred(console, 7, white, std::string(heldFileWaitText(file).size(), ' '));
}

void showSearching(ConsolePort& console) {
  show(console, 9, 29, yellow, "Last Caller's Name: ");
  show(console, 9, 49, brightWhite, "Searching");
}

void showReading(ConsolePort& console) {
  show(console, 9, 49, brightWhite, "Located  ");
  show(console, 11, 30, lightRed, "Reading Last Caller Data");
}

void showSysopSkip(ConsolePort& console) {
  show(console, 14, 31, lightCyan, "Last Caller Was SysOp.");
  show(console, 15, 30, lightCyan, "No New Bulletins Created.");
  show(console, 16, 27, lightCyan, "ZEMVAR.LOG Was Not Appended To.");
}

void showCreating(ConsolePort& console) {
  pollBreak();
  console.writeLine("");
  show(console, 18, 32, white, "Creating MONO screen.");
  show(console, 19, 32, lightBlue, "Creating ANSI screen.");
}

void showLogQuestion(ConsolePort& console) {
  show(console, 13, 28, yellow, "Creating ZEMVAR.LOG File? ");
}

void showLogAnswer(ConsolePort& console, Answer activityLog) {
  if (activityLog == Answer::yes)
    show(console, 13, 54, brightWhite, "Yes");
  else if (activityLog == Answer::no)
    show(console, 13, 54, brightWhite, "No");
}

}  // namespace zemvar
