// The regex facility's contract: offsets, start positions, lookbehind, unset
// groups, the Matches restart rule and error messages.
#include <gtest/gtest.h>

#include "engine/patterns.h"
#include "engine/regex.h"

namespace quarvel {
namespace {

TEST(Regex, StartOutsideTheTextGivesAnUnsuccessfulMatchWithoutSearching) {
  IRegexPtr any = RegexCreate("", 0);  // matches everywhere, also at the end
  const std::string text = "abc";
  for (int start : {-1, 4, 100}) {
    IMatch m = any->Match(text, start);
    EXPECT_FALSE(m.Success()) << start;
    EXPECT_EQ(m.Index(), -1);
    EXPECT_EQ(m.Length(), 0);
    EXPECT_EQ(m.Value(), "");
    EXPECT_EQ(m.Groups().Count(), 0);
  }
  IMatch atEnd = any->Match(text, 3);
  EXPECT_TRUE(atEnd.Success());
  EXPECT_EQ(atEnd.Index(), 3);
}

TEST(Regex, OffsetsCountFromTheWholeSubjectAndLookbehindSeesBeforeStart) {
  IRegexPtr word = RegexCreate("b+", 0);
  IMatch m = word->Match("aabbba", 1);
  EXPECT_EQ(m.Index(), 2);
  EXPECT_EQ(m.Length(), 3);

  const std::string text = "$include 'x';";
  const IRegex& include = *Patterns().IncludePattern;
  EXPECT_FALSE(include.Match(text, 1).Success());
  EXPECT_TRUE(include.Match(text.substr(1), 0).Success());
}

TEST(Regex, GroupsBeforeAfterUnsetAndOutOfRange) {
  IMatch m = Patterns().PhpBlockPattern->Match(std::string("a <? x ?>"));
  ASSERT_TRUE(m.Success());
  EXPECT_EQ(m.Groups().Count(), 2);
  ICaptureGroup before = m.Groups()[-1];
  EXPECT_TRUE(before.Success());
  EXPECT_EQ(before.Value(), "a ");
  EXPECT_EQ(before.Index(), 0);
  EXPECT_EQ(before.Length(), 2);
  ICaptureGroup after = m.Groups()[-2];
  EXPECT_EQ(after.Value(), "");
  EXPECT_EQ(after.Index(), 9);
  for (int k : {m.Groups().Count(), -3, 99}) {
    ICaptureGroup g = m.Groups()[k];
    EXPECT_FALSE(g.Success()) << k;
    EXPECT_EQ(g.Index(), -1);
    EXPECT_EQ(g.Length(), 0);
    EXPECT_EQ(g.Value(), "");
  }
  // Every group of an unsuccessful match is unset, -1 and -2 included.
  IMatch none = Patterns().PhpBlockPattern->Match(std::string("no tags"));
  EXPECT_FALSE(none.Groups()[-1].Success());
  EXPECT_FALSE(none.Groups()[0].Success());
}

TEST(Regex, TrailingUnsetGroupsAreCountedAndUnset) {
  IMatch m = RegexCreate("(a)|(b)(c)?", 0)->Match(std::string("xa"));
  ASSERT_TRUE(m.Success());
  EXPECT_EQ(m.Groups().Count(), 4);
  EXPECT_EQ(m.Groups()[1].Value(), "a");
  for (int k : {2, 3}) {
    EXPECT_FALSE(m.Groups()[k].Success());
    EXPECT_EQ(m.Groups()[k].Index(), -1);
  }
  // An empty group took part: set, with length 0.
  IMatch empty = RegexCreate("a()b", 0)->Match(std::string("ab"));
  EXPECT_TRUE(empty.Groups()[1].Success());
  EXPECT_EQ(empty.Groups()[1].Index(), 1);
  EXPECT_EQ(empty.Groups()[1].Length(), 0);
}

TEST(Regex, MatchesRestartsAtTheLargerOfMatchEndAndPreviousStartPlusOne) {
  // Empty matches never stall; an empty match found ahead of the search
  // start is found once from its own position again, as the rule implies.
  auto indexes = [](const IMatchCollection& list) {
    std::vector<int> result;
    for (const IMatch& m : list) result.push_back(m.Index());
    return result;
  };
  EXPECT_EQ(indexes(RegexCreate("x*", 0)->Matches(std::string("ab"))), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(indexes(RegexCreate("(?=b)", 0)->Matches(std::string("ab"))), (std::vector<int>{1, 1}));
  EXPECT_EQ(indexes(RegexCreate("a", 0)->Matches(std::string("aaxa"))),
            (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(RegexCreate("a", 0)->Matches(std::string("")).Count(), 0);
}

TEST(Regex, MatchesOfOneCallShareOneSubjectThatOutlivesTheCaller) {
  IMatchCollection list;
  {
    std::string text = "<? a ?> <? b ?>";
    list = Patterns().PhpBlockPattern->Matches(text);
    text.assign("overwritten and gone");
  }
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0].Subject().get(), list[1].Subject().get());
  EXPECT_EQ(list[1].Groups()[1].Value(), " b ");
}

TEST(Regex, ByteModeWithAsciiClasses) {
  // No byte from 0x80 up is a word character; "." takes one byte.
  IMatch m = RegexCreate(R"(\w+)", 0)->Match(std::string("\xe4\xf6x_1\xfc"));
  EXPECT_EQ(m.Index(), 2);
  EXPECT_EQ(m.Value(), "x_1");
  EXPECT_EQ(RegexCreate("^.$", 0)->Match(std::string("\xc3\xa4")).Success(), false);
}

TEST(Regex, OptionWordBits) {
  EXPECT_FALSE(RegexCreate("a.b", 0)->IsMatch("a\nb"));
  EXPECT_TRUE(RegexCreate("a.b", roDotAll)->IsMatch("a\nb"));
  EXPECT_FALSE(RegexCreate("a$", 0)->IsMatch("a\nb"));
  EXPECT_TRUE(RegexCreate("a$", roMultiLine)->IsMatch("a\nb"));
  EXPECT_EQ(RegexCreate("a+", roUngreedy)->Match(std::string("aaa")).Length(), 1);
  EXPECT_EQ(RegexCreate("a+?", roUngreedy)->Match(std::string("aaa")).Length(), 3);
}

TEST(Regex, CompileErrorNamesPatternPositionAndReason) {
  try {
    RegexCreate("ab(c", 0);
    FAIL() << "no exception";
  } catch (const ERegexException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Invalid Pattern 'ab(c': error at position 4: missing closing parenthesis");
  }
}

TEST(Regex, SearchErrorsAreNamedLikeTheClassicCodes) {
  EXPECT_EQ(SearchErrorMessage(-1), "PCRE_ERROR_NOMATCH");
  EXPECT_EQ(SearchErrorMessage(-48), "PCRE_ERROR_NOMEMORY");
  EXPECT_EQ(SearchErrorMessage(-44), "PCRE_ERROR_INTERNAL");
  EXPECT_EQ(SearchErrorMessage(-47), "Unknown PCRE error code -47");  // match limit
}

TEST(Regex, MatchLimitReachesTheCallerAsAnException) {
  // Two ways to take every "a" before a failing end: exponential
  // backtracking exhausts the library's match limit.
  IRegexPtr catastrophic = RegexCreate("(?:a|a)+$", 0);
  std::string text = std::string(40, 'a') + "b";
  try {
    catastrophic->Match(text);
    FAIL() << "no exception";
  } catch (const ERegexException& e) {
    EXPECT_EQ(std::string(e.what()), "Unknown PCRE error code -47");
  }
}

TEST(Regex, DeepRecursionBeyondTheJitStackStillMatches) {
  // 200,000 nested blocks need far more stack than the JIT default.
  std::string text(200000, '{');
  text.append(200000, '}');
  IMatch m = Patterns().BraceBlockPattern->Match(text);
  ASSERT_TRUE(m.Success());
  EXPECT_EQ(m.Length(), 400000);
}

}  // namespace
}  // namespace quarvel
