#include "platform/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/line_scan.h"
#include "platform/reference_lines.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::TempDir;

std::vector<std::string> readLines(const std::string& bytes) {
  TempDir dir;
  std::string path = dir.file("text");
  test::writeFile(path, bytes);
  LineReader reader(FileName{"text file", path});
  std::vector<std::string> lines;
  while (!reader.atEnd()) lines.emplace_back(reader.readLine());
  reader.close();
  return lines;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(LineReader, SplitsByTheTextLineRules) {
  const Case cases[] = {
      {"empty file", "", {}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"CR alone", "one\rtwo\r", {"one", "two"}},
      {"last line without end", "one\r\ntwo", {"one", "two"}},
      {"empty lines kept", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"no extra line at end", "x\r\n", {"x"}},
      {"lone LF is text", "a\nb\nc\n", {"a\nb\nc\n"}},
      {"CR after text LF is text", "a\n\rb\r\n", {"a\n\rb"}},
      {"second CR after LF ends", "a\n\r\rb", {"a\n\r", "b"}},
      {"LF after line end only once", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"LF CR LF stays text", "a\n\r\nb\r", {"a\n\r\nb"}},
      {"blanks and tabs kept", " \ta b\t \r\n", {" \ta b\t "}},
      {"NUL dropped", std::string("a\0b\0\r\n", 6), {"ab"}},
      {"NUL keeps LF and CR apart", std::string("a\n\0\rb", 5), {"a\n", "b"}},
      {"NUL after line end is a line", std::string("a\r\n\0", 4), {"a", ""}},
      {"Ctrl-Z ends the file",
       "a\r\nb\x1a"
       "c\r\nd\r\n",
       {"a", "b"}},
      {"Ctrl-Z right after line end", "a\r\n\x1a\r\n", {"a"}},
      {"Ctrl-Z first",
       "\x1a"
       "a\r\n",
       {}},
      {"high bytes unchanged", "\xC9\xCD\xBB\xff\r\n", {"\xC9\xCD\xBB\xff"}},
  };
  for (const Case& c : cases) EXPECT_EQ(readLines(c.bytes), c.lines) << c.name;
}

TEST(LineReader, LinesAcrossTheBufferEdgeStayWhole) {
  // Lines of many sizes, so that ends, CR LF pairs and LF CR pairs fall on
  // every position of the reader's buffer edge.
  std::string bytes;
  std::vector<std::string> expected;
  for (std::size_t i = 0; bytes.size() < std::size_t{3} * 1024 * 1024; ++i) {
    std::string line(i % 997 + (i % 5 == 0 ? 20000 : 0), static_cast<char>('a' + i % 26));
    if (i % 7 == 0) line += "\n\r";
    if (i % 11 == 0) line.insert(line.size() / 2, "\n");
    expected.push_back(line);
    bytes += line + (i % 3 == 0 ? "\r" : "\r\n");
  }
  EXPECT_EQ(readLines(bytes), expected);
}

TEST(LineReader, LineLengthLimit) {
  std::string longest(kMaxLineLength, 'x');
  EXPECT_EQ(readLines(longest + "\r\nnext\r\n"), (std::vector<std::string>{longest, "next"}));
  // NUL bytes do not count, however many there are: more than the buffer
  // holds.
  std::string padded = longest + std::string(kReadBufferSize * 5 / 2, '\0');
  EXPECT_EQ(readLines(padded + "\r\n"), std::vector<std::string>{longest});

  for (const std::string& tooLong : {longest + "y", longest + "y\r\n", "ok\r\n" + longest + "\n\rz",
                                     std::string(5'000'000, 'q')}) {
    try {
      readLines(tooLong);
      ADD_FAILURE() << "no failure for a line of " << tooLong.size();
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find("longer than 32766 characters"), std::string::npos)
          << failure.what();
    }
  }
}

TEST(LineReader, TellsWhereEachLineStarts) {
  // After a line whose NUL bytes outnumber the buffer, which the reader
  // shortens in memory, the offsets are still those of the file.
  std::string bytes = "one\r\n\r\nx" + std::string(kReadBufferSize * 5 / 2, '\0') +
                      "y\r\n***** two\r\nthree\n\rstill\r***** four\r\nfive";
  test::ReferenceLines reference = test::referenceLines(bytes);
  ASSERT_EQ(reference.lines.size(), 7u);
  TempDir dir;
  std::string path = dir.file("log");
  test::writeFile(path, bytes);
  {
    LineReader reader(FileName{"log", path});
    for (std::size_t i = 0; i < reference.lines.size(); ++i) {
      ASSERT_FALSE(reader.atEnd());
      reader.readLine();
      EXPECT_EQ(reader.lineOffset(), reference.starts[i]) << "line " << i + 1;
    }
  }
  // The last separator skipLines() finds: in the bytes it scans at once,
  // or, stopping before it, as the first line of the next call.
  for (std::uint64_t stop : {UINT64_MAX, std::uint64_t{5}}) {
    LineReader reader(FileName{"log", path});
    FoundLine last;
    while (!reader.atEnd()) {
      const std::uint64_t from = reader.lineNumber();
      if (FoundLine found = reader.skipLines(stop, "*****"); found.number != 0) last = found;
      // So too where it finds the lines it passed from the last back.
      std::string_view passed = reader.passed();
      for (std::uint64_t line = reader.lineNumber(); line > from; --line) {
        const std::size_t start = lastLineStart(passed);
        EXPECT_EQ(reader.passedOffset(start), reference.starts[line - 1]) << "line " << line;
        passed = passed.substr(0, start);
      }
    }
    EXPECT_EQ(last.number, 6u) << stop;
    EXPECT_EQ(last.offset, bytes.find("***** four")) << stop;
  }
}

TEST(LineReader, ReadsWhatWasAppendedAfterAnEarlierEnd) {
  TempDir dir;
  std::string path = dir.file("growing");
  test::writeFile(path, "one\r");
  LineReader reader(FileName{"log", path});
  ASSERT_FALSE(reader.atEnd());
  EXPECT_EQ(reader.readLine(), "one");
  // The LF that completes the line end arrives after the line was read.
  test::writeFile(path, "one\r\ntwo\r\n");
  ASSERT_FALSE(reader.atEnd());
  EXPECT_EQ(reader.readLine(), "two");
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(reader.lineNumber(), 2u);
}

TEST(LineReader, KnowsWhetherTheNextLineNeedsARead) {
  TempDir dir;
  std::string path = dir.file("text");
  test::writeFile(path, "one\r\ntwo\n\rstill two\r\nthree");
  LineReader reader(FileName{"text file", path});
  EXPECT_FALSE(reader.lineInBuffer()) << "nothing read yet";
  ASSERT_FALSE(reader.atEnd());
  EXPECT_TRUE(reader.lineInBuffer());
  EXPECT_EQ(reader.readLine(), "one");
  EXPECT_TRUE(reader.lineInBuffer()) << "the CR after a text LF does not end the line";
  EXPECT_EQ(reader.readLine(), "two\n\rstill two");
  EXPECT_FALSE(reader.lineInBuffer()) << "only a read tells whether \"three\" goes on";
  EXPECT_EQ(reader.readLine(), "three");
  EXPECT_TRUE(reader.lineInBuffer()) << "the end is known";
  EXPECT_TRUE(reader.atEnd());
}

TEST(LineReader, EndsAtTheFirstCtrlZWhereverItFalls) {
  // A Ctrl-Z at the start, inside a line, past the bytes a line read one at
  // a time has looked at, and on every side of the buffer's edge; reached
  // by reading every line, by skipping them, or by both in turn.
  std::string lines;
  for (int i = 0; lines.size() < kReadBufferSize + 70000; ++i)
    lines += (i % 9 == 0 ? "***** " : "line ") + std::to_string(i) + "\r\n";
  TempDir dir;
  std::string path = dir.file("marked");
  for (std::size_t at : {std::size_t{0}, std::size_t{3}, std::size_t{40000}, kReadBufferSize - 1,
                         kReadBufferSize, kReadBufferSize + 1, kReadBufferSize + 50000}) {
    std::string bytes = lines;
    bytes.insert(at, "\x1a");
    test::writeFile(path, bytes);
    test::ReferenceLines reference = test::referenceLines(bytes);
    std::uint64_t lastMarked = 0;
    for (std::size_t i = 0; i < reference.lines.size(); ++i)
      if (reference.lines[i].starts_with("*****")) lastMarked = i + 1;
    for (int way : {0, 1, 2}) {
      LineReader reader(FileName{"log", path});
      FoundLine marked;
      for (int step = 0; !reader.atEnd(); ++step) {
        if (way == 0 || (way == 2 && step % 2 == 0)) {
          std::uint64_t number = reader.lineNumber();
          ASSERT_LT(number, reference.lines.size()) << at << " " << way;
          ASSERT_EQ(reader.readLine(), reference.lines[number]) << at << " " << way;
          if (reference.lines[number].starts_with("*****"))
            marked = {number + 1, reader.lineOffset()};
        } else if (FoundLine found = reader.skipLines(UINT64_MAX, "*****"); found.number != 0) {
          marked = found;
        }
      }
      EXPECT_EQ(reader.lineNumber(), reference.lines.size()) << at << " " << way;
      EXPECT_EQ(marked.number, lastMarked) << at << " " << way;
      if (lastMarked > 0) {
        EXPECT_EQ(marked.offset, reference.starts[lastMarked - 1]) << at << " " << way;
      }
    }
  }
}

// Sent back to where a line starts, after reading to the end or in the
// middle, the reader reads that line and those after it, numbered on from
// there, as the plainest reading of the rules has them: NUL bytes, Ctrl-Z
// and lines over the buffer's edges included. The lines it is sent to: the
// first, one that begins with a LF (which a CR before it would have taken
// for its line end), and others at random.
TEST(LineReader, ReadsOnFromALineItIsSentBackTo) {
  std::mt19937 random(7);
  TempDir dir;
  std::string path = dir.file("tricky");
  for (int round = 0; round < 8; ++round) {
    // Bytes of lines the reader takes, those of a line too long made anew.
    std::string bytes;
    test::ReferenceLines reference;
    do {
      std::size_t size = kReadBufferSize / 4 + random() % (2 * kReadBufferSize);
      bytes = round % 2 == 0 ? test::trickyBytes(random, size, kMaxLineLength)
                             : test::unevenBytes(random, size);
      reference = test::referenceLines(bytes);
    } while (reference.tooLong);
    const std::vector<std::string>& lines = reference.lines;
    ASSERT_FALSE(lines.empty());
    test::writeFile(path, bytes);
    LineReader reader(FileName{"text file", path});
    while (!reader.atEnd()) reader.skipLines(UINT64_MAX, {});
    const auto withLf = std::find_if(lines.begin() + 1, lines.end(), [](const std::string& line) {
      return line.starts_with('\n');
    });
    for (int jump = 0; jump < 6; ++jump) {
      std::size_t from = random() % lines.size();
      if (jump == 0) from = 0;
      if (jump == 1 && withLf != lines.end()) from = withLf - lines.begin();
      reader.seek({from + 1, reference.starts[from]});
      // The last jump reads to the end; the others stop on the way, just
      // after a line that ends with a CR where there is one.
      std::size_t to = jump == 5 ? lines.size() : from + 1 + random() % (lines.size() - from);
      while (to < lines.size() && !reference.endedByCr[to - 1]) ++to;
      for (std::size_t i = from; i < to; ++i) {
        ASSERT_FALSE(reader.atEnd()) << "round " << round << " line " << i + 1;
        ASSERT_EQ(reader.readLine(), lines[i]) << "round " << round << " line " << i + 1;
        ASSERT_EQ(reader.lineNumber(), i + 1) << "round " << round;
        ASSERT_EQ(reader.lineOffset(), reference.starts[i]) << "round " << round;
      }
      if (to == lines.size()) {
        EXPECT_TRUE(reader.atEnd()) << "round " << round;
      }
    }
  }
}

TEST(LineReader, SkippingAndReadingAgreeWithTheByteByByteReader) {
  // Files of tricky bytes up to a few buffers long, read with a random mix
  // of readLine() and skipLines(), against the plainest reading of the rules.
  std::mt19937 random(5);
  TempDir dir;
  std::string path = dir.file("tricky");
  for (int round = 0; round < 24; ++round) {
    // Every fourth file may hold a line over the limit; of the others, some
    // are plain, as most caller logs are, and some plain now and then.
    std::size_t longest = round % 4 == 2 ? 32767 : 32766;
    std::size_t size = kReadBufferSize / 4 + random() % (2 * kReadBufferSize);
    std::string bytes = round % 2 == 0   ? test::trickyBytes(random, size, longest)
                        : round % 4 == 1 ? test::plainBytes(random, size)
                                         : test::unevenBytes(random, size);
    test::ReferenceLines reference = test::referenceLines(bytes);
    test::writeFile(path, bytes);
    LineReader reader(FileName{"text file", path});
    std::uint64_t read = 0;
    try {
      while (!reader.atEnd()) {
        if (random() % 3 == 0) {
          std::string_view line = reader.readLine();
          ASSERT_LT(read, reference.lines.size()) << "round " << round;
          ASSERT_EQ(line, reference.lines[read]) << "round " << round << " line " << read + 1;
          ASSERT_EQ(reader.lineOffset(), reference.starts[read])
              << "round " << round << " line " << read + 1;
          ++read;
        } else {
          std::uint64_t stop = random() % 2 == 0 ? 0 : read + 1 + random() % 5000;
          FoundLine marked = reader.skipLines(stop, "*****");
          std::uint64_t now = reader.lineNumber();
          ASSERT_GT(now, read) << "round " << round;
          ASSERT_LE(now, reference.lines.size()) << "round " << round;
          if (stop > read) {
            ASSERT_LE(now, stop) << "round " << round;
          }
          std::uint64_t expected = 0;
          for (std::uint64_t i = read; i < now; ++i)
            if (reference.lines[i].starts_with("*****")) expected = i + 1;
          ASSERT_EQ(marked.number, expected)
              << "round " << round << " lines " << read + 1 << " to " << now;
          // The lines it passed, looked at from the last back, start where
          // the reading by the rules has them.
          std::string_view passed = reader.passed();
          for (std::uint64_t line = now; line > read; --line) {
            const std::size_t start = lastLineStart(passed);
            ASSERT_EQ(reader.passedOffset(start), reference.starts[line - 1])
                << "round " << round << " line " << line;
            ASSERT_EQ(start == 0, line == read + 1) << "round " << round << " line " << line;
            passed = passed.substr(0, start);
          }
          if (expected > 0) {
            ASSERT_EQ(marked.offset, reference.starts[expected - 1])
                << "round " << round << " line " << expected;
          }
          read = now;
        }
        ASSERT_EQ(reader.lineNumber(), read);
      }
      EXPECT_FALSE(reference.tooLong) << "round " << round;
    } catch (const Failure& failure) {
      EXPECT_TRUE(reference.tooLong) << "round " << round << ": " << failure.what();
      EXPECT_NE(std::string(failure.what()).find("line " + std::to_string(read + 1) + " is longer"),
                std::string::npos)
          << failure.what();
    }
    EXPECT_EQ(read, reference.lines.size()) << "round " << round;
  }
}

}  // namespace
}  // namespace zemvar
