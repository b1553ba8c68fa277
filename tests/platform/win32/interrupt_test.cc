// Console events on Windows: Ctrl-C and Ctrl-Break sent to this process's
// own console reach the run as the break, and cut short a read that waits.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/failure.h"
#include "platform/file.h"
#include "platform/interrupt.h"

namespace zemvar {
namespace {

using namespace std::chrono_literals;

class ConsoleEvents : public ::testing::Test {
 protected:
  // A console of the test's own, so that events sent to it reach no other
  // process; the standard handles stay where the test runner put them.
  static void SetUpTestSuite() {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE), out = ::GetStdHandle(STD_OUTPUT_HANDLE),
           err = ::GetStdHandle(STD_ERROR_HANDLE);
    ::FreeConsole();
    haveConsole = ::AllocConsole();
    ::SetStdHandle(STD_INPUT_HANDLE, in);
    ::SetStdHandle(STD_OUTPUT_HANDLE, out);
    ::SetStdHandle(STD_ERROR_HANDLE, err);
    armBreak();
  }
  void SetUp() override {
    if (!haveConsole) GTEST_SKIP() << "no console could be made for the test";
    pendingBreakSignal = 0;
  }
  void TearDown() override {
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    pendingBreakSignal = 0;
  }
  static bool arrives(int signal) {
    for (auto until = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(5ms))
      if (pendingBreakSignal == signal) return true;
    return false;
  }
  static inline bool haveConsole = false;
};

TEST_F(ConsoleEvents, CtrlCIsTheBreak) {
  EXPECT_NO_THROW(pollBreak());
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  EXPECT_TRUE(arrives(SIGINT));
  EXPECT_THROW(pollBreak(), Failure);
}

TEST_F(ConsoleEvents, CtrlBreakIsTheBreak) {
  if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0))
    GTEST_SKIP() << "this system does not send Ctrl-Break to a whole console (wine does not)";
  EXPECT_TRUE(arrives(SIGINT));
  EXPECT_THROW(pollBreak(), Failure);
}

TEST_F(ConsoleEvents, CtrlCIgnoredAtTheStartStaysIgnored) {
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(pendingBreakSignal, 0);
}

// A read that waits (here on a pipe, which openForReading itself refuses)
// ends at the break.
TEST_F(ConsoleEvents, AReadWaitingOnAPipeEndsAtTheBreak) {
  HANDLE server = ::CreateNamedPipeW(L"\\\\.\\pipe\\zemvar-test-break", PIPE_ACCESS_OUTBOUND,
                                     PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const FileName pipe{"caller log", "\\\\.\\pipe\\zemvar-test-break"};
  HANDLE client = ::CreateFileW(L"\\\\.\\pipe\\zemvar-test-break", GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  FileHandle log(client);
  std::thread operatorKey([] {
    std::this_thread::sleep_for(200ms);
    ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  });
  char buffer[16];
  EXPECT_THROW(readSome(log, buffer, sizeof buffer, pipe), Failure);
  operatorKey.join();
  EXPECT_EQ(pendingBreakSignal, SIGINT);
  ::CloseHandle(server);
}

}  // namespace
}  // namespace zemvar
