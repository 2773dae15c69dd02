// The external check: hands the text (or a given file) to the PHP interpreter
// and judges its answer by exit code and output lines.
#include <fmt/format.h>

#include <filesystem>
#include <optional>

#include "engine/file.h"
#include "engine/patterns.h"
#include "engine/process.h"
#include "engine/regex.h"
#include "engine/syntax_check.h"
#include "engine/temp_folder.h"
#include "engine/text_lines.h"

namespace quarvel {

namespace {

#ifdef _WIN32
constexpr const char* kPathSeparators = "\\:/";
#else
constexpr const char* kPathSeparators = "/";
#endif

// A file, not a directory, exists under `path`.
bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(PathFromBytes(path), ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(PathFromBytes(path), ec);
  return ec ? path : BytesFromPath(absolute);
}

// Writes `code` up to its first NUL into the new file `path`, every line
// followed by CR LF. Returns the error that stopped it, if any.
TSystemError WriteCopy(const std::string& path, std::string_view code) {
  code = code.substr(0, code.find('\0'));
  std::string text;
  text.reserve(code.size() + code.size() / 16 + 2);
  for (const std::string& line : SplitLines(code)) {
    text += line;
    text += "\r\n";
  }
  TSystemError error;
  TFile file = TFile::Open(path, O_WRONLY | O_CREAT | O_EXCL, error);
  if (!error.Failed()) error = file.WriteAll(text);
  if (!error.Failed()) error = file.Close();
  if (!error.Failed()) return {};
  error.operation = fmt::format("cannot write the temporary copy {}", path);
  return error;
}

// The check's verdict on a run that ended: the lines, and a last line of
// its own when the interpreter did not end by itself.
TCheckResult Judge(TRunResult run, int timeoutSeconds) {
  TCheckResult result;
  result.attempted = true;
  result.lines = std::move(run.lines);
  switch (run.status) {
    case TRunStatus::NotStarted:
    case TRunStatus::NotCaptured:
      result.status = TCheckStatus::NotRun;
      result.lines.clear();
      result.reason = std::move(run.reason);
      return result;
    case TRunStatus::TimedOut:
      result.lines.push_back(
          fmt::format("Der PHP-Interpreter wurde nach {} s abgebrochen.", timeoutSeconds));
      result.status = TCheckStatus::Failed;
      return result;
    case TRunStatus::Stopped:
      result.lines.push_back("Der PHP-Interpreter wurde abgebrochen.");
      result.status = TCheckStatus::Failed;
      return result;
    case TRunStatus::OutputLimit:
      result.lines.push_back(fmt::format(
          "Der PHP-Interpreter wurde nach {} MiB Ausgabe abgebrochen.", kCaptureLimit >> 20));
      result.status = TCheckStatus::Failed;
      return result;
    case TRunStatus::Finished:
      // A signal ended the interpreter before it gave its verdict.
      if (!run.reason.empty()) {
        result.lines.push_back(
            fmt::format("Der PHP-Interpreter wurde durch {} beendet.", run.reason));
        result.status = TCheckStatus::Failed;
        return result;
      }
      break;
  }

  if (run.exitCode == 0) {
    result.cleanExit = true;
    result.status = TCheckStatus::Passed;
  } else if (result.lines.empty()) {
    result.status = TCheckStatus::Passed;
  } else if (result.lines.size() == 1) {
    result.status = pattern::Compile<pattern::SyntaxOk>()->IsMatch(result.lines.front())
                        ? TCheckStatus::Passed
                        : TCheckStatus::Failed;
  } else {
    result.status = TCheckStatus::Failed;
  }
  return result;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

TCheckResult NotRun(std::string reason) {
  TCheckResult result;
  result.reason = std::move(reason);
  return result;
}

}  // namespace

TCheckResult RunSyntaxCheck(const TCheckRequest& request) {
  if (!FileExists(request.interpreter)) {
    return NotRun(request.interpreter.empty()
                      ? std::string("no PHP interpreter chosen")
                      : fmt::format("PHP interpreter not found ({})", request.interpreter));
  }

  // The file to check: the given one in place, else a fresh copy of the text
  // in a private folder of its own, where the interpreter also runs (so that
  // what the script includes cannot come from another user's files); the
  // folder goes with everything in it however the check ends.
  std::string file;
  std::optional<TTempFolder> folder;
  if (FileExists(request.file)) {
    file = Absolute(request.file);
  } else {
    folder.emplace();
    if (!folder->Valid()) {
      return NotRun("no temporary copy of the text: " + folder->Error().Message());
    }
    file = folder->Path() + "copy.php";
    if (const TSystemError error = WriteCopy(file, request.text); error.Failed()) {
      return NotRun(error.Message());
    }
  }

  // The interpreter runs in the folder of the file it checks.
  const std::size_t separator = file.find_last_of(kPathSeparators);
  TRunRequest run;
  run.workingDir = separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
  if (folder && !request.copyWorkingDir.empty()) run.workingDir = request.copyWorkingDir;
  run.program = request.interpreter;
  run.arguments = {request.mode == TCheckMode::Run ? "-f" : "-l", file};
  run.timeoutSeconds = request.timeoutSeconds;
  run.stop = request.stop;
  TCheckResult result = Judge(RunProcess(run), request.timeoutSeconds);
  if (folder && !request.copyShownName.empty()) {
    for (std::string& line : result.lines) ReplaceAll(line, file, request.copyShownName);
  }
  return result;
}

}  // namespace quarvel
