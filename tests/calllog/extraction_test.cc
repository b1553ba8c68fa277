#include "calllog/extraction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/failure.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(IsSeparatorLine, FiveAsterisksFirst) {
  EXPECT_TRUE(isSeparatorLine("*****"));
  EXPECT_TRUE(isSeparatorLine("***** 12-22-26 *****"));
  EXPECT_FALSE(isSeparatorLine("****"));
  EXPECT_FALSE(isSeparatorLine(" *****"));
  EXPECT_FALSE(isSeparatorLine(""));
}

class Extraction : public ::testing::Test {
 protected:
  TempDir dir;
  test::WorkingDirectory cwd{dir.path()};

  // Both passes, as the driver runs them; returns the work file or "none".
  std::string extract(const std::string& log) {
    writeFile("caller.log", log);
    std::optional<std::uint64_t> copied =
        copyLastCall("CALLER.LOG", findLastSeparator("CALLER.LOG"));
    EXPECT_TRUE(copied.has_value());
    bool present = test::exists(kWorkFileName);
    EXPECT_EQ(copied.value_or(0) > 0, present);
    return present ? readFile(kWorkFileName) : "none";
  }
};

TEST_F(Extraction, CopiesTheLinesAfterTheLastSeparatorQuoted) {
  struct Case {
    const char* name;
    std::string log, work;
  } cases[] = {
      {"three calls", "*****\r\na\r\n***** 2\r\nb\r\n*****x\r\nc\r\n\r\nsay \"hi\"\r\n",
       "\"c\"\r\n\"\"\r\n\"say \"hi\"\"\r\n"},
      {"last line without end", "*****\r\nlast", "\"last\"\r\n"},
      {"four asterisks and indented ones do not count", "*****\r\n****\r\n *****\r\n",
       "\"****\"\r\n\" *****\"\r\n"},
      {"nothing after the separator", "a\r\n*****\r\n", "none"},
      {"no separator", "a\r\nb\r\n", "none"},
      {"empty log", "", "none"},
      {"lone LF lines are one line", "*****\nA\nB\n", "none"},
      {"Ctrl-Z ends both passes", "*****\r\na\r\n\x1a*****\r\nb\r\n", "\"a\"\r\n"},
      {"LF inside a line copied as it is", "*****\r\na\n\rb\r\n", "\"a\n\rb\"\r\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(kWorkFileName);
    EXPECT_EQ(extract(c.log), c.work) << c.name;
  }
}

TEST_F(Extraction, LeftoverWorkFileIsReplaced) {
  writeFile(kWorkFileName, "\"stale line\"\r\n");
  EXPECT_EQ(extract("*****\r\nfresh\r\n"), "\"fresh\"\r\n");
  writeFile(kWorkFileName, "\"stale line\"\r\n");
  writeFile("ZEMVAR.DAT", "\"stale too\"\r\n");
  EXPECT_EQ(extract("*****\r\n"), "none");
  EXPECT_FALSE(test::exists("ZEMVAR.DAT"));
}

TEST_F(Extraction, FindsTheSeparatorByNumber) {
  writeFile("caller.log", "x\r\n*****\r\ny\r\n*****\r\nz\r\n");
  CallerLogScan scan = findLastSeparator("caller.log");
  EXPECT_EQ(scan.lastSeparatorLine, 4u);
  // The copy pass copies what follows line 4 of the same file, grown or not.
  writeFile("caller.log", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n");
  EXPECT_EQ(copyLastCall("caller.log", scan), 4u);
  EXPECT_EQ(readFile(kWorkFileName), "\"5\"\r\n\"6\"\r\n\"7\"\r\n\"8\"\r\n");
}

// A log rotated or cut between the passes is no longer the one whose line
// numbers the scan found: the copy pass refuses it and leaves the work
// file as it was.
TEST_F(Extraction, CopyPassRefusesALogThatIsNotTheScannedOne) {
  const std::string log = "*****\r\nold call\r\n*****\r\nlast call\r\n";
  struct Case {
    const char* name;
    void (*change)();
    bool copies;
  } cases[] = {
      {"unchanged", [] {}, true},
      {"grew", [] { std::ofstream("caller.log", std::ios::app | std::ios::binary) << "more\r\n"; },
       true},
      {"cut short in place", [] { std::filesystem::resize_file("caller.log", 10); }, false},
      {"replaced by rename",
       [] {
         writeFile("caller.new", "*****\r\nold call\r\n*****\r\nlast call\r\nand more\r\n");
         std::filesystem::rename("caller.new", "caller.log");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("caller.log", log);
    writeFile(kWorkFileName, "\"earlier\"\r\n");
    CallerLogScan scan = findLastSeparator("CALLER.LOG");
    c.change();
    std::optional<std::uint64_t> copied = copyLastCall("CALLER.LOG", scan);
    EXPECT_EQ(copied.has_value(), c.copies);
    EXPECT_EQ(readFile(kWorkFileName) == "\"earlier\"\r\n", !c.copies);
  }
}

TEST_F(Extraction, MissingLogFailsBeforeAnythingIsWritten) {
  EXPECT_THROW(findLastSeparator("NOWHERE.LOG"), Failure);
  EXPECT_THROW(findLastSeparator(""), Failure);
  EXPECT_FALSE(test::exists(kWorkFileName));
}

}  // namespace
}  // namespace zemvar
