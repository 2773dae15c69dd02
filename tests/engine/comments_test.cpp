// The literal and comment index: the strict inside rule, token-like regions
// and lazy scanning whose answers do not depend on the order of questions.
#include <gtest/gtest.h>

#include <set>

#include "engine/comments.h"
#include "engine/patterns.h"

namespace quarvel {
namespace {

bool Inside(const std::string& text, int position, int length) {
  TPHPComments index;
  index.SetText(text);
  return index.IsInside(position, length);
}

TEST(Comments, SpanMustLieStrictlyWithinTheDelimiters) {
  const std::string text = "$a = \"class X\";";
  EXPECT_TRUE(Inside(text, 6, 7));
  EXPECT_FALSE(Inside(text, 5, 1));  // on the opening quote
  EXPECT_FALSE(Inside(text, 6, 8));  // takes in the closing quote
  EXPECT_FALSE(Inside(text, -1, 1));
  EXPECT_FALSE(Inside(text, 100, 2));
}

TEST(Comments, LineCommentEndsOnItsLastByteWhichIsTheCarriageReturn) {
  EXPECT_FALSE(Inside("x; // class X", 6, 7));
  EXPECT_TRUE(Inside("x; // class X\r\ny;", 6, 7));
  EXPECT_FALSE(Inside("x; // class X\ny;", 6, 7));
}

TEST(Comments, RegionsAreTakenLikeTokens) {
  struct Case {
    std::string text;
    std::vector<std::pair<int, int>> regions;
  };
  const Case cases[] = {
      {"\"a\"\"b\"", {{0, 3}, {3, 3}}},
      {"/* a ** b **/ c */", {{0, 13}}},
      {"$x = \"abc\n$y = 'z';", {{15, 3}}},         // unclosed literal opens nothing
      {"// it's \"x\"\n'//'", {{0, 11}, {12, 4}}},  // quotes in comments, // in literals
      {"/* open\n# line", {{8, 6}}},                // unclosed block comment
      {"#\n", {{0, 1}}},
  };
  for (const Case& c : cases) {
    TPHPComments index;
    index.SetText(c.text);
    index.IsInside(static_cast<int>(c.text.size()), 0);  // scan everything
    std::vector<std::pair<int, int>> found;
    for (const TPHPComment& r : index.Regions()) found.emplace_back(r.Start, r.Length);
    EXPECT_EQ(found, c.regions) << c.text;
  }
}

TEST(Comments, RegionsAreTheSuccessiveMatchesAlsoAroundUnclosedBlockComments) {
  // Behind the last "*/" the index searches without the block-comment form;
  // the regions must stay those of the whole pattern.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "/* x 'q' # c\n";
  const std::string texts[] = {
      "/* a */ 'b' /* c \"d\" # e\n/* f",
      "/*/ 'x' */ 'y' /*/",
      "'a' /**/ /* b */ c /* d * / 'e' // f",
      "/* only open 'x'",
      many,
      "/* first */" + many + "*/ 'tail'",
  };
  for (const std::string& text : texts) {
    std::vector<std::pair<int, int>> expected;
    for (const IMatch& m : Patterns().CommentOrStringPattern->Matches(text)) {
      expected.emplace_back(m.Index(), m.Length());
    }
    TPHPComments index;
    index.SetText(text);
    index.IsInside(static_cast<int>(text.size()), 0);
    std::vector<std::pair<int, int>> found;
    for (const TPHPComment& r : index.Regions()) found.emplace_back(r.Start, r.Length);
    EXPECT_EQ(found, expected) << text.substr(0, 60);
  }
}

TEST(Comments, ScanIsLazyAndOrderDoesNotMatter) {
  //                        0         1         2         3
  //                        0123456789012345678901234567890
  const std::string text = "'a' x 'b' y /* c */ z \"d\" w 'e'";
  // The positions inside for spans of 0, 1 and 2 bytes: after a region's
  // first byte, and ending before its last.
  const std::set<int> inside[] = {
      {1, 2, 7, 8, 13, 14, 15, 16, 17, 18, 23, 24, 29, 30},
      {1, 7, 13, 14, 15, 16, 17, 23, 29},
      {13, 14, 15, 16},
  };
  TPHPComments forward, backward;
  forward.SetText(text);
  backward.SetText(text);
  EXPECT_EQ(forward.Regions().size(), 0u);
  EXPECT_TRUE(forward.IsInside(7, 1));
  EXPECT_EQ(forward.Regions().size(), 2u);  // only as far as asked
  for (int p = 0; p < static_cast<int>(text.size()); ++p) {
    for (int n : {0, 1, 2}) {
      EXPECT_EQ(forward.IsInside(p, n), inside[n].contains(p)) << p << " " << n;
    }
  }
  for (int p = static_cast<int>(text.size()) - 1; p >= 0; --p) {
    EXPECT_EQ(backward.IsInside(p, 1), inside[1].contains(p)) << p;
  }
}

TEST(Comments, SetTextKeepsRegionsOfTheSameTextAndResetsForANewOne) {
  TPHPComments index;
  index.SetText("'a' 'b'");
  index.IsInside(5, 1);
  ASSERT_EQ(index.Regions().size(), 2u);
  index.SetText("'a' 'b'");
  EXPECT_EQ(index.Regions().size(), 2u);
  EXPECT_EQ(index.ScanPos(), 4);
  index.SetText("'a' 'c'");
  EXPECT_EQ(index.Regions().size(), 0u);
  EXPECT_EQ(index.ScanPos(), 0);
  EXPECT_FALSE(index.IsInside(-5, 1));
  EXPECT_EQ(index.Regions().size(), 0u);
}

}  // namespace
}  // namespace quarvel
