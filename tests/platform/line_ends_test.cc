/*
 * Checks the line-end counts, the kind named from them and the hint given for a file, using real
 * files in a temporary directory. Random bytes are counted and compared with totals worked out
 * from a byte-by-byte reference reader, while short fixed inputs have their answers written out.
 * Inputs passed to countIn() land under one file name, so a test can reopen that file for the
 * hint, but only until the next write replaces it.
 */
#include "platform/line_ends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "platform/file.h"
#include "reference_lines.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::TempDir;

LineEnds countIn(const TempDir& dir, const std::string& bytes, std::uint64_t limit = UINT64_MAX) {
  std::string path = dir.file("text");
  test::writeFile(path, bytes);
  FileHandle file = openForReading({"text file", path});
  return countLineEnds(file, limit);
}

TEST(LineEnds, AgreeWithTheByteByByteReader) {
  // Lines ended by a CR, with or without the LF that belongs to it, as the
  // reader finds them; every other LF is text. Sizes across the chunks the
  // count reads.
  std::mt19937 random(11);
  TempDir dir;
  for (int round = 0; round < 40; ++round) {
    std::size_t size = 1 + random() % 200'000;
    std::string bytes =
        round % 2 == 0 ? test::trickyBytes(random, size) : test::plainBytes(random, size);
    // The position is below the size, so the mark always has at least one byte after it.
    if (round % 5 == 0) bytes.insert(random() % bytes.size(), "\x1a");
    // Without a Ctrl-Z, find() returns npos and substr() keeps everything.
    std::string text = bytes.substr(0, bytes.find('\x1a'));
    test::ReferenceLines reference = test::referenceLines(bytes, SIZE_MAX);
    std::uint64_t crLf = 0, crAlone = 0;
    for (std::size_t i = 0; i < reference.lines.size(); ++i) {
      if (!reference.endedByCr[i]) continue;
      // ends[i] is the offset just past the CR: 2 for the first line of "a\r\nb", where the LF
      // stands. The bound is the text before the Ctrl-Z, so a CR right before the mark counts as
      // alone.
      bool lf = reference.ends[i] < text.size() && text[reference.ends[i]] == '\n';
      ++(lf ? crLf : crAlone);
    }
    auto lfs = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));

    LineEnds ends = countIn(dir, bytes);
    ASSERT_TRUE(ends.known);
    EXPECT_EQ(ends.bytes, bytes.size()) << "round " << round;
    EXPECT_EQ(ends.crLf, crLf) << "round " << round;
    EXPECT_EQ(ends.crAlone, crAlone) << "round " << round;
    EXPECT_EQ(ends.lfAlone, lfs - crLf) << "round " << round;
    // The expected position counts from 1, leaving 0 to mean no Ctrl-Z; a mark at offset 0 gives
    // 1.
    EXPECT_EQ(ends.endMarkAt, text.size() < bytes.size() ? text.size() + 1 : 0)
        << "round " << round;
  }
}

TEST(LineEnds, KindAndHint) {
  TempDir dir;
  struct Case {
    std::string bytes, kind;
    bool hint;
  } cases[] = {
      {"a\r\nb\r\n", "CR LF", false},   {"a\nb\n", "LF alone", true},
      {"a\rb\r", "CR alone", false},    {"a\r\nb\nc\r\n", "mixed", false},
      {"one line", "none", false},      {"", "none", false},
      {"a\n\rb\n\r", "LF alone", true},  // a CR after a text LF is text
      {"a\r\x1a\n", "CR alone", false},  // the Ctrl-Z comes between
  };
  for (const auto& c : cases) {
    LineEnds ends = countIn(dir, c.bytes);
    EXPECT_EQ(lineEndKind(ends), c.kind) << c.bytes;
    FileHandle file = openForReading({"text file", dir.file("text")});
    EXPECT_EQ(lineEndHint(file).empty(), !c.hint) << c.bytes;
  }
}

TEST(LineEnds, StopAtTheLimitWithoutGuessingTheNextByte) {
  TempDir dir;
  // Five bytes end just after the second CR, so that CR enters neither count.
  LineEnds ends = countIn(dir, "a\r\nb\r\n", 5);
  EXPECT_EQ(ends.bytes, 5u);
  EXPECT_EQ(ends.crLf, 1u);
  EXPECT_EQ(ends.crAlone, 0u) << "the CR at the limit may be followed by its LF";
  // Only the first 64 KiB count for the hint.
  test::writeFile(dir.file("text"),
                  std::string(70'000, 'x') + "\n" + std::string(10, 'y') + "\r\n");
  EXPECT_TRUE(lineEndHint(openForReading({"text file", dir.file("text")})).empty());
  test::writeFile(dir.file("text"), "x\n" + std::string(70'000, 'y') + "\r\n");
  // The LF at offset 1 is within the first 64 KiB and the CR LF at 70002 is not, so a file that is
  // mixed as a whole still gets the hint.
  EXPECT_FALSE(lineEndHint(openForReading({"text file", dir.file("text")})).empty());
}

}  // namespace
}  // namespace zemvar
