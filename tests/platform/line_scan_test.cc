#include "platform/line_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/reference_lines.h"

namespace zemvar {
namespace {

// Compares both scans with the byte-by-byte reading: the lines ended by a
// CR, up to maxLines, and the last of them that begins with the prefix.
void expectAgrees(const std::string& bytes, std::uint64_t maxLines, std::string_view prefix,
                  int round) {
  test::ReferenceLines reference = test::referenceLines(bytes);
  std::uint64_t ended = 0;
  while (ended < reference.lines.size() && reference.endedByCr[ended]) ++ended;
  std::uint64_t lines = std::min(maxLines, ended);
  std::uint64_t lastMarked = 0;
  for (std::uint64_t i = 0; i < lines; ++i)
    if (!prefix.empty() && reference.lines[i].starts_with(prefix)) lastMarked = i + 1;
  std::size_t consumed = lines ? reference.ends[lines - 1] : 0;

  for (auto scan : {scanLines, scanLinesPortable}) {
    LineScan got = scan(bytes, maxLines, prefix);
    ASSERT_EQ(got.lines, lines) << "round " << round;
    ASSERT_EQ(got.lastMarked, lastMarked) << "round " << round;
    ASSERT_EQ(got.consumed, consumed) << "round " << round;
  }
}

TEST(ScanLines, AgreesWithTheByteByByteReader) {
  std::mt19937 random(5);
  for (int round = 0; round < 6000; ++round) {
    // Tricky bytes take the careful way; plain ones mostly the quick one.
    std::string bytes = round % 2 == 0 ? test::trickyBytes(random, random() % 3000)
                                       : test::plainBytes(random, random() % 20000);
    std::uint64_t maxLines =
        round % 3 == 0 ? random() % (std::count(bytes.begin(), bytes.end(), '\r') + 2) : UINT64_MAX;
    std::string_view prefix = round % 5 == 0 ? "" : round % 5 == 1 ? "*" : "*****";
    expectAgrees(bytes, maxLines, prefix, round);
    if (HasFatalFailure()) return;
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
