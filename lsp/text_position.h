// Positions of the Language Server Protocol (line and character) against the
// byte offsets the engine reports. The text is UTF-8, or Latin-1 for a file
// from disk that is not well-formed UTF-8, read as the window reads it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text_util.h"

namespace quarvel::lsp {

// What a `character` of a position counts: UTF-16 code units (the protocol's
// default) or bytes of UTF-8, when the client offers it.
enum class TPositionEncoding { Utf16, Utf8 };

struct TPosition {
  int line = 0;
  int character = 0;
  bool operator==(const TPosition&) const = default;
};

struct TRange {
  TPosition start;
  TPosition end;
  bool operator==(const TRange&) const = default;
};

// Whether `p` lies in `range`, both ends included.
inline bool RangeContains(TRange range, TPosition p) {
  auto before = [](TPosition a, TPosition b) {
    return a.line < b.line || (a.line == b.line && a.character <= b.character);
  };
  return before(range.start, p) && before(p, range.end);
}

// The lines of one text. A line ends at LF, CR LF or a lone CR. The index
// keeps a view of the text: the text must outlive it and stay unchanged.
class TLineIndex {
 public:
  TLineIndex() = default;
  TLineIndex(std::string_view text, TTextEncoding textEncoding, TPositionEncoding positions);

  // The position of byte `offset` (clamped to the text). An offset inside a
  // line break or inside a character counts as the start of it.
  TPosition ToPosition(long long offset) const;
  TRange ToRange(long long start, long long end) const;
  // The byte offset of `position`; a line past the last gives the end of
  // the text, a character past the end of its line the end of that line.
  std::size_t ToOffset(TPosition position) const;

  // The line of byte `offset` (clamped to the text): ToPosition's line,
  // without counting the characters.
  int LineOf(long long offset) const;

  int LineCount() const { return static_cast<int>(line_starts_.size()); }
  // The byte offset where each line starts, ascending; 0 first.
  const std::vector<std::size_t>& LineStarts() const { return line_starts_; }
  // The line's bytes without its line break.
  std::string_view Line(int line) const;

 private:
  // Bytes of the character starting at `p`, and the units it counts for.
  std::size_t CharBytes(std::size_t p, int& units) const;
  std::size_t ContentEnd(std::size_t line) const;

  std::string_view text_;
  TTextEncoding text_encoding_ = TTextEncoding::Utf8;
  TPositionEncoding positions_ = TPositionEncoding::Utf16;
  std::vector<std::size_t> line_starts_{0};
  // The last conversion, to go on from there on the same line: symbols come
  // in ascending order, and a minified file has very long lines.
  mutable std::size_t memo_line_ = 0;
  mutable std::size_t memo_offset_ = 0;
  mutable int memo_units_ = 0;
};

}  // namespace quarvel::lsp
