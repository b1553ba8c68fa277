// Catching the break signals and ending by them, in this process and in a
// child that must die of the signal.

#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/failure.h"

namespace zemvar {
namespace {

// Signal actions and the pending signal belong to the whole process, so the fixture saves the
// actions before each test, then restores them and clears the pending signal afterwards. Tests
// that raise a signal set its action before calling armBreak(), which leaves an ignored signal
// ignored.
class Interrupt : public ::testing::Test {
 protected:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction saved_[3];

  void SetUp() override {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
    pendingBreakSignal = 0;
  }
  static void setAction(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigaction(signal, &action, nullptr);
  }
  static bool ignored(int signal) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler == SIG_IGN;
  }
};

TEST_F(Interrupt, EachBreakSignalIsKeptForTheNextPoll) {
  for (int signal : kSignals) {
    // The test run may itself have been started with this signal ignored, and armBreak() would
    // then not catch it.
    setAction(signal, SIG_DFL);
    armBreak();
    EXPECT_NO_THROW(pollBreak());
    // In the calling thread raise() returns only after the handler has run, so the pending signal
    // can be checked at once.
    ASSERT_EQ(raise(signal), 0);
    EXPECT_EQ(pendingBreakSignal, signal);
    EXPECT_THROW(pollBreak(), Failure);
    pendingBreakSignal = 0;
  }
}

TEST_F(Interrupt, ASignalIgnoredAtTheStartStaysIgnored) {
  setAction(SIGINT, SIG_DFL);
  setAction(SIGHUP, SIG_IGN);
  armBreak();
  EXPECT_TRUE(ignored(SIGHUP));
  EXPECT_FALSE(ignored(SIGINT));
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_EQ(pendingBreakSignal, 0);
}

TEST_F(Interrupt, EndBySignalDiesOfItEvenWhenCaughtAndBlocked) {
  for (int signal : kSignals) {
    pid_t pid = fork();
    if (pid == 0) {
      armBreak();
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, signal);
      // Only the child's mask changes; a blocked signal would merely stay pending, so
      // endBySignal() has to unblock it to die.
      sigprocmask(SIG_BLOCK, &set, nullptr);
      endBySignal(signal);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "signal " << signal;
    EXPECT_EQ(WTERMSIG(status), signal);
  }
}

}  // namespace
}  // namespace zemvar
