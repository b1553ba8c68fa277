#include "platform/line_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/line_reader.h"
#include "platform/reference_lines.h"

namespace zemvar {
namespace {

// Every way of scanning that this processor has: the portable one, and the
// wide scanner with its survey 32 and 64 bytes a step.
std::vector<ScanWay> availableWays() {
  std::vector<ScanWay> ways;
  for (ScanWay way : {ScanWay::portable, ScanWay::wide, ScanWay::wider})
    if (scanWayAvailable(way)) ways.push_back(way);
  return ways;
}

// Compares every way of scanning with the byte-by-byte reading: the lines
// ended by a CR before the first Ctrl-Z and before a line over the limit, up
// to maxLines, the last of them that begins with the prefix, and the Ctrl-Z.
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
  std::size_t endMark = bytes.find('\x1a');

  for (ScanWay way : availableWays()) {
    SCOPED_TRACE(static_cast<int>(way));
    LineScan got = scanLinesWay(way, bytes, maxLines, prefix);
    ASSERT_EQ(got.lines, lines) << "round " << round;
    ASSERT_EQ(got.lastMarked, lastMarked) << "round " << round;
    if (lastMarked > 0) {
      ASSERT_EQ(got.lastMarkedAt, reference.starts[lastMarked - 1]) << "round " << round;
    }
    ASSERT_EQ(got.consumed, consumed) << "round " << round;
    // The bytes checked hold no Ctrl-Z; when the scan met one, it is the first.
    ASSERT_GE(got.checked, consumed) << "round " << round;
    ASSERT_LE(got.checked, std::min(endMark, bytes.size())) << "round " << round;
    if (got.endMark != std::string::npos) {
      ASSERT_EQ(got.endMark, endMark) << "round " << round;
    }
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

TEST(ScanLines, AgreesOnChunksOfEveryKind) {
  std::mt19937 random(7);
  for (int round = 0; round < 600; ++round) {
    std::string bytes = test::unevenBytes(random, random() % 120000);
    std::uint64_t maxLines = round % 3 == 0 ? random() % 3000 : UINT64_MAX;
    // Beside the separator's prefix, one longer than five characters and
    // one that does not repeat a character, which the scan checks by hand.
    static const std::string_view kPrefixes[] = {"", "*****", "***** N", "*a"};
    expectAgrees(bytes, maxLines, kPrefixes[round % 4], round);
    if (HasFatalFailure()) return;
  }
}

TEST(ScanLines, AgreesAtEveryChunkEdge) {
  // Each piece that takes the scan off its quick way, or that it must see
  // across an edge, placed at every position near the start of the bytes
  // and around the edges of the 4 KiB chunks and 64-byte blocks of plain
  // lines.
  const std::string_view pieces[] = {"\r\n\r\n",
                                     "a\n\rb\r\n",
                                     "\n\r\n\rc\r",
                                     "\r\n\n\r\r\n",
                                     std::string_view("\0", 1),
                                     std::string_view("\r\0\n\r", 4),
                                     "\x1a",
                                     "\r\n*****x\r\n",
                                     std::string_view("\r\n\0*****\r\n", 10),
                                     "\r*****",
                                     "\r\n****x\r\n****\r\n*x***\r\n***x*\r\n",
                                     std::string_view("\r\n\0\0\0\0\0\0\0\0\0*\r\n", 14),
                                     "\n\r\n\rc\r\n\x1a"};
  std::string lines;
  for (int i = 0; lines.size() < 9000; ++i) lines += std::string(i % 70, 'p') + "\r\n";
  int round = 0;
  for (std::string_view piece : pieces)
    for (std::size_t edge : {std::size_t{40}, std::size_t{4096}, std::size_t{8192}})
      for (std::size_t at = edge - 40; at <= edge + 40; ++at, ++round) {
        std::string bytes = lines.substr(0, at);
        bytes += piece;
        bytes += lines;
        expectAgrees(bytes, UINT64_MAX, "*****", round);
        expectAgrees(bytes, at / 40, "", round);
        // And with the end of the bytes anywhere in the block after the piece.
        std::string cut = bytes.substr(0, at + piece.size() + at % 64);
        expectAgrees(cut, UINT64_MAX, "*****", round);
        expectAgrees(cut, UINT64_MAX, "", round);
        if (HasFatalFailure()) return;
      }
}

TEST(ScanLines, MeasuresLongLinesWithoutTheirNulBytes) {
  // A line of the longest length or one more, some with NUL bytes in it
  // that do not count, starting at different places of a chunk; after a
  // line that is plain, or one with a text CR followed by LF CR, which
  // sends the wide scan line by line. The LF of the line end before the
  // long line is not part of it.
  int round = 0;
  for (std::string_view chain : {"", "c\n\r\n\r"})
    for (std::size_t before : {0, 1, 37, 4094, 4100})
      for (std::size_t length : {kMaxLineLength, kMaxLineLength + 1})
        for (std::size_t nuls : {0, 1, 9000})
          for (std::string_view end : {"\r", "\r\n"}) {
            std::string line(length, 'L');
            line.insert(length / 3, nuls, '\0');
            std::string bytes = before || !chain.empty()
                                    ? std::string(before, 'h') + std::string(chain) + "\r\n"
                                    : "";
            bytes += line;
            bytes += end;
            bytes += "*****\r\nlast\r\n";
            expectAgrees(bytes, UINT64_MAX, "*****", round);
            expectAgrees(bytes, UINT64_MAX, "", round++);
            if (HasFatalFailure()) return;
          }
}

TEST(ScanLines, StopsBeforeALongLine) {
  std::string longLine(40000, 'x');
  std::string bytes = "*****\r\nshort\r\n" + longLine + "\r\n*****\r\n";
  for (ScanWay way : availableWays()) {
    SCOPED_TRACE(static_cast<int>(way));
    LineScan got = scanLinesWay(way, bytes, UINT64_MAX, "*****");
    EXPECT_EQ(got.lines, 2u);
    EXPECT_EQ(got.lastMarked, 1u);
    EXPECT_EQ(got.consumed, 13u);
    // Past the long line, which the caller has read, the scan goes on.
    got = scanLinesWay(way, std::string_view(bytes).substr(14 + longLine.size() + 2), UINT64_MAX,
                       "*****");
    EXPECT_EQ(got.lines, 1u);
    EXPECT_EQ(got.lastMarked, 1u);
  }
}

}  // namespace
}  // namespace zemvar
