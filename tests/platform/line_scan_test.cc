#include "platform/line_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/reference_lines.h"

namespace zemvar {
namespace {

bool isMarked(const std::string& line, std::string_view prefix) {
  return !prefix.empty() && line.starts_with(prefix);
}

TEST(ScanLines, AgreesWithTheByteByByteReader) {
  std::mt19937 random(5);
  for (int round = 0; round < 4000; ++round) {
    std::string bytes = test::trickyBytes(random, random() % 3000);
    test::ReferenceLines reference = test::referenceLines(bytes);
    std::uint64_t ended = 0;
    while (ended < reference.lines.size() && reference.endedByCr[ended]) ++ended;
    std::uint64_t maxLines = round % 3 == 0 ? random() % (ended + 2) : UINT64_MAX;
    std::uint64_t lines = std::min(maxLines, ended);
    std::string_view prefix = round % 5 == 0 ? "" : round % 5 == 1 ? "*" : "*****";
    std::uint64_t lastMarked = 0;
    for (std::uint64_t i = 0; i < lines; ++i)
      if (isMarked(reference.lines[i], prefix)) lastMarked = i + 1;
    std::size_t consumed = lines ? reference.ends[lines - 1] : 0;

    for (auto scan : {scanLines, scanLinesPortable}) {
      LineScan got = scan(bytes, maxLines, prefix);
      ASSERT_EQ(got.lines, lines) << "round " << round;
      ASSERT_EQ(got.lastMarked, lastMarked) << "round " << round;
      ASSERT_EQ(got.consumed, consumed) << "round " << round;
    }
  }
}

TEST(ScanLines, StopsBeforeALongLine) {
  std::string longLine(40000, 'x');
  std::string bytes = "*****\r\nshort\r\n" + longLine + "\r\n*****\r\n";
  for (auto scan : {scanLines, scanLinesPortable}) {
    LineScan got = scan(bytes, UINT64_MAX, "*****");
    EXPECT_EQ(got.lines, 2u);
    EXPECT_EQ(got.lastMarked, 1u);
    EXPECT_EQ(got.consumed, 13u);
    // Past the long line, which the caller has read, the scan goes on.
    got = scan(std::string_view(bytes).substr(14 + longLine.size() + 2), UINT64_MAX, "*****");
    EXPECT_EQ(got.lines, 1u);
    EXPECT_EQ(got.lastMarked, 1u);
  }
}

}  // namespace
}  // namespace zemvar
