// Block extraction of a whole text with a fresh literal and comment index.
#pragma once

#include <string>

#include "engine/block_extraction.h"

namespace quarvel::test {

inline std::string Extract(const std::string& source, bool closedOnly) {
  TPHPComments comments;
  comments.SetText(source);
  return ExtractPhpBlocks(MakeSharedText(source), closedOnly, comments);
}

}  // namespace quarvel::test
