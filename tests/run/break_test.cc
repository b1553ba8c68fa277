// Signals that stop a run of the built program whose output is no terminal:
// the run is held at a known step, by the preloaded shim
// (tests/fault/shim.cc) or by another run's lock, a signal is sent, and
// what the program leaves and how it ends are checked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/messages.h"
#include "fault/trace.h"
#include "program.h"
#include "sample_bbs.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using namespace std::chrono_literals;
using test::readFile;
using test::writeFile;

const std::string& kLog = test::kShortCall;

const std::string kBannerScreen = test::screenAsText(test::kBanner);

class Break : public ::testing::Test {
 protected:
  test::TempDir dir, capture;
  pid_t pid = -1;
  // The shim's ends of a paused run: where it says that it stands at its
  // pause, and where it is let go.
  int paused = -1, resume = -1;

  void SetUp() override {
    std::filesystem::create_directory(file("bull"));
    writeFile(file("zemvar.cfg"), test::sampleConfig("bull/A"));
    writeFile(file("zemvar.log"), "old log\r\n");
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (int fd : {paused, resume})
      if (fd >= 0) close(fd);
  }
  std::string file(const std::string& name) const { return dir.file(name); }

  // The number the shim gives to the first call named one of `names` on
  // `path` ("/caller.log") in a run of a copy of the directory as it
  // stands; 0 where there is none.
  long firstCall(const std::set<std::string>& names, const std::string& path) {
    for (const test::TracedCall& call : test::callsOfACopy(dir.path(), capture.file("trace")))
      if (names.count(call.name) && call.path == path) return call.number;
    return 0;
  }

  // Starts the program on CALLER.LOG after the options, its output into
  // files, SIGINT ignored when asked, run by the launcher's command
  // (strace) where there is one, and held by the shim before its call
  // number pauseAt where that is not 0. A signal the program catches ends
  // the pause, as it ends a read that waits.
  void start(bool ignoreInterrupt = false, bool check = false,
             const std::vector<std::string>& launcher = {}, long pauseAt = 0,
             const std::vector<std::string>& options = {}) {
    // Leak checking cannot run in a traced process.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asanOptions = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
    std::vector<std::string> variables;
    int pauseEnds[2] = {-1, -1}, resumeEnds[2] = {-1, -1};
    if (pauseAt > 0) {
      ASSERT_EQ(pipe2(pauseEnds, O_CLOEXEC), 0);
      ASSERT_EQ(pipe2(resumeEnds, O_CLOEXEC), 0);
      variables = test::shimVariables(dir.path());
      variables.push_back("ZEMVAR_FAULT_PAUSE=" + std::to_string(pauseAt) + ":" +
                          std::to_string(pauseEnds[1]) + ":" + std::to_string(resumeEnds[0]));
    }
    std::vector<std::string> words = launcher;
    words.emplace_back(ZEMVAR_BINARY);
    if (check) words.emplace_back("--check");
    words.insert(words.end(), options.begin(), options.end());
    words.emplace_back("CALLER.LOG");
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      if (ignoreInterrupt && signal(SIGINT, SIG_IGN) == SIG_ERR) _exit(127);
      int in = open("/dev/null", O_RDONLY);
      int out = open(capture.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(capture.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || err < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      if (!launcher.empty()) putenv(asanOptions.data());
      // The shim's two ends stay open in the program.
      if (pauseAt > 0 &&
          (fcntl(pauseEnds[1], F_SETFD, 0) != 0 || fcntl(resumeEnds[0], F_SETFD, 0) != 0))
        _exit(127);
      for (std::string& variable : variables) putenv(variable.data());
      execvp(argv[0], argv.data());
      _exit(127);
    }
    if (pauseAt > 0) {
      close(pauseEnds[1]);
      close(resumeEnds[0]);
      paused = pauseEnds[0];
      resume = resumeEnds[1];
    }
  }

  // Whether the program stands at its pause; false if it ended first.
  bool reachesPause() const {
    char byte;
    return read(paused, &byte, 1) == 1;
  }

  // Waits up to 20 seconds for done() to hold.
  static bool waitFor(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(5ms))
      if (done()) return true;
    return false;
  }
  // Whether the program has a descriptor open on the file at path.
  bool holds(const std::string& path) const {
    std::error_code error;
    std::string target = std::filesystem::canonical(path).string();
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
      if (std::filesystem::read_symlink(fd.path(), error) == target) return true;
    return false;
  }
  // Waits for the program (killing it after 20 seconds): "exit N" or
  // "signal N".
  std::string finish() {
    int status = 0;
    auto until = std::chrono::steady_clock::now() + 20s;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) kill(pid, SIGKILL);
      std::this_thread::sleep_for(5ms);
    }
    pid = -1;
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                               : "exit " + std::to_string(WEXITSTATUS(status));
  }
  // Empty until the program's output files are made.
  std::string out() const { return written("out"); }
  std::string err() const { return written("err"); }
  std::string written(const std::string& name) const {
    return test::exists(capture.file(name)) ? readFile(capture.file(name)) : "";
  }
};

TEST_F(Break, InterruptDuringTheSearchShowsBreakAndDiesOfIt) {
  writeFile(file("caller.log"), kLog);
  long read = firstCall({"read", "pread"}, "/caller.log");
  ASSERT_GT(read, 0);
  start(false, false, {}, read);
  ASSERT_TRUE(reachesPause());
  // The break ends the read, which waits as on a slow disk.
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(finish(), "signal " + std::to_string(SIGINT));
  EXPECT_EQ(err(), "");
  // Standard input is no terminal: no key prompt, no wait.
  EXPECT_EQ(out(), kBannerScreen + "*Break*\n");
  EXPECT_FALSE(test::exists(file("zemvar.dat")));
  EXPECT_FALSE(test::exists(file("bull/A.BBS")));
  EXPECT_EQ(readFile(file("zemvar.log")), "old log\r\n");
}

// SIGTERM at each of the run's syncs in turn, from the monochrome bulletin's
// to the activity log's, until the run gets past the last: every file is as
// before or complete, both bulletins are new or neither is, no temporary
// file and no work file is left, and the run ends by the signal without a
// word.
TEST_F(Break, TerminateWhileWritingLeavesWholeFilesAndNoWorkFile) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is missing or may not trace here";
  writeFile(file("caller.log"), kLog);
  bool afterTheBulletins = false;
  for (int sync = 1;; ++sync) {
    SCOPED_TRACE("SIGTERM at sync " + std::to_string(sync));
    ASSERT_LE(sync, 20) << "the run never got past its syncs";
    writeFile(file("bull/A.BBS"), "old mono");
    writeFile(file("bull/A.ANS"), "old ansi");
    writeFile(file("zemvar.log"), "old log\r\n");
    start(false, false,
          {"strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
           "inject=fsync:signal=SIGTERM:when=" + std::to_string(sync)});
    std::string end = finish();
    if (end == "exit 0") break;
    EXPECT_EQ(end, "signal " + std::to_string(SIGTERM));
    EXPECT_EQ(err(), "");
    EXPECT_EQ(out().find("*Break*"), std::string::npos);
    EXPECT_FALSE(test::exists(file("zemvar.dat")));
    const std::string mono = readFile(file("bull/A.BBS")), ansi = readFile(file("bull/A.ANS"));
    const std::string log = readFile(file("zemvar.log"));
    EXPECT_TRUE(mono == "old mono" || mono.size() == test::kMonoBulletinBytes) << mono;
    EXPECT_TRUE(ansi == "old ansi" || ansi.size() == test::kAnsiBulletinBytes) << ansi;
    EXPECT_TRUE(log == "old log\r\n" || log.size() == 9 + test::kLogEntryBytes) << log;
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file("bull"))) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 2u) << "a temporary file was left";
    EXPECT_EQ(mono == "old mono", ansi == "old ansi") << "one bulletin new, the other old";
    afterTheBulletins |= mono.size() == test::kMonoBulletinBytes && log == "old log\r\n";
  }
  EXPECT_TRUE(afterTheBulletins) << "no signal came once the bulletins were renamed";
}

TEST_F(Break, InterruptIgnoredAtTheStartStaysIgnored) {
  writeFile(file("caller.log"), kLog);
  long open = firstCall({"open", "openat"}, "/zemvar.cfg");
  ASSERT_GT(open, 0);
  start(/*ignoreInterrupt=*/true, false, {}, open);
  ASSERT_TRUE(reachesPause());
  ASSERT_EQ(kill(pid, SIGINT), 0);
  close(resume);
  resume = -1;

  EXPECT_EQ(finish(), "exit 0") << err();
  EXPECT_EQ(out().find("*Break*"), std::string::npos);
  EXPECT_EQ(readFile(file("bull/A.ANS")).size(), test::kAnsiBulletinBytes);
}

// A run held in a read of its caller log, as on a slow disk, ends at once on
// any break signal. (A caller log that would never end or never begin, a
// FIFO or a device, is refused before it is opened.)
TEST_F(Break, EndsARunHeldByItsCallerLog) {
  writeFile(file("caller.log"), kLog);
  long read = firstCall({"read", "pread"}, "/caller.log");
  ASSERT_GT(read, 0);
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    start(false, false, {}, read);
    ASSERT_TRUE(reachesPause());
    ASSERT_EQ(kill(pid, signal), 0);
    EXPECT_EQ(finish(), "signal " + std::to_string(signal));
    for (int* fd : {&paused, &resume}) {
      close(*fd);
      *fd = -1;
    }
    EXPECT_EQ(err(), "");
    EXPECT_FALSE(test::exists(file("zemvar.dat")));
    EXPECT_FALSE(test::exists(file("bull/A.BBS")));
    EXPECT_EQ(readFile(file("zemvar.log")), "old log\r\n");
  }
}

// While another run holds the directory, a run waits before it reads
// anything, and says so at once, with where: its output being no terminal,
// the line comes before the screen, which keeps it until the turn comes. A
// break ends the wait at once, and the end of the other run lets it go on,
// its screen then that of a run that did not wait. zemvar.cfg is missing
// while the run waits, so that a run that read it then would fail.
TEST_F(Break, RunWaitsForTheRunBeforeIt) {
  const std::string config = readFile(file("zemvar.cfg"));
  writeFile(file("caller.log"), kLog);
  const std::string directory = test::workingPath(dir.path());
  const std::string waiting = "Waiting for another zemvar run in \"" + directory + "\" to end\n";
  for (int signal : {SIGTERM, SIGINT, 0}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    std::filesystem::remove(file("zemvar.cfg"));
    int other = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    start();
    ASSERT_TRUE(waitFor([&] { return holds(dir.path()); }));
    ASSERT_TRUE(waitFor([&] { return out() == waiting; })) << out();
    if (signal != 0) {
      ASSERT_EQ(kill(pid, signal), 0);
      EXPECT_EQ(finish(), "signal " + std::to_string(signal));
      EXPECT_EQ(err(), "");
      EXPECT_EQ(out(), waiting + test::screenAsText(test::withBanner({test::lockWait(directory)})) +
                           (signal == SIGINT ? "*Break*\n" : ""));
      EXPECT_FALSE(test::exists(file("bull/A.BBS")));
      EXPECT_EQ(readFile(file("zemvar.log")), "old log\r\n");
    } else {
      writeFile(file("zemvar.cfg"), config);
      close(other);
      other = -1;
      EXPECT_EQ(finish(), "exit 0") << err();
      EXPECT_EQ(readFile(file("bull/A.BBS")).size(), test::kMonoBulletinBytes);
      EXPECT_EQ(out(),
                waiting + test::screenAsText(test::withBanner(
                              {test::kLastCaller, test::kLocated, test::kReading, test::kQuestion,
                               test::kAnswerYes, test::kMono, test::kAnsi})));
    }
    if (other >= 0) close(other);
  }
}

// A quiet run, and a quiet check, wait as any other and say nothing of it:
// the check's report is all it writes.
TEST_F(Break, QuietRunWaitsWithoutANotice) {
  writeFile(file("caller.log"), kLog);
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "run");
    int other = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    start(false, check, {}, 0, {"--quiet"});
    ASSERT_TRUE(waitFor([&] { return holds(dir.path()); }));
    // Past the second after which a run that waits says so.
    std::this_thread::sleep_for(1500ms);
    close(other);
    EXPECT_EQ(finish(), "exit 0") << err();
    EXPECT_EQ(err(), "");
    if (check)
      EXPECT_NE(out().find("A run now would write both bulletins"), std::string::npos) << out();
    else
      EXPECT_EQ(out(), "");
  }
  EXPECT_EQ(readFile(file("bull/A.BBS")).size(), test::kMonoBulletinBytes);
}

// A check takes the run's lock too, so that it never reads a directory that
// a run is halfway through, and says that it waits on standard error, which
// holds nothing else when it ends well: its report is all of standard output.
// zemvar.cfg is missing while it waits, as above.
TEST_F(Break, CheckWaitsForTheRunBeforeIt) {
  const std::string config = readFile(file("zemvar.cfg"));
  std::filesystem::remove(file("zemvar.cfg"));
  writeFile(file("caller.log"), kLog);
  int other = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  start(false, true);
  ASSERT_TRUE(waitFor([&] { return holds(dir.path()); }));
  const std::string waiting = "zemvar: waiting for another zemvar run in \"" +
                              test::workingPath(dir.path()) + "\" to end\n";
  ASSERT_TRUE(waitFor([&] { return err() == waiting; })) << err();
  EXPECT_EQ(out(), "");
  writeFile(file("zemvar.cfg"), config);
  close(other);
  EXPECT_EQ(finish(), "exit 0") << err();
  EXPECT_EQ(err(), waiting);
  EXPECT_NE(out().find("A run now would write both bulletins"), std::string::npos) << out();
  EXPECT_EQ(out().find("aiting"), std::string::npos) << out();
  EXPECT_FALSE(test::exists(file("bull/A.BBS")));
}

}  // namespace
}  // namespace zemvar
