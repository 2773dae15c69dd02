// Line-break normalisation against its definition, over every short text of
// ordinary bytes, CR and LF.
#include <gtest/gtest.h>

#include <string>

#include "engine/text_util.h"

namespace quarvel {
namespace {

// Every break made CR LF, one byte at a time.
std::string ByDefinition(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      result += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

TEST(TextUtil, NormalizeLineBreaksMakesEveryBreakCrLf) {
  EXPECT_EQ(NormalizeLineBreaks("a\nb\r\nc\rd\r\r\n\n"), "a\r\nb\r\nc\r\nd\r\n\r\n\r\n");
  // Every text of up to seven bytes of "x", CR and LF.
  const char alphabet[] = {'x', '\r', '\n'};
  for (int length = 0; length <= 7; ++length) {
    int count = 1;
    for (int k = 0; k < length; ++k) count *= 3;
    for (int code = 0; code < count; ++code) {
      std::string text;
      for (int k = 0, c = code; k < length; ++k, c /= 3) text += alphabet[c % 3];
      ASSERT_EQ(NormalizeLineBreaks(text), ByDefinition(text)) << testing::PrintToString(text);
      std::string inPlace = text;
      NormalizeLineBreaksInPlace(inPlace);
      ASSERT_EQ(inPlace, ByDefinition(text)) << "in place: " << testing::PrintToString(text);
    }
  }
}

}  // namespace
}  // namespace quarvel
