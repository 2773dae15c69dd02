// What both platforms share of ending quarvel-cli cleanly: the stop that
// every check watches, and the count of checks still running.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/interrupt.h"

namespace quarvel {

namespace {

// The longest wait for the checks to stop: a run reaps its killed child
// within a few seconds, or gives up on it.
constexpr auto kCleanupBound = std::chrono::seconds(10);

std::stop_source& EndSource() {
  static std::stop_source source;
  return source;
}

std::mutex mutex;
std::condition_variable allStopped;
int running = 0;

}  // namespace

void StopChecksAndWait() {
  EndSource().request_stop();
  std::unique_lock lock(mutex);
  allStopped.wait_for(lock, kCleanupBound, [] { return running == 0; });
}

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
