#include "engine/block_extraction.h"

#include "engine/patterns.h"

namespace quarvel {

namespace {

// The first occurrence of `tag` after `position` that is not inside a
// literal or comment, or -1. Tags cannot overlap themselves, so searching on
// from each candidate finds the same tags as a scan of all matches.
int NextRealTag(const IRegex& tag, const SharedText& source, int position,
                TPHPComments& comments) {
  for (IMatch match = tag.Match(source, position + 1); match.Success();
       match = tag.Match(source, match.Index() + 1)) {
    if (!comments.IsInside(match.Index(), 2)) return match.Index();
  }
  return -1;
}

}  // namespace

std::string ExtractPhpBlocks(const SharedText& source, bool closedBlocksOnly,
                             TPHPComments& comments) {
  const TPatternCatalogue& patterns = Patterns();
  const IRegex& blockPattern =
      closedBlocksOnly ? *patterns.PhpBlockPattern : *patterns.PhpBlockOrTailPattern;
  const std::string& text = *source;

  std::string code;
  long long currentStart = -1;
  std::string current;
  for (const IMatch& block : blockPattern.Matches(source)) {
    if (block.Index() < currentStart) continue;
    if (block.Index() + static_cast<long long>(block.Length()) <
        currentStart + static_cast<long long>(current.size())) {
      continue;
    }
    currentStart = block.Index();
    current = block.Value();

    // A block whose open tag lies in a literal or comment starts at the next
    // real open tag instead.
    if (comments.IsInside(static_cast<int>(currentStart), 2)) {
      int open = NextRealTag(*patterns.OpenTagPattern, source, static_cast<int>(currentStart),
                             comments);
      if (open < 0) continue;
      current.erase(0, static_cast<std::size_t>(open - currentStart));
      currentStart = open;
    }

    // A block that ends inside a literal or comment runs on to the next real
    // close tag (which itself stays out).
    bool checkClose = closedBlocksOnly || block.Group(5).View() == "?>";
    if (checkClose) {
      long long end = currentStart + static_cast<long long>(current.size());
      if (comments.IsInside(static_cast<int>(end), 2)) {
        int close = NextRealTag(*patterns.CloseTagPattern, source, static_cast<int>(end),
                                comments);
        if (close >= 0) {
          current.append(text, static_cast<std::size_t>(end),
                         static_cast<std::size_t>(close - end));
        } else if (closedBlocksOnly) {
          continue;
        }
      }
    }

    // Every kept byte stays at its source offset. An extended block can reach
    // past the start of the next one; then only the part of the next block
    // beyond the code text's end is added.
    auto start = static_cast<std::size_t>(currentStart);
    if (code.size() < start) code.resize(start, ' ');
    std::size_t alreadyThere = code.size() - start;
    if (alreadyThere < current.size()) code.append(current, alreadyThere);
  }
  return code;
}

}  // namespace quarvel
