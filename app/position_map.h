// Positions in the engine's text (byte offsets, a line break is CR LF) and
// in the editor (QTextCursor positions: UTF-16 units, one per line break).
// The editor text is given with its lines joined by '\n', as EditorText()
// of the window builds it.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "app/text_encoding.h"

namespace quarvel::app {

// The editor position of the character that holds byte `offset` of the
// engine's text (its first position when the offset falls inside a
// character or between CR and LF). Offsets below 0 give 0, offsets at or
// beyond the end give the end of the editor text.
int EditorPositionFromOffset(QStringView editorText, TTextEncoding encoding, std::int64_t offset);

// The byte offset in the engine's text of the character at editor position
// `position` (clamped to the text; a position between the two halves of a
// surrogate pair counts as the pair's start).
std::int64_t OffsetFromEditorPosition(QStringView editorText, TTextEncoding encoding, int position);

// The same mapping for one editor text, worked out once: where each line
// starts in bytes and in editor positions, and whether its characters take
// one byte and one position each. A lookup is a binary search over the lines
// and, only in a line with wider characters, a walk along that line.
class TPositionMap {
 public:
  // The map of an empty text.
  TPositionMap() = default;

  // The map of the engine's text `engineText` (lines joined by CR LF, no
  // other CR) of an editor text that gives exactly these bytes back: valid
  // UTF-8 or Latin-1 as decoded by DecodeFileText.
  static TPositionMap FromEngineText(std::string_view engineText, TTextEncoding encoding);

  // The engine's text of the editor text `editorText` (lines joined by '\n'
  // or by U+2029, as QTextDocument::toRawText gives them), exactly as
  // EncodeForEngine makes it, and its map in `map`.
  static std::string Encode(QStringView editorText, TTextEncoding encoding, TPositionMap& map);

  // EditorPositionFromOffset for the text the map was made of. `lineText`
  // gives the text of a line by its number; it is asked only for a line
  // whose characters are wider than one byte and one position.
  int Position(std::int64_t offset, const std::function<QString(int)>& lineText) const;

  // Bytes and editor positions of the whole text.
  std::int64_t Bytes() const { return bytes_; }
  int Units() const { return units_; }
  int LineCount() const { return static_cast<int>(lines_.size()); }

 private:
  friend class TPositionMapBuilder;
  struct TLine {
    std::int64_t Byte = 0;  // offset of its first byte
    int Position = 0;       // editor position of its first character
    bool Narrow = true;     // one byte and one position per character
  };
  std::vector<TLine> lines_{TLine{}};
  TTextEncoding encoding_ = TTextEncoding::Utf8;
  std::int64_t bytes_ = 0;
  int units_ = 0;
};

// Collects a TPositionMap while a text is encoded line by line.
class TPositionMapBuilder {
 public:
  explicit TPositionMapBuilder(TTextEncoding encoding) { map_.encoding_ = encoding; }
  // A line of `bytes` bytes and `units` positions ends; a line break (two
  // bytes, one position) follows unless it was the last line.
  void EndLine(std::int64_t bytes, int units, bool narrow, bool last);
  TPositionMap Take() { return std::move(map_); }

 private:
  TPositionMap map_;
};

}  // namespace quarvel::app
