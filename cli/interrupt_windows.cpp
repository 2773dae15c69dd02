// Ending quarvel-cli on Windows by Ctrl-C, Ctrl-Break or the console closing:
// the system calls the handler on a thread of its own; it stops every
// running check (whose job ends the interpreter and what it started), waits
// bounded until they have cleaned up, and lets the default handling end the
// process.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/interrupt.h"

namespace quarvel {

namespace {

// The longest wait for the checks to stop.
constexpr auto kCleanupBound = std::chrono::seconds(10);

std::stop_source& EndSource() {
  static std::stop_source source;
  return source;
}

std::mutex mutex;
std::condition_variable allStopped;
int running = 0;

BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  EndSource().request_stop();
  {
    std::unique_lock lock(mutex);
    allStopped.wait_for(lock, kCleanupBound, [] { return running == 0; });
  }
  return FALSE;  // the default handler ends the process
}

}  // namespace

void CatchEndSignals() { ::SetConsoleCtrlHandler(&OnControlEvent, TRUE); }

void AwaitEnd() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

std::stop_token EndRequested() { return EndSource().get_token(); }

TCheckInProgress::TCheckInProgress() {
  std::lock_guard lock(mutex);
  ++running;
}

TCheckInProgress::~TCheckInProgress() {
  {
    std::lock_guard lock(mutex);
    --running;
  }
  allStopped.notify_all();
}

}  // namespace quarvel
