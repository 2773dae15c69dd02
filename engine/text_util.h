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

}  // namespace quarvel
