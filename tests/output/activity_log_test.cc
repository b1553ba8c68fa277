#include "output/activity_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "output/sample_records.h"

namespace zemvar {
namespace {

using test::FieldPlace;
using test::filledRecord;
using test::joinLines;
using test::markedRecord;
using test::splitLines;

const FieldPlace kFieldPlaces[] = {
    {"callerName", 4, 16, "Bartholomew J. Quillfeather-Ash"},
    {"logonTime", 4, 56, "08:15"},
    {"logoffTime", 4, 72, "09:40"},
    {"baudRate", 6, 16, "Local"},
    {"terminalMode", 6, 34, "RIPScrip"},
    {"nodeNumber", 6, 56, "#8"},
    {"newUser", 6, 74, "new"},
    {"droppedCarrier", 10, 7, "drp"},
    {"exceededTime", 10, 20, "exc"},
    {"keyboardTimeout", 10, 33, "kbd"},
    {"countText 1", 10, 47, "101"},
    {"countText 2", 10, 59, "202"},
    {"countText 3", 10, 69, "303"},
    {"countText 4", 14, 11, "404"},
    {"countText 5", 14, 23, "505"},
    {"countText 6", 14, 36, "606"},
    {"countText 7", 14, 50, "707"},
    {"countText 8", 14, 64, "808"},
};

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

  EXPECT_EQ(rendered.size(), 1096u);
  EXPECT_EQ(rendered, expected);
}

TEST(ActivityLogTest, UnsetFieldsAreWrittenAsTheirNulBytesAtFullWidth) {
  const std::string rendered = renderActivityLogEntry(LastCallerRecord{});
  const std::vector<std::string> lines = splitLines(rendered);

  EXPECT_EQ(rendered.size(), 1088u);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[1], std::string(23, ' ') + "Pellmarrowvantage for: ");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 1) continue;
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

TEST(ActivityLogTest, FieldsStandInTheirColumns) {
  const std::vector<std::string> lines = splitLines(renderActivityLogEntry(markedRecord()));
  ASSERT_EQ(lines.size(), 14u);

  EXPECT_EQ(lines[1].substr(46), "12-31-99");
  for (const FieldPlace& place : kFieldPlaces) {
    EXPECT_EQ(lines[place.line - 1].substr(place.column - 1, place.marked.size()), place.marked)
        << place.field;
  }
}

}  // namespace
}  // namespace zemvar
