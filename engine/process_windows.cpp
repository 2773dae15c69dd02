// The Windows process service: CreateProcessW in a job object, the output in
// a temporary file. Every path goes through the UTF-16 ("W") functions; the
// strings of the interface are UTF-8.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "engine/process.h"
#include "engine/run_limits.h"
#include "engine/system_error.h"
#include "engine/text_lines.h"
#include "engine/windows_system.h"

namespace quarvel {

namespace {

// The capture file: a new file with a unique name in the temporary folder,
// removed by the system when the last handle to it (ours or the child's)
// closes, so no name stays behind however the run ends.
THandle MakeCaptureFile(TSystemError& error) {
  const std::wstring directory = Wide(GetTempDirectory());
  const std::string operation = fmt::format("cannot create a file in {}", Narrow(directory));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = directory + RandomName(L"capture") + L".tmp";
    THandle file(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                               nullptr));
    if (file.Valid()) return file;
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      error = TSystemError::FromWindows(code, operation);
      return THandle();
    }
  }
  error = TSystemError::Because(operation, "no unique name found");
  return THandle();
}

// Standard input of the child: the null device.
THandle OpenNullInput() {
  return THandle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
}

// One argument quoted so that the C runtime's (and CommandLineToArgvW's)
// parsing gives it back unchanged: inside double quotes, a run of
// backslashes is doubled where a quote or the closing quote follows it, and
// every quote gets one more backslash.
std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

// The command line: the program in quotes (its own rules: no escapes, and
// no quote can be part of a Windows path), then the quoted arguments.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& arguments) {
  std::wstring line = L"\"" + program + L"\"";
  for (const std::string& argument : arguments) line += L" " + QuoteArgument(Wide(argument));
  return line;
}

// Handles are made inheritable only while one child is created, under this
// lock, so that a child started by another thread at the same time gets
// none of them.
std::mutex& InheritanceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::uint64_t FileSize(HANDLE file) {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(file, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

// Reads at most kCaptureLimit bytes from the start of the capture file into
// `text`; returns the error that stopped it, if any.
TSystemError ReadCapture(HANDLE file, std::string& text) {
  const char* operation = "cannot read the captured output";
  text.clear();
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
    return TSystemError::FromWindows(::GetLastError(), operation);
  }
  char buffer[1 << 16];
  while (text.size() < kCaptureLimit) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, kCaptureLimit - text.size()));
    DWORD got = 0;
    if (!::ReadFile(file, buffer, want, &got, nullptr)) {
      return TSystemError::FromWindows(::GetLastError(), operation);
    }
    if (got == 0) break;
    text.append(buffer, got);
  }
  return {};
}

// Exit codes of the form 0xC...: the process ended by an exception, not by
// its own choice; named like a signal on POSIX.
std::string ExceptionText(DWORD code) {
  if ((code & 0xF0000000u) != 0xC0000000u) return {};
  const char* name = "exception";
  switch (code) {
    case 0xC0000005u: name = "access violation"; break;
    case 0xC00000FDu: name = "stack overflow"; break;
    case 0xC0000409u: name = "stack buffer overrun"; break;
    case 0xC0000094u: name = "integer division by zero"; break;
    case 0xC000013Au: name = "Ctrl-C"; break;
    case 0xC0000017u: name = "out of memory"; break;
    default: break;
  }
  return fmt::format("Exception 0x{:08X} ({})", code, name);
}

// The job of one run: every process the child starts belongs to it, and
// closing the last handle ends them all, also when the caller itself dies.
THandle MakeJob() {
  THandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.Valid()) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

// Whether Windows would start `program` through cmd.exe: a name ending in
// .bat or .cmd in any letter case, also with the trailing dots and blanks
// that the system drops from a name.
bool IsBatchFile(const std::wstring& program) {
  std::wstring name = program;
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  if (name.size() < 4) return false;
  std::wstring extension = name.substr(name.size() - 4);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension == L".bat" || extension == L".cmd";
}

// The run's result when a step before the program's end failed.
TRunResult Failure(TRunStatus status, std::string reason) {
  TRunResult result;
  result.status = status;
  result.reason = std::move(reason);
  return result;
}

// A program started in a job of its own.
struct TJobProcess {
  std::wstring program;  // its full path
  THandle capture;       // its standard output and error
  THandle job;           // ends every process of the run
  THandle process;
};

// Starts the program: a capture file for its output, the null device as its
// input and a job; the program is created suspended, put into the job and
// only then let go, so nothing it starts escapes the job. Returns the failed
// run's result, or nothing when the program runs.
std::optional<TRunResult> StartInJob(const TRunRequest& request, TJobProcess& run) {
  TSystemError captureError;
  run.capture = MakeCaptureFile(captureError);
  if (!run.capture.Valid()) {
    return Failure(TRunStatus::NotCaptured, "no capture file: " + captureError.Message());
  }
  THandle input = OpenNullInput();
  run.job = MakeJob();
  if (!input.Valid() || !run.job.Valid()) {
    return Failure(
        TRunStatus::NotStarted,
        TSystemError::FromWindows(::GetLastError(),
                                  fmt::format("cannot prepare the start of {}", request.program))
            .Message());
  }

  // The program is named by its full path, so the system neither searches
  // PATH nor reads the name from the command line.
  run.program = FullPath(Wide(request.program));
  std::wstring commandLine = CommandLine(run.program, request.arguments);
  const std::wstring workingDir = Wide(request.workingDir);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = input.Get();
  startup.hStdOutput = run.capture.Get();
  startup.hStdError = run.capture.Get();
  PROCESS_INFORMATION info{};
  BOOL started;
  DWORD startError = 0;
  {
    std::lock_guard<std::mutex> lock(InheritanceMutex());
    ::SetHandleInformation(input.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    ::SetHandleInformation(run.capture.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    started = ::CreateProcessW(run.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                               CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP |
                                   IDLE_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT,
                               nullptr, workingDir.empty() ? nullptr : workingDir.c_str(), &startup,
                               &info);
    if (!started) startError = ::GetLastError();
    ::SetHandleInformation(input.Get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(run.capture.Get(), HANDLE_FLAG_INHERIT, 0);
  }
  const std::string name = Narrow(run.program);
  if (!started) {
    return Failure(
        TRunStatus::NotStarted,
        TSystemError::FromWindows(
            startError, request.workingDir.empty()
                            ? fmt::format("cannot start {}", name)
                            : fmt::format("cannot start {} in {}", name, request.workingDir))
            .Message());
  }
  run.process = THandle(info.hProcess);
  const THandle thread(info.hThread);
  if (!::AssignProcessToJobObject(run.job.Get(), run.process.Get())) {
    const DWORD code = ::GetLastError();
    ::TerminateProcess(run.process.Get(), 1);
    ::WaitForSingleObject(run.process.Get(), INFINITE);
    return Failure(
        TRunStatus::NotStarted,
        TSystemError::FromWindows(code, fmt::format("cannot put {} into a job", name)).Message());
  }
  ::ResumeThread(thread.Get());
  return std::nullopt;
}

// Waits for the program's end with a pause that grows to 20 ms, looking at
// the limits in between; a limit ends the job. Returns the run's status, or
// the failed run's result when the wait itself failed.
std::variant<TRunStatus, TRunResult> WaitWithinLimits(const TJobProcess& run,
                                                      const TRunLimits& limits) {
  DWORD pause = 1;
  for (;;) {
    const DWORD wait = ::WaitForSingleObject(run.process.Get(), pause);
    if (wait == WAIT_OBJECT_0) return TRunStatus::Finished;
    if (wait == WAIT_FAILED) {
      const DWORD code = ::GetLastError();
      ::TerminateJobObject(run.job.Get(), 1);
      return Failure(
          TRunStatus::NotCaptured,
          TSystemError::FromWindows(code, fmt::format("cannot wait for {}", Narrow(run.program)))
              .Message());
    }
    const TRunStatus status = limits.WhileRunning(FileSize(run.capture.Get()));
    if (status != TRunStatus::Finished) {
      ::TerminateJobObject(run.job.Get(), 1);
      ::WaitForSingleObject(run.process.Get(), INFINITE);
      return status;
    }
    pause = std::min<DWORD>(pause * 2, 20);
  }
}

// The result of a run that has ended with `status`: the exit code, what
// ended it, and the captured lines.
TRunResult Collect(const TJobProcess& run, TRunStatus status) {
  // What the program left running in the background ends with the run: it
  // would hold the capture file open and write into it.
  ::TerminateJobObject(run.job.Get(), 1);

  TRunResult result;
  DWORD exitCode = 0;
  ::GetExitCodeProcess(run.process.Get(), &exitCode);
  result.exitCode = exitCode;
  result.status =
      status == TRunStatus::Finished ? TRunLimits::AtEnd(FileSize(run.capture.Get())) : status;
  if (result.status == TRunStatus::Finished) result.reason = ExceptionText(exitCode);

  std::string text;
  if (const TSystemError error = ReadCapture(run.capture.Get(), text); error.Failed()) {
    result.status = TRunStatus::NotCaptured;
    result.reason = error.Message();
    return result;
  }
  result.lines = SplitLines(text);
  return result;
}

}  // namespace

std::string GetTempDirectory() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
  std::wstring directory = length > 0 && length <= MAX_PATH + 1
                               ? std::wstring(buffer, length)
                               : std::wstring(L"C:\\Windows\\Temp\\");
  if (directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
  return Narrow(directory);
}

TRunResult RunProcess(const TRunRequest& request) {
  if (IsBatchFile(Wide(request.program))) {
    // cmd.exe reads `&`, `|`, `%` and `^` in its command line as commands and
    // variables, also inside double quotes for `%`; the arguments (a checked
    // file's name among them) would become commands. No quoting is safe.
    return Failure(TRunStatus::NotStarted,
                   fmt::format("cannot start {}: a batch file runs through cmd.exe, which would "
                               "read the arguments as commands; name the interpreter's .exe",
                               request.program));
  }
  TJobProcess run;
  if (std::optional<TRunResult> failed = StartInJob(request, run)) return std::move(*failed);
  const TRunLimits limits(request);
  std::variant<TRunStatus, TRunResult> ended = WaitWithinLimits(run, limits);
  if (TRunResult* failed = std::get_if<TRunResult>(&ended)) return std::move(*failed);
  return Collect(run, std::get<TRunStatus>(ended));
}

}  // namespace quarvel
