#include "engine/bounded_search.h"

#include <string.h>  // memrchr

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "engine/patterns.h"

namespace quarvel {

namespace {

// `pattern` with every `from` replaced by `to`; there must be at least one.
IRegexPtr Rewritten(const IRegex& pattern,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> edits) {
  std::string text = pattern.Pattern();
  for (const auto& [from, to] : edits) {
    std::size_t at = text.find(from);
    if (at == std::string::npos) {
      throw ERegexException("No '" + std::string(from) + "' in '" + text + "'");
    }
    for (; at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return RegexCreate(text, pattern.Options());
}

// The function headers with possessive white space around the name: "\s+"
// after "function" and "\s*" before "(" never need to give back a space,
// since a space could only be taken again by the other of them and then
// meet the same byte after the run. Without it, a long run of white space
// after "function" costs the square of its length.
IRegexPtr PossessiveSpaces(const IRegex& pattern) {
  return Rewritten(pattern, {{R"re(function(\s+?))re", R"re(function(\s++))re"},
                             {R"re((\s*?)\((.*)\))re", R"re((\s*+)\((.*)\))re"}});
}

// `pattern` with `(?!)` put after `anchor`: the group that begins there can
// no longer match, every group keeps its number.
IRegexPtr WithoutBranch(const IRegex& pattern, std::string_view anchor) {
  std::string text = pattern.Pattern();
  const std::size_t at = text.find(anchor);
  if (at == std::string::npos || text.find(anchor, at + 1) != std::string::npos) {
    throw ERegexException("No single branch '" + std::string(anchor) + "' in '" + text + "'");
  }
  text.insert(at + 1, "(?!)");
  return RegexCreate(text, pattern.Options());
}

struct TVariants {
  IRegexPtr functionHeader;
  IRegexPtr classMethodHeader;
  IRegexPtr interfaceMethodHeader;
  // The class header without "implements ... {" and the interface header
  // without "extends ... {": both scan for a "{".
  IRegexPtr classHeader;
  IRegexPtr interfaceHeader;
  // The parameter pattern without its quoted default value, which scans for
  // a '"' before a "," or the end.
  IRegexPtr parameter;
};

const TVariants& Variants() {
  static const TVariants variants = [] {
    const TPatternCatalogue& p = Patterns();
    TVariants v;
    v.functionHeader = PossessiveSpaces(*p.FunctionHeaderPattern);
    v.classMethodHeader = PossessiveSpaces(*p.ClassMethodHeaderPattern);
    v.interfaceMethodHeader = PossessiveSpaces(*p.InterfaceMethodHeaderPattern);
    v.classHeader = WithoutBranch(*p.ClassHeaderPattern, pattern::ClassHeader::ImplementsBranch);
    v.interfaceHeader =
        WithoutBranch(*p.InterfaceHeaderPattern, pattern::InterfaceHeader::ExtendsBranch);
    v.parameter = WithoutBranch(*p.ParameterPattern, pattern::Parameter::QuotedValueBranch);
    return v;
  }();
  return variants;
}

// One past the last byte of `text` that is `c`, or 0 (memrchr: the
// library's find_last_of calls memchr once per byte).
std::size_t PastLastOf(std::string_view text, char c) {
#if defined(__GLIBC__)
  const void* last = memrchr(text.data(), c, text.size());
  return last ? static_cast<std::size_t>(static_cast<const char*>(last) - text.data()) + 1 : 0;
#else
  const std::size_t last = text.rfind(c);
  return last == std::string_view::npos ? 0 : last + 1;
#endif
}

std::size_t PastLastOf(std::string_view text, char a, char b) {
  return std::max(PastLastOf(text, a), PastLastOf(text, b));
}

// One past the last '"' that a quoted parameter default can end with: one
// followed by a ",", by the end, or by a final line feed (where "$" holds).
std::size_t PastLastClosingQuote(std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t q = n; q-- > 0;) {
    if (text[q] != '"') continue;
    if (q + 1 == n || text[q + 1] == ',' || (q + 2 == n && text[q + 1] == '\n')) return q + 1;
  }
  return 0;
}

}  // namespace

TPatternSearch::TPatternSearch(const IRegex& pattern, SharedText text, std::size_t begin,
                               std::size_t end)
    : pattern_(&pattern),
      text_(std::move(text)),
      begin_(std::min(begin, text_->size())),
      end_(std::max(begin_, std::min(end, text_->size()))),
      limit_(end_ - begin_) {
  const TPatternCatalogue& p = Patterns();
  // Limits are found within the subject and count from its start.
  const std::string_view s = std::string_view(*text_).substr(begin_, end_ - begin_);
  if (&pattern == p.FunctionHeaderPattern.get()) {
    // Every match ends with ")".
    pattern_ = Variants().functionHeader.get();
    limit_ = PastLastOf(s, ')');
  } else if (&pattern == p.ClassMethodHeaderPattern.get()) {
    pattern_ = Variants().classMethodHeader.get();
    limit_ = PastLastOf(s, ')');
  } else if (&pattern == p.InterfaceMethodHeaderPattern.get()) {
    pattern_ = Variants().interfaceMethodHeader.get();
    limit_ = PastLastOf(s, ')');
  } else if (&pattern == p.DefinePattern.get()) {
    limit_ = PastLastOf(s, ')');
  } else if (&pattern == p.MemberVariablePattern.get()) {
    limit_ = PastLastOf(s, ';');
  } else if (&pattern == p.ClassConstantPattern.get()) {
    limit_ = PastLastOf(s, '\'', '"');
  } else if (&pattern == p.ClassHeaderPattern.get()) {
    // A header that takes the "implements" branch ends before a "{", and no
    // other match holds a "{" or runs over one: up to the last "{" the
    // pattern's subject can end there.
    variant_ = Variants().classHeader.get();
    limit_ = PastLastOf(s, '{');
  } else if (&pattern == p.InterfaceHeaderPattern.get()) {
    variant_ = Variants().interfaceHeader.get();
    limit_ = PastLastOf(s, '{');
  } else if (&pattern == p.ParameterPattern.get()) {
    // The quoted branch ends at a '"' before "," or the end; every start
    // succeeds through the other branches, so the one search that can start
    // before that quote and scan past it is followed by searches beyond it.
    // The pattern reads "$": its subject is never bounded.
    variant_ = Variants().parameter.get();
    limit_ = PastLastClosingQuote(s);
    whole_text_before_limit_ = true;
  }
}

IMatch TPatternSearch::Match(int start) const {
  if (start < static_cast<int>(begin_) || static_cast<std::size_t>(start) > end_) return {};
  // The library's refusal of a subject that offsets cannot address.
  if (text_->size() > static_cast<std::size_t>(INT_MAX)) return pattern_->Match(text_, start);
  const auto from = static_cast<std::size_t>(start);
  const std::size_t limit = begin_ + limit_;
  if (!variant_) {
    if (from >= limit && limit < end_) return {};
    return pattern_->Match(text_, start, begin_, limit);
  }
  if (from < limit) {
    if (whole_text_before_limit_) return pattern_->Match(text_, start, begin_, end_);
    IMatch match = pattern_->Match(text_, start, begin_, limit);
    if (match.Success()) return match;
  }
  return variant_->Match(text_, static_cast<int>(std::max(from, limit)), begin_, end_);
}

}  // namespace quarvel
