// Block extraction over texts full of "<?" and "?>" inside strings: the
// search for the next real tag is answered from the last search where it can
// be, and the code text must come out as if every block searched anew.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/block_extraction.h"
#include "extract_blocks.h"

namespace quarvel {
namespace {

using test::Extract;

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// `source` with only the bytes of `kept` (start, length) left, spaces between
// them, cut after the last one.
std::string Keep(const std::string& source, const std::vector<std::pair<int, int>>& kept) {
  std::string out;
  for (auto [start, length] : kept) {
    out.resize(static_cast<std::size_t>(start), ' ');
    out += source.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
  }
  return out;
}

TEST(QuotedTags, OpenTagsOnlyInStringsGiveNoCode) {
  const std::string source = Repeat("echo '<? x ?>' more;\n", 200);
  EXPECT_EQ(Extract(source, true), "");
  EXPECT_EQ(Extract(source, false), "");
}

TEST(QuotedTags, QuotedOpenTagsBeforeARealBlockMoveTheStartToIt) {
  const std::string quoted = Repeat("echo '<? x ?>' more;\n", 50);
  const std::string source =
      quoted + "<?php class Z { } ?>\n" + quoted + "<?php function f() { } ?>";
  const int first = static_cast<int>(quoted.size());
  const int second = static_cast<int>(source.find("<?php function"));
  const std::string expected = Keep(source, {{first, 20}, {second, 25}});
  EXPECT_EQ(Extract(source, true), expected);
  EXPECT_EQ(Extract(source, false), expected);
}

TEST(QuotedTags, CloseTagsOnlyInStringsDropOrKeepEachBlock) {
  const std::string line = "<?php $a = '?> x';\n";
  const std::string source = Repeat(line, 100);
  // Closed blocks only: no real close tag anywhere, every block is dropped.
  EXPECT_EQ(Extract(source, true), "");
  // Open-ended: each block goes in unchanged, up to the "?>" in its string.
  std::vector<std::pair<int, int>> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back({i * static_cast<int>(line.size()), 14});
  EXPECT_EQ(Extract(source, false), Keep(source, blocks));
}

TEST(QuotedTags, ARealCloseTagAfterQuotedOnesExtendsEveryBlockBeforeIt) {
  const std::string source = "<?php $a = '?> x'; " + Repeat("$b = '?> y'; ", 30) + "?> tail";
  const int close = static_cast<int>(source.rfind("?>"));
  const std::string expected = source.substr(0, static_cast<std::size_t>(close));
  EXPECT_EQ(Extract(source, true), expected);
  EXPECT_EQ(Extract(source, false), expected);
}

}  // namespace
}  // namespace quarvel
