// The time bound of a check or run whose bound is not what a test is about:
//
//   source.SetCheckTimeout(kNoRealBoundSeconds);
//
// Ten minutes: at idle priority on a busy machine an interpreter or a
// stand-in may wait long for the processor; the bound only turns a hang
// into a failure.
#pragma once

namespace quarvel::test {

inline constexpr int kNoRealBoundSeconds = 600;

}  // namespace quarvel::test
