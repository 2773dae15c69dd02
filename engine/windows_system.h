// What the Windows process and temporary-folder services share: UTF-8 to
// UTF-16 and back, one owned kernel handle, a unique name and a full path.
// Included only by Windows translation units, after <windows.h>.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <mutex>
#include <random>
#include <string>

namespace quarvel {

inline std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

inline std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
  return narrow;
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

// A name nobody else chose: `prefix` and 16 random hex digits.
inline std::wstring RandomName(const wchar_t* prefix) {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}() ^
                                   (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                                   static_cast<std::uint64_t>(::GetTickCount64())};
  std::lock_guard<std::mutex> lock(mutex);
  return prefix + Wide(fmt::format("{:016x}", generator()));
}

// `path` made absolute; unchanged when the system cannot.
inline std::wstring FullPath(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

}  // namespace quarvel
