// Signals that stop a run of the built program whose output is no terminal:
// the run is held on a FIFO at a known step, a signal is sent, and what the
// program leaves and how it ends are checked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/messages.h"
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
  }
  std::string file(const std::string& name) const { return dir.file(name); }
  void fifo(const std::string& name) { ASSERT_EQ(mkfifo(file(name).c_str(), 0600), 0); }

  // Starts the program on CALLER.LOG, its output into files, SIGINT ignored
  // when asked, run by the launcher's command (strace) where there is one.
  void start(bool ignoreInterrupt = false, bool check = false,
             const std::vector<std::string>& launcher = {}) {
    // Leak checking cannot run in a traced process.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asanOptions = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
    std::vector<std::string> words = launcher;
    words.emplace_back(ZEMVAR_BINARY);
    if (check) words.emplace_back("--check");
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
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }

  // Opens a FIFO for writing once the program has opened it for reading.
  int openWhenRead(const std::string& name) {
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(5ms)) {
      int fd = open(file(name).c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        fcntl(fd, F_SETFL, 0);
        return fd;
      }
    }
    ADD_FAILURE() << "the program never opened " << name;
    return -1;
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
  // Whether the program is waiting in the given system call.
  bool blockedIn(long call) const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long current = -1;
    return in >> current && current == call;
  }

  static void put(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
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
  fifo("caller.log");
  start();
  int log = openWhenRead("caller.log");
  ASSERT_GE(log, 0);
  put(log, kLog.substr(0, 7));
  // The break ends the read that waits for the rest of the log.
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(finish(), "signal " + std::to_string(SIGINT));
  close(log);
  EXPECT_EQ(err(), "");
  // Standard input is no terminal: no key prompt, no wait.
  EXPECT_EQ(out(), kBannerScreen + "*Break*\n");
  EXPECT_FALSE(test::exists(file("zemvar.dat")));
  EXPECT_FALSE(test::exists(file("bull/A.BBS")));
  EXPECT_EQ(readFile(file("zemvar.log")), "old log\r\n");
}

// SIGTERM at each of the run's syncs in turn, from the monochrome bulletin's
// to the activity log's, until the run gets past the last: every file is as
// before or complete, no temporary file and no work file is left, and the
// run ends by the signal without a word.
TEST_F(Break, TerminateWhileWritingLeavesWholeFilesAndNoWorkFile) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is missing or may not trace here";
  writeFile(file("caller.log"), kLog);
  bool betweenTheBulletins = false;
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
    betweenTheBulletins |= mono.size() == test::kMonoBulletinBytes && ansi == "old ansi";
  }
  EXPECT_TRUE(betweenTheBulletins) << "no signal came while the bulletins were written";
}

TEST_F(Break, InterruptIgnoredAtTheStartStaysIgnored) {
  writeFile(file("caller.log"), kLog);
  std::string config = readFile(file("zemvar.cfg"));
  std::filesystem::remove(file("zemvar.cfg"));
  fifo("zemvar.cfg");
  start(/*ignoreInterrupt=*/true);
  int cfg = openWhenRead("zemvar.cfg");
  ASSERT_GE(cfg, 0);
  ASSERT_EQ(kill(pid, SIGINT), 0);
  put(cfg, config);
  close(cfg);

  EXPECT_EQ(finish(), "exit 0") << err();
  EXPECT_EQ(out().find("*Break*"), std::string::npos);
  EXPECT_EQ(readFile(file("bull/A.ANS")).size(), test::kAnsiBulletinBytes);
}

// A caller log that never ends, or never begins: the run waits in open() or
// read(), or reads without end; a break signal still ends it at once.
TEST_F(Break, EndsARunHeldByItsCallerLog) {
  enum class Log { noWriter, silentWriter, endless };
  struct Case {
    const char* name;
    Log log;
    int signal;
  } cases[] = {{"FIFO without a writer", Log::noWriter, SIGTERM},
               {"FIFO that sends nothing", Log::silentWriter, SIGHUP},
               {"one endless line", Log::endless, SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file("caller.log"));
    if (c.log == Log::endless)
      std::filesystem::create_symlink("/dev/zero", file("caller.log"));
    else
      fifo("caller.log");
    start();
    int writer = -1;
    if (c.log == Log::noWriter) {
      ASSERT_TRUE(waitFor([&] { return blockedIn(SYS_openat); }));
    } else if (c.log == Log::silentWriter) {
      writer = openWhenRead("caller.log");
      ASSERT_GE(writer, 0);
      ASSERT_TRUE(waitFor([&] { return blockedIn(SYS_read); }));
    } else {
      ASSERT_TRUE(waitFor([&] { return holds("/dev/zero"); }));
    }
    ASSERT_EQ(kill(pid, c.signal), 0);
    EXPECT_EQ(finish(), "signal " + std::to_string(c.signal));
    if (writer >= 0) close(writer);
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
// its screen then that of a run that did not wait.
TEST_F(Break, RunWaitsForTheRunBeforeIt) {
  const std::string config = readFile(file("zemvar.cfg"));
  std::filesystem::remove(file("zemvar.cfg"));
  fifo("zemvar.cfg");  // shows when the run reads it
  writeFile(file("caller.log"), kLog);
  const std::string directory = test::workingPath(dir.path());
  const std::string waiting = "Waiting for another zemvar run in \"" + directory + "\" to end\n";
  for (int signal : {SIGTERM, SIGINT, 0}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    int other = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    start();
    ASSERT_TRUE(waitFor([&] { return holds(dir.path()); }));
    ASSERT_TRUE(waitFor([&] { return out() == waiting; })) << out();
    int probe = open(file("zemvar.cfg").c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_LT(probe, 0) << "the configuration was opened while another run held the directory";
    if (probe >= 0) close(probe);
    if (signal != 0) {
      ASSERT_EQ(kill(pid, signal), 0);
      EXPECT_EQ(finish(), "signal " + std::to_string(signal));
      EXPECT_EQ(err(), "");
      EXPECT_EQ(out(), waiting + test::screenAsText(test::withBanner({test::lockWait(directory)})) +
                           (signal == SIGINT ? "*Break*\n" : ""));
      EXPECT_FALSE(test::exists(file("bull/A.BBS")));
      EXPECT_EQ(readFile(file("zemvar.log")), "old log\r\n");
    } else {
      close(other);
      other = -1;
      int cfg = openWhenRead("zemvar.cfg");
      ASSERT_GE(cfg, 0);
      put(cfg, config);
      close(cfg);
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

// A check takes the run's lock too, so that it never reads a directory that
// a run is halfway through, and says that it waits on standard error, which
// holds nothing else when it ends well: its report is all of standard output.
TEST_F(Break, CheckWaitsForTheRunBeforeIt) {
  const std::string config = readFile(file("zemvar.cfg"));
  std::filesystem::remove(file("zemvar.cfg"));
  fifo("zemvar.cfg");
  writeFile(file("caller.log"), kLog);
  int other = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  start(false, true);
  ASSERT_TRUE(waitFor([&] { return holds(dir.path()); }));
  const std::string waiting = "zemvar: waiting for another zemvar run in \"" +
                              test::workingPath(dir.path()) + "\" to end\n";
  ASSERT_TRUE(waitFor([&] { return err() == waiting; })) << err();
  EXPECT_EQ(out(), "");
  int probe = open(file("zemvar.cfg").c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_LT(probe, 0) << "the check read the configuration while a run held the directory";
  if (probe >= 0) close(probe);
  close(other);
  int cfg = openWhenRead("zemvar.cfg");
  ASSERT_GE(cfg, 0);
  put(cfg, config);
  close(cfg);
  EXPECT_EQ(finish(), "exit 0") << err();
  EXPECT_EQ(err(), waiting);
  EXPECT_NE(out().find("A run now would write both bulletins"), std::string::npos) << out();
  EXPECT_EQ(out().find("aiting"), std::string::npos) << out();
  EXPECT_FALSE(test::exists(file("bull/A.BBS")));
}

}  // namespace
}  // namespace zemvar
