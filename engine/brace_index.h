// The balanced brace pairs of one text, found in one pass, so that the
// brace-block search from any start position costs a binary search instead
// of a regex search that scans on over every brace that never balances.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/regex.h"

namespace quarvel {

class TBraceIndex {
 public:
  explicit TBraceIndex(SharedText text);
  // The index of the bytes [begin, end) of `text` as the whole text; offsets
  // still count from the text's first byte.
  TBraceIndex(SharedText text, std::size_t begin, std::size_t end);

  // Exactly what BraceBlockPattern->Match(text, start) gives: the first "{"
  // at or after `start` whose text balances, up to its matching "}"; group 1
  // the text between the braces, group 2 the last piece of it (the last run
  // of non-brace bytes or the last nested block; unset when it is empty). A
  // start below 0 or beyond the end gives an unsuccessful match.
  IMatch Match(int start) const;

  const SharedText& Text() const { return text_; }

 private:
  SharedText text_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // Every "{" and "}" of the text, in text order.
  std::vector<int> braces_;
  // For each entry of braces_: the index of its partner, or -1 for a brace
  // that never balances.
  std::vector<int> partner_;
  // For each entry i of braces_ (and one past the end): the index of the
  // first balanced "{" at or after i, or braces_.size().
  std::vector<int> next_open_;
};

// One brace-block search in `text` from `start`, through a brace index built
// for it; for callers that search a text only once.
IMatch FindBraceBlock(const SharedText& text, int start = 0);

}  // namespace quarvel
