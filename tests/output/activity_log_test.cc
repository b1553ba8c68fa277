#include "output/activity_log.h"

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
using test::kLogEntryBytes;
using test::markedRecord;
using test::splitLines;

// The line of asterisks above puts each field a line lower than in the
// monochrome bulletin.
constexpr std::size_t kLineOffset = 1;

TEST(ActivityLogTest, RendersAFilledRecordByteForByte) {
  const std::string expected = joinLines({
      "******************************************************************************",
      "                       Pellmarrowvantage for: 03-14-97",
      "******************************************************************************",
      "  Last Caller: Marta Quillfeather               Logon: 19:02   Logoff: 19:47  ",
      "                                                                              ",
      "    Baud Rate: 28800       Mode: ANSI          Node #: 3       New User: No   ",
      "                                                                              ",
      "    Dropped     Exceeded     Keyboard     Incorrect     SysOp    Bulletins    ",
      "    Carrier       Time       TimedOut     Passwords     Paged      Read       ",
      "      Yes          No           Yes           1           2         12        ",
      "                                                                              ",
      "        Total       Total       Messages       Doors     Door Bulletins       ",
      "       Uploads    Downloads      Posted       Entered         Read            ",
      "          345         7            42            100           1E+            ",
  });

  const std::string rendered = renderActivityLogEntry(filledRecord());

  EXPECT_EQ(rendered.size(), kLogEntryBytes);
  EXPECT_EQ(rendered, expected);
}

TEST(ActivityLogTest, UnsetFieldsAreWrittenAsTheirNulBytesAtFullWidth) {
  const std::string rendered = renderActivityLogEntry(LastCallerRecord{});
  const std::vector<std::string> lines = splitLines(rendered);

  EXPECT_EQ(rendered.size(), kLogEntryBytes - kDateBytes);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[1], std::string(23, ' ') + "Pellmarrowvantage for: ");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 1) continue;
    EXPECT_EQ(lines[i].size(), 78u) << "line " << i + 1;
  }
  for (const FieldPlace& place : kFieldPlaces) {
    EXPECT_EQ(lines[place.line - 1 + kLineOffset].substr(place.column - 1, place.marked.size()),
              std::string(place.marked.size(), '\0'))
        << place.field;
  }
  // 18 fields of 92 bytes in all, and no NUL byte anywhere else.
  EXPECT_EQ(std::count(rendered.begin(), rendered.end(), '\0'), 92);
}

TEST(ActivityLogTest, FieldsStandInTheirColumns) {
  const std::vector<std::string> lines = splitLines(renderActivityLogEntry(markedRecord()));
  ASSERT_EQ(lines.size(), 14u);

  EXPECT_EQ(lines[1].substr(46), "12-31-99");
  for (const FieldPlace& place : kFieldPlaces) {
    EXPECT_EQ(lines[place.line - 1 + kLineOffset].substr(place.column - 1, place.marked.size()),
              place.marked)
        << place.field;
  }
}

}  // namespace
}  // namespace zemvar
