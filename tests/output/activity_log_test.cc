/*
 * Pins the activity log entry for one call to an exact text. The sample record goes through
 * renderActivityLogEntry, and the result must match the 14 expected lines, which joinLines ends
 * with CR LF. The same record feeds the bulletin tests, so changing it changes their expected
 * texts too.
 */
#include "output/activity_log.h"

#include <gtest/gtest.h>

#include <string>

#include "output/sample_records.h"
#include "sample_bbs.h"

namespace zemvar {
namespace {

using test::filledRecord;
using test::joinLines;
using test::kLogEntryBytes;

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

  // 13 lines of 78 columns and a heading of 54, each with CR LF: 13 * 80 + 56 = 1096.
  EXPECT_EQ(rendered.size(), kLogEntryBytes);
  EXPECT_EQ(rendered, expected);
}

}  // namespace
}  // namespace zemvar
