/*
 * Checks the coloured bulletin at three levels: the exact bytes for one record, the length of each
 * line with and without a date, and the text left on screen once the escape sequences are taken
 * out. The last check renders the same record through renderMonochromeBulletin, so the two
 * bulletins have to change together. splitLines gives the lines without CR LF and joinLines puts
 * it back.
 */
#include "output/ansi_bulletin.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "output/mono_bulletin.h"
#include "output/sample_records.h"
#include "sample_bbs.h"

namespace zemvar {
namespace {

using test::filledRecord;
using test::joinLines;
using test::kAnsiBulletinBytes;
using test::kDateBytes;
using test::markedRecord;
using test::splitLines;
using test::visibleText;

// This is the test that pins colours and cursor moves; the screen comparison below can't see a
// wrong colour.
TEST(AnsiBulletinTest, RendersAFilledRecordByteForByte) {
  // With a corner at each end the border is 78 columns wide, like the framed rows.
  const std::string border(76, '\xCD');
  // From the third line on, each line first moves the cursor to its screen row, one less than its
  // line number: the third starts with ESC[2H. Adjacent literals are joined before + is applied,
  // so border lands between the two corner bytes.
  const std::string expected = joinLines({
      "\x1B@CLS@",
      "\x1B[40m\x1B[2J\x1B[1;37;44m"
      "                        Last Caller Info for: "
      "\x1B[1;33;44m"
      "03-14-97                        ",
      "\x1B[2H"
      "\x1B[1;34;47m"
      "\xC9" +
          border + "\xBB",
      "\x1B[3H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[1;1;33m"
      "                                                                            "
      "\x1B[1;34;47m"
      "\xBA",
      "\x1B[4H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[1;30;47m"
      " Last Caller: "
      "\x1B[1;37m"
      "Marta Quillfeather             "
      "\x1B[1;30m"
      "  Logon: "
      "\x1B[1;37m"
      "19:02"
      "\x1B[1;30m"
      "   Logoff: "
      "\x1B[1;37m"
      "19:47"
      "\x1B[1;34;47m"
      " \xBA",
      "\x1B[5H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[7;1;33m"
      "                                                                            "
      "\x1B[7;1;34m"
      "\xBA",
      "\x1B[6H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[1;30;47m"
      "   Baud Rate: "
      "\x1B[1;37m"
      "28800"
      "\x1B[1;30m"
      "       Mode: "
      "\x1B[1;37m"
      "ANSI    "
      "\x1B[1;30m"
      "      Node #: "
      "\x1B[1;37m"
      "3 "
      "\x1B[1;30m"
      "      New User: "
      "\x1B[1;37m"
      "No "
      "\x1B[1;34;47m"
      " \xBA",
      "\x1B[7H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[7;1;33m"
      "                                                                            "
      "\x1B[1;34;47m"
      "\xBA",
      "\x1B[8H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[1;30;47m"
      "   Dropped     Exceeded     Keyboard     Incorrect     SysOp    Bulletins   "
      "\x1B[1;34;47m"
      "\xBA",
      "\x1B[9H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[1;30;47m"
      "   Carrier       Time       TimedOut     Passwords     Paged      Read     "
      "\x1B[1;34;47m"
      " \xBA",
      "\x1B[10H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[1;37m"
      "     Yes          No           Yes           1           2         12 "
      "\x1B[1;34;47m"
      "      \xBA",
      "\x1B[11H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[7;1;33m"
      "                                                                            "
      "\x1B[1;34;47m"
      "\xBA",
      "\x1B[12H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[1;30;47m"
      "       Total       Total       Messages       Doors     Door Bulletins"
      "\x1B[1;34;47m"
      "      \xBA",
      "\x1B[13H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[1;30;47m"
      "      Uploads    Downloads      Posted       Entered         Read     "
      "\x1B[1;34;47m"
      "      \xBA",
      "\x1B[14H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[1;37m"
      "         345         7            42            100           1E+"
      "\x1B[1;34;47m"
      "           \xBA",
      "\x1B[15H"
      "\x1B[1;34;47m"
      "\xBA"
      "\x1B[7;1;33m"
      "                                                                            "
      "\x1B[1;34;47m"
      "\xBA",
      "\x1B[16H"
      "\x1B[1;34;47m"
      "\xC8" +
          border + "\xBC",
      "\x1B[17H"
      "\x1B[1;37;44m"
      "  Zemvar  (v 1.0)                                                Brunelworks  ",
      "\x1B[18H",
      "\x1B[19H\x1B[0m@PAUSE@",
  });

  const std::string rendered = renderAnsiBulletin(filledRecord());

  // Ties the constant to real output, since the cases below derive the size without a date from
  // it.
  EXPECT_EQ(rendered.size(), kAnsiBulletinBytes);
  EXPECT_EQ(rendered, expected);
}

// An unset field is still written at full width, except the date, so a record without one changes
// just the heading and the file size.
TEST(AnsiBulletinTest, LinesHaveTheirByteCounts) {
  struct Case {
    const char* name;
    LastCallerRecord record;
    // With a date: 19 bytes of opening sequences, 46 of indent and label, 10 to colour the date, 8
    // of date and 24 blanks, 107 in all. Without it 99, as the colour sequence stays.
    std::size_t headingBytes;
    std::size_t fileBytes;
  };
  const Case cases[] = {
      {"filled", filledRecord(), 107, kAnsiBulletinBytes},
      {"unset", LastCallerRecord{}, 99, kAnsiBulletinBytes - kDateBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bytes, not columns: the escape sequences count, so rows of the same width differ with their
    // number of colour changes. The filled lines add up to 1946, and 20 CR LF make 1986.
    const std::size_t bytes[] = {6,   c.headingBytes,
                                 92,  111,
                                 147, 110,
                                 161, 111,
                                 112, 112,
                                 110, 112,
                                 113, 113,
                                 110, 112,
                                 93,  93,
                                 5,   16};
    const std::string rendered = renderAnsiBulletin(c.record);
    const std::vector<std::string> lines = splitLines(rendered);

    EXPECT_EQ(rendered.size(), c.fileBytes);
    // Has to stop the test on a mismatch, because the loop indexes bytes, which has 20 entries, by
    // line.
    ASSERT_EQ(lines.size(), 20u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].size(), bytes[i]) << "line " << i + 1;
    }
  }
}

// On screen the bulletin shows the monochrome bulletin's rows, with one
// more framed blank row under the top border and a heading padded with 24
// blanks.
TEST(AnsiBulletinTest, ScreenShowsTheMonochromeRows) {
  // A typical call, one with every field full, and one with nothing set, so that padding, full
  // width and NUL bytes are each compared.
  const LastCallerRecord records[] = {filledRecord(), markedRecord(), LastCallerRecord{}};
  for (const LastCallerRecord& record : records) {
    const std::vector<std::string> ansi = splitLines(renderAnsiBulletin(record));
    const std::vector<std::string> mono = splitLines(renderMonochromeBulletin(record));
    // Both counts are asserted before the fixed indexes below are used.
    ASSERT_EQ(ansi.size(), 20u);
    ASSERT_EQ(mono.size(), 16u);

    // Line 1 carries no control sequence: ESC before the macro is literal.
    EXPECT_EQ(ansi[0], "\x1B@CLS@");
    // The date is in both headings or in neither: 54 + 24 gives 78 columns with it, 46 + 24 gives
    // 70 without.
    EXPECT_EQ(visibleText(ansi[1]), mono[0] + std::string(24, ' '));
    // Rows 2 to 17 are lines 3 to 18, mono lines 2 to 16 with a copy of
    // mono's framed blank line 4 inserted as row 3.
    const std::size_t monoLineOfRow[] = {2, 4, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // row indexes ansi from 0 while the table counts mono lines from 1. Row 4 takes entry 2, which
    // is 3, and so compares with mono[2], the caller's name.
    for (std::size_t row = 2; row <= 17; ++row) {
      EXPECT_EQ(visibleText(ansi[row]), mono[monoLineOfRow[row - 2] - 1]) << "row " << row;
    }
    // This line holds nothing but a cursor move.
    EXPECT_EQ(visibleText(ansi[18]), "");
    // The colour reset goes, but the pause macro is plain text and stays.
    EXPECT_EQ(visibleText(ansi[19]), "@PAUSE@");
  }
}

}  // namespace
}  // namespace zemvar
