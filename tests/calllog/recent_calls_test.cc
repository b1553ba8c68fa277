// The calls a recent-callers list is made of, as the two passes over a real
// caller log find them.

#include "calllog/recent_calls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calllog/extraction.h"
#include "platform/line_reader.h"
#include "platform/run_files.h"
#include "run/work_file.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::TempDir;
using test::writeFile;

// A call with a logoff line, so that it counts.
std::string done(const std::string& name, const std::string& date = "12-22-26") {
  return "*****\r\nConnected  14:02  at 2400 baud on Node 1\r\n" + name + " logged off at " + date +
         " 14:35 \r\n";
}
// A call that got no further than its connect line.
std::string open(const std::string& who) {
  return "*****\r\nConnected  14:02  at 2400 baud on Node 1\r\n" + who + " from Anywhere\r\n";
}

std::string trimmed(std::string_view text) {
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

class RecentCallsTest : public ::testing::Test {
 protected:
  TempDir dir;
  test::WorkingDirectory cwd{dir.path()};

  // Both passes over the log with a list of `most` calls, in a check, which
  // writes nothing.
  RecentCalls gather(const std::string& log, std::size_t most, bool skipSysop = true,
                     CallerLogScan* scanned = nullptr) {
    writeFile("caller.log", log);
    RecentCalls calls;
    calls.most = most;
    calls.sysopName = "SYSOP";
    calls.skipSysop = skipSysop;
    LineReader lines(callerLogFile("caller.log"));
    CallerLogScan scan = findLastSeparator(lines, {.remember = separatorsToRemember(most)});
    LogSurvey survey;
    ParseSink sink;
    EXPECT_TRUE(copyLastCall(lines, scan, sink, &calls, &survey).has_value());
    if (scanned) *scanned = scan;
    return calls;
  }

  // The names listed, newest first, then each call left out, oldest first,
  // as "why@separator line".
  static std::string summary(const RecentCalls& calls) {
    std::string out;
    for (const LastCallerRecord& call : newestFirst(calls))
      out += trimmed(call.callerName.text()) + ",";
    out += " |";
    static const char* const kWhy[] = {"in progress", "cut off", "sysop", "unreadable"};
    for (const LeftOutCall& call : calls.leftOut)
      out += std::string(" ") + kWhy[static_cast<int>(call.why)] + "@" +
             std::to_string(call.separatorLine);
    return out;
  }
};

TEST_F(RecentCallsTest, ListsTheLastCompletedCallsNewestFirst) {
  std::string ninetyNine, hundredTwenty;
  for (int i = 1; i <= 120; ++i) hundredTwenty += done("CALLER " + std::to_string(i));
  const struct {
    const char* name;
    std::string log;
    std::size_t most;
    bool skipSysop;
    std::string list;
  } cases[] = {
      {"fewer calls than asked for", done("ADA") + done("BOB") + done("CY"), 10, true,
       "CY,BOB,ADA, |"},
      {"only the last one", done("ADA") + done("BOB") + done("CY"), 1, true, "CY, |"},
      {"just as many as asked for: none left out before the oldest",
       open("X") + done("THE SYSOP") + done("ADA") + done("BOB"), 2, true, "BOB,ADA, |"},
      {"the sysop's calls left out where line 5 says N",
       done("ADA") + done("THE SYSOP") + done("BOB"), 10, true, "BOB,ADA, | sysop@4"},
      {"and listed where it does not", done("ADA") + done("THE SYSOP") + done("BOB"), 10, false,
       "BOB,THE SYSOP,ADA, |"},
      {"a call in progress at the end", done("ADA") + done("BOB") + open("CY"), 10, true,
       "BOB,ADA, | in progress@7"},
      {"calls without a logoff line in the middle",
       done("ADA") + open("X") + open("Y") + done("BOB"), 10, true,
       "BOB,ADA, | cut off@4 cut off@7"},
      {"lines before the first separator are no call",
       "BOGUS logged off at 12-22-26 14:35 \r\n" + done("ADA"), 10, true, "ADA, |"},
      {"a logoff line the parse fails on leaves its call out",
       done("ADA") + "*****\r\nX logged off at" + std::string(60, ' ') + "\r\n" + done("BOB"), 10,
       true, "BOB,ADA, | unreadable@4"},
      {"a line too long for the work file too",
       done("ADA") + "*****\r\n" + std::string(32765, 'x') + "\r\nX logged off at 1 2 \r\n" +
           done("BOB"),
       10, true, "BOB,ADA, | unreadable@4"},
      {"no call has ended yet", open("ADA"), 10, true, " | in progress@1"},
      {"a Ctrl-Z ends the log", done("ADA") + done("BOB") + "\x1a" + done("CY"), 10, true,
       "BOB,ADA, |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecentCalls calls = gather(c.log, c.most, c.skipSysop);
    EXPECT_EQ(summary(calls), c.list);
    EXPECT_FALSE(calls.earlierUnread);
  }

  // Ninety-nine of 120, with the calls left out before the oldest listed
  // one no longer held.
  RecentCalls calls = gather(open("X") + hundredTwenty, 99);
  std::vector<LastCallerRecord> listed = newestFirst(calls);
  ASSERT_EQ(listed.size(), 99u);
  EXPECT_EQ(trimmed(listed.front().callerName.text()), "CALLER 120");
  EXPECT_EQ(trimmed(listed.back().callerName.text()), "CALLER 22");
  EXPECT_TRUE(calls.leftOut.empty());
  EXPECT_EQ(trimmed(listed[1].baudRate.text()), "2400");
  EXPECT_EQ(listed[1].bulletinDate, "12-22-26");
}

// The scan remembers the last separator lines exactly wherever they fall,
// also past the first buffers, which it passes a buffer at a time.
TEST_F(RecentCallsTest, ScanRemembersTheLastSeparators) {
  for (std::size_t bytes : {std::size_t{3000}, 3 * kReadBufferSize + 777}) {
    SCOPED_TRACE(bytes);
    std::string log = "not a call\r\n";
    std::vector<FoundLine> separators;
    std::uint64_t line = 1;
    for (int i = 0; log.size() < bytes; ++i) {
      separators.push_back({line + 1, log.size()});
      log += done("CALLER " + std::to_string(i));
      line += 3;
    }
    const std::size_t remember = separatorsToRemember(10);
    CallerLogScan scan;
    gather(log, 10, true, &scan);
    ASSERT_EQ(scan.recent.size(), std::min(remember, separators.size()));
    for (std::size_t i = 0; i < scan.recent.size(); ++i) {
      const FoundLine& wanted = separators[separators.size() - scan.recent.size() + i];
      EXPECT_EQ(scan.recent[i].line.number, wanted.number);
      EXPECT_EQ(scan.recent[i].line.offset, wanted.offset);
      EXPECT_EQ(scan.recent[i].readFrom.number, wanted.number);
      EXPECT_EQ(scan.recent[i].readFrom.offset, wanted.offset);
    }
    EXPECT_EQ(scan.earlierSeparators, separators.size() > remember);
    EXPECT_EQ(scan.lastSeparatorLine, separators.back().number);
  }
}

// Where the calls after the separators the scan remembers hold fewer that
// count than the list asks for, it takes the rest from the calls before
// them, however far back they lie, and holds fewer only where the log has
// no more; it still tells why it left out the calls after the oldest it
// holds, as many as it keeps. Calls so long that few fit the last stretch
// of the log are still found, from the buffers before it that the scan
// passed whole.
TEST_F(RecentCallsTest, ReachesBackAsFarAsItTakes) {
  auto callsOf = [](const std::string& name, int from, int to) {
    std::string log;
    for (int i = from; i <= to; ++i) log += done(name + " " + std::to_string(i));
    return log;
  };
  auto names = [](const std::string& name, int from, int to) {
    std::string list;
    for (int i = to; i >= from; --i) list += name + " " + std::to_string(i) + ",";
    return list;
  };
  const std::string sysop100 = callsOf("THE SYSOP", 1, 100);
  const std::size_t kept = separatorsToRemember(10);
  // Before the oldest of two calls that count, one of each kind that the
  // list leaves out, each of which takes that call's place where it is
  // taken to count.
  const std::string leftOutKinds = "*****\r\nX logged off at" + std::string(60, ' ') + "\r\n" +
                                   "*****\r\n" + std::string(32765, 'x') +
                                   "\r\nX logged off at 1 2 \r\n" + open("Y") + done("THE SYSOP");
  const struct {
    const char* name;
    std::string log;
    std::size_t most;
    std::string listed;
    std::size_t leftOut;
    std::uint64_t dropped;
  } cases[] = {
      {"5,000 calls, then 100 of the sysop's and one in progress",
       callsOf("CALLER", 1, 5000) + sysop100 + open("X"), 10, names("CALLER", 4991, 5000), kept,
       101 - kept},
      {"some found among the calls read, the rest before them",
       callsOf("EARLY", 1, 20) + callsOf("THE SYSOP", 1, 50) + done("LAST"), 10,
       "LAST," + names("EARLY", 12, 20), 50, 0},
      {"fewer in the whole log than asked for", done("ADA") + sysop100 + done("BOB") + sysop100, 10,
       "BOB,ADA,", kept, 200 - kept},
      {"none in the whole log", sysop100 + open("X") + sysop100 + open("Y"), 10, "", kept,
       202 - kept},
      {"before them, calls that do not count",
       done("ADA") + leftOutKinds + done("BOB") + callsOf("THE SYSOP", 1, 60) + open("Z"), 2,
       "BOB,ADA,", separatorsToRemember(2), 65 - separatorsToRemember(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecentCalls list = gather(c.log, c.most);
    const std::string summarised = summary(list);
    EXPECT_EQ(summarised.substr(0, summarised.find(" |")), c.listed);
    EXPECT_EQ(list.leftOut.size(), c.leftOut);
    EXPECT_EQ(list.leftOutDropped, c.dropped);
  }

  // The buffers that the scan passes whole give the copy pass the start of
  // a buffer to read from, before the separator line found in it, which may
  // be in the middle of a call: that call is read whole too, with the lines
  // of it that come after where the copy pass began.
  const std::string early = done("EARLY");
  const std::string cara = "*****\r\nConnected  14:02  at 2400 baud on Node 1\r\n";
  writeFile("caller.log",
            early + cara + "CARA logged off at 12-22-26 14:35 \r\n" + callsOf("THE SYSOP", 1, 20));
  LineReader lines(callerLogFile("caller.log"));
  CallerLogScan scan = findLastSeparator(lines, {.remember = separatorsToRemember(1)});
  ASSERT_TRUE(scan.earlierSeparators);
  ASSERT_EQ(scan.recent.front().readFrom.number, 7u);  // the first of the sysop's calls
  scan.recent.front().readFrom = {5, early.size() + cara.find("Connected")};
  RecentCalls list;
  list.most = 1;
  list.sysopName = "SYSOP";
  list.skipSysop = true;
  ParseSink sink;
  EXPECT_TRUE(copyLastCall(lines, scan, sink, &list).has_value());
  EXPECT_EQ(summary(list).substr(0, 5), "CARA,");

  // Calls of about 700 KiB each, the middle one cut off.
  std::string filler;
  while (filler.size() < std::size_t{700} * 1024) filler += "Read Bulletin 1\r\n";
  std::string longCalls;
  for (const char* name : {"ONE", "TWO", "THREE", "", "FIVE"}) {
    longCalls += "*****\r\n" + filler;
    if (*name) longCalls += std::string(name) + " logged off at 12-22-26 14:35 \r\n";
  }
  const std::size_t fillerLines = filler.size() / 17;
  RecentCalls calls = gather(longCalls, 3);
  EXPECT_EQ(summary(calls),
            "FIVE,THREE,TWO, | cut off@" + std::to_string(3 * (2 + fillerLines) + 1));
  EXPECT_EQ(newestFirst(calls)[1].bulletinsRead, static_cast<float>(fillerLines));

  // Three short calls and the start of a long one in the first buffer, of
  // which the scan sees only the last separator: the copy pass reads that
  // buffer from its start.
  std::string longLast;
  while (longLast.size() < 2 * kReadBufferSize + 4096) longLast += "Read Bulletin 1\r\n";
  calls = gather(done("A") + done("B") + done("C") + "*****\r\n" + longLast +
                     "D logged off at 12-22-26 14:35 \r\n",
                 10);
  EXPECT_EQ(summary(calls), "D,C,B,A, |");
  EXPECT_FALSE(calls.earlierUnread);
}

}  // namespace
}  // namespace zemvar
