/*
 * Blocks the end signals and takes them with sigwait on a detached thread, so the cleanup runs as
 * ordinary code, free of the limits on signal handlers. Afterwards the signal is raised again with
 * its default action, so the parent process sees the true cause of the end.
 */
#include <signal.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "cli/interrupt.h"

namespace quarvel {

namespace {

[[noreturn]] void EndWith(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  // This thread inherited the blocked mask, so without unblocking, the raised signal would only
  // stay pending.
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
  StopChecksAndWait();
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

}  // namespace quarvel
