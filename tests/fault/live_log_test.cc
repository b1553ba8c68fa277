// The BBS keeps writing its caller log while the program reads it: another
// process appends lines, whole and in pieces, during every run. The copied
// lines must be exactly the log's lines after the separator the scan pass
// found, up to where the log ended when the copy pass got there, each whole
// as it stood then: never cut at one of our read-buffer edges, never doubled.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/line_reader.h"
#include "program.h"
#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::readFile;
using test::writeFile;

constexpr std::size_t kReadBuffer = kReadBufferSize;  // the line reader's buffer
const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// A caller-log line of the given length, numbered so that no two are alike:
// the one after line `number`, which it counts up; its letters a piece of a
// random pool, so that logs of several megabytes are quickly made.
std::string nextLine(long& number, std::size_t length, std::mt19937& random) {
  static const std::string letters = [] {
    std::mt19937 pick(7);
    std::string pool(std::size_t{64} * 1024, ' ');
    for (char& c : pool) c = static_cast<char>('a' + pick() % 26);
    return pool;
  }();
  std::string line = "L" + std::to_string(++number) + " ";
  if (line.size() < length)
    line += letters.substr(random() % (letters.size() - length), length - line.size());
  return line;
}

std::size_t lineLength(std::mt19937& random) {
  // Mostly short lines, as a BBS writes; some near the longest allowed, so
  // that buffer edges fall inside lines.
  return random() % 4 == 0 ? 20000 + random() % 12700 : 5 + random() % 80;
}

// The log before the run: old calls, then the last call, with a line end
// placed on the first buffer edge (CR before it, LF after it, or both
// before it, by round).
std::string initialLog(int round, std::mt19937& random, long& number) {
  std::string log = "********\r\nOLD CALL\r\n****** last call\r\n";
  std::size_t edgeCr = kReadBuffer - 1 - static_cast<std::size_t>(round % 3);
  while (log.size() + 40000 < edgeCr) log += nextLine(number, lineLength(random), random) + "\r\n";
  log += nextLine(number, (edgeCr - log.size()) / 2 - 2, random) + "\r\n";
  log += nextLine(number, edgeCr - log.size(), random) + "\r\n";
  EXPECT_EQ(log[edgeCr], '\r');
  while (log.size() < 3 * kReadBuffer) log += nextLine(number, lineLength(random), random) + "\r\n";
  return log;
}

// What the writer appends and where it notes it.
struct Appending {
  std::string logPath;
  int stop;     // a descriptor that becomes readable when the writer is to stop
  long number;  // of the line before its first one
  unsigned seed;
  std::string boundariesPath;  // where the offsets at which pieces ended go
};

// Appends lines in pieces until stop becomes readable, then writes the file
// offsets at which each piece ended to boundariesPath. Runs in a child.
[[noreturn]] void appendUntilStopped(Appending job) {
  std::mt19937 random(job.seed);
  int fd = open(job.logPath.c_str(), O_WRONLY | O_APPEND);
  off_t end = lseek(fd, 0, SEEK_END);
  std::string boundaries;
  pollfd wait{job.stop, POLLIN, 0};
  // Gives up after a while, so that a reader that never reaches the end of
  // a growing file fails the test rather than hanging it.
  time_t deadline = time(nullptr) + 20;
  while (poll(&wait, 1, 0) == 0 && time(nullptr) < deadline) {
    // Lines of the call that is ending; a separator would start a call
    // with no lines yet, which no run can report on.
    std::string line = nextLine(job.number, lineLength(random), random) + "\r\n";
    std::vector<std::size_t> cuts;
    for (int pieces = static_cast<int>(random() % 4); pieces > 0; --pieces)
      cuts.push_back(random() % 3 == 0 ? line.size() - 1 : 1 + random() % (line.size() - 1));
    cuts.push_back(line.size());
    std::sort(cuts.begin(), cuts.end());
    std::size_t done = 0;
    for (std::size_t cut : cuts) {
      if (cut <= done) continue;
      if (write(fd, line.data() + done, cut - done) != static_cast<ssize_t>(cut - done)) _exit(3);
      end += static_cast<off_t>(cut - done);
      done = cut;
      boundaries += std::to_string(end) + "\n";
      usleep(static_cast<useconds_t>(random() % 300));
    }
  }
  writeFile(job.boundariesPath, boundaries);
  _exit(0);
}

struct Line {
  std::size_t start;
  std::string text;
};

// The lines of a log that only holds CR LF line ends; a last line without
// one is a line too.
std::vector<Line> splitLines(const std::string& log) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t cr = log.find('\r', start);
    if (cr == std::string::npos) cr = log.size();
    lines.push_back({start, log.substr(start, cr - start)});
    start = cr + 2;
  }
  return lines;
}

// The texts of the work file's records, each "text" CR LF.
std::vector<std::string> copiedLines(const std::string& work) {
  std::vector<std::string> lines;
  for (const Line& record : splitLines(work)) {
    EXPECT_TRUE(record.text.size() >= 2 && record.text.front() == '"' && record.text.back() == '"')
        << "malformed record at byte " << record.start;
    lines.push_back(record.text.substr(1, record.text.size() - 2));
  }
  EXPECT_TRUE(work.ends_with("\r\n"));
  return lines;
}

TEST(LiveCallerLog, CopiesExactlyTheLinesAsTheyStood) {
  constexpr int kRounds = 30;
  int grew = 0, cutByWriter = 0;
  long appendedDuringRuns = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::mt19937 random(static_cast<unsigned>(1000 + round));
    test::TempDir dir;
    const std::string& bbs = dir.path();
    const std::string logPath = dir.file("caller.log");
    // The bulletin's directory is missing, so the run stops there and keeps
    // its work file.
    writeFile(dir.file("zemvar.cfg"), test::sampleConfig("none/A"));
    long number = 0;
    const std::string initial = initialLog(round, random, number);
    writeFile(logPath, initial);

    test::TempDir side;
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    pid_t writer = fork();
    if (writer == 0) {
      close(stop[1]);
      appendUntilStopped({.logPath = logPath,
                          .stop = stop[0],
                          .number = number + 1000000,
                          .seed = static_cast<unsigned>(round),
                          .boundariesPath = side.file("boundaries")});
    }
    close(stop[0]);
    usleep(2000);  // the writer is under way when the run starts
    test::Outcome outcome = test::runProgram(bbs, {"CALLER.LOG"});
    ASSERT_EQ(write(stop[1], "x", 1), 1);
    close(stop[1]);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed";

    EXPECT_EQ(outcome.status, 1);
    ASSERT_EQ(outcome.err,
              "zemvar: cannot create monochrome bulletin \"none/A.BBS\": No such file or "
              "directory\n")
        << "the extraction must not fail while the log grows";

    const std::string final = readFile(logPath);
    ASSERT_EQ(final.compare(0, initial.size(), initial), 0);
    std::set<std::size_t> pieceEnds = {initial.size()};
    {
      std::istringstream in(readFile(side.file("boundaries")));
      for (std::size_t end; in >> end;) pieceEnds.insert(end);
    }
    const std::vector<Line> lines = splitLines(final);
    const std::vector<std::string> copied = copiedLines(readFile(dir.file("zemvar.dat")));
    ASSERT_FALSE(copied.empty());

    // Which separator the block follows: the one whose following lines it
    // matches, all whole but the last, which may stop where a piece ended.
    const std::size_t initialLines = splitLines(initial).size();
    std::size_t lastInitialSeparator = 0;
    for (std::size_t i = 0; i < initialLines; ++i)
      if (lines[i].text.starts_with("*****")) lastInitialSeparator = i;
    bool matched = false;
    for (std::size_t s = lastInitialSeparator; s < lines.size() && !matched; ++s) {
      if (!lines[s].text.starts_with("*****") || s + copied.size() >= lines.size()) continue;
      bool whole = true;
      for (std::size_t i = 0; i + 1 < copied.size() && whole; ++i)
        whole = copied[i] == lines[s + 1 + i].text;
      if (!whole) continue;
      const Line& last = lines[s + copied.size()];
      const std::string& tail = copied.back();
      if (tail == last.text) {
        matched = true;
      } else if (last.text.starts_with(tail)) {
        matched = true;
        // The kernel lets a read see a write that is under way as far as
        // it has gone, one page at a time: such a cut is how the file stood.
        std::size_t cut = last.start + tail.size();
        EXPECT_TRUE(pieceEnds.count(cut) || cut % kPage == 0)
            << "last line cut at byte " << cut << ", where the writer had not stopped";
        ++cutByWriter;
      }
      if (!matched) continue;
      EXPECT_GE(s + copied.size() + 1, initialLines) << "the copy stopped before the log's end";
      if (s + copied.size() + 1 > initialLines) {
        ++grew;
        appendedDuringRuns += static_cast<long>(s + copied.size() + 1 - initialLines);
      }
    }
    ASSERT_TRUE(matched) << "the copied lines are not the log's lines after a separator";
  }
  EXPECT_GT(grew, 0) << "the log never grew during a run; the test proved nothing";
  std::printf(
      "live caller log: %d runs; %d copied lines the writer added during the run "
      "(%ld lines in all); %d ended on a line the writer had half written\n",
      kRounds, grew, appendedDuringRuns, cutByWriter);
}

}  // namespace
}  // namespace zemvar
