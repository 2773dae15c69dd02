// When a run of RunProcess ends other than by the program's own end: its
// output cap, its time bound and its stop request, decided here for every
// system, so that both process files end a run alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>

#include "engine/process.h"

namespace quarvel {

class TRunLimits {
 public:
  // Starts the clock of the time bound.
  explicit TRunLimits(const TRunRequest& request);

  // While the program runs, having written `outputBytes` so far: the status
  // that ends the run now, or Finished while it may go on. The output cap
  // counts first, then the time bound, then the stop request.
  TRunStatus WhileRunning(std::uint64_t outputBytes) const;

  // Whether `outputBytes` is more than kCaptureLimit: the run ends at once.
  static bool OverCap(std::uint64_t outputBytes) { return outputBytes > kCaptureLimit; }

  // Once the program has ended by itself: OutputLimit when it wrote more
  // than kCaptureLimit bytes, else Finished.
  static TRunStatus AtEnd(std::uint64_t outputBytes) {
    return OverCap(outputBytes) ? TRunStatus::OutputLimit : TRunStatus::Finished;
  }

 private:
  using Clock = std::chrono::steady_clock;
  int timeoutSeconds_;
  Clock::time_point deadline_;
  std::stop_token stop_;
};

}  // namespace quarvel
