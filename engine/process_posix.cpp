// The POSIX process service: fork and exec, a pipe for the capture.
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/file.h"
#include "engine/process.h"
#include "engine/run_limits.h"
#include "engine/system_error.h"
#include "engine/text_lines.h"

extern char** environ;

namespace quarvel {

namespace {

using Clock = std::chrono::steady_clock;

// How long a killed child may take to be reaped. A process that SIGKILL
// does not end at once hangs in the kernel; the run gives up waiting rather
// than hang with it.
constexpr auto kReapBound = std::chrono::seconds(5);
// The longest pause between two looks at the clock and the stop request.
constexpr int kPollMilliseconds = 20;

// A pipe whose ends are closed on exec.
struct TPipe {
  TFile read, write;
  TSystemError error;

  TPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      error = TSystemError::FromErrno(errno, "cannot make a pipe for the output");
      return;
    }
    read = TFile(fds[0]);
    write = TFile(fds[1]);
  }
};

// A waitpid that repeats when interrupted; the pid, 0 (still running with
// WNOHANG) or -1.
pid_t WaitPid(pid_t pid, int& status, int options) {
  return RetryOnInterrupt([&] { return ::waitpid(pid, &status, options); });
}

#ifdef __linux__
// The parent of every process now running, from /proc/PID/stat, as pairs
// (pid, parent).
std::vector<std::pair<pid_t, pid_t>> ProcessParents() {
  std::vector<std::pair<pid_t, pid_t>> parents;
  DIR* proc = ::opendir("/proc");
  if (!proc) return parents;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char line[1024];
    const ssize_t n = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (n <= 0) continue;
    line[n] = '\0';
    // "PID (NAME) STATE PPID ...": the name may hold anything, so the
    // fields count from its last ')'.
    const char* close = std::strrchr(line, ')');
    int parent = 0;
    char state = 0;
    if (close && std::sscanf(close + 1, " %c %d", &state, &parent) == 2) {
      parents.emplace_back(static_cast<pid_t>(pid), static_cast<pid_t>(parent));
    }
  }
  ::closedir(proc);
  return parents;
}

// Stops every descendant of `root` that is still linked to it by
// parenthood, also one that left the group or the session (setsid): first
// frozen with SIGSTOP, round by round, so that none can start another unseen
// or leave before it is found, then killed. A process whose parent has ended
// already belongs to init and is out of reach.
void KillDescendants(pid_t root) {
  ::kill(root, SIGSTOP);
  std::vector<pid_t> found;
  auto known = [&](pid_t pid) {
    return pid == root || std::find(found.begin(), found.end(), pid) != found.end();
  };
  for (int round = 0; round < 64; ++round) {
    const std::vector<std::pair<pid_t, pid_t>> parents = ProcessParents();
    bool added = false;
    for (bool more = true; more;) {
      more = false;
      for (const auto& [pid, parent] : parents) {
        if (known(parent) && !known(pid)) {
          ::kill(pid, SIGSTOP);
          found.push_back(pid);
          more = added = true;
        }
      }
    }
    if (!added) break;
  }
  for (const pid_t pid : found) ::kill(pid, SIGKILL);
}
#endif

// A started child, leader of its own process group. Until it has been
// reaped, leaving scope stops it with its whole group and reaps it (bounded),
// so no run outlives an early return.
class TChildProcess {
 public:
  explicit TChildProcess(pid_t pid) : pid_(pid) {}
  ~TChildProcess() {
    if (pid_ > 0) {
      Kill();
      int status;
      Reap(status);
    }
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // True when the child has ended; it stays unreaped (a zombie), so that its
  // pid, and with it its group id, cannot be reused before StopGroup.
  bool HasEnded() const {
    siginfo_t info{};
    const int r = RetryOnInterrupt([&] {
      return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    });
    // A child that cannot be waited for any more (reaped by someone else)
    // counts as ended: waiting on would never end.
    return r < 0 || info.si_pid == pid_;
  }

  // Kills every process of the child's group, the child itself, which may
  // have moved to another group, and every descendant still linked to it.
  // Only called before the child is reaped.
  void Kill() const {
#ifdef __linux__
    KillDescendants(pid_);
#endif
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }
  // Kills what is left in the child's group (the child has ended).
  void StopGroup() const { ::kill(-pid_, SIGKILL); }

  // Reaps the child, waiting at most kReapBound. False when it could not be
  // reaped in that time (or not at all); `status` is then 0.
  bool Reap(int& status) {
    status = 0;
    const Clock::time_point end = Clock::now() + kReapBound;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      const pid_t r = WaitPid(pid_, status, WNOHANG);
      if (r == pid_ || r < 0) {
        const bool reaped = r == pid_;
        if (!reaped) status = 0;
        pid_ = -1;
        return reaped;
      }
      if (Clock::now() >= end) {
        pid_ = -1;  // left to the system; its group has been killed
        return false;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(kPollMilliseconds));
    }
  }

 private:
  pid_t pid_;
};

// A run waits for its child: an ignored SIGCHLD (or SA_NOCLDWAIT) inherited
// from whoever started this process would have the system reap the child
// unseen. The disposition is process-wide, so it is set back to the default
// for good, once per process that inherited it.
void MakeChildrenWaitable() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  struct sigaction current {};
  if (::sigaction(SIGCHLD, nullptr, &current) != 0) return;
  if (current.sa_handler == SIG_IGN || (current.sa_flags & SA_NOCLDWAIT) != 0) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGCHLD, &standard, nullptr);
  }
}

std::uint32_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 255u;
}

// The description of a signal, as "Segmentation fault".
const char* SignalText(int signal) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
  const char* text = ::sigdescr_np(signal);  // thread-safe, unlike strsignal
  return text ? text : "unknown signal";
#else
  return ::strsignal(signal);
#endif
}

// What the child reports through its error pipe when it cannot get to the
// program: which step failed, and errno.
struct TStartFailure {
  int step;  // 1: the working directory, 2: the program
  int error;
};

// The child between fork and exec: only async-signal-safe calls. Never
// returns.
[[noreturn]] void StartChild(const char* program, char* const* argv, const char* workingDir,
                             int captureFd, int reportFd, pid_t parent) {
  ::setpgid(0, 0);
#ifdef __linux__
  // Killed when the thread that started it ends (the run waits on that
  // thread until the child has ended, so in effect: when the caller's process
  // dies). A caller that died before this line is seen by the parent check.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
#else
  (void)parent;
#endif
  // The lowest priority; never raised.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  if (errno == 0 && nice < 19) ::setpriority(PRIO_PROCESS, 0, 19);
#ifdef SCHED_IDLE
  sched_param param{};
  ::sched_setscheduler(0, SCHED_IDLE, &param);
#endif

  const int input = ::open("/dev/null", O_RDONLY);
  if (input >= 0 && input != STDIN_FILENO) {
    ::dup2(input, STDIN_FILENO);
    ::close(input);
  }
  ::dup2(captureFd, STDOUT_FILENO);
  ::dup2(captureFd, STDERR_FILENO);
#ifdef CLOSE_RANGE_CLOEXEC
  // No other descriptor of the caller reaches the program, not even one that
  // some library opened without close-on-exec.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif

  // The program starts with default signal handling and nothing blocked,
  // whatever the caller ignores or blocks (SIGPIPE, SIGCHLD, SIGINT ...).
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  TStartFailure failure{0, 0};
  if (workingDir && ::chdir(workingDir) != 0) {
    failure = {1, errno};
  } else {
    ::execve(program, argv, environ);
    failure = {2, errno};
  }
  [[maybe_unused]] ssize_t n = ::write(reportFd, &failure, sizeof failure);
  ::_exit(127);
}

// Reads what the pipe holds now (it is non-blocking) into `text`, keeping at
// most kCaptureLimit bytes; `received` counts every byte read, and reading
// stops once it is over the cap. Returns false at the end of the pipe or on
// an error (then `error` is set).
bool Drain(const TFile& pipe, std::string& text, std::uint64_t& received, int& error) {
  char buffer[1 << 16];
  for (;;) {
    TSystemError readError;
    const long long n = pipe.Read(buffer, sizeof buffer, readError);
    if (n > 0) {
      received += static_cast<std::uint64_t>(n);
      const std::size_t room = kCaptureLimit - std::min(kCaptureLimit, text.size());
      text.append(buffer, std::min(room, static_cast<std::size_t>(n)));
      if (TRunLimits::OverCap(received)) return true;
      continue;
    }
    if (n == 0) return false;
    if (readError.code == EAGAIN || readError.code == EWOULDBLOCK) return true;
    error = readError.code;
    return false;
  }
}

}  // namespace

std::string GetTempDirectory() {
  std::string directory;
  if (const char* value = std::getenv("TMPDIR"); value && *value)
    directory = value;
  else
    directory = "/tmp";
  if (directory.back() != '/') directory += '/';
  return directory;
}

TRunResult RunProcess(const TRunRequest& request) {
  TRunResult result;
  if (request.stop.stop_requested()) {
    result.status = TRunStatus::Stopped;
    return result;
  }
  MakeChildrenWaitable();

  // The child changes into workingDir before it loads the program, so a
  // relative program path is made absolute against the caller's directory.
  std::string programPath = request.program;
  if (!programPath.empty() && programPath.front() != '/' && !request.workingDir.empty()) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(programPath, ec);
    if (!ec) programPath = absolute.string();
  }
  std::vector<std::string> argumentTexts;
  argumentTexts.reserve(request.arguments.size() + 1);
  argumentTexts.push_back(programPath);
  argumentTexts.insert(argumentTexts.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);

  TPipe capture;
  TPipe report;
  if (capture.error.Failed() || report.error.Failed()) {
    result.status = TRunStatus::NotCaptured;
    result.reason = (capture.error.Failed() ? capture.error : report.error).Message();
    return result;
  }

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.status = TRunStatus::NotStarted;
    result.reason =
        TSystemError::FromErrno(errno, fmt::format("cannot start {}", programPath)).Message();
    return result;
  }
  if (pid == 0) {
    StartChild(programPath.c_str(), argv.data(),
               request.workingDir.empty() ? nullptr : request.workingDir.c_str(),
               capture.write.Get(), report.write.Get(), parent);
  }
  TChildProcess child(pid);
  ::setpgid(pid, pid);  // also here, so that no kill can come before the child's own call
  (void)capture.write.Close();
  (void)report.write.Close();

  // The error pipe closes at the exec; a report in it means the program was
  // never reached. It is read as the run goes, so that a child that hangs
  // before its exec is bounded like any other.
  ::fcntl(report.read.Get(), F_SETFL, ::fcntl(report.read.Get(), F_GETFL) | O_NONBLOCK);
  bool started = false;
  TStartFailure failure{0, 0};
  auto startFailed = [&] {
    if (started) return false;
    TSystemError reportError;
    const long long n =
        report.read.Read(reinterpret_cast<char*>(&failure), sizeof failure, reportError);
    if (n == static_cast<long long>(sizeof failure)) return true;
    if (n == 0) started = true;
    return false;
  };
  auto notStarted = [&] {
    result.status = TRunStatus::NotStarted;
    result.reason = TSystemError::FromErrno(
                        failure.error,
                        failure.step == 1
                            ? fmt::format("cannot start {} in {}", programPath, request.workingDir)
                            : fmt::format("cannot start {}", programPath))
                        .Message();
    return result;  // the child exits by itself; `child` reaps it
  };

  ::fcntl(capture.read.Get(), F_SETFL, ::fcntl(capture.read.Get(), F_GETFL) | O_NONBLOCK);
  const TRunLimits limits(request);
  std::string text;
  std::uint64_t received = 0;
  bool pipeOpen = true;
  int readError = 0;
  TRunStatus status = TRunStatus::Finished;
  for (;;) {
    if (startFailed()) return notStarted();
    if (pipeOpen) pipeOpen = Drain(capture.read, text, received, readError);
    if (readError != 0 || TRunLimits::OverCap(received)) break;
    if (child.HasEnded()) {
      // What it wrote before it ended is in the pipe already.
      if (pipeOpen) pipeOpen = Drain(capture.read, text, received, readError);
      break;
    }
    status = limits.WhileRunning(received);
    if (status != TRunStatus::Finished) break;
    if (pipeOpen) {
      pollfd wanted{capture.read.Get(), POLLIN, 0};
      ::poll(&wanted, 1, kPollMilliseconds);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
    }
  }
  if (status == TRunStatus::Finished) status = TRunLimits::AtEnd(received);

  // Whatever ended the run, nothing of it stays: the group goes (background
  // processes of a script that has ended as well), and a child still
  // running goes with it.
  if (status == TRunStatus::Finished && readError == 0 && child.HasEnded()) {
    child.StopGroup();
  } else {
    child.Kill();
  }
  int waitStatus = 0;
  const bool reaped = child.Reap(waitStatus);
  if (startFailed()) return notStarted();

  if (readError != 0) {
    result.status = TRunStatus::NotCaptured;
    result.reason = TSystemError::FromErrno(readError, "cannot read the captured output").Message();
    return result;
  }
  if (status == TRunStatus::Finished && !reaped) {
    // Without its exit code a finished run tells nothing.
    result.status = TRunStatus::NotCaptured;
    result.reason = fmt::format("cannot wait for {}", programPath);
    return result;
  }
  result.status = status;
  if (reaped) result.exitCode = ExitCodeOf(waitStatus);
  if (status == TRunStatus::Finished && reaped && WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    result.reason = fmt::format("Signal {} ({})", signal, SignalText(signal));
  }
  result.lines = SplitLines(text);
  return result;
}

}  // namespace quarvel
