// Waiting for processes a test has started, so that none outlives it:
//
//   std::optional<int> status = WaitAtMost(pid, 30);  // nothing: killed after 30 s
//   ProcessEnds(pid)                                   // gone within a minute
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

namespace quarvel::test {

// The wait status of `pid` once it has ended, or nothing when it is still
// running after `seconds`; then it is killed, so that no test leaves it.
inline std::optional<int> WaitAtMost(pid_t pid, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// True when no process `pid` runs any more (a zombie waiting for init to
// reap it counts as gone); waits up to a minute for that, since a killed
// process at idle priority ends only once a busy machine lets it run.
inline bool ProcessEnds(pid_t pid) {
  for (int i = 0; i < 6000; ++i) {
    if (::kill(pid, 0) != 0) return true;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    if (std::FILE* stat = std::fopen(path, "r")) {
      char line[512] = {};
      const bool read = std::fgets(line, sizeof line, stat) != nullptr;
      std::fclose(stat);
      const char* close = read ? std::strrchr(line, ')') : nullptr;
      if (close && close[1] == ' ' && close[2] == 'Z') return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// `program` started with pipes to its standard input (`in`, the writing end)
// and its standard output (`out`, the reading end); pid -1 when it could not
// be started. The caller closes the two ends and waits for the child.
struct TPipedChild {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
};
inline TPipedChild StartWithPipes(const char* program) {
  int in[2], out[2];
  if (::pipe(in) != 0) return {};
  if (::pipe(out) != 0) {
    ::close(in[0]), ::close(in[1]);
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  if (pid < 0) {
    ::close(in[1]), ::close(out[0]);
    return {};
  }
  return {pid, in[1], out[0]};
}

}  // namespace quarvel::test
