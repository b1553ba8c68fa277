#include "output/mono_bulletin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "output/sample_records.h"
#include "sample_bbs.h"

namespace zemvar {
namespace {

using test::FieldPlace;
using test::filledRecord;
using test::joinLines;
using test::kDateBytes;
using test::kFieldPlaces;
using test::kMonoBulletinBytes;
using test::markedRecord;
using test::splitLines;

TEST(MonochromeBulletinTest, RendersAFilledRecordByteForByte) {
  const std::string border(76, '\xCD');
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

  EXPECT_EQ(rendered.size(), kMonoBulletinBytes);
  EXPECT_EQ(rendered, expected);
}

TEST(MonochromeBulletinTest, UnsetFieldsAreWrittenAsTheirNulBytesAtFullWidth) {
  const std::string rendered = renderMonochromeBulletin(LastCallerRecord{});
  const std::vector<std::string> lines = splitLines(rendered);

  EXPECT_EQ(rendered.size(), kMonoBulletinBytes - kDateBytes);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], std::string(24, ' ') + "Last Caller Info for: ");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), 78u) << "line " << i + 1;
  }
  for (const FieldPlace& place : kFieldPlaces) {
    EXPECT_EQ(lines[place.line - 1].substr(place.column - 1, place.marked.size()),
              std::string(place.marked.size(), '\0'))
        << place.field;
  }
  // 18 fields of 92 bytes in all, and no NUL byte anywhere else.
  EXPECT_EQ(std::count(rendered.begin(), rendered.end(), '\0'), 92);
}

TEST(MonochromeBulletinTest, FieldsStandInTheirColumns) {
  const std::vector<std::string> lines = splitLines(renderMonochromeBulletin(markedRecord()));
  ASSERT_EQ(lines.size(), 16u);

  EXPECT_EQ(lines[0].substr(46), "12-31-99");
  for (const FieldPlace& place : kFieldPlaces) {
    EXPECT_EQ(lines[place.line - 1].substr(place.column - 1, place.marked.size()), place.marked)
        << place.field;
  }
  // The longest name runs straight into the logon label.
  EXPECT_EQ(lines[2].substr(46, 9), "  Logon: ");
}

}  // namespace
}  // namespace zemvar
