#include "engine/text_util.h"

#include <algorithm>
#include <cstring>

namespace quarvel {

namespace {
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// The last `c` among the first `size` bytes of `data`, or none.
const char* LastOf(const char* data, char c, std::size_t size) {
#if defined(__GLIBC__)
  return static_cast<const char*>(memrchr(data, c, size));
#else
  for (std::size_t i = size; i-- > 0;)
    if (data[i] == c) return data + i;
  return nullptr;
#endif
}
}  // namespace

std::string_view Trim(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlankOrControl(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && IsBlankOrControl(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace quarvel

namespace quarvel {

void NormalizeLineBreaksInPlace(std::string& text) {
  const std::size_t n = text.size();
  // One byte more for every lone CR and every LF without a CR before it.
  std::size_t grow = 0;
  for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(
                                         p, '\n', static_cast<std::size_t>(text.data() + n - p))));
       ++p) {
    if (p == text.data() || p[-1] != '\r') ++grow;
  }
  for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(
                                         p, '\r', static_cast<std::size_t>(text.data() + n - p))));
       ++p) {
    if (p + 1 == text.data() + n || p[1] != '\n') ++grow;
  }
  if (grow == 0) return;
  if (text.capacity() < n + grow) {
    // Exactly the room needed, where growing the string would double it.
    std::string larger;
    larger.reserve(n + grow);
    larger.assign(text);
    text.swap(larger);
  }
  text.resize(n + grow);
  // From the back: every byte moves up by the growth of the bytes before it,
  // which is never negative, so no byte is overwritten before it is read.
  // The text between two line breaks moves as one piece; the last CR and the
  // last LF before the piece are found with memrchr and kept until the piece
  // passes them, so that the text is searched once.
  char* const data = text.data();
  std::size_t to = n + grow;
  std::size_t end = n;  // the bytes before `end` are still to move
  struct TLastBefore {
    char c;
    std::size_t at;  // the last `c` before the previous end; n: not searched yet
    bool none;       // no `c` before it at all
  };
  TLastBefore lf{'\n', n, false};
  TLastBefore cr{'\r', n, false};
  auto lastBefore = [&](TLastBefore& last) -> long long {
    if (last.none) return -1;
    if (last.at >= end) {
      const char* found = LastOf(data, last.c, end);
      if (!found) {
        last.none = true;
        return -1;
      }
      last.at = static_cast<std::size_t>(found - data);
    }
    return static_cast<long long>(last.at);
  };
  while (end > 0) {
    const long long at = std::max(lastBefore(lf), lastBefore(cr));
    const std::size_t begin = at < 0 ? 0 : static_cast<std::size_t>(at) + 1;
    // The original byte after the line break, read before the piece moves.
    const bool atEnd = begin == n;
    const char next = atEnd ? '\0' : data[begin];
    const std::size_t length = end - begin;
    to -= length;
    std::memmove(data + to, data + begin, length);
    if (at < 0) break;
    const auto brk = static_cast<std::size_t>(at);
    if (data[brk] == '\n') {
      data[--to] = '\n';
      if (brk == 0 || data[brk - 1] != '\r') data[--to] = '\r';
    } else {
      if (atEnd || next != '\n') data[--to] = '\n';
      data[--to] = '\r';
    }
    end = brk;
  }
}

std::string NormalizeLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(RoomForCrLf(text.size()));
  result.assign(text);
  NormalizeLineBreaksInPlace(result);
  return result;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    unsigned int min;
    unsigned int cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(extra) >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

TTextEncoding TextEncodingOf(std::string_view bytes) {
  return IsValidUtf8(bytes) ? TTextEncoding::Utf8 : TTextEncoding::Latin1;
}

std::string ToUtf8(std::string_view bytes, TTextEncoding encoding) {
  return encoding == TTextEncoding::Utf8 ? std::string(bytes) : Latin1ToUtf8(bytes);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace quarvel
