// How the file and process services fail: one error type naming the
// operation that failed and the system's reason (errno, or on Windows
// GetLastError() for the calls that set it), and the one loop that repeats a
// call interrupted by a signal.
#pragma once

#include <cerrno>
#include <string>

namespace quarvel {

struct TSystemError {
  std::string operation;  // what failed: "cannot create a folder in /tmp/"
  int code = 0;           // errno or the Windows error code; 0 when the system gave none
  std::string reason;     // a short English text for `code`, or why when there is no code

  // From an errno value (also for the C runtime's calls on Windows).
  static TSystemError FromErrno(int code, std::string operation);
#ifdef _WIN32
  // From a Windows error code, as GetLastError() gives it.
  static TSystemError FromWindows(unsigned long code, std::string operation);
#endif
  // A failure the system did not number ("no unique name found").
  static TSystemError Because(std::string operation, std::string reason);

  // A default-made error is none; every failure has a reason.
  bool Failed() const { return !reason.empty(); }

  // "operation: reason", as it is shown to the user.
  std::string Message() const { return operation + ": " + reason; }
};

// Calls `call` again while it fails with EINTR (a negative result with errno
// EINTR); returns the first other result.
template <typename Call>
auto RetryOnInterrupt(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

}  // namespace quarvel
