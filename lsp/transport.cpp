#include "lsp/transport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "engine/system_error.h"
#include "engine/text_util.h"

namespace quarvel::lsp {

namespace {

// The header block of a body of `size` bytes.
std::string FrameHeader(std::size_t size) {
  return "Content-Length: " + std::to_string(size) + "\r\n\r\n";
}

// Writes all of `data` to `fd`; false when that fails.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = RetryOnInterrupt([&] { return ::write(fd, data.data(), data.size()); });
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string Frame(std::string_view body) {
  std::string out = FrameHeader(body.size());
  out += body;
  return out;
}

void TFrameWriter::Write(std::string_view body) {
  if (gone_) return;
  // Header and body written apart: the body can be megabytes.
  if (!WriteAll(fd_, FrameHeader(body.size())) || !WriteAll(fd_, body)) gone_ = true;
}

void ReadFrames(int fd, TMessageHandler& handler) {
  TFrameReader reader;
  std::vector<TFrame> frames;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = RetryOnInterrupt([&] { return ::read(fd, buffer.data(), buffer.size()); });
    if (n <= 0) break;
    try {
      reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), frames);
    } catch (const std::bad_alloc&) {
      // No memory for the body being read: it is lost, and the reader starts
      // afresh; the bytes up to the next header come out as frame errors.
      reader = TFrameReader();
      frames.push_back({{}, "not enough memory for the message being read"});
    }
    for (TFrame& frame : frames) {
      if (frame.error.empty()) {
        handler.Receive(std::move(frame.body));
      } else {
        handler.ReceiveFrameError(std::move(frame.error));
      }
    }
    frames.clear();
  }
  handler.ReceiveEnd();
}

// Reads the header block at pos_, if it is complete. Returns false when more
// bytes are needed.
bool TFrameReader::ReadHeader(std::vector<TFrame>& frames) {
  std::string_view rest = std::string_view(buffer_).substr(pos_);
  const std::size_t end = rest.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    if (rest.size() > kMaxHeader) {
      frames.push_back({{}, "header block without end"});
      pos_ = buffer_.size() - 3;  // keep what may begin the next "\r\n\r\n"
    }
    return false;
  }
  std::string_view block = rest.substr(0, end);
  pos_ += end + 4;
  bool found = false;
  bool valid = false;
  std::size_t length = 0;
  while (!block.empty()) {
    std::size_t eol = block.find("\r\n");
    std::string_view line = block.substr(0, eol);
    block = eol == std::string_view::npos ? std::string_view() : block.substr(eol + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!EqualsIgnoreCase(TrimBlanks(line.substr(0, colon)), "Content-Length")) continue;
    std::string_view value = TrimBlanks(line.substr(colon + 1));
    found = true;
    valid = !value.empty() && value.size() <= 12 &&
            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (valid) length = std::stoull(std::string(value));
  }
  if (!found) {
    frames.push_back({{}, "header block without Content-Length"});
  } else if (!valid) {
    frames.push_back({{}, "Content-Length is not a number"});
  } else if (length > kMaxBody) {
    frames.push_back({{}, "message of " + std::to_string(length) + " bytes is too large"});
    skip_ = length;
  } else {
    body_length_ = length;
    in_body_ = true;
  }
  return true;
}

void TFrameReader::Feed(std::string_view bytes, std::vector<TFrame>& frames) {
  if (skip_ > 0) {
    const std::size_t n = std::min(skip_, bytes.size());
    skip_ -= n;
    bytes.remove_prefix(n);
  }
  buffer_.append(bytes);
  for (;;) {
    if (skip_ > 0) {
      const std::size_t n = std::min(skip_, buffer_.size() - pos_);
      skip_ -= n;
      pos_ += n;
      if (skip_ > 0) break;
    }
    if (!in_body_) {
      if (!ReadHeader(frames)) break;
      if (in_body_ && buffer_.capacity() < pos_ + body_length_) {
        buffer_.erase(0, pos_);
        pos_ = 0;
        buffer_.reserve(body_length_ + 4096);
      }
      continue;
    }
    if (buffer_.size() - pos_ < body_length_) break;
    frames.push_back({buffer_.substr(pos_, body_length_), {}});
    pos_ += body_length_;
    in_body_ = false;
  }
  // Drop what is read, now and then, so that the buffer does not grow.
  if (pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  } else if (pos_ > 65536 && pos_ * 2 > buffer_.size()) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
}

}  // namespace quarvel::lsp
