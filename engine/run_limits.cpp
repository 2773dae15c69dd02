/*
 * Fixes the deadline once, at construction; each later query weighs it, the caller's byte count
 * and the stop token afresh.
 */
#include "engine/run_limits.h"

namespace quarvel {

TRunLimits::TRunLimits(const TRunRequest& request)
    : timeoutSeconds_(request.timeoutSeconds),
      deadline_(Clock::now() + std::chrono::seconds(request.timeoutSeconds)),
      stop_(request.stop) {}

TRunStatus TRunLimits::WhileRunning(std::uint64_t outputBytes) const {
  if (OverCap(outputBytes)) return TRunStatus::OutputLimit;
  // A bound of zero or less means no time limit.
  if (timeoutSeconds_ > 0 && Clock::now() >= deadline_) return TRunStatus::TimedOut;
  if (stop_.stop_requested()) return TRunStatus::Stopped;
  return TRunStatus::Finished;
}

}  // namespace quarvel
