/*
 * Pins the monochrome bulletin to an exact text for a typical call, then checks the tightest spot
 * of its layout with a name that fills its field. The ANSI bulletin's screen test compares against
 * this same output, so a change of rows or columns here has to be made there as well.
 */
#include "output/mono_bulletin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/sample_records.h"
#include "sample_bbs.h"

namespace zemvar {
namespace {

using test::filledRecord;
using test::joinLines;
using test::kMonoBulletinBytes;
using test::markedRecord;
using test::splitLines;

TEST(MonochromeBulletinTest, RendersAFilledRecordByteForByte) {
  const std::string border(76, '\xCD');
  // joinLines adds the CR LF, so the lines are written without it. The heading and the closing
  // line stand outside the frame.
  const std::string expected = joinLines({
      "                        Last Caller Info for: 03-14-97",
      "\xC9" + border + "\xBB",
      "\xBA Last Caller: Marta Quillfeather               Logon: 19:02   Logoff: 19:47 \xBA",
      "\xBA                                                                            \xBA",
      "\xBA   Baud Rate: 28800       Mode: ANSI          Node #: 3       New User: No  \xBA",
      "\xBA                                                                            \xBA",
      "\xBA   Dropped     Exceeded     Keyboard     Incorrect     SysOp    Bulletins   \xBA",
      "\xBA   Carrier       Time       TimedOut     Passwords     Paged      Read      \xBA",
      "\xBA     Yes          No           Yes           1           2         12       \xBA",
      "\xBA                                                                            \xBA",
      "\xBA       Total       Total       Messages       Doors     Door Bulletins      \xBA",
      "\xBA      Uploads    Downloads      Posted       Entered         Read           \xBA",
      "\xBA         345         7            42            100           1E+           \xBA",
      "\xBA                                                                            \xBA",
      "\xC8" + border + "\xBC",
      "  Zemvar  (v 1.0)                                                Brunelworks  ",
  });

  const std::string rendered = renderMonochromeBulletin(filledRecord());

  // 15 lines of 80 bytes with CR LF and a heading of 56 make 1256.
  EXPECT_EQ(rendered.size(), kMonoBulletinBytes);
  EXPECT_EQ(rendered, expected);
}

// The longest name runs straight into the logon label.
TEST(MonochromeBulletinTest, LongestNameRunsIntoTheLogonLabel) {
  const std::vector<std::string> lines = splitLines(renderMonochromeBulletin(markedRecord()));
  // Guards the index into lines below.
  ASSERT_EQ(lines.size(), 16u);
  // The frame byte and " Last Caller: " take 15 bytes and the name 31, so the label starts at
  // offset 46, its own two blanks being the only gap.
  EXPECT_EQ(lines[2].substr(46, 9), "  Logon: ");
}

}  // namespace
}  // namespace zemvar
