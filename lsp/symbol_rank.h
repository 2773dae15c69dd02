// How well a symbol's name answers a search query, and the order of the
// answers: exact name, then prefix, then the exact and prefix matches of
// properties, then word starts ("TtlVal" for TitleValue, "gfc" for
// get_file_contents), then any substring; within a rank classes and
// interfaces, then functions, then define constants, then members; shorter
// names first, then by path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entity_kind.h"

namespace quarvel::lsp {

enum class TMatchRank : std::uint8_t { Exact, Prefix, WordStart, Substring, None };

// A query prepared once for many names.
class TSymbolQuery {
 public:
  explicit TSymbolQuery(std::string_view query);

  // The best rank `name` reaches; a leading '$' (of a member variable, or
  // of the query) is not part of the name here. An empty query matches
  // every name as a prefix, one of punctuation only none (one of
  // underscores only: the names it begins). ASCII letters ignore case.
  TMatchRank Rank(std::string_view name) const;

 private:
  bool WordStarts(std::string_view name) const;

  std::string lower_;             // the query, ASCII letters lowered
  bool words_ = false;            // it holds a byte that names are made of
  bool underscores_ = false;      // it is underscores only: a prefix still counts
  std::vector<bool> hump_start_;  // per query byte: it begins a word of the query
};

// Whether byte `i` of `name` begins a word: the first byte, a letter or
// digit after another byte (such as '_' or '\'), an upper-case letter after
// a lower-case letter or digit, or the last upper-case letter of a run
// before a lower-case one ("HTMLParser": H and P).
bool IsWordStart(std::string_view name, std::size_t i);

// The group of a kind within a rank: 0 classes and interfaces, 1 functions,
// 2 define constants, 3 members, 4 anything else.
int KindGroup(TEntityKind kind);

// One match found, to be ordered. `path` breaks ties after the name's
// length; `index` (the order found) after the path.
struct TSymbolCandidate {
  std::uint64_t key = 0;  // rank, group and length packed
  std::string_view path;
  std::uint32_t index = 0;
};

TSymbolCandidate MakeCandidate(TMatchRank rank, TEntityKind kind, std::size_t nameLength,
                               std::string_view path, std::uint32_t index);

// Keeps the best `cap` of `candidates`, best first.
void KeepBest(std::vector<TSymbolCandidate>& candidates, std::size_t cap);

}  // namespace quarvel::lsp
