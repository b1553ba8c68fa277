#include "run/config.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

class Config : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::WorkingDirectory cwd{dir.path()};
};

TEST_F(Config, SixLinesExactlyAsWritten) {
  test::writeFile("ZEMVAR.CFG",
                  "first\r\n The Sysop \r\nB\\MONO.TXT\r\nansi.ans\r\n\r\ny\r\nseventh\r\n");
  RunConfig config = readRunConfig();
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
  EXPECT_THROW(readRunConfig(), Failure);
  test::writeFile("zemvar.cfg", "1\r\n2\r\n3\r\n4\r\n5\r\n");
  EXPECT_THROW(readRunConfig(), Failure);
  test::writeFile("zemvar.cfg", "1\n2\n3\n4\n5\n6\n");
  try {
    readRunConfig();
    FAIL() << "a configuration of LF-ended lines was read";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.what(), "cannot read configuration \"zemvar.cfg\" in \"" +
                                  test::workingPath(dir.path()) +
                                  "\": it has 1 of the 6 lines it needs, each ended by CR LF; "
                                  "its lines end with LF alone, but zemvar reads lines that end "
                                  "with CR LF: convert it, for example with unix2dos");
  }
}

}  // namespace
}  // namespace zemvar
