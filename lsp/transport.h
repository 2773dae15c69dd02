// The transport: messages framed as the base protocol frames them, over a
// pair of file descriptors (the server's standard input and output). A frame
// is a header block ("Content-Length: N", other header fields, an empty
// line), then N bytes of JSON. The transport knows nothing of what the
// messages say; it hands each body to a TMessageHandler.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::lsp {

// What the transport hands its input to, from the thread that reads it.
class TMessageHandler {
 public:
  virtual ~TMessageHandler() = default;
  // One message body as framed.
  virtual void Receive(std::string body) = 0;
  // A header block that could not be read; the input goes on after it.
  virtual void ReceiveFrameError(std::string why) = 0;
  // The input ended.
  virtual void ReceiveEnd() = 0;
};

struct TFrame {
  // The message body; empty when `error` is set.
  std::string body;
  // Why a header block was not understood; the reader then goes on with the
  // bytes after it.
  std::string error;
};

class TFrameReader {
 public:
  // Bodies larger than this are refused (and their bytes skipped). Parsing
  // a body costs up to about 17 times its size in memory (a tree of small
  // JSON values); 64 MiB stays near 1 GiB, and holds the text of any source
  // file an editor opens.
  static constexpr std::size_t kMaxBody = std::size_t{64} << 20;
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

// The frame of one message to send: its header block and the body.
std::string Frame(std::string_view body);

// Reads frames from `fd` until its input ends or fails, handing each to
// `handler` in order, then the end. Blocks; takes the bytes in whatever
// pieces they arrive.
void ReadFrames(int fd, TMessageHandler& handler);

// Writes frames to `fd`. Once a write fails (the client is gone) the later
// messages are dropped.
class TFrameWriter {
 public:
  explicit TFrameWriter(int fd) : fd_(fd) {}
  // Not to be called from two threads at once.
  void Write(std::string_view body);

 private:
  int fd_;
  bool gone_ = false;
};

}  // namespace quarvel::lsp
