// The in-memory 80 x 25 screen: where text lands, what happens at its
// edges, and the plain text it is written out as.

#include "platform/console_screen.h"

#include <gtest/gtest.h>

namespace zemvar {
namespace {

TEST(ConsoleScreen, LinesOverwriteOnlyTheirCellsAndNeverScroll) {
  ConsoleScreen screen;
  clearScreen(screen);
  setScreenColors(screen, 14, 0);
  moveScreenCursor(screen, 9, 29);
  writeScreenLine(screen, "Last Caller's Name: Searching");
  setScreenColors(screen, 15, 1);
  moveScreenCursor(screen, 9, 49);
  writeScreenLine(screen, "Located  ");
  EXPECT_EQ(screenRow(screen, 9),
            std::string(28, ' ') + "Last Caller's Name: Located  " + std::string(23, ' '));
  EXPECT_EQ(screen.at(9, 48).foreground, 14);
  EXPECT_EQ(screen.at(9, 49).foreground, 15);
  EXPECT_EQ(screen.at(9, 49).background, 1);
  EXPECT_EQ(screen.row, 10);
  EXPECT_EQ(screen.column, 1);

  // The empty line only moves the cursor down.
  writeScreenLine(screen, "");
  EXPECT_EQ(screen.row, 11);
  EXPECT_EQ(screen.lastLineRow, 10);
  EXPECT_EQ(screenRow(screen, 10), std::string(80, ' '));

  // Past column 80 text is dropped; on row 25 the cursor stays on it.
  moveScreenCursor(screen, 25, 75);
  EXPECT_EQ(writeScreenLine(screen, "0123456789"), "012345");
  EXPECT_EQ(screenRow(screen, 25), std::string(74, ' ') + "012345");
  EXPECT_EQ(screen.row, 25);
  EXPECT_EQ(screenRow(screen, 24), std::string(80, ' '));

  moveScreenCursor(screen, 0, 99);
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.column, 80);

  clearScreen(screen);
  EXPECT_EQ(screenText(screen), "");
  EXPECT_EQ(screen.at(9, 49).foreground, 7);
  EXPECT_EQ(screen.row, 1);
}

TEST(ConsoleScreen, TextRunsToTheLastNonBlankRowWithoutTrailingBlanks) {
  ConsoleScreen screen;
  moveScreenCursor(screen, 2, 5);
  writeScreenLine(screen, "two  ");
  moveScreenCursor(screen, 4, 1);
  writeScreenLine(screen, "   ");  // blanks only: not the last row
  moveScreenCursor(screen, 3, 80);
  writeScreenLine(screen, "x");
  EXPECT_EQ(screenText(screen), "\n    two\n" + std::string(79, ' ') + "x\n");
}

}  // namespace
}  // namespace zemvar
