// Builds the code text: every kept `<? ... ?>` block at its own offset,
// spaces before and between the blocks, nothing after the last kept block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/comments.h"
#include "engine/regex.h"

namespace quarvel {

// The code text as stretches of the source: the bytes [Begin, End) of every
// stretch are the source's own, every other byte before the last stretch's
// end is a space.
struct TSourceStretch {
  std::size_t Begin;
  std::size_t End;
};

// `comments` must index `source` already. With `closedBlocksOnly` false an
// open tag without a close tag after it runs to the end of the text. The
// stretches are in order and do not overlap.
std::vector<TSourceStretch> FindPhpBlocks(const SharedText& source, bool closedBlocksOnly,
                                          TPHPComments& comments);

// The length of the code text those stretches make.
std::size_t CodeTextLength(const std::vector<TSourceStretch>& stretches);

// Whether that code text is the source's own first bytes: every byte outside
// the stretches is already a space. Then the analysis can search the source
// itself instead of a copy.
bool IsSourcePrefix(std::string_view source, const std::vector<TSourceStretch>& stretches);

// The code text itself.
std::string CodeText(std::string_view source, const std::vector<TSourceStretch>& stretches);

std::string ExtractPhpBlocks(const SharedText& source, bool closedBlocksOnly,
                             TPHPComments& comments);

}  // namespace quarvel
