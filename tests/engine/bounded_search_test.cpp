// The linear searches against the patterns they stand for: over texts made
// of the pieces each pattern and scan reacts to, every match (every group's
// position) of the bounded search, of the literal and comment scan and of the
// block scan is the one the plain regex search gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/block_extraction.h"
#include "engine/bounded_search.h"
#include "engine/comments.h"
#include "engine/patterns.h"

namespace quarvel {
namespace {

// Every group's (start, end) of every match, as one list.
using Found = std::vector<std::vector<int>>;

std::vector<int> Positions(const IMatch& m) {
  std::vector<int> p;
  for (int k = 0; k < m.GroupCount(); ++k) {
    ICaptureGroup g = m.Group(k);
    p.push_back(g.Index());
    p.push_back(g.Success() ? g.Index() + g.Length() : -1);
  }
  return p;
}

Found ByRegex(const IRegex& pattern, const SharedText& text) {
  Found found;
  for (const IMatch& m : pattern.Matches(text)) found.push_back(Positions(m));
  return found;
}

Found ByBoundedSearch(const IRegex& pattern, const SharedText& text) {
  Found found;
  ForEachMatch(TPatternSearch(pattern, text),
               [&](const IMatch& m) { found.push_back(Positions(m)); });
  return found;
}

// Texts of random pieces: keywords, the characters the patterns end with or
// scan for, white space runs, line breaks, quotes and backslashes.
std::vector<std::string> Soups(int count, std::size_t pieces) {
  static const char* const kPieces[] = {
      "class ",    "abstract ", "interface ", "extends ", "implements ",
      "function ", "public ",   "private ",   "static ",  "final ",
      "var ",      "const ",    "define(",    "include ", "require_once",
      "$a",        "$b",        "&",          "A",        "b1",
      "(",         ")",         "{",          "}",        ";",
      ",",         "=",         "'",          "\"",       "\\",
      " ",         "   ",       "\t",         "\r\n",     "\n",
      "/*",        "*/",        "//",         "#",        "<?",
      "?>",        "<?php ",    "x",          "0"};
  std::mt19937 engine(20261217);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (std::size_t k = 0; k < pieces; ++k) {
      text += kPieces[engine() % (sizeof kPieces / sizeof *kPieces)];
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<std::string> Texts() {
  std::vector<std::string> texts = Soups(3000, 40);
  for (std::string& t : Soups(300, 400)) texts.push_back(std::move(t));
  for (const char* t :
       {"", "function f(", "class A implements B", "class A implements B {",
        "interface I extends J", "interface I extends J {}", "public $a = ", "const A = 'x",
        "define('A', 'b', x", "$a=\"x, $b=\"y\", $c", "$a=\"x\"\n", "$a=\"x\"\n\n",
        "function      \n  &  f  (  $a  )", "class A implements B { class C implements D"}) {
    texts.emplace_back(t);
  }
  return texts;
}

TEST(BoundedSearch, GivesEveryMatchThePatternGives) {
  const TPatternCatalogue& p = Patterns();
  const std::vector<std::string> texts = Texts();
  for (const IRegexPtr& pattern :
       {p.ClassHeaderPattern, p.FunctionHeaderPattern, p.ClassMethodHeaderPattern, p.IncludePattern,
        p.DefinePattern, p.ParameterPattern, p.InterfaceHeaderPattern,
        p.InterfaceMethodHeaderPattern, p.MemberVariablePattern, p.ClassConstantPattern}) {
    SCOPED_TRACE(pattern->Pattern());
    for (const std::string& t : texts) {
      const SharedText text = MakeSharedText(t);
      ASSERT_EQ(ByBoundedSearch(*pattern, text), ByRegex(*pattern, text)) << t;
    }
  }
}

TEST(BoundedSearch, WindowIsSearchedAsAWholeText) {
  // A class body is searched as the bytes it spans in the shared text: the
  // bytes around it (quotes, braces, a lookbehind's word) change nothing.
  const TPatternCatalogue& p = Patterns();
  const std::string before = "x'\"{ $include(";
  const std::string after = ") ;'\"} ?>";
  const std::vector<std::string> texts = Soups(300, 40);
  for (const IRegexPtr& pattern : {p.ClassHeaderPattern, p.IncludePattern, p.DefinePattern,
                                   p.ParameterPattern, p.MemberVariablePattern}) {
    SCOPED_TRACE(pattern->Pattern());
    for (const std::string& t : texts) {
      const SharedText whole = MakeSharedText(before + t + after);
      Found inWindow;
      ForEachMatch(TPatternSearch(*pattern, whole, before.size(), before.size() + t.size()),
                   [&](const IMatch& m) {
                     std::vector<int> positions = Positions(m);
                     for (int& q : positions) q -= q >= 0 ? static_cast<int>(before.size()) : 0;
                     inWindow.push_back(positions);
                   });
      ASSERT_EQ(inWindow, ByRegex(*pattern, MakeSharedText(t))) << t;
    }
  }
}

TEST(BoundedSearch, CommentScanFindsTheRegionsOfThePattern) {
  for (const std::string& t : Texts()) {
    const SharedText text = MakeSharedText(t);
    std::vector<TPHPComment> expected;
    for (const IMatch& m : Patterns().CommentOrStringPattern->Matches(text)) {
      expected.push_back({m.Index(), m.Length()});
    }
    TPHPComments comments;
    comments.SetText(text);
    comments.IsInside(static_cast<int>(t.size()) + 1, 0);  // scans everything
    const std::vector<TPHPComment>& regions = comments.Regions();
    ASSERT_EQ(regions.size(), expected.size()) << t;
    for (std::size_t i = 0; i < regions.size(); ++i) {
      EXPECT_EQ(regions[i].Start, expected[i].Start) << t;
      EXPECT_EQ(regions[i].Length, expected[i].Length) << t;
    }
  }
}

// Block extraction as it was built on the block patterns' matches.
std::string ExtractByRegex(const SharedText& source, bool closedBlocksOnly,
                           TPHPComments& comments) {
  const IRegex& blockPattern =
      closedBlocksOnly ? *Patterns().PhpBlockPattern : *Patterns().PhpBlockOrTailPattern;
  std::string code;
  for (const IMatch& block : blockPattern.Matches(source)) {
    // The plain case of the extraction: blocks whose tags are real.
    if (comments.IsInside(block.Index(), 2)) continue;
    const auto start = static_cast<std::size_t>(block.Index());
    const auto end = start + static_cast<std::size_t>(block.Length());
    if (code.size() < start) code.resize(start, ' ');
    if (code.size() < end) code.append(*source, code.size(), end - code.size());
  }
  return code;
}

TEST(BoundedSearch, BlockScanKeepsTheBlocksOfThePatterns) {
  for (const char* t : {"<? a ?> b <?php c",
                        "<?"
                        "?><?>?>",
                        "x <?php a", "<? '?>' ?> <? /* */", "a ?> <? b <? c ?> d"}) {
    for (bool closedBlocksOnly : {true, false}) {
      const SharedText text = MakeSharedText(t);
      TPHPComments comments;
      comments.SetText(text);
      const std::string code = ExtractPhpBlocks(text, closedBlocksOnly, comments);
      // Without tags in literals both ways keep the same bytes.
      if (std::string(t).find('\'') == std::string::npos &&
          std::string(t).find("/*") == std::string::npos) {
        EXPECT_EQ(code, ExtractByRegex(text, closedBlocksOnly, comments)) << t;
      }
    }
  }
  for (const std::string& t : Texts()) {
    if (t.find_first_of("'\"/#") != std::string::npos) continue;
    for (bool closedBlocksOnly : {true, false}) {
      const SharedText text = MakeSharedText(t);
      TPHPComments comments;
      comments.SetText(text);
      const std::string expected = ExtractByRegex(text, closedBlocksOnly, comments);
      EXPECT_EQ(ExtractPhpBlocks(text, closedBlocksOnly, comments), expected) << t;
      // The analysis searches the text itself exactly when the code text is
      // its first bytes.
      EXPECT_EQ(IsSourcePrefix(t, FindPhpBlocks(text, closedBlocksOnly, comments)),
                t.compare(0, expected.size(), expected) == 0)
          << t;
    }
  }
}

}  // namespace
}  // namespace quarvel
