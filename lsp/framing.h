// The base protocol's framing: a header block ("Content-Length: N", other
// header fields, an empty line), then N bytes of JSON. The reader takes the
// bytes of standard input in whatever pieces they arrive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::lsp {

struct TFrame {
  // The message body; empty when `error` is set.
  std::string body;
  // Why a header block was not understood; the reader then goes on with the
  // bytes after it.
  std::string error;
};

class TFrameReader {
 public:
  // Bodies larger than this are refused (and their bytes skipped).
  static constexpr std::size_t kMaxBody = std::size_t{1} << 30;
  // A header block that has not ended within this many bytes is garbage.
  static constexpr std::size_t kMaxHeader = 64 * 1024;

  // Takes the next bytes and appends every frame they complete.
  void Feed(std::string_view bytes, std::vector<TFrame>& frames);

 private:
  bool ReadHeader(std::vector<TFrame>& frames);

  std::string buffer_;
  std::size_t pos_ = 0;  // where the unread bytes of buffer_ begin
  // The length of the body being read, once its header is read.
  std::size_t body_length_ = 0;
  bool in_body_ = false;
  // Bytes still to skip of a body that was refused.
  std::size_t skip_ = 0;
};

// The frame of one message to send.
std::string Frame(std::string_view body);

}  // namespace quarvel::lsp
