// What holds for the ANSI bulletin of any record: each line's bytes, and
// the monochrome bulletin's rows on screen. Its bytes are compared whole
// with golden files in tests/run/zemvar_test.cc.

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
using test::kAnsiBulletinBytes;
using test::kDateBytes;
using test::markedRecord;
using test::splitLines;
using test::visibleText;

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
