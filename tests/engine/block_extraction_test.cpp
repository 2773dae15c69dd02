// Block extraction: every kept byte stays at its source offset.
#include <gtest/gtest.h>

#include "engine/block_extraction.h"
#include "extract_blocks.h"

namespace quarvel {
namespace {

using test::Extract;

struct Case {
  const char* name;
  std::string source;
  std::string closed;  // code text with ClosedBlocksOnly true
  std::string open;    // ... and false
};

const Case kCases[] = {
    {"TwoBlocksTailDropped", "Hi <?php $a = 1; ?> x <? echo $a ?>tail",
     "   <?php $a = 1; ?>   <? echo $a ?>", "   <?php $a = 1; ?>   <? echo $a ?>"},
    {"UnclosedLastBlock", "<?php echo 1; ?> <?php function f() {}", "<?php echo 1; ?>",
     "<?php echo 1; ?> <?php function f() {}"},
    {"OpenTagInsideString", "<a title=\"<?\">x</a> <?php echo 1; ?>",
     std::string(20, ' ') + "<?php echo 1; ?>", std::string(20, ' ') + "<?php echo 1; ?>"},
    {"CloseTagInsideString", "<?php $a = \"?> ok\"; $b = 2; ?> <?php echo 3; ?>",
     "<?php $a = \"?> ok\"; $b = 2;    <?php echo 3; ?>",
     "<?php $a = \"?> ok\"; $b = 2;    <?php echo 3; ?>"},
    {"NoTags", "class A { function f() {} }", "", ""},
    {"AdjacentBlocks", "<? ?><? ?>", "<? ?><? ?>", "<? ?><? ?>"},
    {"StringClosesRightAfterInnerTag", "<?php $a = \"?>\"; ?>", "<?php $a = \"?>",
     "<?php $a = \"?>"},
    {"CloseTagInBlockComment", "<?php /* ?> */ echo 1; ?>", "<?php /* ?> */ echo 1; ",
     "<?php /* ?> */ echo 1; "},
    {"LineCommentCrLf", "<?php // note ?> x\r\n?>", "<?php // note ?> x\r\n",
     "<?php // note ?> x\r\n"},
    {"LineCommentLf", "<?php // note ?> x\n?>", "<?php // note ?>", "<?php // note ?>"},
    {"ApostropheBeforeOpenTag", "Don't <?php class A {} ?> it's", "", ""},
    // No real close tag after the end inside the string: dropped when only
    // closed blocks count, kept as matched otherwise.
    {"EndInsideStringWithoutRealCloseTag", "<?php $a = \"?> x\";", "", "<?php $a = \"?>"},
    // An open tag inside a comment: the block restarts at the next real one.
    {"OpenTagInCommentMovesToNextRealTag", "<?php /* ?> <? */ ?> tail <? b ?>",
     "<?php /* ?> <? */ " + std::string(8, ' ') + "<? b ?>",
     "<?php /* ?> <? */ " + std::string(8, ' ') + "<? b ?>"},
    // The first block is extended past the open tag of the second, which
    // then adds only what lies beyond: every byte keeps its offset.
    {"ExtendedBlockOverlapsNext", "<?php $a = '?> x'; <? echo 1; ?> z ?>",
     "<?php $a = '?> x'; <? echo 1; ?>", "<?php $a = '?> x'; <? echo 1; ?>"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BlockExtraction : public ::testing::TestWithParam<Case> {};

TEST_P(BlockExtraction, BuildsTheCodeText) {
  const Case& c = GetParam();
  EXPECT_EQ(Extract(c.source, true), c.closed);
  EXPECT_EQ(Extract(c.source, false), c.open);
}

TEST_P(BlockExtraction, KeptBytesStayAtTheirSourceOffsets) {
  const Case& c = GetParam();
  for (bool closedOnly : {true, false}) {
    std::string code = Extract(c.source, closedOnly);
    ASSERT_LE(code.size(), c.source.size());
    for (std::size_t i = 0; i < code.size(); ++i) {
      if (code[i] != ' ') {
        EXPECT_EQ(code[i], c.source[i]) << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, BlockExtraction, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarvel
