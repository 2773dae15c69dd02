// The output forms of quarvel-cli: the window's tree as text, every field as
// JSON, the answer of FindAt, and PHP's tokens of the text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quarvel {

class TPHPSource;

// A label with `\`, CR, LF, TAB and the other bytes below 0x20 escaped.
std::string EscapeLabel(std::string_view label);

// Takes formatted output piece by piece, in order.
using TOutputSink = std::function<void(std::string_view)>;

// One line per node: two spaces per depth level, label, TAB, data. The lines
// go to `sink` in pieces of some tens of kilobytes as they are made, so that
// the output of a large text is never held whole.
void WriteTree(const TPHPSource& source, const TOutputSink& sink);
std::string FormatTree(const TPHPSource& source);
// The tree of `patterns` compared with `tokens` (the same text analysed by
// PHP's tokens): a node the tokens do not have gets " [?]" after its label,
// one they read otherwise " [~]", and either the reason after a further TAB;
// what only the tokens found follows under a last root "Übersehen".
void WriteComparedTree(const TPHPSource& patterns, const TPHPSource& tokens,
                       const TOutputSink& sink);

// One JSON object (one line, LF-terminated) with every field of every entity,
// likewise in pieces.
void WriteJson(const TPHPSource& source, const std::string& path, const TOutputSink& sink);
std::string FormatJson(const TPHPSource& source, const std::string& path);

// Collects output in a buffer and hands it on in pieces of about `kPiece`
// bytes, and the rest at the end.
class TPieceWriter {
 public:
  static constexpr std::size_t kPiece = 64 * 1024;
  explicit TPieceWriter(const TOutputSink& sink) : sink_(sink) {}
  ~TPieceWriter() = default;
  TPieceWriter(const TPieceWriter&) = delete;
  TPieceWriter& operator=(const TPieceWriter&) = delete;

  // The buffer to append to; call Done after every complete entry.
  std::string& Buffer() { return buffer_; }
  void Done() {
    if (buffer_.size() >= kPiece) Flush();
  }
  void Flush() {
    if (!buffer_.empty()) sink_(buffer_);
    buffer_.clear();
  }

 private:
  const TOutputSink& sink_;
  std::string buffer_;
};

// Everything written to a sink, as one string.
template <class Write>
std::string CollectOutput(Write write) {
  std::string out;
  write([&out](std::string_view piece) { out += piece; });
  return out;
}

// PHP's tokens of `text`, one a line: PHP's name of the token (the
// character itself for a one-character token), TAB, byte offset, TAB,
// length; in pieces as above.
void WriteTokens(std::string_view text, const TOutputSink& sink);

// "KIND<TAB>OFFSET<TAB>NAME" or "none", LF-terminated.
std::string FormatFindAt(const TPHPSource& source, int position);

}  // namespace quarvel
