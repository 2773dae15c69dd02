#include "lsp/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "engine/file.h"

namespace quarvel::lsp {

namespace {

#ifndef O_NONBLOCK
constexpr int O_NONBLOCK = 0;  // Windows: no FIFOs to wait for
#endif

// What the first read asks for: most PHP files are smaller.
constexpr std::size_t kFirstRead = std::size_t{1} << 20;

}  // namespace

std::optional<std::string_view> ReadFileBytes(const std::string& path, std::string& buffer,
                                              std::size_t maxBytes) {
  TSystemError error;
  // Without waiting: a FIFO without a writer would block the open, and one
  // with nothing written gives no bytes.
  const TFile file = TFile::Open(path, O_RDONLY | O_NONBLOCK, error);
  if (!file.Valid()) return std::nullopt;
  // One read takes a whole regular file that fits, and a short read of a
  // regular file is its end: three system calls for a file, which counts
  // when every file of the workspace is read. Only a read that fills the
  // first read's room asks what the file is.
  const std::size_t first = std::min(kFirstRead, maxBytes);
  if (buffer.size() < first) buffer.resize(first);
  long long n = file.Read(buffer.data(), first, error);
  if (n < 0) return std::nullopt;
  std::size_t have = static_cast<std::size_t>(n);
  if (have == first) {
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<unsigned long long>(info.st_size) > maxBytes)
      return std::nullopt;
    std::size_t room = std::max(have, static_cast<std::size_t>(info.st_size));
    for (;;) {
      if (have == room) {
        if (have >= maxBytes) break;
        room = std::min(maxBytes, have + 4096 + have / 2);  // it grew meanwhile
      }
      if (buffer.size() < room) buffer.resize(room);
      n = file.Read(buffer.data() + have, room - have, error);
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
    }
  }
  return std::string_view(buffer.data(), have);
}

}  // namespace quarvel::lsp
