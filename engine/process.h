// The platform services of the external check: running one program with its
// output captured (the private temporary folder is in temp_folder.h). Each
// platform implements them in one file of its own (process_posix.cpp,
// process_windows.cpp; DefaultPHPExe in php_exe.cpp), and both end a run by
// the same limits (run_limits.h); the check sees only this header. Every
// service reports a failure in its result (a status and a short English
// reason, made from a TSystemError), never by an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace quarvel {

// The directory for temporary files, with its trailing path separator
// ($TMPDIR when set, else the system's default).
std::string GetTempDirectory();

// The interpreter used until another is chosen: "C:\PHP\PHP.exe" on Windows;
// elsewhere the `php` found in a directory of PATH, else "/usr/bin/php".
std::string DefaultPHPExe();

enum class TRunStatus {
  Finished,     // the program ended by itself; the exit code is valid
  TimedOut,     // it was stopped, with its process group, at the time bound
  OutputLimit,  // it wrote more than kCaptureLimit bytes: stopped, with its
                // process group, if it had not ended by itself already
  NotStarted,   // it could not be started
  NotCaptured,  // its output could not be captured or read back
  Stopped,      // a stop was requested: stopped, with its process group
};

// The most output of one run that is kept.
inline constexpr std::size_t kCaptureLimit = std::size_t{16} << 20;

struct TRunRequest {
  std::string workingDir;              // "" keeps the caller's
  std::string program;                 // a relative path counts from the caller's directory
  std::vector<std::string> arguments;  // after the program itself; no shell involved
  int timeoutSeconds = 0;              // 0 or less: no bound
  std::stop_token stop;                // a stop request ends the run: status Stopped
};

struct TRunResult {
  TRunStatus status = TRunStatus::NotStarted;
  std::uint32_t exitCode = 0;      // Finished: the exit code (128 + signal number on POSIX)
  std::vector<std::string> lines;  // captured stdout+stderr lines, also of a stopped run;
                                   // empty for NotStarted and NotCaptured
  std::string reason;              // NotStarted/NotCaptured: why, short English text;
                                   // Finished by a signal: "Signal 11 (Segmentation fault)"
};

// Runs the program with an empty standard input, its output captured (capped at
// kCaptureLimit), in a process group / job of its own, at idle priority.
//
// On Windows every process the program starts belongs to the run's job, and
// the job ends them all when the run ends for any reason and when the
// caller's process dies. A batch file (.bat, .cmd) is not started at all
// (NotStarted): Windows would hand it to cmd.exe, which reads `&`, `%` and
// `^` in the arguments as commands and no quoting can prevent it.
//
// On POSIX: standard output and standard error go, interleaved, through one
// pipe into memory (no file on disk, so a full temporary folder cannot lose
// the interpreter's answer). What is stopped, and what is out of reach:
// - when the run ends for any reason, every process still in the child's
//   process group (background processes of a script that has ended do not
//   stay);
// - when it ends for any reason other than Finished, also the child itself
//   wherever its group is, and on Linux every descendant still linked to it
//   by parenthood, also one in a group or session of its own (`setsid`);
// - the child gets a parent-death signal: it is killed when the thread that
//   started it ends, which cannot happen before the run has ended, because
//   the run waits on that thread; so it dies with the caller's process, even
//   by SIGKILL. Its group and descendants do not: a caller killed outright
//   cleans nothing up.
// - Not reached: a process that left the child's group once its parent has
//   ended (a daemon's double fork, or a `setsid` child of a script that has
//   finished), which then belongs to init. Only a
//   per-run cgroup could hold those, and an ordinary user session has none
//   to hand out.
// An ignored SIGCHLD inherited by the caller is reset to the default
// (process-wide), since the run must wait for its child. Every wait is
// bounded.
TRunResult RunProcess(const TRunRequest& request);

}  // namespace quarvel
