// One open file descriptor, closed when the object goes: the one handle type
// for every file the engine and quarvel-cli open. Files are opened
// close-on-exec, so no program started meanwhile (from any thread) inherits
// them. Failures come back as an error number (0: none), as errno gives it;
// an interrupted call is repeated (RetryOnInterrupt).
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
  ~TFile() { Close(); }
  TFile(TFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TFile& operator=(TFile&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Opens `path` with `flags` (plus close-on-exec and, on Windows, binary
  // mode); on failure the result is not Valid() and `error` holds why.
  static TFile Open(const std::string& path, int flags, int& error, int mode = 0600) {
#ifdef _WIN32
    const int fd = ::_wopen(PathFromBytes(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
#else
    const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
#endif
    error = fd < 0 ? errno : 0;
    return TFile(fd);
  }

  bool Valid() const { return fd_ >= 0; }
  int Get() const { return fd_; }

  // Closes the descriptor now; returns the error the close reported, 0 if
  // none. A close that fails still releases the descriptor.
  int Close() {
    if (fd_ < 0) return 0;
#ifdef _WIN32
    const int result = ::_close(std::exchange(fd_, -1));
#else
    const int result = ::close(std::exchange(fd_, -1));
#endif
    return result == 0 || errno == EINTR ? 0 : errno;
  }

  // Reads up to `size` bytes; the count read (0 at the end), or -1 with
  // `error` set.
  long long Read(char* buffer, std::size_t size, int& error) const {
    const long long n = RetryOnInterrupt([&]() -> long long {
#ifdef _WIN32
      return ::_read(fd_, buffer, static_cast<unsigned>(size));
#else
      return ::read(fd_, buffer, size);
#endif
    });
    error = n < 0 ? errno : 0;
    return n;
  }

  // Writes all of `bytes`; returns 0 or the error that stopped it.
  int WriteAll(std::string_view bytes) const {
    while (!bytes.empty()) {
      const long long n = RetryOnInterrupt([&]() -> long long {
#ifdef _WIN32
        return ::_write(fd_, bytes.data(), static_cast<unsigned>(bytes.size()));
#else
        return ::write(fd_, bytes.data(), bytes.size());
#endif
      });
      if (n < 0) return errno;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace quarvel
