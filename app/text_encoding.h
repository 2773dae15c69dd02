// How the window turns file bytes into editor text and editor text into the
// bytes the engine analyses. The engine counts bytes; the editor counts its
// own characters. A text is either UTF-8 or Latin-1 (one byte, one
// character), and the editor text goes back to the engine in the encoding it
// came in, with CR LF between lines.
#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

#include "engine/text_util.h"

namespace quarvel::app {

using quarvel::TTextEncoding;

struct TDecodedText {
  QString Text;
  TTextEncoding Encoding = TTextEncoding::Utf8;
};

// UTF-8 when `bytes` is well-formed UTF-8, else Latin-1. Line breaks are
// kept as they are.
TDecodedText DecodeFileText(std::string_view bytes);

// Decodes bytes the engine or the interpreter produced from a text in
// `encoding` (labels, output lines). Malformed UTF-8 becomes U+FFFD.
QString DecodeBytes(std::string_view bytes, TTextEncoding encoding);

// The engine's text for an editor text whose lines are joined by '\n': each
// '\n' becomes CR LF, each character its UTF-8 bytes or its one Latin-1 byte
// ('?' for a character Latin-1 cannot hold; a lone surrogate counts as
// U+FFFD in UTF-8).
std::string EncodeForEngine(QStringView editorText, TTextEncoding encoding);

// One character of an editor text as EncodeForEngine treats it.
struct TEditorChar {
  char32_t CodePoint = 0;  // '\n' for a line break; U+FFFD for a lone surrogate
  int Units = 1;           // UTF-16 units (editor positions) it spans: 1 or 2
  int Bytes = 1;           // bytes it takes in the engine's text
};

// The character starting at UTF-16 index `index` (< editorText.size()).
TEditorChar EditorCharAt(QStringView editorText, qsizetype index, TTextEncoding encoding);

}  // namespace quarvel::app
