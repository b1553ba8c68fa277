// Runs in two working directories that share files: a bulletin folder, or
// an activity log that is one file under two names. The run lock keeps
// only runs of one directory apart, so the two overlap; here one run is
// stopped at one call after another (the shim's pause) while the other
// runs, and both must still do all of their work.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fault/trace.h"
#include "program.h"
#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::readFile;
using test::writeFile;

const std::string kOldLog = "old log\r\n";

// A working directory whose caller log ends with a call of `caller`, its
// bulletins at `bulletins` + ".BBS" and ".ANS".
struct Node {
  std::string dir, caller, bulletins;
};

void makeNode(const Node& node) {
  std::filesystem::create_directories(node.dir);
  writeFile(node.dir + "/zemvar.cfg", test::sampleConfig(node.bulletins));
  writeFile(node.dir + "/caller.log", test::kSampleLog +
                                          "*****\r\nConnected  15:00  at 2400 baud on Node 5\r\n" +
                                          node.caller + " logged off at 12-22-26 15:10 \r\n");
}

// A run of the program in dir, started and not yet waited for.
struct Started {
  pid_t pid = -1;
  std::string out, err;  // files that take its outputs
  int paused = -1;       // the read end of what the shim says at its pause
  int resume = -1;       // the write end of what lets it go on

  test::Outcome wait() {
    test::Outcome outcome;
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = readFile(out);
    outcome.err = readFile(err);
    for (int fd : {paused, resume})
      if (fd >= 0) close(fd);
    return outcome;
  }
};

// A run in dir with the shim loaded, watching `watched`: traced to `trace`
// when that is not empty, and paused before call `pauseAt` when that is
// not 0.
struct Launch {
  std::string watched, dir, trace = {};
  long pauseAt = 0;
  std::vector<std::string> options = {};  // before the caller log
};

Started start(const Launch& launch) {
  const std::string& root = launch.watched;
  static int runs = 0;
  Started run;
  run.out = root + "/../out" + std::to_string(++runs);
  run.err = root + "/../err" + std::to_string(runs);
  int paused[2], resume[2];
  if (pipe2(paused, O_CLOEXEC) != 0 || pipe2(resume, O_CLOEXEC) != 0) return run;
  std::vector<std::string> environment = {
      "LD_PRELOAD=" ZEMVAR_FAULT_SHIM, "ZEMVAR_FAULT_DIR=" + root,
      // The shim comes before the sanitizer runtime in the load order.
      std::string("ASAN_OPTIONS=") +
          (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
          ":verify_asan_link_order=0"};
  if (!launch.trace.empty()) environment.push_back("ZEMVAR_FAULT_TRACE=" + launch.trace);
  if (launch.pauseAt > 0)
    environment.push_back("ZEMVAR_FAULT_PAUSE=" + std::to_string(launch.pauseAt) + ":" +
                          std::to_string(paused[1]) + ":" + std::to_string(resume[0]));
  run.pid = fork();
  if (run.pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int o = open(run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0 || chdir(launch.dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    // The shim's two ends stay open in the program.
    fcntl(paused[1], F_SETFD, 0);
    fcntl(resume[0], F_SETFD, 0);
    for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
    std::vector<char*> argv = {const_cast<char*>(ZEMVAR_BINARY)};
    for (const std::string& option : launch.options)
      argv.push_back(const_cast<char*>(option.c_str()));
    argv.push_back(const_cast<char*>("CALLER.LOG"));
    argv.push_back(nullptr);
    execv(ZEMVAR_BINARY, argv.data());
    _exit(127);
  }
  close(paused[1]);
  close(resume[0]);
  run.paused = paused[0];
  run.resume = resume[1];
  return run;
}

// Waits until the run stands at its pause; false if it ended first.
bool reachesPause(const Started& run) {
  char byte;
  return read(run.paused, &byte, 1) == 1;
}

void letGo(Started& run) {
  close(run.resume);
  run.resume = -1;
}

// Waits until the run ends, or until its trace shows it trying the lock on
// `held` (as "flock /path") that another holds, and so waiting.
void waitForEndOrLock(const Started& run, const std::string& trace, const std::string& held) {
  for (;;) {
    siginfo_t ended{};
    if (waitid(P_PID, static_cast<id_t>(run.pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        ended.si_pid != 0)
      return;
    if (test::exists(trace) && readFile(trace).find(" " + held + " -1\n") != std::string::npos)
      return;
    usleep(5000);
  }
}

// A call of a traced run, as "<call> <path>".
struct Call {
  long number;
  std::string what;
};

// Calls from the first that starts with `from` to the first after it that
// starts with `to`.
struct Span {
  std::string from, to;
};

// The calls in a span of a run alone, as it is launched.
std::vector<Call> callsOf(Launch launch, const Span& span) {
  const std::string& from = span.from;
  const std::string& to = span.to;
  std::string trace = launch.watched + "/../count.trace";
  std::filesystem::remove(trace);
  launch.trace = trace;
  Started run = start(launch);
  test::Outcome outcome = run.wait();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  std::vector<Call> calls;
  for (const test::TracedCall& traced : test::readTrace(trace)) {
    Call call{traced.number, traced.name + " " + traced.path};
    if (calls.empty() && !call.what.starts_with(from)) continue;
    calls.push_back(call);
    if (call.what.starts_with(to)) return calls;
  }
  ADD_FAILURE() << "no calls from " << from << " to " << to << " in " << readFile(trace);
  return {};
}

// What a run of that node alone writes: its bulletins and its log entry.
struct Written {
  std::string mono, ansi, entry;
};

Written writtenAlone(const std::string& caller) {
  test::TempDir alone;
  makeNode({alone.path(), caller, "A"});
  test::Outcome outcome = test::runProgram(alone.path(), {"CALLER.LOG"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  return {readFile(alone.file("A.BBS")), readFile(alone.file("A.ANS")),
          readFile(alone.file("zemvar.log"))};
}

// Node 1 is stopped at each call on its temporary monochrome bulletin, from
// making it to renaming it, while node 2, whose bulletins are the same
// files, runs from start to end and clears leftovers from the folder: node
// 2's run must leave node 1's file alone, and both runs succeed.
TEST(SharedBulletinFolder, ARunStoppedWhileReplacingKeepsItsTemporaryFile) {
  const Written first = writtenAlone("ADA LOVELACE"), second = writtenAlone("LENA MARSH");
  test::TempDir work;
  const std::string root = std::filesystem::canonical(work.path()).string() + "/bbs";
  auto makeBbs = [&] {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/bull");
    makeNode({root + "/node1", "ADA LOVELACE", "../bull/LASTCALL"});
    makeNode({root + "/node2", "LENA MARSH", "../bull/LASTCALL"});
    writeFile(root + "/bull/LASTCALL.BBS", "old mono\r\n");
    writeFile(root + "/bull/LASTCALL.ANS", "old ansi\r\n");
  };
  makeBbs();
  const std::vector<Call> calls = callsOf(
      {root, root + "/node1"},
      {.from = "openat /bull/.LASTCALL.BBS.zemvar-XXXXXX", .to = "renameat /bull/LASTCALL.BBS"});
  for (const Call& call : calls) {
    SCOPED_TRACE("node 1 stopped before call " + std::to_string(call.number) + " " + call.what);
    makeBbs();
    Started node1 = start({root, root + "/node1", "", call.number});
    ASSERT_TRUE(reachesPause(node1)) << node1.wait().err;
    test::Outcome node2 = test::runProgram(root + "/node2", {"CALLER.LOG"});
    EXPECT_EQ(node2.status, 0) << node2.err;
    EXPECT_EQ(readFile(root + "/bull/LASTCALL.BBS"), second.mono);
    letGo(node1);
    test::Outcome outcome = node1.wait();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");

    // Node 1 replaced both bulletins last; each node logged its call.
    auto bulletins = test::snapshot(root + "/bull");
    EXPECT_EQ(bulletins.size(), 2u) << "a temporary file left behind";
    EXPECT_TRUE(bulletins["LASTCALL.BBS"] == first.mono);
    EXPECT_TRUE(bulletins["LASTCALL.ANS"] == first.ansi);
    EXPECT_EQ(readFile(root + "/node1/zemvar.log"), first.entry);
    EXPECT_EQ(readFile(root + "/node2/zemvar.log"), second.entry);
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("shared bulletin folder: node 1 stopped at each of %zu calls\n", calls.size());
}

// Node 1 is stopped at each call on its activity log, from opening it to
// closing it, while node 2, whose zemvar.log is the same file, runs; node 2
// may have to wait for node 1, which is then let go. Both entries stay,
// whole, one after the other.
TEST(SharedActivityLog, AppendsTakeTurnsAndKeepBothEntries) {
  const Written first = writtenAlone("ADA LOVELACE"), second = writtenAlone("LENA MARSH");
  test::TempDir work;
  const std::string root = std::filesystem::canonical(work.path()).string() + "/bbs";
  auto makeBbs = [&] {
    std::filesystem::remove_all(root);
    makeNode({root + "/node1", "ADA LOVELACE", "A"});
    makeNode({root + "/node2", "LENA MARSH", "A"});
    writeFile(root + "/node1/zemvar.log", kOldLog);
    std::filesystem::create_hard_link(root + "/node1/zemvar.log", root + "/node2/zemvar.log");
  };
  makeBbs();
  const std::vector<Call> calls =
      callsOf({root, root + "/node1"},
              {.from = "openat /node1/zemvar.log", .to = "close /node1/zemvar.log"});
  for (const Call& call : calls) {
    SCOPED_TRACE("node 1 stopped before call " + std::to_string(call.number) + " " + call.what);
    makeBbs();
    Started node1 = start({root, root + "/node1", "", call.number});
    ASSERT_TRUE(reachesPause(node1)) << node1.wait().err;
    const std::string trace = root + "/../node2.trace";
    std::filesystem::remove(trace);
    Started node2 = start({root, root + "/node2", trace});
    // Node 2 ends, or tries the lock that node 1 holds and waits.
    waitForEndOrLock(node2, trace, "flock /node2/zemvar.log");
    letGo(node1);
    test::Outcome outcome1 = node1.wait(), outcome2 = node2.wait();
    EXPECT_EQ(outcome1.status, 0) << outcome1.err;
    EXPECT_EQ(outcome2.status, 0) << outcome2.err;

    std::string log = readFile(root + "/node1/zemvar.log");
    EXPECT_TRUE(log == kOldLog + first.entry + second.entry ||
                log == kOldLog + second.entry + first.entry)
        << "the log holds " << log.size() << " bytes, not the old log and both entries";
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("shared activity log: node 1 stopped at each of %zu calls\n", calls.size());
}

// Node 1 is stopped at each call on a JSON log that neither node has yet,
// from looking for it to closing it, while node 2, which adds to the same
// log, runs and may create it first: whichever creates it, both lines are
// added, whole.
TEST(SharedJsonLog, ARunThatFindsTheNewLogMadeMeanwhileAddsToIt) {
  test::TempDir work;
  const std::string root = std::filesystem::canonical(work.path()).string() + "/bbs";
  const std::string log = root + "/calls.jsonl";
  const std::vector<std::string> options = {"--json-log", log};
  auto makeBbs = [&] {
    std::filesystem::remove_all(root);
    makeNode({root + "/node1", "ADA LOVELACE", "A"});
    makeNode({root + "/node2", "LENA MARSH", "A"});
  };
  makeBbs();
  const std::vector<Call> calls =
      callsOf({root, root + "/node1", "", 0, options},
              {.from = "openat /calls.jsonl", .to = "close /calls.jsonl"});
  for (const Call& call : calls) {
    SCOPED_TRACE("node 1 stopped before call " + std::to_string(call.number) + " " + call.what);
    makeBbs();
    Started node1 = start({root, root + "/node1", "", call.number, options});
    ASSERT_TRUE(reachesPause(node1)) << node1.wait().err;
    const std::string trace = root + "/../node2.trace";
    std::filesystem::remove(trace);
    Started node2 = start({root, root + "/node2", trace, 0, options});
    waitForEndOrLock(node2, trace, "flock /calls.jsonl");
    letGo(node1);
    test::Outcome outcome1 = node1.wait(), outcome2 = node2.wait();
    EXPECT_EQ(outcome1.status, 0) << outcome1.err;
    EXPECT_EQ(outcome2.status, 0) << outcome2.err;
    const std::string lines = readFile(log);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_NE(lines.find("ADA LOVELACE"), std::string::npos) << lines;
    EXPECT_NE(lines.find("LENA MARSH"), std::string::npos) << lines;
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("shared new JSON log: node 1 stopped at each of %zu calls\n", calls.size());
}

// The monochrome bulletin's folder, which another user may write, is
// swapped for a link to a folder of root's while a run as root stands at
// each call from making the temporary bulletin there to renaming it over
// the old one: what the run makes and renames stays in the folder it looked
// at, which is now under the other name, and root's folder is untouched.
TEST(SwappedBulletinFolder, KeepsTheWritesInTheFolderLookedAt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the folder to another user";
  constexpr uid_t kNobody = 65534;
  const Written alone = writtenAlone("ADA LOVELACE");
  test::TempDir work;
  const std::string root = std::filesystem::canonical(work.path()).string() + "/bbs";
  const std::string kRootsFile = "root's own file\r\n";
  auto makeBbs = [&] {
    std::filesystem::remove_all(root);
    makeNode({root + "/node1", "ADA LOVELACE", "../bull/LASTCALL"});
    writeFile(root + "/node1/zemvar.cfg",
              "ZEMVAR\r\nSYSOP\r\n../display/LASTCALL.BBS\r\n../bull/LASTCALL.ANS\r\nN\r\nY\r\n");
    std::filesystem::create_directories(root + "/bull");
    std::filesystem::create_directories(root + "/display");
    std::filesystem::create_directories(root + "/root");
    writeFile(root + "/display/LASTCALL.BBS", "old mono\r\n");
    writeFile(root + "/root/LASTCALL.BBS", kRootsFile);
    ASSERT_EQ(chown((root + "/display").c_str(), kNobody, kNobody), 0);
  };
  makeBbs();
  const std::vector<Call> calls =
      callsOf({root, root + "/node1"}, {.from = "openat /display/.LASTCALL.BBS.zemvar-XXXXXX",
                                        .to = "renameat /display/LASTCALL.BBS"});
  for (const Call& call : calls) {
    SCOPED_TRACE("the run stopped before call " + std::to_string(call.number) + " " + call.what);
    makeBbs();
    Started run = start({root, root + "/node1", "", call.number});
    ASSERT_TRUE(reachesPause(run)) << run.wait().err;
    std::filesystem::rename(root + "/display", root + "/looked-at");
    std::filesystem::create_directory_symlink("root", root + "/display");
    ASSERT_EQ(lchown((root + "/display").c_str(), kNobody, kNobody), 0);
    letGo(run);
    test::Outcome outcome = run.wait();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readFile(root + "/root/LASTCALL.BBS"), kRootsFile);
    EXPECT_EQ(test::snapshot(root + "/root").size(), 1u) << "a file made in root's folder";
    EXPECT_TRUE(readFile(root + "/looked-at/LASTCALL.BBS") == alone.mono);
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("swapped bulletin folder: the run stopped at each of %zu calls\n", calls.size());
}

}  // namespace
}  // namespace zemvar
