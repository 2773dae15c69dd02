// Searches of the catalogue's patterns whose total cost over one text is
// linear, with exactly the matches the patterns give.
//
// A pattern whose every match ends with one of a few characters cannot match
// beyond the last occurrence of them, so its subject ends there: a start
// after it is not searched at all instead of scanning to the end of the text
// for a character that never comes. A pattern with an optional branch that
// scans for a character is searched in two steps: with the branch up to that
// character's last occurrence, without it after that.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "engine/regex.h"

namespace quarvel {

class TPatternSearch {
 public:
  // How `pattern` (a pattern of the catalogue, or any other, which is then
  // searched as it is) is searched over `text`, or over its bytes [begin,
  // end) as the whole subject (offsets still count from the text's start).
  TPatternSearch(const IRegex& pattern, SharedText text, std::size_t begin = 0,
                 std::size_t end = std::string::npos);

  // Exactly pattern.Match(text, start).
  IMatch Match(int start) const;
  const SharedText& Text() const { return text_; }
  int Begin() const { return static_cast<int>(begin_); }

 private:
  const IRegex* pattern_;
  // The pattern without its scanning branch, or null.
  const IRegex* variant_ = nullptr;
  SharedText text_;
  std::size_t begin_;
  std::size_t end_;
  // With a variant: starts below `limit_` are searched with the pattern, the
  // rest with the variant. Without: the pattern's subject ends at `limit_`.
  std::size_t limit_;
  // The variant takes over for starts at or after `limit_` only; before it
  // the pattern searches the whole text (no bound on its subject).
  bool whole_text_before_limit_ = false;
};

// Calls `fn(match)` for each successive match, as IRegex::Matches lists
// them, without keeping them all at once.
template <class Fn>
void ForEachMatch(const TPatternSearch& search, Fn fn) {
  int start = search.Begin();
  for (;;) {
    IMatch match = search.Match(start);
    if (!match.Success()) break;
    const int next = std::max(match.Index() + match.Length(), start + 1);
    fn(match);
    start = next;
  }
}

}  // namespace quarvel
