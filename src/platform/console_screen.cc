/*
 * Keeps a text screen in memory: a line goes into three parallel planes, for characters,
 * foregrounds and backgrounds, at the offset that index derives from the cursor. The functions
 * share the cursor and the current colours held in ConsoleScreen, and the block copies and
 * compares rely on both cursor setters keeping row and column on the screen. Reading back, as rows
 * or as plain text, changes nothing.
 */
#include "platform/console_screen.h"

#include <algorithm>
#include <cstring>

namespace zemvar {

// Leaves the current colours and lastLineRow alone, so rowAfterDisplay still counts lines written
// before the clearing.
void clearScreen(ConsoleScreen& screen) {
  const ConsoleScreen blank;
  screen.characters = blank.characters;
  screen.foregrounds = blank.foregrounds;
  screen.backgrounds = blank.backgrounds;
  screen.row = 1;
  screen.column = 1;
}

void setScreenColors(ConsoleScreen& screen, int foreground, int background) {
  screen.foreground = static_cast<std::uint8_t>(foreground & 15);
  screen.background = static_cast<std::uint8_t>(background & 15);
}

void moveScreenCursor(ConsoleScreen& screen, int row, int column) {
  screen.row = std::clamp(row, 1, kScreenRows);
  screen.column = std::clamp(column, 1, kScreenColumns);
}

int rowAfterDisplay(const ConsoleScreen& screen) {
  // A lastLineRow of 0 or 10 gives 23, 23 gives 24, and 25 stays 25 through the inner min.
  return std::max(23, std::min(screen.lastLineRow + 1, kScreenRows));
}

namespace {

// The part of text that fits on the cursor's row.
std::string_view fitting(const ConsoleScreen& screen, std::string_view text) {
  // Column 1 leaves room for 80 characters, column 80 for one; the three plane writes therefore
  // stay within the row.
  return text.substr(0, std::size_t{kScreenColumns} + 1 - static_cast<std::size_t>(screen.column));
}

}  // namespace

std::string_view writeScreenLine(ConsoleScreen& screen, std::string_view text) {
  std::string_view shown = fitting(screen, text);
  std::size_t at = ConsoleScreen::index(screen.row, screen.column);
  std::memcpy(&screen.characters[at], shown.data(), shown.size());
  std::memset(&screen.foregrounds[at], screen.foreground, shown.size());
  std::memset(&screen.backgrounds[at], screen.background, shown.size());
  screen.lastLineRow = screen.row;
  screen.row = std::min(screen.row + 1, kScreenRows);
  screen.column = 1;
  return shown;
}

bool screenShows(const ConsoleScreen& screen, std::string_view text) {
  std::string_view shown = fitting(screen, text);
  std::size_t at = ConsoleScreen::index(screen.row, screen.column);
  auto all = [&](const std::array<std::uint8_t, kScreenCells>& plane, std::uint8_t value) {
    return std::all_of(plane.begin() + static_cast<std::ptrdiff_t>(at),
                       plane.begin() + static_cast<std::ptrdiff_t>(at + shown.size()),
                       [value](std::uint8_t cell) { return cell == value; });
  };
  return std::memcmp(&screen.characters[at], shown.data(), shown.size()) == 0 &&
         all(screen.foregrounds, screen.foreground) && all(screen.backgrounds, screen.background);
}

std::string screenRow(const ConsoleScreen& screen, int row) {
  return {&screen.characters[ConsoleScreen::index(row, 1)], std::size_t{kScreenColumns}};
}

std::string screenText(const ConsoleScreen& screen) {
  std::string rows[kScreenRows];
  int lastRow = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text = screenRow(screen, row);
    // For a blank row find_last_not_of returns npos, which plus 1 wraps to 0, so the whole row is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    if (!text.empty()) lastRow = row;
    rows[row - 1] = std::move(text);
  }
  std::string out;
  // Blank rows above lastRow still give an empty line each, which keeps the vertical layout.
  for (int row = 1; row <= lastRow; ++row) out.append(rows[row - 1]).append("\n");
  return out;
}

}  // namespace zemvar
