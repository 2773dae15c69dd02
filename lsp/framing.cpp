/*
 * Cuts a byte stream into messages, whatever the pieces it arrives in. Feed appends to one buffer
 * and alternates between header blocks and bodies, with `in_body_` telling which comes next and
 * `pos_` how far it has read. A header it can't use becomes an error frame in its place among the
 * messages, and the body of a refused message is counted off through `skip_` without being kept.
 */
#include "lsp/framing.h"

#include <algorithm>
#include <cctype>

namespace quarvel::lsp {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char above 127 may have.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string Frame(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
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
  // The block is passed over before it is judged, so a bad one is not read again.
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
    // Twelve digits at most keep stoull from overflowing. If the field is repeated, the last one
    // decides.
    valid = !value.empty() && value.size() <= 12 &&
            std::all_of(value.begin(), value.end(),
                        [](char c) { return c >= '0' && c <= '9'; });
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
  // True means that a block was consumed, even a bad one; whether a body follows is told by
  // `in_body_`.
  return true;
}

void TFrameReader::Feed(std::string_view bytes, std::vector<TFrame>& frames) {
  // Bytes are still owed here only if the last call used up its whole buffer, so the new bytes
  // come next in the refused body and need not be stored.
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
      // Room for the whole body is made once, so that a large one arriving in small pieces does
      // not make the buffer grow again and again.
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
    // More than half is already read, so fewer bytes are moved than dropped: at 70000 of 100000,
    // only 30000 move.
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
}

}  // namespace quarvel::lsp
