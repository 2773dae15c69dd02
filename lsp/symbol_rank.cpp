#include "lsp/symbol_rank.h"

#include <algorithm>

#include "engine/text_util.h"

namespace quarvel::lsp {

namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool IsWordByte(char c) {
  return IsUpper(c) || IsLowerOrDigit(c) || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

bool IsWordStart(std::string_view name, std::size_t i) {
  if (i == 0) return true;
  const char c = name[i];
  const char before = name[i - 1];
  if (!IsWordByte(c)) return false;
  if (!IsWordByte(before)) return true;
  if (IsUpper(c) && IsLowerOrDigit(before)) return true;
  return IsUpper(c) && IsUpper(before) && i + 1 < name.size() && name[i + 1] >= 'a' &&
         name[i + 1] <= 'z';
}

TSymbolQuery::TSymbolQuery(std::string_view query) {
  // `$name` asks for the property as written in its class; names are
  // ranked without their '$'.
  if (query.starts_with('$')) query.remove_prefix(1);
  for (char c : query) words_ = words_ || IsWordByte(c);
  underscores_ = !query.empty() && query.find_first_not_of('_') == std::string_view::npos;
  lower_.reserve(query.size());
  for (std::size_t i = 0; i < query.size(); ++i) {
    lower_ += AsciiLower(query[i]);
    // Words of the query begin as words of a name do; "_" and the like
    // only separate them and match nothing themselves.
    hump_start_.push_back(IsWordStart(query, i));
  }
}

bool TSymbolQuery::WordStarts(std::string_view name) const {
  // Every query byte in order; one that begins a word of the query (and
  // the first) only at a word start of the name. Taking each at its
  // earliest place finds a match whenever there is one.
  std::size_t at = 0;
  for (std::size_t q = 0; q < lower_.size(); ++q) {
    const char c = lower_[q];
    if (!IsWordByte(c)) continue;
    const bool start = q == 0 || hump_start_[q];
    while (at < name.size() && (AsciiLower(name[at]) != c || (start && !IsWordStart(name, at))))
      ++at;
    if (at == name.size()) return false;
    ++at;
  }
  return true;
}

TMatchRank TSymbolQuery::Rank(std::string_view name) const {
  if (name.starts_with('$')) name.remove_prefix(1);
  const std::size_t n = lower_.size();
  // Punctuation alone ("!!!", "-", "\\") is part of no name: it would match
  // every name at its word starts.
  if (n > 0 && !words_) {
    // Underscores may still begin a name: `__construct` after `parent::__`.
    if (!underscores_ || !name.starts_with(lower_)) return TMatchRank::None;
    return n == name.size() ? TMatchRank::Exact : TMatchRank::Prefix;
  }
  if (n > name.size()) return TMatchRank::None;
  // Only names that hold the query's first byte somewhere are worth more.
  std::size_t i = 0;
  while (i < n && AsciiLower(name[i]) == lower_[i]) ++i;
  if (i == n) return n == name.size() ? TMatchRank::Exact : TMatchRank::Prefix;
  if (n > 0 && WordStarts(name)) return TMatchRank::WordStart;
  // A case-insensitive substring.
  for (std::size_t at = 1; at + n <= name.size(); ++at) {
    if (AsciiLower(name[at]) != lower_[0]) continue;
    std::size_t k = 1;
    while (k < n && AsciiLower(name[at + k]) == lower_[k]) ++k;
    if (k == n) return TMatchRank::Substring;
  }
  return TMatchRank::None;
}

int KindGroup(TEntityKind kind) {
  switch (kind) {
    case TEntityKind::Class:
    case TEntityKind::Interface:
    case TEntityKind::Trait:
    case TEntityKind::Enum: return 0;
    case TEntityKind::Function: return 1;
    case TEntityKind::Define: return 2;
    case TEntityKind::ClassMethod:
    case TEntityKind::InterfaceMethod:
    case TEntityKind::ClassConstant:
    case TEntityKind::Variable: return 3;
    default: return 4;
  }
}

TSymbolCandidate MakeCandidate(TMatchRank rank, TEntityKind kind, std::size_t nameLength,
                               std::string_view path, std::uint32_t index) {
  const std::uint64_t length = std::min<std::size_t>(nameLength, 0xFFFFFFFF);
  // A workspace has a property of nearly every class's name ($user,
  // $title): an exact or prefix match on one comes after the exact and
  // prefix matches of everything else, before the word starts.
  std::uint64_t order = 2 * static_cast<std::uint64_t>(rank);
  if (rank == TMatchRank::Exact || rank == TMatchRank::Prefix) {
    if (kind == TEntityKind::Variable) order += 4;
  } else {
    order += 4;
  }
  return {(order << 40) | (std::uint64_t(KindGroup(kind)) << 32) | length, path, index};
}

void KeepBest(std::vector<TSymbolCandidate>& candidates, std::size_t cap) {
  auto better = [](const TSymbolCandidate& a, const TSymbolCandidate& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.path != b.path) return a.path < b.path;
    return a.index < b.index;
  };
  if (candidates.size() > cap) {
    std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(cap),
                     candidates.end(), better);
    candidates.resize(cap);
  }
  std::sort(candidates.begin(), candidates.end(), better);
}

}  // namespace quarvel::lsp
