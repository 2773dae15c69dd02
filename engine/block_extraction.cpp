#include "engine/block_extraction.h"

#include <algorithm>
#include <climits>

#include "engine/patterns.h"

namespace quarvel {

namespace {

// Finds the first occurrence of a tag after a position that is not inside a
// literal or comment. Tags cannot overlap themselves, so searching on from
// each candidate finds the same tags as a scan of all matches.
//
// The last answer is kept: every occurrence between the position asked and
// that answer lies inside a region, so a question from within that stretch
// has the same answer. Without this, a text full of quoted tags would be
// searched to its end again for every block.
class TRealTagFinder {
 public:
  TRealTagFinder(const IRegex& tag, const SharedText& source, TPHPComments& comments)
      : tag_(tag), source_(source), comments_(comments) {}

  // The offset of the first real tag after `position`, or -1.
  int After(int position) {
    if (asked_ >= 0 && position >= asked_ && (found_ < 0 || position < found_)) return found_;
    asked_ = position;
    found_ = -1;
    for (IMatch match = tag_.Match(source_, position + 1); match.Success();
         match = tag_.Match(source_, match.Index() + 1)) {
      if (!comments_.IsInside(match.Index(), 2)) {
        found_ = match.Index();
        break;
      }
    }
    return found_;
  }

 private:
  const IRegex& tag_;
  const SharedText& source_;
  TPHPComments& comments_;
  int asked_ = -1;
  int found_ = -1;
};

// The successive matches of PhpBlockPattern ("\<\?(.*)\?\>") or of
// PhpBlockOrTailPattern ("(((\<\?)(.*)(\?\>))|(\<\?(.*?)))"), both with
// inverted greediness and "." matching every byte, found by two string
// searches each instead of a regex search whose lazy scan may run to the end
// of the text from every open tag (and into the library's match limit on a
// long text). A block runs from the first "<?" to the first "?>" after it;
// without one, the tail form runs to the end of the text and the closed form
// finds no block at that or any later open tag.
class TBlockScanner {
 public:
  TBlockScanner(const SharedText& source, bool closedBlocksOnly)
      : source_(source), closed_only_(closedBlocksOnly) {}

  IMatch Next() {
    const std::string& s = *source_;
    if (done_) return {};
    const std::size_t open = s.find("<?", from_);
    const std::size_t close = open == std::string::npos ? open : s.find("?>", open + 2);
    if (open == std::string::npos || (close == std::string::npos && closed_only_)) {
      done_ = true;
      return {};
    }
    const int o = static_cast<int>(open);
    if (close == std::string::npos) {
      done_ = true;
      const int n = static_cast<int>(s.size());
      // Groups 0, 1 and 6 the tail, 7 its text after the tag.
      return IMatch(source_, {o, n, o, n, -1, -1, -1, -1, -1, -1, -1, -1, o, n, o + 2, n});
    }
    const int c = static_cast<int>(close);
    from_ = close + 2;
    if (closed_only_) return IMatch(source_, {o, c + 2, o + 2, c});
    // Groups 0, 1 and 2 the block, 3 the open tag, 4 its text, 5 the close tag.
    return IMatch(source_,
                  {o, c + 2, o, c + 2, o, c + 2, o, o + 2, o + 2, c, c, c + 2, -1, -1, -1, -1});
  }

 private:
  const SharedText& source_;
  bool closed_only_;
  std::size_t from_ = 0;
  bool done_ = false;
};

}  // namespace

std::vector<TSourceStretch> FindPhpBlocks(const SharedText& source, bool closedBlocksOnly,
                                          TPHPComments& comments) {
  const TPatternCatalogue& patterns = Patterns();
  const IRegex& blockPattern =
      closedBlocksOnly ? *patterns.PhpBlockPattern : *patterns.PhpBlockOrTailPattern;
  const std::string& text = *source;

  // The block being handled is always one stretch of the source text,
  // [currentStart, currentEnd): its open tag may move on and its end may be
  // extended, but it never has a gap. So it is kept as two offsets, and the
  // part of it beyond the code text's end so far becomes one stretch.
  TRealTagFinder openTags(*patterns.OpenTagPattern, source, comments);
  TRealTagFinder closeTags(*patterns.CloseTagPattern, source, comments);
  std::vector<TSourceStretch> stretches;
  std::size_t codeEnd = 0;
  long long currentStart = -1;
  long long currentEnd = -1;
  // The library's refusal of a text that offsets cannot address.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) blockPattern.Match(source);
  TBlockScanner blocks(source, closedBlocksOnly);
  for (IMatch block = blocks.Next(); block.Success(); block = blocks.Next()) {
    if (block.Index() < currentStart) continue;
    if (block.Index() + static_cast<long long>(block.Length()) < currentEnd) continue;
    currentStart = block.Index();
    currentEnd = currentStart + block.Length();

    // A block whose open tag lies in a literal or comment starts at the next
    // real open tag instead.
    if (comments.IsInside(static_cast<int>(currentStart), 2)) {
      int open = openTags.After(static_cast<int>(currentStart));
      if (open < 0) continue;
      // Deleting more than the block holds leaves it empty at the new start.
      currentStart = open;
      currentEnd = std::max(currentEnd, currentStart);
    }

    // A block that ends inside a literal or comment runs on to the next real
    // close tag (which itself stays out).
    bool checkClose =
        closedBlocksOnly || block.Group(pattern::PhpBlockOrTail::CloseTag).View() == "?>";
    if (checkClose) {
      long long end = currentEnd;
      if (comments.IsInside(static_cast<int>(end), 2)) {
        int close = closeTags.After(static_cast<int>(end));
        if (close >= 0) {
          currentEnd = close;
        } else if (closedBlocksOnly) {
          continue;
        }
      }
    }

    // Every kept byte stays at its source offset. An extended block can reach
    // past the start of the next one; then only the part of the next block
    // beyond the code text's end is added.
    const auto start = static_cast<std::size_t>(currentStart);
    const auto end = static_cast<std::size_t>(currentEnd);
    if (codeEnd < end) {
      stretches.push_back({std::max(codeEnd, start), end});
      codeEnd = end;
    }
  }
  return stretches;
}

std::size_t CodeTextLength(const std::vector<TSourceStretch>& stretches) {
  return stretches.empty() ? 0 : stretches.back().End;
}

bool IsSourcePrefix(std::string_view source, const std::vector<TSourceStretch>& stretches) {
  std::size_t from = 0;
  for (const TSourceStretch& stretch : stretches) {
    const std::string_view gap = source.substr(from, stretch.Begin - from);
    if (gap.find_first_not_of(' ') != std::string_view::npos) return false;
    from = stretch.End;
  }
  return true;
}

std::string CodeText(std::string_view source, const std::vector<TSourceStretch>& stretches) {
  std::string code;
  code.reserve(CodeTextLength(stretches));
  for (const TSourceStretch& stretch : stretches) {
    code.resize(stretch.Begin, ' ');
    code.append(source.substr(stretch.Begin, stretch.End - stretch.Begin));
  }
  return code;
}

std::string ExtractPhpBlocks(const SharedText& source, bool closedBlocksOnly,
                             TPHPComments& comments) {
  return CodeText(*source, FindPhpBlocks(source, closedBlocksOnly, comments));
}

}  // namespace quarvel
