#include "platform/run_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/failure.h"
#include "temp_dir.h"

namespace zemvar {
namespace {

using namespace std::chrono_literals;

class RunLock : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::WorkingDirectory cwd{dir.path()};

  // Whether another open of the directory could take the lock now.
  static bool lockIsFree() {
    // An flock belongs to the open file description, so a fresh open conflicts with the lock even
    // within one process.
    FileHandle other(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return flock(other.native(), LOCK_EX | LOCK_NB) == 0;
  }
};

TEST_F(RunLock, HeldUntilTheHandleGoesAndLeavesNoFile) {
  {
    DirectoryLock lock = lockWorkingDirectory();
    EXPECT_FALSE(lockIsFree());
  }
  EXPECT_TRUE(lockIsFree());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The holder says it is about to let go just before it exits, which
// releases its lock before the process can be waited for: the lock taken
// finds that word there.
TEST_F(RunLock, WaitsForTheHolderToEnd) {
  int ready[2], ending[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe2(ending, O_NONBLOCK), 0);
  pid_t holder = fork();
  if (holder == 0) {
    int fd = open(".", O_RDONLY | O_DIRECTORY);
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "x", 1) != 1) _exit(1);
    usleep(300000);
    _exit(write(ending[1], "x", 1) == 1 ? 0 : 1);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  close(ending[1]);

  DirectoryLock lock = lockWorkingDirectory(10s);
  EXPECT_EQ(read(ending[0], &byte, 1), 1) << "the lock was taken from its holder";
  close(ending[0]);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(RunLock, FailsWhenHeldPastTheLimit) {
  FileHandle other(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(flock(other.native(), LOCK_EX), 0);
  try {
    lockWorkingDirectory(1s);
    ADD_FAILURE() << "took a lock that another holds";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.what(), "cannot lock working directory \"" + test::workingPath(dir.path()) +
                                  "\": another zemvar run has held it for 1 second");
  }
}

}  // namespace
}  // namespace zemvar
