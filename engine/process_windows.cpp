// Windows process and temporary-file services (CreateProcessW in a job
// object). Every path goes through the UTF-16 ("W") functions; the strings of
// the interface are UTF-8.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h:
#include <sddl.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "engine/process.h"
#include "engine/text_lines.h"

namespace quarvel {

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
  return narrow;
}

// A short English text for a Windows error code.
std::string ErrorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "no such file";
    case ERROR_DIRECTORY: return "no such folder";
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH: return "not a program";
    case ERROR_ACCESS_DENIED: return "access denied";
    default: break;
  }
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? Narrow(std::wstring(buffer, length)) : std::string();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  return text.empty() ? fmt::format("error {}", error) : text;
}

// Owns one kernel handle.
class THandle {
 public:
  THandle() = default;
  explicit THandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~THandle() {
    if (handle_) ::CloseHandle(handle_);
  }
  THandle(THandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  THandle& operator=(THandle&& other) noexcept {
    if (this != &other) {
      if (handle_) ::CloseHandle(handle_);
      handle_ = other.handle_;
      other.handle_ = nullptr;
    }
    return *this;
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

// A name nobody else chose: 16 random hex digits.
std::wstring RandomName(const wchar_t* prefix) {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}() ^
                                   (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                                   static_cast<std::uint64_t>(::GetTickCount64())};
  std::lock_guard<std::mutex> lock(mutex);
  return prefix + Wide(fmt::format("{:016x}", generator()));
}

// The capture file: a new file with a unique name in the temporary folder,
// removed by the system when the last handle to it (ours or the child's)
// closes, so no name stays behind however the run ends.
THandle MakeCaptureFile(std::string& error) {
  const std::wstring directory = Wide(GetTempDirectory());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = directory + RandomName(L"capture") + L".tmp";
    THandle file(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                               nullptr));
    if (file.Valid()) return file;
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      error = fmt::format("cannot create a file in {}: {}", Narrow(directory), ErrorText(code));
      return THandle();
    }
  }
  error = fmt::format("cannot create a file in {}: no unique name found", Narrow(directory));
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

std::wstring FullPath(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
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

// Reads at most kCaptureLimit bytes from the start of the capture file.
bool ReadCapture(HANDLE file, std::string& text, DWORD& error) {
  text.clear();
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
    error = ::GetLastError();
    return false;
  }
  char buffer[1 << 16];
  while (text.size() < kCaptureLimit) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, kCaptureLimit - text.size()));
    DWORD got = 0;
    if (!::ReadFile(file, buffer, want, &got, nullptr)) {
      error = ::GetLastError();
      return false;
    }
    if (got == 0) break;
    text.append(buffer, got);
  }
  return true;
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

TTempFolder::TTempFolder() {
  // Only the current user (and the system) may enter the folder: a
  // protected access list naming this user's SID, inherited by the files in it.
  std::wstring userSid;
  {
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      THandle tokenHandle(token);
      DWORD size = 0;
      ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
      std::vector<unsigned char> buffer(size);
      wchar_t* sidText = nullptr;
      if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
          ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                   &sidText)) {
        userSid = sidText;
        ::LocalFree(sidText);
      }
    }
  }
  if (userSid.empty()) {
    error_ = "cannot read the current user's identity: " + ErrorText(::GetLastError());
    return;
  }
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + userSid + L")(A;OICI;FA;;;SY)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    error_ = "cannot make a private access list: " + ErrorText(::GetLastError());
    return;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const std::wstring directory = Wide(GetTempDirectory());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = directory + RandomName(L"quarvel");
    if (::CreateDirectoryW(name.c_str(), &attributes)) {
      path_ = Narrow(FullPath(name)) + '\\';  // absolute, whatever TMP held
      break;
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS) {
      error_ = fmt::format("cannot create a folder in {}: {}", Narrow(directory), ErrorText(code));
      break;
    }
  }
  ::LocalFree(descriptor);
  if (path_.empty() && error_.empty()) {
    error_ = fmt::format("cannot create a folder in {}: no unique name found", Narrow(directory));
  }
}

TTempFolder::~TTempFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(Wide(path_)), ec);
}

bool TTempFolder::Valid() const { return !path_.empty(); }
const std::string& TTempFolder::Path() const { return path_; }
const std::string& TTempFolder::Error() const { return error_; }

// Whether Windows would start `program` through cmd.exe: a name ending in
// .bat or .cmd in any letter case, also with the trailing dots and blanks
// that the system drops from a name.
static bool IsBatchFile(const std::wstring& program) {
  std::wstring name = program;
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  if (name.size() < 4) return false;
  std::wstring extension = name.substr(name.size() - 4);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension == L".bat" || extension == L".cmd";
}

TRunResult RunProcess(const TRunRequest& request) {
  TRunResult result;
  if (IsBatchFile(Wide(request.program))) {
    // cmd.exe reads `&`, `|`, `%` and `^` in its command line as commands and
    // variables, also inside double quotes for `%`; the arguments (a checked
    // file's name among them) would become commands. No quoting is safe.
    result.status = TRunStatus::NotStarted;
    result.reason = fmt::format(
        "cannot start {}: a batch file runs through cmd.exe, which would read the arguments as "
        "commands; name the interpreter's .exe",
        request.program);
    return result;
  }

  std::string error;
  THandle capture = MakeCaptureFile(error);
  if (!capture.Valid()) {
    result.status = TRunStatus::NotCaptured;
    result.reason = "no capture file: " + error;
    return result;
  }
  THandle input = OpenNullInput();
  THandle job = MakeJob();
  if (!input.Valid() || !job.Valid()) {
    result.status = TRunStatus::NotStarted;
    result.reason = fmt::format("cannot prepare the start of {}: {}", request.program,
                                ErrorText(::GetLastError()));
    return result;
  }

  // The program is named by its full path, so the system neither searches
  // PATH nor reads the name from the command line.
  const std::wstring program = FullPath(Wide(request.program));
  std::wstring commandLine = CommandLine(program, request.arguments);
  const std::wstring workingDir = Wide(request.workingDir);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = input.Get();
  startup.hStdOutput = capture.Get();
  startup.hStdError = capture.Get();
  PROCESS_INFORMATION info{};
  BOOL started;
  DWORD startError = 0;
  {
    std::lock_guard<std::mutex> lock(InheritanceMutex());
    ::SetHandleInformation(input.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    ::SetHandleInformation(capture.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    // Suspended until it is in the job, so nothing it starts escapes.
    started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                               CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP |
                                   IDLE_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT,
                               nullptr, workingDir.empty() ? nullptr : workingDir.c_str(), &startup,
                               &info);
    if (!started) startError = ::GetLastError();
    ::SetHandleInformation(input.Get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(capture.Get(), HANDLE_FLAG_INHERIT, 0);
  }
  if (!started) {
    result.status = TRunStatus::NotStarted;
    const std::string name = Narrow(program);
    result.reason = request.workingDir.empty()
                        ? fmt::format("cannot start {}: {}", name, ErrorText(startError))
                        : fmt::format("cannot start {} in {}: {}", name, request.workingDir,
                                      ErrorText(startError));
    return result;
  }
  THandle process(info.hProcess);
  THandle thread(info.hThread);
  if (!::AssignProcessToJobObject(job.Get(), process.Get())) {
    const DWORD code = ::GetLastError();
    ::TerminateProcess(process.Get(), 1);
    ::WaitForSingleObject(process.Get(), INFINITE);
    result.status = TRunStatus::NotStarted;
    result.reason = fmt::format("cannot put {} into a job: {}", Narrow(program), ErrorText(code));
    return result;
  }
  ::ResumeThread(thread.Get());

  // Wait for the end, with a pause that grows to 20 ms, watching the clock,
  // the size of the capture and the stop request.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(request.timeoutSeconds);
  DWORD pause = 1;
  result.status = TRunStatus::Finished;
  for (;;) {
    const DWORD wait = ::WaitForSingleObject(process.Get(), pause);
    if (wait == WAIT_OBJECT_0) break;
    if (wait == WAIT_FAILED) {
      const DWORD code = ::GetLastError();
      ::TerminateJobObject(job.Get(), 1);
      result.status = TRunStatus::NotCaptured;
      result.reason = fmt::format("cannot wait for {}: {}", Narrow(program), ErrorText(code));
      return result;
    }
    if (FileSize(capture.Get()) > kCaptureLimit)
      result.status = TRunStatus::OutputLimit;
    else if (request.timeoutSeconds > 0 && Clock::now() >= deadline)
      result.status = TRunStatus::TimedOut;
    else if (request.stop.stop_requested())
      result.status = TRunStatus::Stopped;
    if (result.status != TRunStatus::Finished) {
      ::TerminateJobObject(job.Get(), 1);
      ::WaitForSingleObject(process.Get(), INFINITE);
      break;
    }
    pause = std::min<DWORD>(pause * 2, 20);
  }
  // What the program left running in the background ends with the run: it
  // would hold the capture file open and write into it.
  ::TerminateJobObject(job.Get(), 1);

  DWORD exitCode = 0;
  ::GetExitCodeProcess(process.Get(), &exitCode);
  result.exitCode = exitCode;
  if (result.status == TRunStatus::Finished && FileSize(capture.Get()) > kCaptureLimit) {
    result.status = TRunStatus::OutputLimit;
  }
  if (result.status == TRunStatus::Finished) result.reason = ExceptionText(exitCode);

  std::string text;
  DWORD readError = 0;
  if (!ReadCapture(capture.Get(), text, readError)) {
    result.status = TRunStatus::NotCaptured;
    result.reason = "cannot read the captured output: " + ErrorText(readError);
    return result;
  }
  result.lines = SplitLines(text);
  return result;
}

}  // namespace quarvel
