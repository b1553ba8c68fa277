// The console port's ECMA-48 output to a terminal, read back from a file
// that stands in for it.

#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/posix/color_sequence.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

// A port writing to a file, and what reached the file since the last look.
struct Terminal {
  test::TempDir dir;
  std::string path = dir.file("tty");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ConsolePort port{fd};
  std::size_t seen = 0;

  ~Terminal() { ::close(fd); }
  std::string sent() {
    std::string all = test::readFile(path);
    std::string fresh = all.substr(seen);
    seen = all.size();
    return fresh;
  }
};

TEST(ConsolePort, ColorsMapThePcPaletteToAnsi) {
  // Palette order: black blue green cyan red magenta brown white, then the
  // bright forms; ANSI has red and blue in each other's places.
  const char* expected[16] = {"0;30",   "0;34",   "0;32",   "0;36",   "0;31",   "0;35",
                              "0;33",   "0;37",   "0;1;30", "0;1;34", "0;1;32", "0;1;36",
                              "0;1;31", "0;1;35", "0;1;33", "0;1;37"};
  for (int color = 0; color < 16; ++color)
    EXPECT_EQ(colorSequence(color, 0), std::string("\x1b[") + expected[color] + ";40m")
        << "colour " << color;
  EXPECT_EQ(colorSequence(7, 4), "\x1b[0;37;41m");
  EXPECT_EQ(colorSequence(15, 9), "\x1b[0;1;37;104m");
}

TEST(ConsolePort, DrawsEachLineWithItsColoursAndPlace) {
  Terminal terminal;
  terminal.port.clear();
  EXPECT_EQ(terminal.sent(), "\x1b[0m\x1b[2J\x1b[H\x1b[0;37;40m");
  terminal.port.setColors(12, 0);
  terminal.port.moveTo(11, 30);
  EXPECT_EQ(terminal.sent(), "");
  terminal.port.writeLine("Reading Last Caller Data");
  EXPECT_EQ(terminal.sent(), "\x1b[0;1;31;40m\x1b[11;30HReading Last Caller Data\x1b[12;1H");
  EXPECT_EQ(screenRow(terminal.port.screen(), 11).substr(29, 24), "Reading Last Caller Data");

  // The same line again changes nothing on the terminal and is not sent;
  // in another colour it is.
  terminal.port.moveTo(11, 30);
  terminal.port.writeLine("Reading Last Caller Data");
  EXPECT_EQ(terminal.sent(), "");
  EXPECT_EQ(terminal.port.screen().row, 12);
  terminal.port.setColors(14, 0);
  terminal.port.moveTo(11, 30);
  terminal.port.writeLine("Reading");
  EXPECT_EQ(terminal.sent(), "\x1b[0;1;33;40m\x1b[11;30HReading\x1b[12;1H");

  // What the screen cannot hold is not sent either, and row 25 stays last.
  terminal.port.moveTo(25, 78);
  terminal.sent();
  terminal.port.writeLine("abcdef");
  EXPECT_EQ(terminal.sent(), "\x1b[0;1;33;40m\x1b[25;78Habc\x1b[25;1H");
}

TEST(ConsolePort, FinishPutsTheShellBelowTheDisplayInPlainColors) {
  struct Case {
    int lastLineRow;
    const char* sent;
  } cases[] = {
      {0, "\x1b[0m\x1b[23;1H"},   // nothing written
      {22, "\x1b[0m\x1b[23;1H"},  // the banner's last line
      {23, "\x1b[0m\x1b[24;1H"},  // "*Break*" below it
      {24, "\x1b[0m\x1b[25;1H"},  // and the key prompt
      {25, "\x1b[0m\x1b[25;1H"},
  };
  for (const Case& c : cases) {
    Terminal terminal;
    if (c.lastLineRow > 0) {
      terminal.port.moveTo(c.lastLineRow, 1);
      terminal.port.writeLine("x");
    }
    terminal.sent();
    finishConsole(terminal.port);
    EXPECT_EQ(terminal.sent(), c.sent) << "last line on row " << c.lastLineRow;
  }
}

}  // namespace
}  // namespace zemvar
