/*
 * Converts between byte offsets and protocol positions through a table of line starts built once
 * by the constructor. An offset finds its line by binary search, and the characters from the
 * line's start are then counted in the client's units; the way back walks the same characters.
 * ToPosition is const yet updates the memo, so threads sharing one index must not call it at the
 * same time.
 */
#include "lsp/text_position.h"

#include <algorithm>

namespace quarvel::lsp {

TLineIndex::TLineIndex(std::string_view text, TTextEncoding textEncoding,
                       TPositionEncoding positions)
    : text_(text), text_encoding_(textEncoding), positions_(positions) {
  // The table already holds 0 for the first line: "a\nb" gives 0 and 2, and a final line feed
  // opens an empty last line.
  if (text.find('\r') == std::string_view::npos) {
    // Line feeds only, as most files have: found a block at a time.
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1))
      line_starts_.push_back(at + 1);
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Steps onto the LF so that the pair makes one break: "a\r\nb" gives 0 and 3.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') line_starts_.push_back(i + 1);
  }
}

std::size_t TLineIndex::ContentEnd(std::size_t line) const {
  std::size_t end = line + 1 < line_starts_.size() ? line_starts_[line + 1] : text_.size();
  std::size_t start = line_starts_[line];
  if (end > start && text_[end - 1] == '\n') --end;
  if (end > start && text_[end - 1] == '\r') --end;
  return end;
}

std::string_view TLineIndex::Line(int line) const {
  if (line < 0 || static_cast<std::size_t>(line) >= line_starts_.size()) return {};
  std::size_t start = line_starts_[static_cast<std::size_t>(line)];
  return text_.substr(start, ContentEnd(static_cast<std::size_t>(line)) - start);
}

std::size_t TLineIndex::CharBytes(std::size_t p, int& units) const {
  auto b = static_cast<unsigned char>(text_[p]);
  if (text_encoding_ == TTextEncoding::Latin1) {
    units = positions_ == TPositionEncoding::Utf8 && b >= 0x80 ? 2 : 1;
    return 1;
  }
  std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // A sequence cut off by the end of the text counts only the bytes left, so `p + n` never passes
  // it.
  n = std::min(n, text_.size() - p);
  // Four bytes of UTF-8 are a surrogate pair in UTF-16, hence 2 units.
  units = positions_ == TPositionEncoding::Utf8 ? static_cast<int>(n) : (n == 4 ? 2 : 1);
  return n;
}

int TLineIndex::LineOf(long long offset) const {
  const std::size_t target = offset <= 0 ? 0 : std::min<std::size_t>(offset, text_.size());
  return static_cast<int>(std::upper_bound(line_starts_.begin(), line_starts_.end(), target) -
                          line_starts_.begin() - 1);
}

TPosition TLineIndex::ToPosition(long long offset) const {
  const auto line = static_cast<std::size_t>(LineOf(offset));
  // Within the line's content (which ends inside the text).
  const std::size_t target =
      std::min(offset <= 0 ? std::size_t{0} : static_cast<std::size_t>(offset), ContentEnd(line));
  std::size_t p = line_starts_[line];
  int units = 0;
  // The memo serves only the same line and a target not before it; otherwise counting restarts at
  // the line's start.
  if (memo_line_ == line && memo_offset_ <= target && memo_offset_ >= p) {
    p = memo_offset_;
    units = memo_units_;
  }
  while (p < target) {
    if (static_cast<unsigned char>(text_[p]) < 0x80) {  // one unit in every encoding
      ++p;
      ++units;
      continue;
    }
    int n = 0;
    std::size_t bytes = CharBytes(p, n);
    if (p + bytes > target) break;  // inside a character: its start
    p += bytes;
    units += n;
  }
  memo_line_ = line;
  memo_offset_ = p;
  memo_units_ = units;
  return {static_cast<int>(line), units};
}

TRange TLineIndex::ToRange(long long start, long long end) const {
  return {ToPosition(start), ToPosition(end)};
}

std::size_t TLineIndex::ToOffset(TPosition position) const {
  if (position.line < 0) return 0;
  if (static_cast<std::size_t>(position.line) >= line_starts_.size()) return text_.size();
  const auto line = static_cast<std::size_t>(position.line);
  std::size_t p = line_starts_[line];
  const std::size_t end = ContentEnd(line);
  int units = 0;
  // A character reaching into a surrogate pair gives the offset after it, while ToPosition goes
  // back to a character's start.
  while (p < end && units < position.character) {
    int n = 0;
    std::size_t bytes = CharBytes(p, n);
    p += bytes;
    units += n;
  }
  // A broken lead byte just before the line break can carry `p` past the line's end.
  return std::min(p, end);
}

}  // namespace quarvel::lsp
