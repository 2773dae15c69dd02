/*
 * Converts between byte offsets in the engine's text and positions in the editor, and encodes the
 * editor's text for the engine. The two free functions walk the text from its start, character by
 * character. TPositionMap instead keeps the start of each line in both measures; FromEngineText
 * and Encode fill it through TPositionMapBuilder, one EndLine call per line in text order.
 * Position then searches these lines and falls back on the walk only inside a line that is not
 * narrow.
 */
#include "app/position_map.h"

#include <algorithm>
#include <cstring>

namespace quarvel::app {

int EditorPositionFromOffset(QStringView editorText, TTextEncoding encoding, std::int64_t offset) {
  if (offset <= 0) return 0;
  std::int64_t bytes = 0;
  for (qsizetype i = 0; i < editorText.size();) {
    const TEditorChar c = EditorCharAt(editorText, i, encoding);
    // The first character that ends beyond the offset holds it. In UTF-8 "é\nb" the é takes bytes
    // 0 and 1 and the break 2 and 3, so offset 3 gives position 1.
    if (offset < bytes + c.Bytes) return static_cast<int>(i);
    bytes += c.Bytes;
    i += c.Units;
  }
  return static_cast<int>(editorText.size());
}

std::int64_t OffsetFromEditorPosition(QStringView editorText, TTextEncoding encoding,
                                      int position) {
  std::int64_t bytes = 0;
  for (qsizetype i = 0; i < editorText.size();) {
    const TEditorChar c = EditorCharAt(editorText, i, encoding);
    // A position of 0 or less stops at the first character and gives 0; one past the end runs
    // through the loop and gives the full byte count.
    if (position < i + c.Units) return bytes;
    bytes += c.Bytes;
    i += c.Units;
  }
  return bytes;
}

void TPositionMapBuilder::EndLine(std::int64_t bytes, int units, bool narrow, bool last) {
  // The last entry is always the line still open, whose start is already known; the map begins
  // with one at 0, so even an empty text has a line.
  TPositionMap::TLine& line = map_.lines_.back();
  line.Narrow = narrow;
  if (last) {
    map_.bytes_ = line.Byte + bytes;
    map_.units_ = line.Position + units;
    return;
  }
  // For "ab\ncd" the first line ends with 2 bytes and 2 units, so the next starts at byte 0 + 2 +
  // 2 = 4 and position 0 + 2 + 1 = 3.
  map_.lines_.push_back({line.Byte + bytes + 2, line.Position + units + 1, true});
}

TPositionMap TPositionMap::FromEngineText(std::string_view text, TTextEncoding encoding) {
  TPositionMapBuilder builder(encoding);
  std::size_t start = 0;
  for (;;) {
    const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
    const bool last = found == nullptr;
    const std::size_t lineFeed =
        last ? text.size()
             : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    // The line's own bytes, without the CR before the LF.
    const std::size_t end = last ? lineFeed : lineFeed - 1;
    // The byte before each LF is dropped unread, so the text must have a CR there.
    const std::string_view line = text.substr(start, end - start);
    int units = static_cast<int>(line.size());
    bool narrow = true;
    if (encoding == TTextEncoding::Utf8) {
      units = 0;
      for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
          ++units;
        } else {
          narrow = false;
          // A lead byte starts a character; one of four bytes takes two
          // positions (a surrogate pair).
          if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
        }
      }
    }
    builder.EndLine(static_cast<std::int64_t>(line.size()), units, narrow, last);
    if (last) break;
    start = lineFeed + 1;
  }
  return builder.Take();
}

std::string TPositionMap::Encode(QStringView text, TTextEncoding encoding, TPositionMap& map) {
  TPositionMapBuilder builder(encoding);
  // At most three bytes per UTF-16 unit: a line break takes two, a
  // character of the BMP up to three, a surrogate pair four for its two.
  std::string out(static_cast<std::size_t>(text.size()) * 3, '\0');
  char* o = out.data();
  char* lineStart = o;
  qsizetype lineStartUnit = 0;
  bool narrow = true;
  const char16_t* units = text.utf16();
  const qsizetype n = text.size();
  const bool utf8 = encoding == TTextEncoding::Utf8;
  for (qsizetype i = 0; i < n;) {
    const char16_t u = units[i];
    // ASCII is the same single byte in both encodings, so it needs no decoding and leaves the line
    // narrow.
    if (u < 0x80 && u != u'\n') {
      *o++ = static_cast<char>(u);
      ++i;
      continue;
    }
    if (u == u'\n' || u == 0x2029) {
      // The line is closed before CR LF is written, as EndLine adds the break's two bytes itself.
      builder.EndLine(o - lineStart, static_cast<int>(i - lineStartUnit), narrow, false);
      *o++ = '\r';
      *o++ = '\n';
      ++i;
      lineStart = o;
      lineStartUnit = i;
      narrow = true;
      continue;
    }
    const TEditorChar c = EditorCharAt(text, i, encoding);
    if (!utf8) {
      *o++ = c.CodePoint <= 0xFF ? static_cast<char>(c.CodePoint) : '?';
      // A surrogate pair becomes a single '?' but fills two positions, so bytes and positions no
      // longer run in step on this line.
      narrow = narrow && c.Units == 1;
    } else {
      narrow = false;
      // The branches write the lead byte and middle bytes; the last byte is common to them. U+20AC
      // becomes E2, 82, and then AC from the shared line.
      const char32_t cp = c.CodePoint;
      if (cp < 0x800) {
        *o++ = static_cast<char>(0xC0 | (cp >> 6));
      } else if (cp < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (cp >> 12));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      } else {
        *o++ = static_cast<char>(0xF0 | (cp >> 18));
        *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      }
      *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    i += c.Units;
  }
  builder.EndLine(o - lineStart, static_cast<int>(n - lineStartUnit), narrow, true);
  // Cuts off the unused part of the worst-case buffer.
  out.resize(static_cast<std::size_t>(o - out.data()));
  map = builder.Take();
  return out;
}

int TPositionMap::Position(std::int64_t offset, const std::function<QString(int)>& lineText) const {
  if (offset <= 0) return 0;
  if (offset >= bytes_) return units_;
  const auto after = std::upper_bound(lines_.begin(), lines_.end(), offset,
                                      [](std::int64_t o, const TLine& l) { return o < l.Byte; });
  // The first line starts at byte 0 and the offset is above 0 here, so upper_bound never returns
  // begin() and the index cannot underflow.
  const auto index = static_cast<std::size_t>(after - lines_.begin()) - 1;
  const TLine& line = lines_[index];
  const bool last = index + 1 == lines_.size();
  const std::int64_t lineBytes = (last ? bytes_ : lines_[index + 1].Byte - 2) - line.Byte;
  const int lineUnits = (last ? units_ : lines_[index + 1].Position - 1) - line.Position;
  const std::int64_t inLine = offset - line.Byte;
  if (inLine >= lineBytes) return line.Position + lineUnits;  // the line break
  if (line.Narrow) return line.Position + static_cast<int>(inLine);
  // The line number passed to lineText counts from 0, and the text returned must still be the one
  // the map was made of, or the walk gives a wrong position.
  return line.Position +
         EditorPositionFromOffset(lineText(static_cast<int>(index)), encoding_, inLine);
}

}  // namespace quarvel::app
