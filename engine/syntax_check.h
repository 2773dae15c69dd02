// The external check as one call: a request (interpreter, mode, time bound,
// stop token, the text or a file) goes in, an outcome with the interpreter's
// lines and, when it did not run, the reason comes out. It reads and writes
// no state of its own, so any thread may run it; TPHPSource::CheckSyntax is
// a thin layer over it that keeps the last outcome in the source's lists.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// The interpreter's switch: check the syntax only ("-l") or run the script ("-f").
enum class TCheckMode { Syntax, Run };

enum class TCheckStatus {
  Passed,  // the interpreter ended with exit code 0, or not 0 with no line or
           // with one line that says no syntax errors were detected
  Failed,  // it reported a problem, was stopped (time bound, output limit,
           // stop request) or was ended by a signal
  NotRun,  // the interpreter was not run or its output could not be read;
           // counts as passed, `reason` says why
};

struct TCheckRequest {
  std::string interpreter;  // the program; must name an existing file
  TCheckMode mode = TCheckMode::Syntax;
  int timeoutSeconds = 30;  // 0 or less: no bound
  std::stop_token stop;     // a request (from any thread) stops the interpreter
  std::string file;         // when a file exists under this name it is checked in
                            // place; otherwise `text` is
  std::string_view text;    // must stay valid during the call
  // For a copy of `text`: the folder the interpreter runs in (the folder of
  // the file the text came from, so that what it includes relative to
  // there is found); empty: the copy's own private folder.
  std::string copyWorkingDir;
  // For a copy of `text`: the name its lines give the copy's path (the file
  // the text came from), so that the user reads their own file's name;
  // empty: the copy's path stays.
  std::string copyShownName;
};

struct TCheckResult {
  TCheckStatus status = TCheckStatus::NotRun;
  // The interpreter's standard output and standard error, interleaved as
  // written, one entry a line; when it was stopped or ended by a signal, a
  // last line (German, for the user) says so. Empty for NotRun.
  std::vector<std::string> lines;
  // The interpreter ended by itself with exit code 0: `lines` are its
  // output. Otherwise they are its complaints.
  bool cleanExit = false;
  // An interpreter and a file to check were there and a start was tried.
  // False: nothing was run, so a caller that keeps the lines of an earlier
  // check may keep them.
  bool attempted = false;
  // NotRun: why, a short English text naming the file or path; empty otherwise.
  std::string reason;
};

// Hands the file, or else the text, to the interpreter with the mode's switch
// and the file's absolute path, and judges its exit code and lines.
//
// - The text goes (up to its first NUL, every line followed by CR LF) into a
//   copy in a new private temporary folder (see TTempFolder), where the
//   interpreter also runs, so that nothing it includes can come from another
//   user's files, unless `copyWorkingDir` names the folder to run in. A
//   given file is checked in place, in its own folder.
// - The interpreter runs as RunProcess runs a program: no shell, its own
//   process group, idle priority, output captured up to kCaptureLimit.
// - Every temporary file and folder is gone when the call returns, however
//   the check ended. A failure of the machinery (no interpreter, no
//   temporary copy, a program that cannot start) comes back as NotRun with
//   its reason, not as an exception.
TCheckResult RunSyntaxCheck(const TCheckRequest& request);

}  // namespace quarvel
