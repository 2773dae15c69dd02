#include "engine/brace_index.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace quarvel {

TBraceIndex::TBraceIndex(SharedText text) : TBraceIndex(text, 0, text->size()) {}

TBraceIndex::TBraceIndex(SharedText text, std::size_t begin, std::size_t end)
    : text_(std::move(text)) {
  const std::string& s = *text_;
  end_ = std::min(end, s.size());
  begin_ = std::min(begin, end_);
  if (s.size() > static_cast<std::size_t>(INT_MAX)) return;  // Match reports it
  // A "{" balances exactly when the stack scan pairs it: its partner is the
  // first "}" at which the depth counted from it returns to zero, which does
  // not depend on anything before it. A "}" with nothing open stays alone.
  std::vector<int> open;
  auto add = [&](const char* at, char c) {
    const int self = static_cast<int>(braces_.size());
    braces_.push_back(static_cast<int>(at - s.data()));
    partner_.push_back(-1);
    if (c == '{') {
      open.push_back(self);
    } else if (!open.empty()) {
      partner_[static_cast<std::size_t>(open.back())] = self;
      partner_.back() = open.back();
      open.pop_back();
    }
  };
  // Two memchr cursors, merged in text order, pass over the long runs
  // between braces far faster than a loop over every byte.
  const char* const last = s.data() + end_;
  auto find = [last](const char* from, char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(last - from)));
  };
  const char* nextOpen = find(s.data() + begin_, '{');
  const char* nextClose = find(s.data() + begin_, '}');
  while (nextOpen || nextClose) {
    if (nextOpen && (!nextClose || nextOpen < nextClose)) {
      add(nextOpen, '{');
      nextOpen = find(nextOpen + 1, '{');
    } else {
      add(nextClose, '}');
      nextClose = find(nextClose + 1, '}');
    }
  }
  const int count = static_cast<int>(braces_.size());
  next_open_.resize(braces_.size() + 1);
  int next = count;
  next_open_.back() = next;
  for (int i = count - 1; i >= 0; --i) {
    const auto k = static_cast<std::size_t>(i);
    if (s[static_cast<std::size_t>(braces_[k])] == '{' && partner_[k] >= 0) next = i;
    next_open_[k] = next;
  }
}

IMatch TBraceIndex::Match(int start) const {
  const std::string& s = *text_;
  if (start < static_cast<int>(begin_) || static_cast<std::size_t>(start) > end_) return {};
  // The same refusal as a regex search over a subject that offsets cannot
  // address.
  if (s.size() > static_cast<std::size_t>(INT_MAX)) {
    throw ERegexException(SearchErrorMessage(PCRE2_ERROR_BADOFFSET));
  }
  const auto first = std::lower_bound(braces_.begin(), braces_.end(), start) - braces_.begin();
  const int a = next_open_[static_cast<std::size_t>(first)];
  if (a == static_cast<int>(braces_.size())) return {};
  const int b = partner_[static_cast<std::size_t>(a)];
  const int open = braces_[static_cast<std::size_t>(a)];
  const int close = braces_[static_cast<std::size_t>(b)];
  // Groups 0, 1 and 2 as the pattern "\{(((?>[^{}]+)|(?R))*)\}" sets them.
  std::vector<int> offsets{open, close + 1, open + 1, close, -1, -1};
  if (close > open + 1) {
    // The brace before the closing one is the opening one or the "}" of the
    // last nested block; the last piece is that block when it ends right
    // before the close, else the run of other bytes after that brace.
    const int before = b - 1;
    const int at = braces_[static_cast<std::size_t>(before)];
    offsets[4] = before != a && at == close - 1
                     ? braces_[static_cast<std::size_t>(partner_[static_cast<std::size_t>(before)])]
                     : at + 1;
    offsets[5] = close;
  }
  return IMatch(text_, std::move(offsets));
}

IMatch FindBraceBlock(const SharedText& text, int start) {
  if (start < 0 || static_cast<std::size_t>(start) > text->size()) return {};
  return TBraceIndex(text).Match(start);
}

}  // namespace quarvel
