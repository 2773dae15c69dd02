#include "cli/ordered_jobs.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarvel {

namespace {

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
    for (const Piece& piece : pieces) {
      std::fwrite(piece.text.data(), 1, piece.text.size(), piece.toError ? stderr : stdout);
    }
  }
};

// Set while a worker thread runs a task.
thread_local THeldOutput* held = nullptr;

void Write(bool toError, std::string_view text) {
  if (held) {
    held->Add(toError, text);
  } else {
    std::fwrite(text.data(), 1, text.size(), toError ? stderr : stdout);
  }
}

}  // namespace

void WriteOutput(std::string_view text) { Write(false, text); }

void WriteError(std::string_view text) { Write(true, text); }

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
  int result = 0;
  if (jobs <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) result = std::max(result, task(i));
    return result;
  }

  struct TSlot {
    bool done = false;
    int result = 0;
    THeldOutput output;
    std::exception_ptr error;
  };
  std::vector<TSlot> slots(count);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};

  auto work = [&] {
    while (!stop) {
      const std::size_t i = next++;
      if (i >= count) break;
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
  // Declared last: on leaving (also by an exception) the threads are joined
  // before the slots they write go away.
  std::vector<std::jthread> threads;
  const std::size_t workers = std::min<std::size_t>(jobs, count);
  for (std::size_t t = 0; t < workers; ++t) threads.emplace_back(work);

  // The calling thread writes each task's output as soon as the tasks
  // before it are written, and frees it.
  for (std::size_t i = 0; i < count; ++i) {
    TSlot slot;
    {
      std::unique_lock lock(mutex);
      finished.wait(lock, [&] { return slots[i].done; });
      slot = std::move(slots[i]);
    }
    slot.output.WriteOut();
    if (slot.error) {
      stop = true;
      std::rethrow_exception(slot.error);
    }
    result = std::max(result, slot.result);
  }
  return result;
}

}  // namespace quarvel
