// The brace index must give, from every start position, exactly the match
// the brace-block regex gives: the same block, the same groups.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/brace_index.h"
#include "engine/patterns.h"

namespace quarvel {
namespace {

// Compares the index against BraceBlockPattern from every start, one before
// the text and one past its end included.
void ExpectSameAsPattern(const std::string& text) {
  SharedText subject = MakeSharedText(text);
  TBraceIndex index(subject);
  const IRegex& pattern = *Patterns().BraceBlockPattern;
  const int n = static_cast<int>(text.size());
  for (int start = -1; start <= n + 1; ++start) {
    IMatch expected = pattern.Match(subject, start);
    IMatch actual = index.Match(start);
    ASSERT_EQ(actual.Success(), expected.Success()) << "start " << start << " in: " << text;
    ASSERT_EQ(actual.Groups().Count(), expected.Groups().Count());
    for (int k = -2; k <= expected.Groups().Count(); ++k) {
      EXPECT_EQ(actual.Group(k).Success(), expected.Group(k).Success())
          << "group " << k << ", start " << start << " in: " << text;
      EXPECT_EQ(actual.Group(k).Index(), expected.Group(k).Index())
          << "group " << k << ", start " << start << " in: " << text;
      EXPECT_EQ(actual.Group(k).Value(), expected.Group(k).Value())
          << "group " << k << ", start " << start << " in: " << text;
    }
  }
}

TEST(BraceIndex, GivesTheRegexBlockOnTrickyTexts) {
  const char* const texts[] = {
      "",
      "no braces at all",
      "{}",
      "}{",
      "{",
      "}",
      "x { a { b } { c } d } e }",
      "{ { }",
      "{{{{ }",
      "{ a } }}} { b }",
      "{{}}{}{{}{}}",
      "{ x {} }",
      "{ {} x }",
      "{ {}{} }",
      "class A { function m() { } function n() { }",
      "$s = \"{$a}\"; if ($x) { echo '{'; } }",
      "/* { */ function f() { return '}'; }",
      "{\n\r\t\x01 \xff }",
      "{ a\0b }",  // as a C string cut at the NUL: "{ a"
  };
  for (const char* text : texts) ExpectSameAsPattern(text);
  ExpectSameAsPattern(std::string("{ a\0b } {\0}", 11));
}

TEST(BraceIndex, GivesTheRegexBlockOnRandomBraceTexts) {
  // Short texts over a small alphabet reach every arrangement of nested,
  // stray and unclosed braces that matters.
  std::uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>(state >> 33);
  };
  const char alphabet[] = {'{', '}', '{', '}', 'a', ' '};
  for (int round = 0; round < 400; ++round) {
    std::string text(next() % 24, ' ');
    for (char& c : text) c = alphabet[next() % sizeof alphabet];
    ExpectSameAsPattern(text);
    if (HasFailure()) return;
  }
}

TEST(BraceIndex, StartOutsideTheTextFindsNothingAndOneOffSearchAgrees) {
  SharedText text = MakeSharedText("a { b } c");
  EXPECT_FALSE(FindBraceBlock(text, -1).Success());
  EXPECT_FALSE(FindBraceBlock(text, 10).Success());
  IMatch block = FindBraceBlock(text);
  ASSERT_TRUE(block.Success());
  EXPECT_EQ(block.Index(), 2);
  EXPECT_EQ(block.Value(), "{ b }");
  EXPECT_EQ(block.Group(1).Value(), " b ");
}

}  // namespace
}  // namespace quarvel
