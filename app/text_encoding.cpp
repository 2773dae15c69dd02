/*
 * Converts between raw text bytes, in UTF-8 or Latin-1, and Qt's UTF-16 strings. DecodeFileText
 * chooses the encoding and returns it with the text; the same value has to go into the later
 * calls, or lengths and bytes no longer match. EncodeForEngine walks the text through
 * EditorCharAt, so the byte count reported for a character equals what is written for it.
 */
#include "app/text_encoding.h"

#include "engine/text_util.h"

namespace quarvel::app {

TDecodedText DecodeFileText(std::string_view bytes) {
  if (TextEncodingOf(bytes) == TTextEncoding::Utf8) {
    return {QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())),
            TTextEncoding::Utf8};
  }
  return {QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())),
          TTextEncoding::Latin1};
}

QString DecodeBytes(std::string_view bytes, TTextEncoding encoding) {
  const auto size = static_cast<qsizetype>(bytes.size());
  return encoding == TTextEncoding::Utf8 ? QString::fromUtf8(bytes.data(), size)
                                         : QString::fromLatin1(bytes.data(), size);
}

TEditorChar EditorCharAt(QStringView editorText, qsizetype index, TTextEncoding encoding) {
  TEditorChar c;
  const QChar unit = editorText[index];
  if (unit == u'\n') {
    c.CodePoint = U'\n';
    // A line break is one unit here but is written as "\r\n", in either encoding.
    c.Bytes = 2;
    return c;
  }
  if (unit.isHighSurrogate() && index + 1 < editorText.size() &&
      editorText[index + 1].isLowSurrogate()) {
    c.CodePoint = QChar::surrogateToUcs4(unit, editorText[index + 1]);
    c.Units = 2;
  } else if (unit.isSurrogate()) {
    // Half a pair has no valid UTF-8 form; U+FFFD takes three bytes there.
    c.CodePoint = QChar::ReplacementCharacter;
  } else {
    c.CodePoint = unit.unicode();
  }
  // One byte even above 0xFF, since EncodeForEngine then writes a single '?'.
  if (encoding == TTextEncoding::Latin1) {
    c.Bytes = 1;
  } else if (c.CodePoint < 0x80) {
    c.Bytes = 1;
  } else if (c.CodePoint < 0x800) {
    c.Bytes = 2;
  } else if (c.CodePoint < 0x10000) {
    c.Bytes = 3;
  } else {
    c.Bytes = 4;
  }
  return c;
}

namespace {

// U+20AC, for example, takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string EncodeForEngine(QStringView editorText, TTextEncoding encoding) {
  std::string out;
  out.reserve(static_cast<std::size_t>(editorText.size()) + 16);
  for (qsizetype i = 0; i < editorText.size();) {
    const TEditorChar c = EditorCharAt(editorText, i, encoding);
    if (c.CodePoint == U'\n') {
      out += "\r\n";
    } else if (encoding == TTextEncoding::Latin1) {
      out += c.CodePoint <= 0xFF ? static_cast<char>(c.CodePoint) : '?';
    } else {
      AppendUtf8(out, c.CodePoint);
    }
    // Skips both halves of a surrogate pair, so in Latin-1 it yields one '?', not two.
    i += c.Units;
  }
  return out;
}

}  // namespace quarvel::app
