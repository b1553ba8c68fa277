#include "platform/interrupt.h"
#include "platform/win32/util.h"

namespace zemvar {

namespace {

HANDLE mainThread = nullptr;
HANDLE stopEvent = nullptr;

// Runs on a thread of its own that the system starts for each event.
// Ctrl-C and Ctrl-Break are the operator's break (SIGINT); closing the
// console, logging off and shutting down stop the run as SIGTERM does.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      pendingBreakSignal = SIGINT;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      pendingBreakSignal = SIGTERM;
      break;
    default:
      return FALSE;
  }
  if (stopEvent) ::SetEvent(stopEvent);
  // A read waiting on a pipe returns now; its failure is taken for the
  // break, as an interrupted system call is on POSIX.
  if (mainThread) ::CancelSynchronousIo(mainThread);
  // Returning from these would end the process at once: the run ends it
  // itself once every half-done step is undone (the system waits a few
  // seconds for that).
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

HANDLE breakEvent() { return stopEvent; }

// A wait on the break event, which a console event sets, so that a break
// ends it at once.
void pauseBeforeRetry() {
  constexpr DWORD kPauseMilliseconds = 10;
  if (stopEvent)
    ::WaitForSingleObject(stopEvent, kPauseMilliseconds);
  else
    ::Sleep(kPauseMilliseconds);
  pollBreak();
}

// A program started with Ctrl-C ignored (as a process group of its own, or
// after SetConsoleCtrlHandler(NULL, TRUE)) passes that on to its handlers:
// the system never calls them for Ctrl-C, so it stays ignored.
void armBreak() {
  if (!mainThread)
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                      &mainThread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  if (!stopEvent) stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

// The status a console program has when Ctrl-C or the console's closing
// ends it.
void endBySignal(int) { ::ExitProcess(STATUS_CONTROL_C_EXIT); }

}  // namespace zemvar
