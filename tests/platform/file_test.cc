#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/failure.h"
#include "platform/kept_file.h"
#include "system_text.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Windows matches names ignoring case itself, and resolvePath leaves the
// path as it is there.
#ifndef _WIN32
TEST(ResolvePath, MatchesEachComponentIgnoringCase) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("bbs/Logs"));
  writeFile(dir.file("bbs/Logs/caller.log"), "x");
  writeFile(dir.file("bbs/Logs/CALLER.LOG.OLD"), "x");

  struct Case {
    std::string given, resolved;
  } cases[] = {
      {"/BBS/LOGS/CALLER.LOG", "/bbs/Logs/caller.log"},
      {"/bbs/Logs/caller.log", "/bbs/Logs/caller.log"},
      {"/BBS//LOGS/./CALLER.LOG", "/bbs//Logs/./caller.log"},
      {"/BBS/LOGS/NEW.TXT", "/bbs/Logs/NEW.TXT"},  // created as given
      {"/BBS/NONE/CALLER.LOG", "/bbs/NONE/CALLER.LOG"},
      {"/BBS/LOGS/", "/bbs/Logs/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolvePath(dir.path() + c.given), dir.path() + c.resolved) << c.given;

  test::WorkingDirectory cwd(dir.file("bbs"));
  EXPECT_EQ(resolvePath("LOGS/CALLER.LOG"), "Logs/caller.log");
  EXPECT_EQ(resolvePath(""), "");
}

TEST(ResolvePath, PrefersTheExactNameThenTheFirstInByteOrder) {
  TempDir dir;
  for (const char* name : {"zemvar.DAT", "Zemvar.dat", "ZEMVAR.dat"})
    writeFile(dir.file(name), name);
  EXPECT_EQ(resolvePath(dir.file("zemvar.dat")), dir.file("ZEMVAR.dat"));
  EXPECT_EQ(resolvePath(dir.file("Zemvar.dat")), dir.file("Zemvar.dat"));
}
#endif

TEST(SameFile, OneFileByNameCaseLinkOrTheEntryItWouldCreate) {
  TempDir dir;
  test::WorkingDirectory cwd(dir.path());
  std::filesystem::create_directory("bull");
  writeFile("caller.log", "x");
  writeFile("other.log", "x");
  std::filesystem::create_hard_link("caller.log", "bull/CALLS");
#ifndef _WIN32
  std::filesystem::create_symlink("../caller.log", "bull/link");
  std::filesystem::create_symlink("../ZEMVAR.DAT", "bull/dangling");
  std::filesystem::create_symlink("bull", "up");
#endif
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"caller.log", "CALLER.LOG", true},    {"./bull/../Caller.Log", "caller.log", true},
      {"bull/CALLS", "CALLER.LOG", true},  // hard link
      {"zemvar.dat", "ZEMVAR.DAT", true},  // neither exists: the same new entry
#ifndef _WIN32
      {"BULL/LINK", "caller.log", true},      // symbolic link
      {"bull/dangling", "zemvar.dat", true},  // a link to the entry the other would create
      {"up/new.txt", "bull/NEW.TXT", true},   // the same directory through a link
#endif
      {"other.log", "caller.log", false},    {"bull/zemvar.dat", "zemvar.dat", false},
      {"zemvar.da", "zemvar.dat", false},    {"", "", false},
  };
  for (const Case& c : cases) {
    std::string a = findEntry(c.a), b = findEntry(c.b);
    EXPECT_EQ(sameFile(a, b), c.same) << c.a << " and " << c.b;
    EXPECT_EQ(sameFile(b, a), c.same) << c.b << " and " << c.a;
  }
}

class AppendAtEndMark : public ::testing::Test {
 protected:
  TempDir dir;
  std::string log = dir.file("zemvar.log");
};

TEST_F(AppendAtEndMark, StartsAtTheFirstMarkOfTheLast128Bytes) {
  const std::string entry(200, 'E');
  struct Case {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"no file", "", entry},
      {"no mark", "old\r\n", "old\r\n" + entry},
      {"mark at end", "old\r\n\x1a", "old\r\n" + entry},
      {"first of two marks",
       "old\x1a"
       "a\x1a"
       "b",
       "old" + entry},
      {"mark before the last 128 bytes", "a\x1a" + std::string(128, 'b'),
       "a\x1a" + std::string(128, 'b') + entry},
      {"mark exactly 128 from end", "a\x1a" + std::string(127, 'b'), "a" + entry},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(log);
    if (!c.before.empty()) writeFile(log, c.before);
    appendAtEndMark({"activity log", log}, entry);
    EXPECT_EQ(readFile(log), c.after) << c.name;
  }
}

TEST_F(AppendAtEndMark, OverwritesButNeverShortens) {
  writeFile(log, "old\x1a" + std::string(100, 't'));
  appendAtEndMark({"activity log", log}, "new");
  EXPECT_EQ(readFile(log), "oldnew" + std::string(98, 't'));
}

// A log that is one of the kept files (here a hard link to the caller log,
// which the run has read) is refused by the file the append opens, and
// left as it was.
TEST_F(AppendAtEndMark, RefusesALogThatIsAKeptFile) {
  const std::string callerLog = dir.file("caller.log");
  writeFile(callerLog, "*****\r\n");
  std::filesystem::create_hard_link(callerLog, log);
  const KeptFile kept[] = {{dir.file("elsewhere"), stampAt(callerLog), "it is the caller log"}};
  try {
    appendAtEndMark({"activity log", log}, "entry", kAppendLockLimit, kept);
    ADD_FAILURE() << "appended to the caller log";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "cannot use activity log \"" + log + "\": it is the caller log");
  }
  EXPECT_EQ(readFile(callerLog), "*****\r\n");
}

// A device cannot take the log: writing it fails after the fact or cannot
// be undone. The append and its check refuse it alike, naming what it is.
TEST(AppendAtEndMarkOnADevice, IsRefusedForWhatItIs) {
#ifdef _WIN32
  const FileName device{"activity log", "NUL"};
  const std::string message =
      "cannot open activity log \"NUL\": it is a device, not a regular file";
#else
  const FileName device{"activity log", "/dev/null"};
  const std::string message =
      "cannot open activity log \"/dev/null\": it is a character device, not a regular file";
#endif
  for (bool append : {false, true}) {
    try {
      FolderLooks folders;
      if (append)
        appendAtEndMark(device, "entry");
      else
        lookBeforeAppending(device, folders);
      ADD_FAILURE() << (append ? "appended to " : "would append to ") << device.path;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), message);
    }
  }
}

// The log as another run's append holds it, from reading its size to its
// last write: locked on POSIX, open for writing and shared for reading
// only on Windows.
class HeldLog {
 public:
  explicit HeldLog(const std::string& path) {
#ifdef _WIN32
    handle_ = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    held_ = handle_ != INVALID_HANDLE_VALUE;
#else
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
#endif
  }
  HeldLog(const HeldLog&) = delete;
  HeldLog& operator=(const HeldLog&) = delete;
  ~HeldLog() { release(); }
  bool held() const { return held_; }

  // What the other append writes at the size it read.
  void writeAt(std::size_t offset, const std::string& bytes) {
#ifdef _WIN32
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    DWORD n = 0;
    held_ = ::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, &where) &&
            n == bytes.size();
#else
    held_ = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
            static_cast<ssize_t>(bytes.size());
#endif
  }
  void release() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
  }

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
  bool held_ = false;
};

// Runs in two working directories whose zemvar.log is one file: the one
// that comes second waits for the first to finish its entry, and adds its
// own after it.
TEST_F(AppendAtEndMark, WaitsForAnotherAppendAndFollowsIt) {
  writeFile(log, "old\r\n\x1a");
  HeldLog other(log);
  ASSERT_TRUE(other.held());
  std::string failure;
  std::thread append([&] {
    try {
      appendAtEndMark({"activity log", log}, "second\r\n");
    } catch (const Failure& error) {
      failure = error.what();
    }
  });
  // Time for the append to reach the log; it must still be waiting then.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  other.writeAt(5, "first\r\n");
  EXPECT_TRUE(other.held());
  other.release();
  append.join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(readFile(log), "old\r\nfirst\r\nsecond\r\n");
}

TEST_F(AppendAtEndMark, GivesUpOnALogHeldPastTheLimitAndLeavesIt) {
  writeFile(log, "old\r\n");
  HeldLog other(log);
  ASSERT_TRUE(other.held());
#ifdef _WIN32
  const std::string action = "open";
#else
  const std::string action = "lock";
#endif
  try {
    appendAtEndMark({"activity log", log}, "new", std::chrono::seconds(1));
    ADD_FAILURE() << "appended to a log that another holds";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "cannot " + action + " activity log \"" + log +
                                               "\": another run or program has held it for 1 "
                                               "second");
  }
  other.release();
  EXPECT_EQ(readFile(log), "old\r\n");
}

#ifndef _WIN32
TEST_F(AppendAtEndMark, FailsOnAReadOnlyLogAndLeavesIt) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
  writeFile(log, "old\r\n");
  chmod(log.c_str(), 0444);
  EXPECT_THROW(appendAtEndMark({"activity log", log}, "new"), Failure);
  EXPECT_EQ(readFile(log), "old\r\n");
}
#endif

TEST(RemoveFile, ReportsWhatCannotBeDeleted) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("zemvar.dat"));
  try {
    removeIfPresent({"old work file", dir.file("zemvar.dat")});
    FAIL() << "a directory was deleted as a file";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "cannot delete old work file \"" +
                                               dir.file("zemvar.dat") +
                                               "\": " + test::systemText(test::Fault::isDirectory));
  }
  EXPECT_NO_THROW(removeIfPresent({"old work file", dir.file("absent")}));
  EXPECT_THROW(removeFile({"work file", dir.file("absent")}), Failure);
}

// Within a memo the first answer stands, where the process has moved on
// since; without one, each answer is the system's of the moment.
TEST(WorkingDirectoryMemo, KeepsTheFirstAnswerWhileItLives) {
  TempDir one, two;
  test::WorkingDirectory first(one.path());
  {
    const WorkingDirectoryMemo memo;
    EXPECT_EQ(workingDirectory().path, test::workingPath(one.path()));
    test::WorkingDirectory second(two.path());
    EXPECT_EQ(workingDirectory().path, test::workingPath(one.path()));
    const WorkingDirectoryMemo inner;
    EXPECT_EQ(workingDirectory().path, test::workingPath(one.path()));
  }
  test::WorkingDirectory second(two.path());
  EXPECT_EQ(workingDirectory().path, test::workingPath(two.path()));
}

}  // namespace
}  // namespace zemvar
