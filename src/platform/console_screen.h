#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zemvar {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// Colour numbers of the 16-colour PC text palette: 0 black, 1 blue, 2 green,
// 3 cyan, 4 red, 5 magenta, 6 brown, 7 white (light grey), 8 to 15 the
// bright forms of 0 to 7.
struct ConsoleCell {
  char character = ' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
};

inline constexpr std::size_t kScreenCells = std::size_t{kScreenRows} * kScreenColumns;

// The 80 x 25 text screen as the console port has drawn it: what is shown
// on a terminal, and what is written out as text when there is none. Rows
// and columns count from 1. Characters and colours are kept apart, each
// plane row by row, so that a line is written and compared as three runs
// of bytes: the progress pair is written again after every line of a call.
struct ConsoleScreen {
  template <typename T>
  static constexpr std::array<T, kScreenCells> filled(T value) {
    std::array<T, kScreenCells> plane;
    plane.fill(value);
    return plane;
  }

  std::array<char, kScreenCells> characters = filled(ConsoleCell{}.character);
  std::array<std::uint8_t, kScreenCells> foregrounds = filled(ConsoleCell{}.foreground);
  std::array<std::uint8_t, kScreenCells> backgrounds = filled(ConsoleCell{}.background);
  int row = 1;
  int column = 1;
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  int lastLineRow = 0;  // the row of the last line written; 0 before any

  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
  }
  ConsoleCell at(int row, int column) const {
    std::size_t i = index(row, column);
    return {characters[i], foregrounds[i], backgrounds[i]};
  }
};

// Every cell blank in white on black, the cursor at row 1, column 1.
void clearScreen(ConsoleScreen& screen);

// The colours of text written from now on; numbers outside 0 to 15 keep
// their low four bits.
void setScreenColors(ConsoleScreen& screen, int foreground, int background);

// Moves the cursor; a place off the screen is taken to its nearest edge.
void moveScreenCursor(ConsoleScreen& screen, int row, int column);

// Writes text from the cursor to the right in the current colours and puts
// the cursor at column 1 of the next row. Text past column 80 is dropped and
// the screen never scrolls: a line written on row 25 leaves the cursor there.
// Returns the part of text that fitted.
std::string_view writeScreenLine(ConsoleScreen& screen, std::string_view text);

// Whether the screen already holds text at the cursor, in the current
// colours, as far as the row has room for it.
bool screenShows(const ConsoleScreen& screen, std::string_view text);

// The row that the cursor is left at once the display ends, so that what
// comes after goes on below it: 23, or the row below the last line written
// when that is lower, row 25 at most.
int rowAfterDisplay(const ConsoleScreen& screen);

// The 80 characters of a row.
std::string screenRow(const ConsoleScreen& screen, int row);

// The screen as plain text: rows 1 to the last one that holds a non-blank
// character, each without its trailing blanks and followed by LF.
std::string screenText(const ConsoleScreen& screen);

}  // namespace zemvar
