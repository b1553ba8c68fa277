// The run lock on Windows: one byte far past the end of zemvar.cfg, locked
// through a handle that lets others read and write the file but not move or
// delete it, and a pipe named after the directory.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/failure.h"
#include "platform/run_lock.h"
#include "program.h"
#include "system_text.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using namespace std::chrono_literals;

class RunLock : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::WorkingDirectory cwd{dir.path()};

  void SetUp() override { test::writeFile("zemvar.cfg", "config"); }

  // Whether another handle could take the lock now.
  static bool lockIsFree() {
    HANDLE other = ::CreateFileW(L"zemvar.cfg", GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFFF;
    bool free =
        ::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where);
    ::CloseHandle(other);
    return free;
  }
};

TEST_F(RunLock, HeldUntilTheHandleGoesAndLeavesNoFile) {
  {
    DirectoryLock lock = lockWorkingDirectory();
    EXPECT_FALSE(lockIsFree());
    EXPECT_EQ(test::readFile("zemvar.cfg"), "config") << "the lock keeps the file from readers";
    test::writeFile("zemvar.cfg", "edited");  // nor from an editor
  }
  EXPECT_TRUE(lockIsFree());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

// An editor that saves by moving the old file aside and writing a new one
// cannot move it while a run holds the lock, so no second run can lock a
// new zemvar.cfg beside the one the first holds.
TEST_F(RunLock, TheConfigurationCannotBeMovedAsideWhileHeld) {
  DirectoryLock held = lockWorkingDirectory();
  EXPECT_FALSE(::MoveFileW(L"zemvar.cfg", L"zemvar.bak")) << "the held file was moved aside";
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(::DeleteFileW(L"zemvar.cfg"));
  if (!test::exists("zemvar.cfg")) test::writeFile("zemvar.cfg", "saved");
  try {
    lockWorkingDirectory(1s);
    ADD_FAILURE() << "the lock was taken twice";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("another zemvar run has held it"), std::string::npos)
        << failure.what();
  }
  held = {};
  EXPECT_EQ(test::readFile("zemvar.cfg"), "config");
}

TEST_F(RunLock, FailsWhenHeldPastTheLimit) {
  DirectoryLock held = lockWorkingDirectory();
  auto start = std::chrono::steady_clock::now();
  try {
    lockWorkingDirectory(1s);
    ADD_FAILURE() << "the lock was taken twice";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.what(), "cannot lock working directory \"" + test::workingPath(dir.path()) +
                                  "\": another zemvar run has held it for 1 second");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(RunLock, MissingConfigurationFailsAsReadingItWould) {
  std::filesystem::remove("zemvar.cfg");
  try {
    lockWorkingDirectory();
    ADD_FAILURE() << "locked a missing configuration";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.what(), "cannot open configuration \"zemvar.cfg\" in \"" +
                                  test::workingPath(dir.path()) +
                                  "\": " + test::systemText(test::Fault::noFile));
  }
}

// The program, a second process, waits while the lock is held and goes on
// once it is let go: its check then gets as far as the missing caller log.
TEST_F(RunLock, TheProgramWaitsForTheHolder) {
  test::writeFile("zemvar.cfg", "x\r\nSYSOP\r\nA.BBS\r\nA.ANS\r\nN\r\nY\r\n");
  DirectoryLock held = lockWorkingDirectory();
  std::thread release([&held] {
    std::this_thread::sleep_for(700ms);
    held = {};
  });
  auto start = std::chrono::steady_clock::now();
  test::Outcome check = test::runProgram(dir.path(), {"--check", "caller.log"});
  auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  EXPECT_GE(waited, 700ms);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("caller log \"caller.log\""), std::string::npos) << check.err;
}

}  // namespace
}  // namespace zemvar
