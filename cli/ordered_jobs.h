// Running one task per file on several threads while the output comes out
// exactly as if the tasks had run one after another.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace quarvel {

// Write to standard output / standard error; inside a task run by
// RunInOrder on a worker thread, the text is held back until every earlier
// task's text is out. Once a write to standard output has failed, nothing
// more is written there.
void WriteOutput(std::string_view text);
void WriteError(std::string_view text);

// The error of the first write to standard output that failed, 0 if none.
int OutputError();

// Flushes and closes standard output; returns OutputError() or the error of
// the flush or close, 0 if all output is out.
int FinishOutput();

// How many tasks the workers may run ahead of the one whose output is being
// written, per worker: finished tasks hold their output in memory until it
// is written.
inline constexpr std::size_t kTasksAheadPerJob = 2;

// Runs task(0) .. task(count - 1) on up to `jobs` threads and returns the
// highest result. With one job the tasks run on the calling thread and write
// directly. Workers start task i only once task i - jobs * kTasksAheadPerJob
// has been written. Threads that cannot be created are done without, down
// to the calling thread alone. An exception from a task is thrown again on
// the calling thread once the output of the tasks before it is out.
int RunInOrder(std::size_t count, unsigned jobs, const std::function<int(std::size_t)>& task);

// The number of threads the machine runs at once (at least 1).
unsigned AllCores();

}  // namespace quarvel
