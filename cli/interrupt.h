// Ending quarvel-cli by SIGINT, SIGTERM or SIGHUP without leaving anything
// behind: the running interpreters are stopped, with their process groups,
// and their temporary copies removed, before the process ends with the
// signal it got.
#pragma once

#include <stop_token>

namespace quarvel {

// Takes the three signals on a thread of their own from now on (those that
// were ignored when the program started stay ignored). Call it first in
// main, before any other thread is started: the threads inherit the blocked
// signals. When the thread cannot be started, the signals keep their
// default action.
void CatchEndSignals();

// Stopped when one of the signals has come.
std::stop_token EndRequested();

// Stops every check (EndRequested) and waits, bounded, until none is held
// any more. The platform's handler calls it before the process ends.
void StopChecksAndWait();

// For a thread whose work a caught signal cut short: waits until that
// signal ends the process, so that no half result is reported meanwhile.
[[noreturn]] void AwaitEnd();

// Held while a check runs. A caught signal first stops every check
// (EndRequested) and waits, bounded, until none is held any more; then the
// process ends with the signal.
class TCheckInProgress {
 public:
  TCheckInProgress();
  ~TCheckInProgress();
  TCheckInProgress(const TCheckInProgress&) = delete;
  TCheckInProgress& operator=(const TCheckInProgress&) = delete;

  // The process is ending: start nothing new.
  bool Cancelled() const { return EndRequested().stop_requested(); }
};

}  // namespace quarvel
