/*
 * Builds the error values for failed calls, each pairing the caller's operation with a code and a
 * reason. Failed() looks only at the reason, so a maker that left it empty would report success.
 */
#include "engine/system_error.h"

#include <cstring>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fmt/format.h>

#include "engine/windows_system.h"
#endif

namespace quarvel {

TSystemError TSystemError::FromErrno(int code, std::string operation) {
  return {std::move(operation), code, std::strerror(code)};
}

// Code 0 marks a failure without a system number; an empty `reason` would make the result count as
// no error.
TSystemError TSystemError::Because(std::string operation, std::string reason) {
  return {std::move(operation), 0, std::move(reason)};
}

#ifdef _WIN32
// The usual causes get a short text of their own; the rest the system's
// English message without its closing full stop.
TSystemError TSystemError::FromWindows(unsigned long code, std::string operation) {
  const auto text = [code]() -> std::string {
    switch (code) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND: return "no such file";
      case ERROR_DIRECTORY: return "no such folder";
      case ERROR_BAD_EXE_FORMAT:
      case ERROR_EXE_MACHINE_TYPE_MISMATCH: return "not a program";
      case ERROR_ACCESS_DENIED: return "access denied";
      default: break;
    }
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address in `buffer`, hence the cast and the
    // LocalFree below. Inserts stay unexpanded because no arguments are passed.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message = length > 0 ? Narrow(std::wstring(buffer, length)) : std::string();
    if (buffer) ::LocalFree(buffer);
    // Strips from the back, so "Failed.\r\n" loses LF, CR, then the full stop.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
      message.pop_back();
    }
    // A code without a system text, say 99999, becomes "error 99999", which keeps Failed() true.
    return message.empty() ? fmt::format("error {}", code) : message;
  };
  return {std::move(operation), static_cast<int>(code), text()};
}
#endif

}  // namespace quarvel
