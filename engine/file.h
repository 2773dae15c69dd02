// One open file descriptor, closed when the object goes: the one handle type
// for every file the engine and quarvel-cli open. Files are opened
// close-on-exec, so no program started meanwhile (from any thread) inherits
// them. Failures come back as a TSystemError (none: not Failed()) naming the
// operation and errno's reason; an interrupted call is repeated
// (RetryOnInterrupt).
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "engine/system_error.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quarvel {

// Paths travel through the engine as bytes: on Windows UTF-8 (turned into
// the system's UTF-16 here), elsewhere the bytes the system uses.
inline std::filesystem::path PathFromBytes(const std::string& bytes) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
#else
  return std::filesystem::path(bytes);
#endif
}

inline std::string BytesFromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}

class TFile {
 public:
  TFile() = default;
  explicit TFile(int fd) : fd_(fd) {}
  ~TFile() { (void)Close(); }
  TFile(TFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TFile& operator=(TFile&& other) noexcept {
    if (this != &other) {
      (void)Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Opens `path` with `flags` (plus close-on-exec and, on Windows, binary
  // mode); on failure the result is not Valid() and `error` says why
  // ("PATH: cannot open: reason").
  static TFile Open(const std::string& path, int flags, TSystemError& error, int mode = 0600) {
#ifdef _WIN32
    const int fd = ::_wopen(PathFromBytes(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
#else
    const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
#endif
    error = fd < 0 ? TSystemError::FromErrno(errno, path + ": cannot open") : TSystemError();
    return TFile(fd);
  }

  bool Valid() const { return fd_ >= 0; }
  int Get() const { return fd_; }

  // Closes the descriptor now; returns the error the close reported, none if
  // it reported none. A close that fails still releases the descriptor.
  [[nodiscard]] TSystemError Close() {
    if (fd_ < 0) return {};
#ifdef _WIN32
    const int result = ::_close(std::exchange(fd_, -1));
#else
    const int result = ::close(std::exchange(fd_, -1));
#endif
    if (result == 0 || errno == EINTR) return {};
    return TSystemError::FromErrno(errno, "cannot close");
  }

  // Reads up to `size` bytes; the count read (0 at the end), or -1 with
  // `error` set ("cannot read: reason").
  long long Read(char* buffer, std::size_t size, TSystemError& error) const {
    const long long n = RetryOnInterrupt([&]() -> long long {
#ifdef _WIN32
      return ::_read(fd_, buffer, static_cast<unsigned>(size));
#else
      return ::read(fd_, buffer, size);
#endif
    });
    error = n < 0 ? TSystemError::FromErrno(errno, "cannot read") : TSystemError();
    return n;
  }

  // Writes all of `bytes`; returns the error that stopped it, or none.
  [[nodiscard]] TSystemError WriteAll(std::string_view bytes) const {
    while (!bytes.empty()) {
      const long long n = RetryOnInterrupt([&]() -> long long {
#ifdef _WIN32
        return ::_write(fd_, bytes.data(), static_cast<unsigned>(bytes.size()));
#else
        return ::write(fd_, bytes.data(), bytes.size());
#endif
      });
      if (n < 0) return TSystemError::FromErrno(errno, "cannot write");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

 private:
  int fd_ = -1;
};

}  // namespace quarvel
