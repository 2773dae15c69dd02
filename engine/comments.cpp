#include "engine/comments.h"

#include <algorithm>
#include <array>

namespace quarvel {

void TPHPComments::SetText(const std::string& text) {
  if (text == view_) return;
  SetText(MakeSharedText(text));
}

void TPHPComments::SetText(const SharedText& text) { SetText(text, 0, text->size()); }

void TPHPComments::SetText(const SharedText& text, std::size_t begin, std::size_t end) {
  end = std::min(end, text->size());
  begin = std::min(begin, end);
  const std::string_view view = std::string_view(*text).substr(begin, end - begin);
  if (view == view_) {
    text_ = text;  // the same bytes: the regions found so far stay
    view_ = view;
    return;
  }
  text_ = text;
  view_ = view;
  // The last "*/", found from the end (rfind compares at every position).
  std::size_t lastClose = std::string_view::npos;
  for (std::size_t i = view_.size(); i >= 2; --i) {
    if (view_[i - 1] == '/' && view_[i - 2] == '*') {
      lastClose = i - 2;
      break;
    }
  }
  last_close_ = lastClose == std::string_view::npos ? -1 : static_cast<long long>(lastClose);
  scan_pos_ = 0;
  regions_.clear();
  pending_.reset();
  scan_done_ = false;
  unclosed_line_end_[0] = unclosed_line_end_[1] = 0;
}

void TPHPComments::ScanTo(int position) {
  if (position < scan_pos_) return;
  // Searches resume after the last region found: a region is never recorded
  // twice, and the text between regions is searched only once.
  while (!scan_done_) {
    if (!pending_) {
      int from = regions_.empty() ? 0 : regions_.back().Start + regions_.back().Length;
      pending_ = NextRegion(from);
      if (!pending_) {
        scan_done_ = true;
        break;
      }
    }
    if (pending_->Start > position) break;
    regions_.push_back(*pending_);
    scan_pos_ = pending_->Start;
    pending_.reset();
  }
}

// CommentOrStringPattern, "(?:(?:"(.*)(?<!\\)"|'(.*)(?<!\\)')|((?:/\*...\*/)|((//|#)(.*?))))"
// with inverted greediness and "." short of a line feed, reads as: a literal
// runs from its quote to the first equal quote on the same line that no
// backslash precedes; a block comment from "/*" to the first "*/" after it;
// a line comment from "//" or "#" to the end of its line. At one position at
// most one of them can begin, and a position where none matches is passed.
long long TPHPComments::QuotedEnd(std::size_t open) {
  const std::string_view s = view_;
  const char quote = s[open];
  std::size_t& unclosedLineEnd = unclosed_line_end_[quote == '"' ? 0 : 1];
  if (open < unclosedLineEnd) return -1;
  for (std::size_t q = open + 1; q < s.size(); ++q) {
    const char c = s[q];
    if (c == '\n') {
      unclosedLineEnd = q;
      return -1;
    }
    if (c == quote && s[q - 1] != '\\') return static_cast<long long>(q) + 1;
  }
  unclosedLineEnd = s.size();
  return -1;
}

std::optional<TPHPComment> TPHPComments::NextRegion(int from) {
  const std::string_view s = view_;
  const std::size_t n = s.size();
  // The bytes a region can begin with.
  static constexpr auto kStarts = [] {
    std::array<bool, 256> starts{};
    for (unsigned char c : {'"', '\'', '/', '#'}) starts[c] = true;
    return starts;
  }();
  for (std::size_t p = static_cast<std::size_t>(from); p < n; ++p) {
    const char c = s[p];
    if (!kStarts[static_cast<unsigned char>(c)]) continue;
    long long end = -1;
    if (c == '"' || c == '\'') {
      end = QuotedEnd(p);
    } else if (c == '/' && p + 1 < n && s[p + 1] == '*') {
      if (last_close_ >= static_cast<long long>(p) + 2) {
        end = static_cast<long long>(s.find("*/", p + 2)) + 2;
      }
    } else if (c == '#' || (c == '/' && p + 1 < n && s[p + 1] == '/')) {
      const std::size_t eol = s.find('\n', p);
      end = static_cast<long long>(eol == std::string_view::npos ? n : eol);
    }
    if (end >= 0)
      return TPHPComment{static_cast<int>(p), static_cast<int>(end - static_cast<long long>(p))};
  }
  return std::nullopt;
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
