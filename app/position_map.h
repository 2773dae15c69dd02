// Positions in the engine's text (byte offsets, a line break is CR LF) and
// in the editor (QTextCursor positions: UTF-16 units, one per line break).
// The editor text is given with its lines joined by '\n', as EditorText()
// of the window builds it.
#pragma once

#include <QStringView>

#include <cstdint>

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
std::int64_t OffsetFromEditorPosition(QStringView editorText, TTextEncoding encoding,
                                      int position);

}  // namespace quarvel::app
