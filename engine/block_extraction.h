// Builds the code text: every kept `<? ... ?>` block at its own offset,
// spaces before and between the blocks, nothing after the last kept block.
#pragma once

#include <string>

#include "engine/comments.h"
#include "engine/regex.h"

namespace quarvel {

// `comments` must index `source` already. With `closedBlocksOnly` false an
// open tag without a close tag after it runs to the end of the text.
std::string ExtractPhpBlocks(const SharedText& source, bool closedBlocksOnly,
                             TPHPComments& comments);

}  // namespace quarvel
