// The platform services of the external check: temporary files and running
// one program with its output captured. Each platform implements them in one
// file of its own (process_posix.cpp here; DefaultPHPExe in php_exe.cpp); the
// check sees only this header.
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

// Creates a new, empty file with a unique name in GetTempDirectory(), the
// name beginning with `prefix`, and returns its full name; the caller removes
// it. On failure returns "" and, when `error` is given, says why there.
std::string CreateTempFileName(const std::string& prefix, std::string* error = nullptr);

// Removes the file it names when it goes out of scope.
class TFileRemover {
 public:
  TFileRemover() = default;
  explicit TFileRemover(std::string path) : path_(std::move(path)) {}
  ~TFileRemover();
  TFileRemover(const TFileRemover&) = delete;
  TFileRemover& operator=(const TFileRemover&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The interpreter used until another is chosen: "C:\PHP\PHP.exe" on Windows;
// elsewhere the `php` found in a directory of PATH, else "/usr/bin/php".
std::string DefaultPHPExe();

enum class TRunStatus {
  Finished,     // the program ended by itself; the exit code is valid
  TimedOut,     // it was stopped, with its process group, at the time bound
  OutputLimit,  // it wrote more than kCaptureLimit bytes: stopped, with its
                // process group, if it had not ended by itself already
  NotStarted,   // it could not be started
  NotCaptured,  // no capture file could be made, or it could not be read back
  Stopped,      // a stop was requested: stopped, with its process group
};

// The most output of one run that is kept.
inline constexpr std::size_t kCaptureLimit = std::size_t{16} << 20;

// Runs `program` with `arguments` as its argument vector (after the program
// itself; no shell is involved, so every entry reaches the program unchanged)
// in `workingDir` ("" keeps the caller's). A relative program path counts
// from the caller's directory. The child gets an empty standard input, writes
// standard output and standard error interleaved into one capture file of its
// own, runs in a process group of its own and at idle priority.
//
// Waits until it ends, at most `timeoutSeconds` (0 or less: no bound), or
// until `stop` is requested (from another thread; the run then ends as at
// the time bound, with the status Stopped). On
// Finished `exitCode` holds its exit code (128 + the signal number when a
// signal ended it; then `reason`, when given, names the signal, as in
// "Signal 11 (Segmentation fault)"). `lines`, when given, receives the
// captured lines, also those of a stopped run, and is emptied for NotStarted
// and NotCaptured; then `reason`, when given, says in a short English text
// what went wrong.
TRunStatus RunProcess(const std::string& workingDir, const std::string& program,
                      const std::vector<std::string>& arguments, int timeoutSeconds,
                      std::uint32_t& exitCode, std::vector<std::string>* lines,
                      std::string* reason = nullptr, std::stop_token stop = {});

}  // namespace quarvel
