#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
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

[[noreturn]] void EndWith(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // only if the signal did not end the process
}

void TakeSignals(sigset_t signals) {
  int signal = 0;
  while (::sigwait(&signals, &signal) != 0) {
  }
  EndSource().request_stop();
  {
    std::unique_lock lock(mutex);
    allStopped.wait_for(lock, kCleanupBound, [] { return running == 0; });
  }
  EndWith(signal);
}

}  // namespace

void CatchEndSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      sigaddset(&signals, signal);
  }
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    std::thread(TakeSignals, signals).detach();
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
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
