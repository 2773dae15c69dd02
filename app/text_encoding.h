// How the window reads bytes as text. A text is either UTF-8 or Latin-1 (one
// byte, one character); the editor holds the bytes themselves, and the
// labels and the interpreter's lines are decoded for display.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quarvel::app {

enum class TTextEncoding { Utf8, Latin1 };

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

}  // namespace quarvel::app
