#include "calllog/extraction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/run_files.h"
#include "run/work_file.h"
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

  // Both passes, as the driver runs them; returns the work file, or the
  // reason of the failure, after which no work file may be left.
  std::string extract(const std::string& log) {
    writeFile("caller.log", log);
    try {
      WorkFileSink work;
      LineReader lines(callerLogFile("caller.log"));
      std::optional<std::uint64_t> copied = copyLastCall(lines, findLastSeparator(lines), work);
      EXPECT_TRUE(copied.has_value());
      EXPECT_GT(copied.value_or(0), 0u);
      return readFile(kWorkFileName);
    } catch (const Failure& failure) {
      EXPECT_FALSE(test::exists(kWorkFileName));
      std::string message = failure.what();
      return message.substr(message.find("\": ") + 3);
    }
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
      {"nothing after the separator", "a\r\n*****\r\n",
       "its last line starting with \"*****\" is line 2, and no line follows it"},
      {"no separator", "a\r\nb\r\n", "no line starts with \"*****\""},
      {"empty log", "", "it has no lines"},
      {"nothing before a Ctrl-Z", "\x1a*****\r\na\r\n", "it has no lines"},
      {"lone LF lines are one line", "*****\nA\nB\n",
       "its last line starting with \"*****\" is line 1, and no line follows it; its lines end "
       "with LF alone, and zemvar reads lines that end with CR LF, as DOS BBS software writes "
       "them"},
      {"lone CR lines are lines", "*****\rA\r", "\"A\"\r\n"},
      {"the longest line of a call that the work file can hold",
       "*****\r\n" + std::string(32764, 'x') + "\r\n", '"' + std::string(32764, 'x') + "\"\r\n"},
      {"one more, read from the log but too long in quotes",
       "*****\r\n" + std::string(32765, 'x') + "\r\nok\r\n",
       "line 2 has 32765 characters, and a line of a call may have at most 32764"},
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
  EXPECT_EQ(extract("*****\r\n"),
            "its last line starting with \"*****\" is line 1, and no line follows it");
  EXPECT_FALSE(test::exists("ZEMVAR.DAT"));
}

// With a node, the copy is of that node's last call, up to the next
// separator line: a call with a line that holds "baud on Node N" (no digit
// after it), or without a connect line, one whose separator line holds
// "Node N"; with a list beside it or not.
TEST_F(Extraction, CopiesTheLastCallOfANode) {
  const std::string node1 = "***** Node 1 *\r\nCarrier 19:02  at 2400 baud on Node 1\r\nONE\r\n";
  const std::string node2 = "***** Node 2 *\r\nCarrier 19:05  at 2400 baud on Node 2\r\nTWO\r\n";
  struct Case {
    const char* name;
    std::string log;
    int node;
    std::string work;  // or the reason of the failure
  } cases[] = {
      {"another node's call after it", node1 + node2, 1,
       "\"Carrier 19:02  at 2400 baud on Node 1\"\r\n\"ONE\"\r\n"},
      {"the last call", node1 + node2, 2,
       "\"Carrier 19:05  at 2400 baud on Node 2\"\r\n\"TWO\"\r\n"},
      {"its last of several", node1 + "***** Node 1 *\r\nbaud on Node 1\r\nAGAIN\r\n" + node2, 1,
       "\"baud on Node 1\"\r\n\"AGAIN\"\r\n"},
      {"still in progress, the last block", node2 + "*****\r\nCarrier at 2400 baud on Node 1\r\n",
       1, "\"Carrier at 2400 baud on Node 1\"\r\n"},
      {"its separator names it, its connect line another node",
       "***** Node 1 *\r\nCarrier at 2400 baud on Node 2\r\nX\r\n" + node2, 1,
       "none of its calls is node 1's: no line of a call holds \"baud on Node 1\", and no call "
       "without a connect line has \"Node 1\" in its line starting with \"*****\""},
      {"only its separator names it", node1 + "***** Node 3 ****\r\nLocal logon\r\n" + node2, 3,
       "\"Local logon\"\r\n"},
      {"a separator that names node 12", "***** Node 12 **\r\nLocal\r\n", 1,
       "none of its calls is node 1's: no line of a call holds \"baud on Node 1\", and no call "
       "without a connect line has \"Node 1\" in its line starting with \"*****\""},
      {"a connect line of node 10", "*****\r\nat 2400 baud on Node 10\r\n" + node1, 1,
       "\"Carrier 19:02  at 2400 baud on Node 1\"\r\n\"ONE\"\r\n"},
      {"a line that names two nodes", "*****\r\nbaud on Node 3, baud on Node 1\r\n" + node2, 1,
       "\"baud on Node 3, baud on Node 1\"\r\n"},
      {"NUL bytes in the phrase", std::string("*****\r\nbaud on No\0de 4\r\n", 24) + node2, 4,
       "\"baud on Node 4\"\r\n"},
      {"its last call without lines", node1 + "***** Node 1 *\r\n" + node2, 1,
       "its last call of node 1, after line 4, has no lines"},
      {"a log without separators", "baud on Node 1\r\n", 1, "no line starts with \"*****\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t remember : {std::size_t{0}, separatorsToRemember(2)}) {
      SCOPED_TRACE(remember);
      std::filesystem::remove(kWorkFileName);
      writeFile("caller.log", c.log);
      try {
        WorkFileSink work;
        RecentCalls list;
        list.most = remember == 0 ? 0 : 2;
        LineReader lines(callerLogFile("caller.log"));
        CallerLogScan scan = findLastSeparator(lines, {.remember = remember, .node = c.node});
        EXPECT_TRUE(copyLastCall(lines, scan, work, &list).has_value());
        EXPECT_EQ(readFile(kWorkFileName), c.work);
      } catch (const Failure& failure) {
        EXPECT_FALSE(test::exists(kWorkFileName));
        std::string message = failure.what();
        EXPECT_EQ(message.substr(message.find("\": ") + 3), c.work);
      }
    }
  }
}

// The scan judges the calls of each buffer it passes from the last back,
// and a call that the end of a read cuts in two by the rest of its lines in
// the next: wherever that end falls in the call that only its separator
// line names as node 3's, a connect line of node 5 after it makes it node
// 5's, and node 3's last call the one before; without that line it is node
// 3's. So too with a list, whose scan takes other steps.
TEST_F(Extraction, FindsANodesLastCallWhereverAReadEnds) {
  const std::string earlier = "***** Node 3 *\r\nCarrier at 2400 baud on Node 3\r\nEARLIER\r\n";
  const std::string filler =
      "***** Node 1 *\r\nCarrier at 9600 baud on Node 1\r\n" + std::string(60, 'f') + "\r\n";
  const std::string boundary = "***** Node 3 *\r\n";
  const std::string later = "***** Node 1 *\r\nbaud on Node 1\r\nLATER\r\n";
  for (bool connected : {false, true}) {
    const std::string rest =
        (connected ? std::string("Carrier at 2400 baud on Node 5\r\n") : "") + "BOUNDARY\r\n";
    for (std::size_t shift = 0; shift < 48; shift += 3) {
      SCOPED_TRACE(std::to_string(shift) + (connected ? ", connected" : ""));
      // The read ends `shift` bytes after the separator line of the call.
      std::string log = earlier;
      while (log.size() + filler.size() + boundary.size() + shift < kReadBufferSize) log += filler;
      log += std::string(kReadBufferSize - log.size() - boundary.size() - shift - 2, 'x') + "\r\n";
      ASSERT_EQ(log.size() + boundary.size() + shift, kReadBufferSize);
      log.append(boundary).append(rest).append(later);
      writeFile("caller.log", log);
      for (std::size_t remember : {std::size_t{0}, separatorsToRemember(2)}) {
        std::filesystem::remove(kWorkFileName);
        LineReader lines(callerLogFile("caller.log"));
        CallerLogScan scan = findLastSeparator(lines, {.remember = remember, .node = 3});
        EXPECT_EQ(scan.nodeSeparator.offset, connected ? 0 : log.find(boundary + rest)) << remember;
      }
    }
  }
}

TEST_F(Extraction, CopiesWhatTheCallGainedUpToTheNextCall) {
  writeFile("caller.log", "x\r\n*****\r\ny\r\n*****\r\nz\r\n");
  LineReader lines(callerLogFile("caller.log"));
  CallerLogScan scan = findLastSeparator(lines);
  EXPECT_EQ(scan.lastSeparatorLine, 4u);
  // Appended since the scan: a line of the same call, then another call.
  std::ofstream("caller.log", std::ios::app | std::ios::binary) << "w\r\n***** 2\r\nv\r\n";
  WorkFileSink work;
  EXPECT_EQ(copyLastCall(lines, scan, work), 2u);
  EXPECT_EQ(readFile(kWorkFileName), "\"z\"\r\n\"w\"\r\n");
}

// The copy pass reads the file the scan read, whatever its name leads to
// by then. Cut or written anew in place between the passes, that file is no
// longer the one whose line numbers the scan found: the copy pass refuses
// it and leaves the work file as it was.
TEST_F(Extraction, CopyPassReadsTheScannedFileAndRefusesItChangedInPlace) {
  const std::string log = "*****\r\nold call\r\n*****\r\nlast call\r\n";
  const std::string copied = "\"last call\"\r\n";
  struct Case {
    const char* name;
    void (*change)();
    std::string work;  // the work file after the copy pass
  } cases[] = {
      {"unchanged", [] {}, copied},
      {"grew", [] { std::ofstream("caller.log", std::ios::app | std::ios::binary) << "more\r\n"; },
       copied + "\"more\"\r\n"},
      {"cut short in place", [] { std::filesystem::resize_file("caller.log", 10); }, ""},
#ifndef _WIN32  // Windows renames no file over one that is open
      {"replaced by rename",
       [] {
         writeFile("caller.new", "*****\r\nnew call\r\n");
         std::filesystem::rename("caller.new", "caller.log");
       },
       copied},
#endif
      {"renamed away", [] { std::filesystem::rename("caller.log", "caller.old"); }, copied},
      {"deleted", [] { std::filesystem::remove("caller.log"); }, copied},
      {"written anew in place, line 3 inside a call",
       [] { writeFile("caller.log", "a\r\nb\r\nc\r\nd\r\n*****\r\ne\r\n"); }, ""},
      {"written anew in place, line 3 a separator elsewhere",
       [] { writeFile("caller.log", "*****\r\nold call!\r\n*****\r\nlast call\r\n"); }, ""},
      {"written anew in place, without line 3",
       [] { writeFile("caller.log", "*****\r\n" + std::string(40, 'x') + "\r\n"); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("caller.log", log);
    writeFile(kWorkFileName, "\"earlier\"\r\n");
    LineReader lines(callerLogFile("CALLER.LOG"));
    CallerLogScan scan = findLastSeparator(lines);
    c.change();
    WorkFileSink work;
    std::optional<std::uint64_t> copiedLines = copyLastCall(lines, scan, work);
    EXPECT_EQ(copiedLines.has_value(), !c.work.empty());
    EXPECT_EQ(readFile(kWorkFileName), c.work.empty() ? "\"earlier\"\r\n" : c.work);
  }
}

// The copy pass reads from the scan's last separator line on, and looks at
// the bytes just before it: a Ctrl-Z written between the passes into the
// bytes it looks at makes it refuse the log, one further back is not seen.
TEST_F(Extraction, CopyPassReadsFromTheLastSeparatorOn) {
  const std::string log =
      "*****\r\n" + std::string(8000, 'x') + "\r\n*****\r\nold call\r\n*****\r\nlast call\r\n";
  const struct {
    const char* name;
    std::size_t at;  // where the Ctrl-Z goes
    bool copies;
  } cases[] = {
      {"at the log's start", 0, true},
      {"just before the last separator line", log.find("old call"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("caller.log", log);
    LineReader lines(callerLogFile("caller.log"));
    CallerLogScan scan = findLastSeparator(lines);
    {
      std::fstream in("caller.log", std::ios::in | std::ios::out | std::ios::binary);
      in.seekp(static_cast<std::streamoff>(c.at));
      in.put('\x1a');
    }
    std::filesystem::remove(kWorkFileName);
    WorkFileSink work;
    EXPECT_EQ(copyLastCall(lines, scan, work).has_value(), c.copies);
    EXPECT_EQ(test::exists(kWorkFileName) ? readFile(kWorkFileName) : "",
              c.copies ? "\"last call\"\r\n" : "");
  }
}

// A log of long calls, longer in all than the stretch near its end that
// the scan takes line by line: the separators it remembers for a list must
// still be the last ones, so that the copy pass reads little more than the
// calls the list needs.
TEST_F(Extraction, ScanForAListRemembersTheLastSeparatorsOfALogOfLongCalls) {
  constexpr int kCalls = 1500;
  constexpr int kLinesPerCall = 120;  // about 10 KB a call
  const std::string filler(80, 'x');
  std::string log;
  std::vector<std::uint64_t> separators;
  std::vector<std::uint64_t> lineStarts;  // of line n at n - 1
  for (int call = 0; call < kCalls; ++call) {
    lineStarts.push_back(log.size());
    separators.push_back(lineStarts.size());
    log += "***** call " + std::to_string(call) + "\r\n";
    for (int i = 0; i < kLinesPerCall; ++i) {
      lineStarts.push_back(log.size());
      log += filler + "\r\n";
    }
  }
  ASSERT_GT(log.size(), 4 * kReadBufferSize);
  writeFile("caller.log", log);
  for (std::size_t remember : {std::size_t{20}, separatorsToRemember(99)}) {
    SCOPED_TRACE(remember);
    LineReader lines(callerLogFile("caller.log"));
    CallerLogScan scan = findLastSeparator(lines, {.remember = remember});
    EXPECT_EQ(scan.lastSeparatorLine, separators.back());
    ASSERT_FALSE(scan.recent.empty());
    EXPECT_EQ(scan.recent.back().line.number, separators.back());
    EXPECT_TRUE(scan.earlierSeparators);
    // The copy pass reads from no earlier than twice as many calls back as
    // asked for, and from early enough for all of them, from where that
    // line starts.
    const FoundLine from = scan.recent.front().readFrom;
    const std::uint64_t wanted = separators[separators.size() - remember];
    EXPECT_LE(from.number, wanted);
    EXPECT_GE(from.number, separators[separators.size() - 2 * remember]);
    EXPECT_EQ(from.offset, lineStarts.at(from.number - 1));
    for (const RememberedSeparator& each : scan.recent) {
      EXPECT_TRUE(std::binary_search(separators.begin(), separators.end(), each.line.number))
          << each.line.number;
      EXPECT_EQ(each.line.offset, lineStarts.at(each.line.number - 1));
    }
  }
}

TEST_F(Extraction, MissingLogFailsBeforeAnythingIsWritten) {
  EXPECT_THROW(LineReader(callerLogFile("NOWHERE.LOG")), Failure);
  EXPECT_THROW(LineReader(callerLogFile("")), Failure);
  EXPECT_FALSE(test::exists(kWorkFileName));
}

}  // namespace
}  // namespace zemvar
