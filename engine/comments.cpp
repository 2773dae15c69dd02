#include "engine/comments.h"

#include <algorithm>

#include "engine/patterns.h"

namespace quarvel {

namespace {

// CommentOrStringPattern without its block-comment form. A block comment
// that begins at s ends at the first "*/" from s + 2 on, so where no "*/"
// stands after a position, no block comment can begin there, and this
// pattern finds the same regions (the index reads only their start and
// length). It spares the searches that would otherwise run to the end of the
// text from every unclosed "/*" again.
const IRegex& WithoutBlockComments() {
  static const IRegexPtr pattern = RegexCreate(
      "(?:(?:" + std::string(DoubleQuotedFragment) + "|" + std::string(SingleQuotedFragment) +
          ")|((" + std::string(LineCommentFragment) + ")))",
      roUngreedy);
  return *pattern;
}

}  // namespace

void TPHPComments::SetText(const std::string& text) {
  if (text == *text_) return;
  SetText(MakeSharedText(text));
}

void TPHPComments::SetText(const SharedText& text) {
  if (text == text_ || *text == *text_) return;
  text_ = text;
  const std::size_t lastClose = text_->rfind("*/");
  last_close_ = lastClose == std::string::npos ? -1 : static_cast<long long>(lastClose);
  scan_pos_ = 0;
  regions_.clear();
  pending_.reset();
  scan_done_ = false;
}

void TPHPComments::ScanTo(int position) {
  if (position < scan_pos_) return;
  const IRegex& full = *Patterns().CommentOrStringPattern;
  // Searches resume after the last region found: a region is never recorded
  // twice, and the text between regions is searched only once.
  while (!scan_done_) {
    if (!pending_) {
      int from = regions_.empty() ? 0 : regions_.back().Start + regions_.back().Length;
      const IRegex& pattern = last_close_ >= from + 2LL ? full : WithoutBlockComments();
      IMatch match = pattern.Match(text_, from);
      if (!match.Success()) {
        scan_done_ = true;
        break;
      }
      pending_ = TPHPComment{match.Index(), match.Length()};
    }
    if (pending_->Start > position) break;
    regions_.push_back(*pending_);
    scan_pos_ = pending_->Start;
    pending_.reset();
  }
}

bool TPHPComments::IsInside(int position, int length) {
  if (position >= scan_pos_) ScanTo(position);
  // Regions never overlap and are sorted, so only the last one that begins
  // before `position` can hold it.
  auto after = std::lower_bound(regions_.begin(), regions_.end(), position,
                                [](const TPHPComment& r, int p) { return r.Start < p; });
  if (after == regions_.begin()) return false;
  const TPHPComment& region = *std::prev(after);
  return static_cast<long long>(position) + length <
         static_cast<long long>(region.Start) + region.Length;
}

}  // namespace quarvel
