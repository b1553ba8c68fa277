// The JSON log as the built program appends it in a scratch BBS directory.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "output/json.h"
#include "program.h"
#include "run/bbs_fixture.h"
#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::Outcome;
using test::readFile;
using test::writeFile;

// The line of the sample call up to its writtenAt, which the run puts in
// its own moment of 20 characters, and what follows that.
const std::string kSampleLine =
    R"({"callerName":"ADA LOVELACE","logonTime":"14:02","logoffTime":"14:35",)"
    R"("bulletinDate":"12-22-26","baudRate":"14400","nodeNumber":"2","terminalMode":"ANSI",)"
    R"("newUser":true,"droppedCarrier":true,"exceededTime":false,"keyboardTimeout":false,)"
    R"("downloads":2,"messagesPosted":0,"doorsEntered":0,"bulletinsRead":1,"sysopPaged":0,)"
    R"("uploads":1,"incorrectPasswords":0,"doorBulletinsRead":1,"isoDate":"2026-12-22",)"
    R"("writtenAt":")";
const std::string kLineEnd = "\"}\n";
constexpr std::size_t kMomentSize = 20;

// The moments of the lines of a log that holds only whole lines of the
// sample call.
std::vector<std::string> momentsOf(const std::string& log) {
  std::vector<std::string> moments;
  const std::size_t size = kSampleLine.size() + kMomentSize + kLineEnd.size();
  for (std::size_t at = 0; at < log.size(); at += size) {
    const std::string line = log.substr(at, size);
    EXPECT_EQ(line.substr(0, kSampleLine.size()), kSampleLine);
    EXPECT_TRUE(line.ends_with(kLineEnd)) << line;
    moments.push_back(line.substr(kSampleLine.size(), kMomentSize));
  }
  return moments;
}

std::string now() { return utcText(std::chrono::system_clock::now()); }

class JsonLog : public test::SampleBbs {
 public:
  Outcome run(std::vector<std::string> arguments) {
    arguments.emplace_back("caller.log");
    return test::runProgram(bbs, arguments);
  }
};

// One line per run, whatever line 6 says of zemvar.log, in the moment of
// the run; the lines follow one another.
TEST_F(JsonLog, EachRunThatWritesTheBulletinsAddsOneLine) {
  const std::string before = now();
  Outcome first = run({"--json-log", "calls.jsonl"});
  ASSERT_EQ(first.status, 0) << first.err;
  config("ZEMVAR\r\nSYSOP\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nN\r\n");
  Outcome second = run({"--json-log", "calls.jsonl"});
  ASSERT_EQ(second.status, 0) << second.err;
  const std::string after = now();

  const std::vector<std::string> moments = momentsOf(readFile(file("calls.jsonl")));
  ASSERT_EQ(moments.size(), 2u);
  EXPECT_LE(before, moments[0]);
  EXPECT_LE(moments[0], moments[1]);
  EXPECT_LE(moments[1], after);
  EXPECT_EQ(readFile(file("zemvar.log")).size(), test::kLogEntryBytes) << "line 6 said N";
}

// The sysop's own call, which line 5 skips, adds no line, as it writes no
// bulletin.
TEST_F(JsonLog, SysopsSkippedCallAddsNoLine) {
  config("x\r\nLOVELACE\r\nbull/LASTCALL.BBS\r\nbull/LASTCALL.ANS\r\nN\r\nY\r\n");
  writeFile(file("calls.jsonl"), kSampleLine + "2027-01-01T00:00:00Z" + kLineEnd);
  const auto before = test::snapshot(bbs);
  Outcome outcome = run({"--json-log", "calls.jsonl", "--recent-json", "LAST.JSON"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(test::snapshot(bbs), before);
}

#ifndef _WIN32
// A run in dir with the JSON log at log, started and not yet waited for.
pid_t start(const std::string& dir, const std::string& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(dir.c_str()) != 0) _exit(127);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    execl(ZEMVAR_BINARY, ZEMVAR_BINARY, "--json-log", log.c_str(), "caller.log",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Working directories whose runs share one JSON log do not take turns, as
// each has its own lock: the log's own lock keeps every line whole.
TEST(SharedJsonLog, RunsInTwoDirectoriesAtOnceKeepEveryLine) {
  constexpr int kRuns = 6;  // in each directory, all started at once
  test::TempDir root;
  const std::string log = root.file("calls.jsonl");
  std::vector<std::string> nodes;
  for (const char* node : {"node1", "node2"}) {
    nodes.push_back(root.file(node));
    std::filesystem::create_directories(nodes.back() + "/bull");
    writeFile(nodes.back() + "/zemvar.cfg", test::sampleConfig());
    writeFile(nodes.back() + "/caller.log", test::oldCalls(1 << 20) + test::kSampleLog);
  }
  std::vector<pid_t> runs;
  for (int run = 0; run < kRuns; ++run) {
    for (const std::string& node : nodes) {
      runs.push_back(start(node, log));
    }
  }
  for (const pid_t pid : runs) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(momentsOf(readFile(log)).size(), runs.size());
}

// Another directory's run makes the JSON log between this run's finding
// none and its making one, here while strace holds that making back: the
// run appends to the log made meanwhile, as to any log it finds.
TEST(SharedJsonLog, MadeByAnotherRunMeanwhileIsAppendedTo) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is missing or may not trace here";
  test::TempDir dir;
  std::filesystem::create_directory(dir.file("bull"));
  writeFile(dir.file("zemvar.cfg"), test::sampleConfig());
  writeFile(dir.file("caller.log"), test::kSampleLog);
  const std::string trace = dir.file("trace");
  // The leak check of a sanitizer build cannot run traced.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = std::string(asan ? asan : "") + ":detect_leaks=0";
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(dir.path().c_str()) != 0 ||
        setenv("ASAN_OPTIONS", asanOptions.c_str(), 1) != 0)
      _exit(127);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    execlp("strace", "strace", "-qq", "-o", trace.c_str(), "-P", "calls.jsonl", "-e",
           "trace=openat", "-e", "inject=openat:delay_enter=3000000:when=2", ZEMVAR_BINARY,
           "--json-log", "calls.jsonl", "caller.log", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The first opening has found no log when strace has written it down.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((!test::exists(trace) || readFile(trace).find("ENOENT") == std::string::npos) &&
         std::chrono::steady_clock::now() < deadline)
    usleep(10000);
  const std::string other = kSampleLine + "2027-01-01T00:00:00Z" + kLineEnd;
  writeFile(dir.file("calls.jsonl.new"), other);
  std::filesystem::rename(dir.file("calls.jsonl.new"), dir.file("calls.jsonl"));
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string log = readFile(dir.file("calls.jsonl"));
  EXPECT_TRUE(log.starts_with(other)) << log;
  EXPECT_EQ(momentsOf(log).size(), 2u) << readFile(trace);
}

// Runs killed outright at moments spread over a run's time: the log holds
// whole lines only, one for each run that got as far as adding it.
TEST(KilledRuns, LeaveOnlyWholeLinesInTheJsonLog) {
  constexpr int kRuns = 40;
  test::TempDir dir;
  std::filesystem::create_directory(dir.file("bull"));
  writeFile(dir.file("zemvar.cfg"), test::sampleConfig());
  writeFile(dir.file("caller.log"), test::oldCalls(4 << 20) + test::kSampleLog);
  // How long a whole run takes here, to kill the others within it.
  const auto begun = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(start(dir.path(), "calls.jsonl"), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - begun);
  std::mt19937 random(26);
  std::uniform_int_distribution<long> moment(0, whole.count() * 5 / 4);
  int killed = 0;
  for (int run = 0; run < kRuns; ++run) {
    const pid_t pid = start(dir.path(), "calls.jsonl");
    usleep(static_cast<useconds_t>(moment(random)));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    killed += WIFSIGNALED(status) ? 1 : 0;
  }
  const std::string log = readFile(dir.file("calls.jsonl"));
  const std::vector<std::string> moments = momentsOf(log);
  EXPECT_GE(moments.size(), 1u);
  EXPECT_LE(moments.size(), 1u + kRuns);
  std::printf("killed runs: %d of %d killed within %lld us; the JSON log holds %zu whole lines\n",
              killed, kRuns, static_cast<long long>(whole.count() * 5 / 4), moments.size());
}
#endif

}  // namespace
}  // namespace zemvar
