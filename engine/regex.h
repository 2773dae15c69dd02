// The regex facility: a thin layer over PCRE2 (8-bit, byte mode).
//
// Offsets always count from the first byte of the whole subject, also when a
// search starts further on. A match keeps the subject it was searched in
// alive through a shared pointer, so it stays valid after the caller's text or
// the pattern object are gone; all matches of one `Matches` call share one
// subject.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

using SharedText = std::shared_ptr<const std::string>;

inline SharedText MakeSharedText(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// Raised for a pattern that does not compile or cannot be studied, and for
// every search result that is neither a match nor "no match".
class ERegexException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bits of the option word.
enum RegexOption : std::uint16_t {
  roDotAll = 8,      // "." also matches a line feed
  roMultiLine = 64,  // "$" also matches before every line feed
  roUngreedy = 128,  // every quantifier's greediness is inverted
};

class IMatch;

// One (start, end) pair of one match. A view: valid while its match lives.
class ICaptureGroup {
 public:
  ICaptureGroup() = default;  // unset
  ICaptureGroup(const std::string* subject, int start, int end)
      : subject_(subject), start_(start), end_(end) {}

  bool Success() const { return start_ >= 0; }
  int Index() const { return start_; }
  int Length() const { return Success() ? end_ - start_ : 0; }
  std::string_view View() const {
    return Success() ? std::string_view(*subject_).substr(start_, end_ - start_)
                     : std::string_view();
  }
  std::string Value() const { return std::string(View()); }

 private:
  const std::string* subject_ = nullptr;
  int start_ = -1;
  int end_ = -1;
};

// The groups of one match, reached by number: 0 the whole match, 1..Count-1
// the capture groups, -1 the text before the match, -2 the text after it.
class ICaptureGroupCollection {
 public:
  explicit ICaptureGroupCollection(const IMatch& match) : match_(&match) {}
  int Count() const;
  ICaptureGroup Items(int k) const;
  ICaptureGroup operator[](int k) const { return Items(k); }

 private:
  const IMatch* match_;
};

// The result of one search.
class IMatch {
 public:
  IMatch() = default;  // unsuccessful
  // `offsets` holds (start, end) for group 0 and every capture group; -1
  // marks an unset group.
  IMatch(SharedText subject, std::vector<int> offsets)
      : subject_(std::move(subject)), offsets_(std::move(offsets)) {}

  bool Success() const { return !offsets_.empty(); }
  int Index() const { return Success() ? offsets_[0] : -1; }
  int Length() const { return Success() ? offsets_[1] - offsets_[0] : 0; }
  std::string_view View() const { return Group(0).View(); }
  std::string Value() const { return Group(0).Value(); }
  ICaptureGroupCollection Groups() const { return ICaptureGroupCollection(*this); }

  // Shorthand for Groups().Items(k).
  ICaptureGroup Group(int k) const;
  // Number of capture groups plus one; 0 for an unsuccessful match.
  int GroupCount() const { return static_cast<int>(offsets_.size() / 2); }
  const SharedText& Subject() const { return subject_; }

 private:
  SharedText subject_;
  std::vector<int> offsets_;
};

// The successive matches of one pattern over one subject.
class IMatchCollection {
 public:
  IMatchCollection() = default;
  explicit IMatchCollection(std::vector<IMatch> matches) : matches_(std::move(matches)) {}

  int Count() const { return static_cast<int>(matches_.size()); }
  const IMatch& Items(int i) const { return matches_.at(static_cast<std::size_t>(i)); }
  const IMatch& operator[](int i) const { return Items(i); }
  auto begin() const { return matches_.begin(); }
  auto end() const { return matches_.end(); }

 private:
  std::vector<IMatch> matches_;
};

// A compiled pattern. Immutable after creation and safe to search from any
// number of threads at once: per-thread search state lives in the searching
// thread, not in the pattern.
class IRegex {
  struct Key {};  // only RegexCreate makes pattern objects

 public:
  IRegex(Key, std::string pattern, std::uint16_t options);
  ~IRegex();
  IRegex(const IRegex&) = delete;
  IRegex& operator=(const IRegex&) = delete;

  const std::string& Pattern() const { return pattern_; }
  std::uint16_t Options() const { return options_; }
  int CaptureCount() const { return capture_count_; }

  bool IsMatch(const std::string& text) const;
  // Leftmost match beginning at or after `start`. Lookbehind sees the text
  // before `start`. A start below 0 or beyond the end gives an unsuccessful
  // match without searching. The text is copied once into the match.
  IMatch Match(const std::string& text, int start = 0) const;
  // The same, sharing a subject the caller already holds (no copy).
  IMatch Match(const SharedText& text, int start = 0) const;
  // The same over the first `length` bytes of the text only: the search sees
  // a subject that ends there (a `length` beyond the text is the whole text).
  IMatch Match(const SharedText& text, int start, std::size_t length) const;
  // The same over the bytes [begin, end) of the text as the whole subject
  // (lookbehind sees nothing before `begin`); offsets still count from the
  // text's first byte.
  IMatch Match(const SharedText& text, int start, std::size_t begin, std::size_t end) const;
  // All successive matches: after a match the next search starts at the
  // larger of its end and the previous search's start plus one.
  IMatchCollection Matches(const std::string& text) const;
  IMatchCollection Matches(const SharedText& text) const;

 private:
  friend std::shared_ptr<const IRegex> RegexCreate(std::string_view pattern, std::uint16_t options);

  std::string pattern_;
  std::uint16_t options_;
  int capture_count_ = 0;
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

using IRegexPtr = std::shared_ptr<const IRegex>;

// Compiles `pattern` with the option word mapped onto PCRE2's options, in
// byte mode with the built-in character tables, then JIT-compiles it.
IRegexPtr RegexCreate(std::string_view pattern, std::uint16_t options);

// Bounds the work of every following search on every thread (PCRE2's match
// limit); a search that reaches it raises ERegexException. 0 restores the
// library's default.
void SetMatchLimit(std::uint32_t limit);

// The message of a search result code, named after the classic PCRE codes
// where PCRE2 has a counterpart, else "Unknown PCRE error code %d".
std::string SearchErrorMessage(int pcre2_code);

}  // namespace quarvel
