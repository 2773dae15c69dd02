// Small byte-string helpers shared by the engine's parsers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel {

// Removes leading and trailing bytes with codes 0 to 32.
std::string_view Trim(std::string_view text);

// Every line break (CR LF, a lone CR, a lone LF) made CR LF.
std::string NormalizeLineBreaks(std::string_view text);
// The same within the text itself, which grows by one byte per lone CR or LF:
// a large text is never held twice.
void NormalizeLineBreaksInPlace(std::string& text);
// Room to reserve for a text of `size` bytes that NormalizeLineBreaksInPlace
// will grow: enough for the CRs of lines of 16 bytes or more.
inline std::size_t RoomForCrLf(std::size_t size) { return size + size / 16 + 16; }

// Whether `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// `bytes` read as Latin-1 (every byte the code point of the same number),
// written as UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

// How the bytes of a text stand for characters: UTF-8, or Latin-1 (one byte,
// one character).
enum class TTextEncoding { Utf8, Latin1 };

// The one rule for reading a text whose encoding nobody states: UTF-8 when
// `bytes` are well-formed UTF-8, else Latin-1.
TTextEncoding TextEncodingOf(std::string_view bytes);

// The bytes as UTF-8: unchanged for a UTF-8 text, each byte from 0x80 up as
// the code point of the same number for a Latin-1 one.
std::string ToUtf8(std::string_view bytes, TTextEncoding encoding);

// ASCII letters made lower case; every other byte kept.
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);
// Whether `a` and `b` are equal when ASCII letters are compared without case
// (PHP's class and function names, header field names).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The value of a hexadecimal digit (either case), or -1.
int HexDigitValue(char c);

}  // namespace quarvel
