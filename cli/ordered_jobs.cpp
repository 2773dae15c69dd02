#include "cli/ordered_jobs.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace quarvel {

namespace {

std::atomic<int> outputError{0};

// Writes to the stream at once; a failure on standard output is kept and
// ends all further output there.
void Put(bool toError, std::string_view text) {
  if (toError) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    return;
  }
  if (outputError != 0 || text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    int expected = 0;
    outputError.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
  }
}

// What one task wrote, in the order written.
struct THeldOutput {
  struct Piece {
    bool toError;
    std::string text;
  };
  std::vector<Piece> pieces;

  void Add(bool toError, std::string_view text) {
    if (pieces.empty() || pieces.back().toError != toError) pieces.push_back({toError, {}});
    pieces.back().text.append(text);
  }
  void WriteOut() const {
    for (const Piece& piece : pieces) Put(piece.toError, piece.text);
  }
};

// Set while a worker thread runs a task.
thread_local THeldOutput* held = nullptr;

void Write(bool toError, std::string_view text) {
  if (held) {
    held->Add(toError, text);
  } else {
    Put(toError, text);
  }
}

int RunOneByOne(std::size_t count, const std::function<int(std::size_t)>& task) {
  int result = 0;
  for (std::size_t i = 0; i < count; ++i) result = std::max(result, task(i));
  return result;
}

}  // namespace

void WriteOutput(std::string_view text) { Write(false, text); }

void WriteError(std::string_view text) { Write(true, text); }

int OutputError() { return outputError; }

int FinishOutput() {
  if (int error = outputError; error != 0) return error;
  errno = 0;
  if (std::fflush(stdout) != 0) return errno != 0 ? errno : EIO;
  errno = 0;
  if (std::fclose(stdout) != 0) return errno != 0 ? errno : EIO;
  return 0;
}

unsigned AllCores() {
#ifdef __linux__
  // The cores this process may run on, which may be fewer than the machine's.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

int RunInOrder(std::size_t count, unsigned jobs, const std::function<int(std::size_t)>& task) {
  if (jobs <= 1 || count <= 1) return RunOneByOne(count, task);

  struct TSlot {
    bool done = false;
    int result = 0;
    THeldOutput output;
    std::exception_ptr error;
  };
  std::vector<TSlot> slots(count);
  std::mutex mutex;
  std::condition_variable finished;  // a slot is done
  std::condition_variable mayStart;  // a slot is written, or the run ends
  std::size_t next = 0;              // the next task to start
  std::size_t written = 0;           // the tasks written so far
  bool stop = false;
  const std::size_t workers = std::min<std::size_t>(jobs, count);
  const std::size_t ahead = workers * kTasksAheadPerJob;

  auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mutex);
        mayStart.wait(lock, [&] { return stop || next >= count || next < written + ahead; });
        if (stop || next >= count) return;
        i = next++;
      }
      THeldOutput output;
      int code = 0;
      std::exception_ptr error;
      held = &output;
      try {
        code = task(i);
      } catch (...) {
        error = std::current_exception();
      }
      held = nullptr;
      {
        std::lock_guard lock(mutex);
        slots[i].output = std::move(output);
        slots[i].result = code;
        slots[i].error = error;
        slots[i].done = true;
      }
      finished.notify_one();
    }
  };
  // The threads are joined before the slots they write go away; before
  // that, on any way out, the waiting workers are told to end.
  std::vector<std::jthread> threads;
  struct TEndWorkers {
    std::mutex& mutex;
    bool& stop;
    std::condition_variable& mayStart;
    ~TEndWorkers() {
      {
        std::lock_guard lock(mutex);
        stop = true;
      }
      mayStart.notify_all();
    }
  } endWorkers{mutex, stop, mayStart};
  for (std::size_t t = 0; t < workers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the system has no more threads to give: go on with fewer
    }
  }
  if (threads.empty()) return RunOneByOne(count, task);

  // The calling thread writes each task's output as soon as the tasks
  // before it are written, and frees it.
  int result = 0;
  for (std::size_t i = 0; i < count; ++i) {
    TSlot slot;
    {
      std::unique_lock lock(mutex);
      finished.wait(lock, [&] { return slots[i].done; });
      slot = std::move(slots[i]);
    }
    slot.output.WriteOut();
    {
      std::lock_guard lock(mutex);
      written = i + 1;
    }
    mayStart.notify_all();
    if (slot.error) std::rethrow_exception(slot.error);
    result = std::max(result, slot.result);
  }
  return result;
}

}  // namespace quarvel
