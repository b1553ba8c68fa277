/*
 * Checks how six CR LF-ended lines of the configuration fill a RunConfig, and what happens when
 * the file is missing, short or ended by LF alone. The tests work in a scratch directory made the
 * working directory, because readRunConfig is given no path.
 */
#include "run/config.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

class Config : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Declared after dir, whose path it takes, and so destroyed before it.
  test::WorkingDirectory cwd{dir.path()};
};

// The case of the file's name does not matter, blanks and the empty fifth line are kept, and the
// seventh line is not counted.
TEST_F(Config, SixLinesExactlyAsWritten) {
  test::writeFile("ZEMVAR.CFG",
                  "first\r\n The Sysop \r\nB\\MONO.TXT\r\nansi.ans\r\n\r\ny\r\nseventh\r\n");
  RunConfig config;
  readRunConfig(config);
  EXPECT_EQ(config.lines, 6);
  EXPECT_EQ(config.firstLine, "first");
  EXPECT_EQ(config.sysopName, " The Sysop ");
  EXPECT_EQ(config.monoBulletinPath, "B\\MONO.TXT");
  EXPECT_EQ(config.ansiBulletinPath, "ansi.ans");
  EXPECT_EQ(config.sysopBulletins, "");
  EXPECT_EQ(config.activityLogSwitch, "y");
  EXPECT_EQ(config.sysopBulletinsAnswer, Answer::neither);
  EXPECT_EQ(config.activityLogAnswer, Answer::yes);
}

TEST_F(Config, MissingShortOrLineFeedOnlyFails) {
  RunConfig missing;
  EXPECT_THROW(readRunConfig(missing), Failure);
  EXPECT_EQ(missing.lines, 0);
  // What was read stays, for the check to report.
  test::writeFile("zemvar.cfg", "1\r\n2\r\n3\r\n4\r\nN\r\n");
  RunConfig partial;
  EXPECT_THROW(readRunConfig(partial), Failure);
  // The fifth line's answer is already set when the missing sixth makes the read throw.
  EXPECT_EQ(partial.lines, 5);
  EXPECT_EQ(partial.ansiBulletinPath, "4");
  EXPECT_EQ(partial.sysopBulletinsAnswer, Answer::no);
  test::writeFile("zemvar.cfg", "1\n2\n3\n4\n5\n6\n");
  try {
    RunConfig config;
    readRunConfig(config);
    FAIL() << "a configuration of LF-ended lines was read";
  } catch (const Failure& failure) {
    // With no CR LF in it, the whole file counts as one line, hence 1 of 6.
    EXPECT_EQ(failure.what(), "cannot read configuration \"zemvar.cfg\" in \"" +
                                  test::workingPath(dir.path()) +
                                  "\": it has 1 of the 6 lines it needs, each ended by CR LF; "
                                  "its lines end with LF alone, and zemvar reads lines that end "
                                  "with CR LF, as DOS BBS software writes them");
  }
}

}  // namespace
}  // namespace zemvar
