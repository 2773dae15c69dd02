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

// The one rule for a text of unstated encoding, and reading it as UTF-8.
TEST(TextUtil, TextIsUtf8WhenWellFormedElseLatin1) {
  struct Case {
    std::string bytes;
    TTextEncoding encoding;
    std::string utf8;
  };
  const Case cases[] = {
      {"", TTextEncoding::Utf8, ""},
      {"class A {}", TTextEncoding::Utf8, "class A {}"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xF0\x9F\x98\x80",
       TTextEncoding::Utf8,
       "Gr\xC3\xBC\xC3\x9F"
       "e \xF0\x9F\x98\x80"},
      {"Gr\xFC\xDF"
       "e",
       TTextEncoding::Latin1,
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"\xC0\x80", TTextEncoding::Latin1, "\xC3\x80\xC2\x80"},              // overlong NUL
      {"\xED\xA0\x80", TTextEncoding::Latin1, "\xC3\xAD\xC2\xA0\xC2\x80"},  // a surrogate
      {"a\xC3", TTextEncoding::Latin1, "a\xC3\x83"},                        // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const TTextEncoding encoding = TextEncodingOf(c.bytes);
    EXPECT_EQ(encoding, c.encoding);
    EXPECT_EQ(ToUtf8(c.bytes, encoding), c.utf8);
  }
}

TEST(TextUtil, CaseIsIgnoredForAsciiLettersOnly) {
  EXPECT_TRUE(EqualsIgnoreCase("Content-Length", "content-LENGTH"));
  EXPECT_TRUE(EqualsIgnoreCase("", ""));
  EXPECT_FALSE(EqualsIgnoreCase("Content-Length", "Content-Length "));
  EXPECT_FALSE(EqualsIgnoreCase("[", "{"));        // 0x5B and 0x7B differ by the case bit
  EXPECT_FALSE(EqualsIgnoreCase("\xC4", "\xE4"));  // Latin-1 A and a umlaut stay apart
  EXPECT_EQ(AsciiLower("MyClass_\xC4Z9"), "myclass_\xC4z9");
}

}  // namespace
}  // namespace quarvel
