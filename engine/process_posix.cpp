// POSIX process and temporary-file services (posix_spawn, mkostemps).
#include <fcntl.h>
#include <fmt/format.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/process.h"
#include "engine/text_lines.h"

extern char** environ;

namespace quarvel {

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

void SetReason(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
}

class TUniqueFd {
 public:
  explicit TUniqueFd(int fd = -1) : fd_(fd) {}
  ~TUniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Makes a unique file "<temp dir><prefix>XXXXXX.tmp", open for reading and
// writing and closed on exec; `path` receives its name.
TUniqueFd MakeUniqueFile(const std::string& prefix, std::string& path, std::string* error) {
  const std::string directory = GetTempDirectory();
  std::string name = directory + prefix + "XXXXXX.tmp";
  int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = fmt::format("cannot create a file in {}: {}", directory, ErrorText(errno));
    return TUniqueFd();
  }
  path = std::move(name);
  return TUniqueFd(fd);
}

class TSpawnFileActions {
 public:
  TSpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~TSpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  TSpawnFileActions(const TSpawnFileActions&) = delete;
  TSpawnFileActions& operator=(const TSpawnFileActions&) = delete;
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class TSpawnAttributes {
 public:
  TSpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
  ~TSpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  TSpawnAttributes(const TSpawnAttributes&) = delete;
  TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;
  posix_spawnattr_t* Get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// A started child, leader of its own process group. Until it has been
// reaped, leaving scope stops the whole group and reaps the child, so no run
// outlives an exception or an early return.
class TChildProcess {
 public:
  explicit TChildProcess(pid_t pid) : pid_(pid) {}
  ~TChildProcess() {
    if (pid_ > 0) {
      StopGroup();
      int status;
      Wait(status);
    }
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // True when the child has ended (and is reaped); `status` is its wait
  // status. False while it runs; `error` is set when waiting failed.
  bool TryWait(int& status, int& error) {
    error = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_) {
      pid_ = -1;
      return true;
    }
    if (r < 0) error = errno;
    return false;
  }

  // Blocks until the child has ended.
  bool Wait(int& status) {
    pid_t r;
    do r = ::waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    pid_ = -1;
    return r >= 0;
  }

  // Kills every process of the child's group. Only called before the child is
  // reaped, so the group id cannot have been reused.
  void StopGroup() const { ::kill(-pid_, SIGKILL); }

 private:
  pid_t pid_;
};

// Lowers the child to the lowest priority; never raises it, never fails.
void LowerPriority(pid_t pid) {
  constexpr int kLowestNice = 19;
  errno = 0;
  int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
  if (errno == 0 && nice < kLowestNice)
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), kLowestNice);
#ifdef SCHED_IDLE
  int policy = ::sched_getscheduler(pid);
  if (policy >= 0 && policy != SCHED_IDLE) {
    sched_param param{};
    ::sched_setscheduler(pid, SCHED_IDLE, &param);
  }
#endif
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

std::uintmax_t FileSize(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
}

// Reads at most kCaptureLimit bytes from the start of the capture file.
bool ReadCapture(int fd, std::string& text, int& error) {
  text.clear();
  char buffer[1 << 16];
  off_t offset = 0;
  while (text.size() < kCaptureLimit) {
    std::size_t want = std::min(sizeof buffer, kCaptureLimit - text.size());
    ssize_t n = ::pread(fd, buffer, want, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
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

TTempFolder::TTempFolder() {
  std::string name = GetTempDirectory() + "quarvelXXXXXX";
  if (::mkdtemp(name.data()) == nullptr) {  // mkdtemp makes it with mode 0700
    error_ = fmt::format("cannot create a folder in {}: {}", GetTempDirectory(), ErrorText(errno));
    return;
  }
  path_ = name + '/';
}

TTempFolder::~TTempFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool TTempFolder::Valid() const { return !path_.empty(); }
const std::string& TTempFolder::Path() const { return path_; }
const std::string& TTempFolder::Error() const { return error_; }

namespace {

TRunStatus Run(const std::string& workingDir, const std::string& program,
               const std::vector<std::string>& arguments, int timeoutSeconds,
               std::uint32_t& exitCode, std::vector<std::string>* lines, std::string* reason,
               std::stop_token stop) {
  exitCode = 0;
  if (lines) lines->clear();

  // The capture file is unlinked at once: the open descriptor is all the run
  // needs, and no name is left behind whatever happens to this process.
  std::string capturePath;
  std::string error;
  TUniqueFd capture = MakeUniqueFile("capture", capturePath, &error);
  if (!capture.Valid()) {
    SetReason(reason, "no capture file: " + error);
    return TRunStatus::NotCaptured;
  }
  ::unlink(capturePath.c_str());

  // The child changes into workingDir before it loads the program, so a
  // relative program path is made absolute against the caller's directory.
  std::string programPath = program;
  if (!programPath.empty() && programPath.front() != '/' && !workingDir.empty()) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(programPath, ec);
    if (!ec) programPath = absolute.string();
  }

  std::vector<std::string> argumentTexts;
  argumentTexts.reserve(arguments.size() + 1);
  argumentTexts.push_back(programPath);
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);

  TSpawnFileActions actions;
  ::posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.Get(), capture.Get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.Get(), capture.Get(), STDERR_FILENO);
  if (!workingDir.empty()) {
    ::posix_spawn_file_actions_addchdir_np(actions.Get(), workingDir.c_str());
  }

  TSpawnAttributes attributes;
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaultSignals;
  sigemptyset(&defaultSignals);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM}) sigaddset(&defaultSignals, signal);
  ::posix_spawnattr_setflags(
      attributes.Get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ::posix_spawnattr_setpgroup(attributes.Get(), 0);
  ::posix_spawnattr_setsigmask(attributes.Get(), &noSignals);
  ::posix_spawnattr_setsigdefault(attributes.Get(), &defaultSignals);

  pid_t pid = -1;
  int spawnError = ::posix_spawn(&pid, programPath.c_str(), actions.Get(), attributes.Get(),
                                 argv.data(), environ);
  if (spawnError != 0) {
    SetReason(reason, workingDir.empty()
                          ? fmt::format("cannot start {}: {}", programPath, ErrorText(spawnError))
                          : fmt::format("cannot start {} in {}: {}", programPath, workingDir,
                                        ErrorText(spawnError)));
    return TRunStatus::NotStarted;
  }
  TChildProcess child(pid);
  LowerPriority(pid);

  // Poll for the end, with a pause that grows to 20 ms, watching the clock
  // and the size of the capture.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  auto pause = std::chrono::milliseconds(1);
  TRunStatus status = TRunStatus::Finished;
  int waitStatus = 0;
  for (;;) {
    int waitError = 0;
    if (child.TryWait(waitStatus, waitError)) break;
    if (waitError != 0) {
      SetReason(reason, fmt::format("cannot wait for {}: {}", programPath, ErrorText(waitError)));
      return TRunStatus::NotCaptured;
    }
    if (FileSize(capture.Get()) > kCaptureLimit)
      status = TRunStatus::OutputLimit;
    else if (timeoutSeconds > 0 && Clock::now() >= deadline)
      status = TRunStatus::TimedOut;
    else if (stop.stop_requested())
      status = TRunStatus::Stopped;
    if (status != TRunStatus::Finished) {
      child.StopGroup();
      child.Wait(waitStatus);
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  exitCode = ExitCodeOf(waitStatus);
  // Output beyond the limit counts the same however fast it came, also when
  // the program ended before the loop saw the size.
  if (status == TRunStatus::Finished && FileSize(capture.Get()) > kCaptureLimit) {
    status = TRunStatus::OutputLimit;
  }
  if (status == TRunStatus::Finished && WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    SetReason(reason, fmt::format("Signal {} ({})", signal, SignalText(signal)));
  }

  std::string text;
  int readError = 0;
  if (!ReadCapture(capture.Get(), text, readError)) {
    SetReason(reason, "cannot read the captured output: " + ErrorText(readError));
    return TRunStatus::NotCaptured;
  }
  if (lines) *lines = SplitLines(text);
  return status;
}

}  // namespace

TRunResult RunProcess(const TRunRequest& request) {
  TRunResult result;
  result.status = Run(request.workingDir, request.program, request.arguments,
                      request.timeoutSeconds, result.exitCode, &result.lines, &result.reason,
                      request.stop);
  return result;
}

}  // namespace quarvel
