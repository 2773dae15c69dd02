// The index of string literals and comments of one text.
//
// Regions are the successive matches of CommentOrStringPattern, taken like
// tokens from the start of the text, and are found lazily: only as far as the
// positions asked about reach. Answers never depend on the order of questions.
// A scan over the bytes finds exactly the pattern's matches, in time linear
// in the text also where literals never close.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/regex.h"

namespace quarvel {

// One literal or comment: its first byte and its length (closing delimiter
// included).
struct TPHPComment {
  int Start;
  int Length;
};

class TPHPComments {
 public:
  // Starts over when `text` differs from the text held; keeps the regions
  // found so far when it is the same.
  void SetText(const std::string& text);
  // The same, sharing a text the caller already holds instead of copying it.
  void SetText(const SharedText& text);
  // The same for the bytes [begin, end) of `text` as the whole text: every
  // position counts from `begin`.
  void SetText(const SharedText& text, std::size_t begin, std::size_t end);

  // Whether the `length` bytes from `position` lie strictly inside one
  // region: after its first byte and before its last byte.
  bool IsInside(int position, int length);

  std::string_view Text() const { return view_; }
  int ScanPos() const { return scan_pos_; }
  const std::vector<TPHPComment>& Regions() const { return regions_; }

 private:
  void ScanTo(int position);
  // The first region beginning at or after `from`; `from` never decreases
  // between two calls for one text.
  std::optional<TPHPComment> NextRegion(int from);
  // Where a literal beginning at `open` ends (one past its closing quote),
  // or -1 when no closing quote follows on its line.
  long long QuotedEnd(std::size_t open);

  SharedText text_ = MakeSharedText({});
  std::string_view view_;
  int scan_pos_ = 0;
  std::vector<TPHPComment> regions_;
  // The first region found beyond the positions asked so far, kept so that a
  // later scan goes on from it instead of searching the same text again;
  // `scan_done_` once the text holds no further region.
  std::optional<TPHPComment> pending_;
  bool scan_done_ = false;
  // Where the text's last "*/" begins, or -1.
  long long last_close_ = -1;
  // For '"' and '\'': the end of a line on which a literal of that quote
  // was found not to close; no literal of that quote that begins before it
  // on the same line closes either.
  std::size_t unclosed_line_end_[2] = {0, 0};
};

}  // namespace quarvel
