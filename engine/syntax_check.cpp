// The external check: hands the text (or a given file) to the PHP interpreter
// and judges its answer by exit code and output lines.
#include <fmt/format.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <optional>

#include "engine/file.h"
#include "engine/patterns.h"
#include "engine/process.h"
#include "engine/source.h"
#include "engine/text_lines.h"

namespace quarvel {

namespace {

// The interpreter's switch, indexed by `runtimeErrors`: check the syntax only,
// or run the script.
constexpr std::array<const char*, 2> kModeSwitch = {"-l", "-f"};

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
// followed by CR LF. Returns 0 or the error that stopped it.
int WriteCopy(const std::string& path, std::string_view code) {
  code = code.substr(0, code.find('\0'));
  std::string text;
  text.reserve(code.size() + code.size() / 16 + 2);
  for (const std::string& line : SplitLines(code)) {
    text += line;
    text += "\r\n";
  }
  int error = 0;
  TFile file = TFile::Open(path, O_WRONLY | O_CREAT | O_EXCL, error);
  if (!file.Valid()) return error;
  if (int written = file.WriteAll(text); written != 0) return written;
  return file.Close();
}

}  // namespace

bool TPHPSource::CheckSyntax(bool runtimeErrors, const std::string& fileName,
                             std::stop_token stop) {
  check_not_run_reason_.clear();
  if (!FileExists(php_exe_)) {
    check_not_run_reason_ = php_exe_.empty()
                                ? std::string("no PHP interpreter chosen")
                                : fmt::format("PHP interpreter not found ({})", php_exe_);
    return true;
  }

  // The file to check: the given one in place, else a fresh copy of the text
  // in a private folder of its own, where the interpreter also runs (so that
  // what the script includes cannot come from another user's files); the
  // folder goes with everything in it however the check ends.
  std::string file;
  std::optional<TTempFolder> folder;
  if (FileExists(fileName)) {
    file = Absolute(fileName);
  } else {
    folder.emplace();
    if (!folder->Valid()) {
      check_not_run_reason_ = "no temporary copy of the text: " + folder->Error();
      return true;
    }
    file = folder->Path() + "copy.php";
    if (int error = WriteCopy(file, code_); error != 0) {
      check_not_run_reason_ =
          fmt::format("cannot write the temporary copy {}: {}", file, std::strerror(error));
      return true;
    }
  }

  errors_.clear();
  output_.clear();
  // The interpreter runs in the folder of the file it checks.
  const std::size_t separator = file.find_last_of(kPathSeparators);
  const std::string workingDir =
      separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
  TRunRequest request;
  request.workingDir = workingDir;
  request.program = php_exe_;
  request.arguments = {kModeSwitch[runtimeErrors ? 1 : 0], file};
  request.timeoutSeconds = check_timeout_;
  request.stop = std::move(stop);
  TRunResult run = RunProcess(request);
  errors_ = std::move(run.lines);
  const std::uint32_t exitCode = run.exitCode;
  std::string& reason = run.reason;
  const TRunStatus status = run.status;
  switch (status) {
    case TRunStatus::NotStarted:
    case TRunStatus::NotCaptured:
      errors_.clear();
      check_not_run_reason_ = std::move(reason);
      return true;
    case TRunStatus::TimedOut:
      errors_.push_back(
          fmt::format("Der PHP-Interpreter wurde nach {} s abgebrochen.", check_timeout_));
      return false;
    case TRunStatus::Stopped:
      errors_.push_back("Der PHP-Interpreter wurde abgebrochen.");
      return false;
    case TRunStatus::OutputLimit:
      errors_.push_back(fmt::format("Der PHP-Interpreter wurde nach {} MiB Ausgabe abgebrochen.",
                                    kCaptureLimit >> 20));
      return false;
    case TRunStatus::Finished:
      // A signal ended the interpreter before it gave its verdict.
      if (!reason.empty()) {
        errors_.push_back(fmt::format("Der PHP-Interpreter wurde durch {} beendet.", reason));
        return false;
      }
      break;
  }

  if (exitCode == 0) {
    output_ = std::move(errors_);
    errors_.clear();
    return true;
  }
  if (errors_.empty()) return true;
  if (errors_.size() == 1) {
    const std::string pattern(SyntaxOkPatternText);
    return RegexCreate(pattern, SyntaxOkPatternOptions)->IsMatch(errors_.front());
  }
  return false;
}

}  // namespace quarvel
