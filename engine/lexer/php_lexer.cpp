#include "engine/lexer/php_lexer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>

namespace quarvel {

namespace {

// Byte classes of PHP's lexical rules. Every byte from 0x80 up counts as a
// letter of a name, which lets UTF-8 (or any other encoding) through.
enum : std::uint8_t {
  kLabelStart = 1,  // [a-zA-Z_\x80-\xff]
  kLabelChar = 2,   // [a-zA-Z0-9_\x80-\xff]
  kDigit = 4,       // [0-9]
  kSpace = 8,       // [ \t\n\r]
  kHexDigit = 16,   // [0-9a-fA-F]
  kOctDigit = 32,   // [0-7]
  kBinDigit = 64,   // [01]
};

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int i = 0; i < 256; ++i) {
    std::uint8_t k = 0;
    if ((i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z') || i == '_' || i >= 0x80) {
      k |= kLabelStart | kLabelChar;
    }
    if (i >= '0' && i <= '9') k |= kLabelChar | kDigit | kHexDigit;
    if (i >= '0' && i <= '7') k |= kOctDigit;
    if (i == '0' || i == '1') k |= kBinDigit;
    if ((i >= 'a' && i <= 'f') || (i >= 'A' && i <= 'F')) k |= kHexDigit;
    if (i == ' ' || i == '\t' || i == '\n' || i == '\r') k |= kSpace;
    classes[static_cast<std::size_t>(i)] = k;
  }
  return classes;
}
constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

inline bool Is(unsigned char c, std::uint8_t cls) { return (kClasses[c] & cls) != 0; }

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The keywords, all spellings lower case; the lookup folds case.
struct TKeyword {
  std::string_view word;
  TTokenId id;
};
constexpr TKeyword kKeywords[] = {
    {"exit", TTokenId::T_EXIT},
    {"die", TTokenId::T_EXIT},
    {"fn", TTokenId::T_FN},
    {"function", TTokenId::T_FUNCTION},
    {"const", TTokenId::T_CONST},
    {"return", TTokenId::T_RETURN},
    {"yield", TTokenId::T_YIELD},
    {"try", TTokenId::T_TRY},
    {"catch", TTokenId::T_CATCH},
    {"finally", TTokenId::T_FINALLY},
    {"throw", TTokenId::T_THROW},
    {"if", TTokenId::T_IF},
    {"elseif", TTokenId::T_ELSEIF},
    {"endif", TTokenId::T_ENDIF},
    {"else", TTokenId::T_ELSE},
    {"while", TTokenId::T_WHILE},
    {"endwhile", TTokenId::T_ENDWHILE},
    {"do", TTokenId::T_DO},
    {"for", TTokenId::T_FOR},
    {"endfor", TTokenId::T_ENDFOR},
    {"foreach", TTokenId::T_FOREACH},
    {"endforeach", TTokenId::T_ENDFOREACH},
    {"declare", TTokenId::T_DECLARE},
    {"enddeclare", TTokenId::T_ENDDECLARE},
    {"instanceof", TTokenId::T_INSTANCEOF},
    {"as", TTokenId::T_AS},
    {"switch", TTokenId::T_SWITCH},
    {"match", TTokenId::T_MATCH},
    {"endswitch", TTokenId::T_ENDSWITCH},
    {"case", TTokenId::T_CASE},
    {"default", TTokenId::T_DEFAULT},
    {"break", TTokenId::T_BREAK},
    {"continue", TTokenId::T_CONTINUE},
    {"goto", TTokenId::T_GOTO},
    {"echo", TTokenId::T_ECHO},
    {"print", TTokenId::T_PRINT},
    {"class", TTokenId::T_CLASS},
    {"interface", TTokenId::T_INTERFACE},
    {"trait", TTokenId::T_TRAIT},
    {"enum", TTokenId::T_ENUM},
    {"extends", TTokenId::T_EXTENDS},
    {"implements", TTokenId::T_IMPLEMENTS},
    {"new", TTokenId::T_NEW},
    {"clone", TTokenId::T_CLONE},
    {"var", TTokenId::T_VAR},
    {"eval", TTokenId::T_EVAL},
    {"include", TTokenId::T_INCLUDE},
    {"include_once", TTokenId::T_INCLUDE_ONCE},
    {"require", TTokenId::T_REQUIRE},
    {"require_once", TTokenId::T_REQUIRE_ONCE},
    {"namespace", TTokenId::T_NAMESPACE},
    {"use", TTokenId::T_USE},
    {"insteadof", TTokenId::T_INSTEADOF},
    {"global", TTokenId::T_GLOBAL},
    {"isset", TTokenId::T_ISSET},
    {"empty", TTokenId::T_EMPTY},
    {"__halt_compiler", TTokenId::T_HALT_COMPILER},
    {"static", TTokenId::T_STATIC},
    {"abstract", TTokenId::T_ABSTRACT},
    {"final", TTokenId::T_FINAL},
    {"private", TTokenId::T_PRIVATE},
    {"protected", TTokenId::T_PROTECTED},
    {"public", TTokenId::T_PUBLIC},
    {"readonly", TTokenId::T_READONLY},
    {"unset", TTokenId::T_UNSET},
    {"list", TTokenId::T_LIST},
    {"array", TTokenId::T_ARRAY},
    {"callable", TTokenId::T_CALLABLE},
    {"__class__", TTokenId::T_CLASS_C},
    {"__trait__", TTokenId::T_TRAIT_C},
    {"__function__", TTokenId::T_FUNC_C},
    {"__method__", TTokenId::T_METHOD_C},
    {"__line__", TTokenId::T_LINE},
    {"__file__", TTokenId::T_FILE},
    {"__dir__", TTokenId::T_DIR},
    {"__namespace__", TTokenId::T_NS_C},
    {"or", TTokenId::T_LOGICAL_OR},
    {"and", TTokenId::T_LOGICAL_AND},
    {"xor", TTokenId::T_LOGICAL_XOR},
};
constexpr std::size_t kLongestKeyword = 15;  // __halt_compiler

// An open-addressing table over the keywords, keyed by a hash of the
// lower-case word, so that a name costs one or two comparisons.
class TKeywordTable {
 public:
  TKeywordTable() {
    slots_.fill(-1);
    for (std::size_t k = 0; k < std::size(kKeywords); ++k) {
      std::size_t slot = Hash(kKeywords[k].word.data(), kKeywords[k].word.size());
      while (slots_[slot] >= 0) slot = (slot + 1) % kSlots;
      slots_[slot] = static_cast<std::int16_t>(k);
    }
  }

  // The keyword spelt by `lower` (already lower case), or T_STRING.
  TTokenId Find(const char* lower, std::size_t length) const {
    for (std::size_t slot = Hash(lower, length);; slot = (slot + 1) % kSlots) {
      const int k = slots_[slot];
      if (k < 0) return TTokenId::T_STRING;
      const std::string_view word = kKeywords[k].word;
      if (word.size() == length && std::memcmp(word.data(), lower, length) == 0) {
        return kKeywords[k].id;
      }
    }
  }

 private:
  static constexpr std::size_t kSlots = 256;
  static std::size_t Hash(const char* s, std::size_t n) {
    const auto u = [s](std::size_t i) {
      return static_cast<std::size_t>(static_cast<unsigned char>(s[i]));
    };
    return (n * 7 + u(0) * 31 + u(n - 1) * 11 + u(n / 2) * 3 + u(1)) % kSlots;
  }
  std::array<std::int16_t, kSlots> slots_{};
};

TTokenId KeywordOf(const char* s, std::size_t n) {
  if (n < 2 || n > kLongestKeyword) return TTokenId::T_STRING;
  static const TKeywordTable table;
  char lower[kLongestKeyword];
  for (std::size_t i = 0; i < n; ++i) {
    // A byte from 0x80 up never belongs to a keyword; leave it as it is.
    lower[i] = Lower(s[i]);
  }
  return table.Find(lower, n);
}

// Whether the value of an integer literal (digits `from`..`to` in `base`,
// underscores skipped) is above PHP_INT_MAX: such a literal is a float.
// An octal literal written with a leading 0 counts only up to its first 8 or
// 9, as PHP reads it.
bool AboveIntMax(const char* s, std::size_t from, std::size_t to, unsigned base, bool stopAt8) {
  // Short literals cannot reach 2^63 (the count includes a leading 0 and
  // underscores): 18 decimal, 15 hexadecimal, 20 octal, 62 binary digits.
  const std::size_t safe = base == 10 ? 18 : base == 16 ? 15 : base == 8 ? 20 : 62;
  if (to - from <= safe) return false;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (std::size_t k = from; k < to; ++k) {
    const char c = s[k];
    if (c == '_') continue;
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else {
      digit = static_cast<unsigned>(Lower(c) - 'a' + 10);
    }
    if (stopAt8 && digit >= 8) break;
    if (value > (kMax - digit) / base) return true;
    value = value * base + digit;
  }
  return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// A view of the text with PHP's end-of-text byte: reading at or past the end
// gives 0, which no rule takes as a letter, digit, quote or operator.
class TBytes {
 public:
  explicit TBytes(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()) {}
  unsigned char operator[](std::size_t i) const { return i < n_ ? p_[i] : 0; }
  std::size_t size() const { return n_; }
  const char* data() const { return reinterpret_cast<const char*>(p_); }

  // The end of the run of bytes of class `cls` from i.
  std::size_t RunEnd(std::size_t i, std::uint8_t cls) const {
    while (i < n_ && Is(p_[i], cls)) ++i;
    return i;
  }
  std::size_t LabelEnd(std::size_t i) const { return RunEnd(i, kLabelChar); }
  std::size_t SpacesEnd(std::size_t i) const { return RunEnd(i, kSpace); }
  std::size_t BlanksEnd(std::size_t i) const {  // [ \t]*
    while (i < n_ && (p_[i] == ' ' || p_[i] == '\t')) ++i;
    return i;
  }
  // Digits of class `cls` with single underscores between them, from i
  // (PHP's [0-9]+(_[0-9]+)*); i itself when there is no digit at i.
  std::size_t DigitsEnd(std::size_t i, std::uint8_t cls) const {
    if (!(i < n_ && Is(p_[i], cls))) return i;
    ++i;
    for (;;) {
      if (i < n_ && Is(p_[i], cls)) {
        ++i;
      } else if (i + 1 < n_ && p_[i] == '_' && Is(p_[i + 1], cls)) {
        i += 2;
      } else {
        return i;
      }
    }
  }
  // Whether the bytes at i spell `lower` in any case.
  bool HasWordAt(std::size_t i, std::string_view lower) const {
    if (i > n_ || n_ - i < lower.size()) return false;
    for (std::size_t k = 0; k < lower.size(); ++k) {
      if (Lower(static_cast<char>(p_[i + k])) != lower[k]) return false;
    }
    return true;
  }

  // An integer literal at i (which holds a digit): its end and base; 10 for
  // a decimal one, which is octal when it begins with 0.
  struct TInteger {
    std::size_t end;
    unsigned base;
  };
  TInteger Integer(std::size_t i) const {
    if (p_[i] == '0') {
      const unsigned char x = (*this)[i + 1] | 0x20;
      const std::uint8_t cls = x == 'x'   ? kHexDigit
                               : x == 'b' ? kBinDigit
                               : x == 'o' ? kOctDigit
                                          : 0;
      if (cls != 0) {
        const std::size_t end = DigitsEnd(i + 2, cls);
        if (end > i + 2) return {end, x == 'x' ? 16u : x == 'b' ? 2u : 8u};
      }
    }
    return {DigitsEnd(i, kDigit), 10};
  }

  // The single-line comment from i, whose text starts at `from`: it ends
  // before a line break or before "?>".
  std::size_t LineCommentEnd(std::size_t from) const {
    std::size_t k = from;
    while (k < n_) {
      const unsigned char c = p_[k];
      if (c == '\n' || c == '\r' || (c == '?' && k + 1 < n_ && p_[k + 1] == '>')) break;
      ++k;
    }
    return k;
  }
  // The end of a block comment whose closing "*/" is searched from `from`;
  // the end of the text when it has none.
  std::size_t BlockCommentEnd(std::size_t from) const {
    std::size_t k = from;
    while (k < n_) {
      const void* star = std::memchr(p_ + k, '*', n_ - k);
      if (star == nullptr) return n_;
      k = static_cast<std::size_t>(static_cast<const unsigned char*>(star) - p_) + 1;
      if (k < n_ && p_[k] == '/') return k + 1;
    }
    return n_;
  }

  // The end of a piece of string text from k in "..." or `...` (close is the
  // closing byte): it stops at the closing byte, at "$" before a name or
  // "{", at "{$", or at the end of the text. A backslash takes the next byte.
  std::size_t InterpolatedEnd(std::size_t k, unsigned char close) const {
    while (k < n_) {
      const unsigned char c = p_[k];
      if (c == close) return k;
      if (c == '$') {
        if (k + 1 < n_ && (Is(p_[k + 1], kLabelStart) || p_[k + 1] == '{')) return k;
      } else if (c == '{') {
        if (k + 1 < n_ && p_[k + 1] == '$') return k;
      } else if (c == '\\') {
        if (k + 1 < n_) ++k;
      }
      ++k;
    }
    return n_;
  }

 private:
  const unsigned char* p_;
  std::size_t n_;
};

// The cast spelt by `word` (lower case), or Char when none.
TTokenId CastOf(std::string_view word) {
  if (word == "int" || word == "integer") return TTokenId::T_INT_CAST;
  if (word == "double" || word == "float" || word == "real") return TTokenId::T_DOUBLE_CAST;
  if (word == "string" || word == "binary") return TTokenId::T_STRING_CAST;
  if (word == "array") return TTokenId::T_ARRAY_CAST;
  if (word == "object") return TTokenId::T_OBJECT_CAST;
  if (word == "bool" || word == "boolean") return TTokenId::T_BOOL_CAST;
  if (word == "unset") return TTokenId::T_UNSET_CAST;
  return TTokenId::Char;
}

}  // namespace

TPhpLexer::TPhpLexer(std::string_view text) : text_(text) {}

void TPhpLexer::Emit(TToken& token, TTokenId id, std::size_t end) {
  token.id = id;
  token.offset = static_cast<std::uint32_t>(pos_);
  token.length = static_cast<std::uint32_t>(end - pos_);
  pos_ = end;
}

bool TPhpLexer::Next(TToken& token) {
  if (halt_countdown_ < 0) {
    // No __halt_compiler yet, the common case; code the most common mode.
    if (mode_ == EMode::Code && pos_ < text_.size()) {
      ScanCode(token);
    } else if (!Scan(token)) {
      return false;
    }
    if (token.id == TTokenId::T_HALT_COMPILER) halt_countdown_ = 3;
    return true;
  }
  if (halted_) return false;
  if (halt_countdown_ == 0) {
    // The third token after __halt_compiler was the last one: the rest of
    // the text is data, handed out as one piece of inline HTML.
    halted_ = true;
    if (pos_ >= text_.size()) return false;
    Emit(token, TTokenId::T_INLINE_HTML, text_.size());
    return true;
  }
  // Counting down the tokens after __halt_compiler (a second one counts as
  // one of them).
  if (!Scan(token)) return false;
  if (token.id != TTokenId::T_WHITESPACE && token.id != TTokenId::T_COMMENT &&
      token.id != TTokenId::T_DOC_COMMENT && token.id != TTokenId::T_OPEN_TAG) {
    --halt_countdown_;
  }
  return true;
}

bool TPhpLexer::Scan(TToken& token) {
  for (;;) {
    if (pos_ >= text_.size()) return false;
    switch (mode_) {
      case EMode::Html: ScanHtml(token); return true;
      case EMode::Code: ScanCode(token); return true;
      case EMode::Property:
        if (ScanProperty(token)) return true;
        break;  // popped: the same bytes again in the mode below
      case EMode::DoubleQuotes: ScanInterpolated(token, '"'); return true;
      case EMode::Backquotes: ScanInterpolated(token, '`'); return true;
      case EMode::Heredoc: ScanHeredocBody(token, false); return true;
      case EMode::Nowdoc: ScanHeredocBody(token, true); return true;
      case EMode::EndHeredoc:
        // The marker PHP takes may reach past the end of the text (PHP then
        // reads the padding behind its buffer); the text ends it here.
        Emit(token, TTokenId::T_END_HEREDOC, std::min(pos_ + end_marker_length_, text_.size()));
        labels_.pop_back();
        failed_labels_ = std::min(failed_labels_, labels_.size());
        mode_ = EMode::Code;
        return true;
      case EMode::VarName:
        if (ScanVarName(token)) return true;
        break;
      case EMode::VarOffset: ScanVarOffset(token); return true;
    }
  }
}

void TPhpLexer::ScanHtml(TToken& token) {
  const TBytes s(text_);
  const std::size_t n = s.size();
  const std::size_t i = pos_;
  if (s[i] == '<' && s[i + 1] == '?') {
    mode_ = EMode::Code;
    if (s[i + 2] == '=') return Emit(token, TTokenId::T_OPEN_TAG_WITH_ECHO, i + 3);
    if (s.HasWordAt(i + 2, "php")) {
      const std::size_t e = i + 5;
      // "<?php" takes one blank or line break with it; at the end of the
      // text it stands alone; before anything else it is "<?" and a name.
      if (e == n) return Emit(token, TTokenId::T_OPEN_TAG, e);
      const unsigned char c = s[e];
      if (c == ' ' || c == '\t' || c == '\n') return Emit(token, TTokenId::T_OPEN_TAG, e + 1);
      if (c == '\r') return Emit(token, TTokenId::T_OPEN_TAG, s[e + 1] == '\n' ? e + 2 : e + 1);
    }
    return Emit(token, TTokenId::T_OPEN_TAG, i + 2);
  }
  // Inline HTML runs up to the next "<?" (short open tags are on).
  std::size_t k = i + 1;
  for (;;) {
    const void* lt = k < n ? std::memchr(s.data() + k, '<', n - k) : nullptr;
    if (lt == nullptr) {
      k = n;
      break;
    }
    k = static_cast<std::size_t>(static_cast<const char*>(lt) - s.data());
    if (s[k + 1] == '?') break;
    ++k;
  }
  Emit(token, TTokenId::T_INLINE_HTML, k);
}

namespace {

// Matches b?"<<<"[ \t]*(LABEL|'LABEL'|"LABEL")NEWLINE from i (at the first
// "<"): the end of the opening line, the marker and whether it is a nowdoc.
bool HeredocStart(const TBytes& s, std::size_t i, std::size_t& end, std::size_t& label,
                  std::size_t& labelLength, bool& nowdoc) {
  if (!(s[i] == '<' && s[i + 1] == '<' && s[i + 2] == '<')) return false;
  std::size_t k = s.BlanksEnd(i + 3);
  const unsigned char quote = s[k] == '\'' || s[k] == '"' ? s[k] : 0;
  if (quote != 0) ++k;
  if (!Is(s[k], kLabelStart)) return false;
  label = k;
  k = s.LabelEnd(k + 1);
  labelLength = k - label;
  if (quote != 0) {
    if (s[k] != quote) return false;
    ++k;
  }
  if (s[k] == '\r') {
    k += s[k + 1] == '\n' ? 2 : 1;
  } else if (s[k] == '\n') {
    ++k;
  } else {
    return false;
  }
  end = k;
  nowdoc = quote == '\'';
  return true;
}

// Whether a closing marker `label` stands at k: PHP wants at least one byte
// after it, and that byte must not continue a name.
bool MarkerAt(const TBytes& s, std::size_t k, std::size_t label, std::size_t length) {
  return Is(s[k], kLabelStart) && length < s.size() - k &&
         std::memcmp(s.data() + k, s.data() + label, length) == 0 && !Is(s[k + length], kLabelChar);
}

// Whether the blanks [from, to) hold both tabs and spaces.
bool MixedIndent(const TBytes& s, std::size_t from, std::size_t to) {
  bool tab = false;
  bool space = false;
  for (std::size_t k = from; k < to; ++k) (s[k] == '\t' ? tab : space) = true;
  return tab && space;
}

}  // namespace

void TPhpLexer::EndAt(std::size_t indent, bool mixedIndent) {
  if (!labels_.back().nowdoc) {
    ++marker_count_;
    last_marker_indent_ = indent;
  }
  if (mixedIndent) ScanAheadFails();
  const TLabel& label = labels_.back();
  // A nowdoc has no look-ahead: its own indentation counts.
  const bool early = !label.nowdoc && label.fail_indent != kNotFailed;
  end_marker_length_ = (early ? std::size_t{label.fail_indent} : indent) + label.length;
  mode_ = EMode::EndHeredoc;
}

void TPhpLexer::ScanAheadFails() {
  for (std::size_t k = failed_labels_; k < labels_.size(); ++k) {
    TLabel& label = labels_[k];
    label.fail_indent =
        marker_count_ > label.start_marker ? static_cast<std::uint32_t>(last_marker_indent_) : 0;
  }
  failed_labels_ = labels_.size();
}

void TPhpLexer::CloseBracket(char c) {
  const char open = c == ')' ? '(' : c == ']' ? '[' : '{';
  if (nesting_.empty() || nesting_.back() != open) {
    // Unmatched: PHP keeps what is open.
    ScanAheadFails();
  } else {
    nesting_.pop_back();
  }
}

void TPhpLexer::CheckEscapes(std::size_t from, std::size_t to) {
  // Only a look-ahead that is still running can stop at a bad escape.
  if (failed_labels_ == labels_.size()) return;
  const TBytes s(text_);
  std::size_t k = from;
  while (k < to) {
    const void* slash = std::memchr(s.data() + k, '\\', to - k);
    if (slash == nullptr) return;
    k = static_cast<std::size_t>(static_cast<const char*>(slash) - s.data());
    if (k + 1 >= to) return;
    if (s[k + 1] != 'u' || k + 2 >= to || s[k + 2] != '{') {
      k += 2;  // the backslash and the byte it escapes
      continue;
    }
    // \u{hex digits}, at most U+10FFFF.
    std::size_t j = k + 3;
    std::uint32_t value = 0;
    bool valid = true;
    while (j < to && s[j] != '}') {
      if (!Is(s[j], kHexDigit)) {
        valid = false;
        break;
      }
      const unsigned char d = s[j];
      const std::uint32_t digit = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
      value = std::min<std::uint32_t>(value * 16 + digit, 0x110000);
      ++j;
    }
    if (!valid || j >= to || j == k + 3 || value > 0x10FFFF) {
      ScanAheadFails();
      return;
    }
    k = j + 1;
  }
}

void TPhpLexer::ScanCode(TToken& token) {
  const TBytes s(text_);
  const std::size_t i = pos_;
  const unsigned char c = s[i];
  const unsigned char c1 = s[i + 1];
  const unsigned char c2 = s[i + 2];
  using T = TTokenId;
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r': return Emit(token, T::T_WHITESPACE, s.SpacesEnd(i + 1));
    case '$':
      if (Is(c1, kLabelStart)) return Emit(token, T::T_VARIABLE, s.LabelEnd(i + 2));
      return Emit(token, T::Char, i + 1);
    case '-':
      if (c1 == '>') {
        Push(EMode::Property);
        return Emit(token, T::T_OBJECT_OPERATOR, i + 2);
      }
      if (c1 == '-') return Emit(token, T::T_DEC, i + 2);
      if (c1 == '=') return Emit(token, T::T_MINUS_EQUAL, i + 2);
      return Emit(token, T::Char, i + 1);
    case '?':
      if (c1 == '-' && c2 == '>') {
        Push(EMode::Property);
        return Emit(token, T::T_NULLSAFE_OBJECT_OPERATOR, i + 3);
      }
      if (c1 == '?')
        return Emit(token, c2 == '=' ? T::T_COALESCE_EQUAL : T::T_COALESCE,
                    c2 == '=' ? i + 3 : i + 2);
      if (c1 == '>') {
        // "?>" takes the line break after it.
        std::size_t e = i + 2;
        if (s[e] == '\r') {
          e += s[e + 1] == '\n' ? 2 : 1;
        } else if (s[e] == '\n') {
          ++e;
        }
        mode_ = EMode::Html;
        return Emit(token, T::T_CLOSE_TAG, e);
      }
      return Emit(token, T::Char, i + 1);
    case '#':
      if (c1 == '[') {
        OpenBracket('[');
        return Emit(token, T::T_ATTRIBUTE, i + 2);
      }
      return Emit(token, T::T_COMMENT, s.LineCommentEnd(i + 1));
    case '/':
      if (c1 == '*') {
        const bool doc = c2 == '*' && Is(s[i + 3], kSpace);
        return Emit(token, doc ? T::T_DOC_COMMENT : T::T_COMMENT, s.BlockCommentEnd(i + 2));
      }
      if (c1 == '/') return Emit(token, T::T_COMMENT, s.LineCommentEnd(i + 2));
      if (c1 == '=') return Emit(token, T::T_DIV_EQUAL, i + 2);
      return Emit(token, T::Char, i + 1);
    case '\'':
    case '"': return ScanQuoted(token, i);
    case '`': mode_ = EMode::Backquotes; return Emit(token, T::Char, i + 1);
    case '<': {
      std::size_t end = 0;
      std::size_t label = 0;
      std::size_t length = 0;
      bool nowdoc = false;
      if (c1 == '<' && HeredocStart(s, i, end, label, length, nowdoc)) {
        return StartHeredoc(token, end, label, length, nowdoc);
      }
      if (c1 == '<')
        return Emit(token, c2 == '=' ? T::T_SL_EQUAL : T::T_SL, c2 == '=' ? i + 3 : i + 2);
      if (c1 == '=')
        return Emit(token, c2 == '>' ? T::T_SPACESHIP : T::T_IS_SMALLER_OR_EQUAL,
                    c2 == '>' ? i + 3 : i + 2);
      if (c1 == '>') return Emit(token, T::T_IS_NOT_EQUAL, i + 2);
      return Emit(token, T::Char, i + 1);
    }
    case '>':
      if (c1 == '>')
        return Emit(token, c2 == '=' ? T::T_SR_EQUAL : T::T_SR, c2 == '=' ? i + 3 : i + 2);
      if (c1 == '=') return Emit(token, T::T_IS_GREATER_OR_EQUAL, i + 2);
      return Emit(token, T::Char, i + 1);
    case '=':
      if (c1 == '=')
        return Emit(token, c2 == '=' ? T::T_IS_IDENTICAL : T::T_IS_EQUAL,
                    c2 == '=' ? i + 3 : i + 2);
      if (c1 == '>') return Emit(token, T::T_DOUBLE_ARROW, i + 2);
      return Emit(token, T::Char, i + 1);
    case '!':
      if (c1 == '=')
        return Emit(token, c2 == '=' ? T::T_IS_NOT_IDENTICAL : T::T_IS_NOT_EQUAL,
                    c2 == '=' ? i + 3 : i + 2);
      return Emit(token, T::Char, i + 1);
    case '+':
      if (c1 == '+') return Emit(token, T::T_INC, i + 2);
      if (c1 == '=') return Emit(token, T::T_PLUS_EQUAL, i + 2);
      return Emit(token, T::Char, i + 1);
    case '*':
      if (c1 == '*')
        return Emit(token, c2 == '=' ? T::T_POW_EQUAL : T::T_POW, c2 == '=' ? i + 3 : i + 2);
      if (c1 == '=') return Emit(token, T::T_MUL_EQUAL, i + 2);
      return Emit(token, T::Char, i + 1);
    case '.':
      if (c1 == '.' && c2 == '.') return Emit(token, T::T_ELLIPSIS, i + 3);
      if (c1 == '=') return Emit(token, T::T_CONCAT_EQUAL, i + 2);
      if (Is(c1, kDigit)) return ScanNumber(token);
      return Emit(token, T::Char, i + 1);
    case '%': return c1 == '=' ? Emit(token, T::T_MOD_EQUAL, i + 2) : Emit(token, T::Char, i + 1);
    case '^': return c1 == '=' ? Emit(token, T::T_XOR_EQUAL, i + 2) : Emit(token, T::Char, i + 1);
    case '|':
      if (c1 == '|') return Emit(token, T::T_BOOLEAN_OR, i + 2);
      if (c1 == '=') return Emit(token, T::T_OR_EQUAL, i + 2);
      return Emit(token, T::Char, i + 1);
    case ':':
      return c1 == ':' ? Emit(token, T::T_PAAMAYIM_NEKUDOTAYIM, i + 2)
                       : Emit(token, T::Char, i + 1);
    case '&': {
      if (c1 == '&') return Emit(token, T::T_BOOLEAN_AND, i + 2);
      if (c1 == '=') return Emit(token, T::T_AND_EQUAL, i + 2);
      // The kind depends on what follows the blanks after it.
      const std::size_t k = s.SpacesEnd(i + 1);
      const bool followed = s[k] == '$' || (s[k] == '.' && s[k + 1] == '.' && s[k + 2] == '.');
      return Emit(token,
                  followed ? T::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG
                           : T::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG,
                  i + 1);
    }
    case '(': {
      // A cast: "(" [ \t]* type [ \t]* ")".
      const std::size_t w = s.BlanksEnd(i + 1);
      std::size_t k = w;
      char word[8];
      while (k < s.size() && k - w < sizeof word &&
             ((s[k] | 0x20) >= 'a' && (s[k] | 0x20) <= 'z')) {
        word[k - w] = static_cast<char>(s[k] | 0x20);
        ++k;
      }
      if (k > w && !Is(s[k], kLabelChar)) {
        const TTokenId cast = CastOf(std::string_view(word, k - w));
        const std::size_t close = s.BlanksEnd(k);
        if (cast != T::Char && s[close] == ')') return Emit(token, cast, close + 1);
      }
      OpenBracket('(');
      return Emit(token, T::Char, i + 1);
    }
    case '{':
      Push(EMode::Code);
      OpenBracket('{');
      return Emit(token, T::Char, i + 1);
    case '}':
      Pop();
      CloseBracket('}');
      return Emit(token, T::Char, i + 1);
    case '[': OpenBracket('['); return Emit(token, T::Char, i + 1);
    case ')':
    case ']': CloseBracket(static_cast<char>(c)); return Emit(token, T::Char, i + 1);
    case '\\':
      if (Is(c1, kLabelStart)) return Emit(token, T::T_NAME_FULLY_QUALIFIED, NameEnd(i + 1));
      return Emit(token, T::T_NS_SEPARATOR, i + 1);
    case ';':
    case ',':
    case '~':
    case '@': return Emit(token, T::Char, i + 1);
    default: break;
  }
  if (Is(c, kDigit)) return ScanNumber(token);
  if (!Is(c, kLabelStart)) return Emit(token, T::T_BAD_CHARACTER, i + 1);
  if (c == 'b' || c == 'B') {
    // b'...', b"..." and b<<< are the same strings as without the b.
    if (c1 == '\'' || c1 == '"') return ScanQuoted(token, i + 1);
    std::size_t end = 0;
    std::size_t label = 0;
    std::size_t length = 0;
    bool nowdoc = false;
    if (c1 == '<' && HeredocStart(s, i + 1, end, label, length, nowdoc)) {
      return StartHeredoc(token, end, label, length, nowdoc);
    }
  }
  const std::size_t e = s.LabelEnd(i + 1);
  if (s[e] == '\\' && Is(s[e + 1], kLabelStart)) {
    const bool relative = e - i == 9 && s.HasWordAt(i, "namespace");
    return Emit(token, relative ? T::T_NAME_RELATIVE : T::T_NAME_QUALIFIED, NameEnd(e + 1));
  }
  TTokenId id = KeywordOf(s.data() + i, e - i);
  if (id == T::T_YIELD) {
    // "yield from" is one token when "from" is a whole word (the end of the
    // text counts as a byte that ends it).
    if (Is(s[e], kSpace)) {
      const std::size_t k = s.SpacesEnd(e + 1);
      if (s.HasWordAt(k, "from") && !Is(s[k + 4], kLabelChar)) {
        return Emit(token, T::T_YIELD_FROM, k + 4);
      }
    }
  } else if (id == T::T_ENUM) {
    // "enum" is a keyword only before blanks and a name, and not before
    // "extends" or "implements".
    id = T::T_STRING;
    if (Is(s[e], kSpace)) {
      const std::size_t k = s.SpacesEnd(e + 1);
      if (!s.HasWordAt(k, "extends") && !s.HasWordAt(k, "implements") && Is(s[k], kLabelStart)) {
        id = T::T_ENUM;
      }
    }
  }
  Emit(token, id, e);
}

std::size_t TPhpLexer::NameEnd(std::size_t i) const {
  // LABEL ("\" LABEL)* from i, which holds a letter.
  const TBytes s(text_);
  std::size_t k = s.LabelEnd(i + 1);
  while (s[k] == '\\' && Is(s[k + 1], kLabelStart)) k = s.LabelEnd(k + 2);
  return k;
}

void TPhpLexer::ScanNumber(TToken& token) {
  const TBytes s(text_);
  const std::size_t i = pos_;
  std::size_t e = i;
  bool isFloat = false;
  if (s[i] == '.') {
    e = s.DigitsEnd(i + 1, kDigit);
    isFloat = true;
  } else {
    const TBytes::TInteger integer = s.Integer(i);
    e = integer.end;
    if (integer.base != 10) {
      const bool above = AboveIntMax(s.data(), i + 2, e, integer.base, false);
      return Emit(token, above ? TTokenId::T_DNUMBER : TTokenId::T_LNUMBER, e);
    }
    if (s[e] == '.') {
      e = s.DigitsEnd(e + 1, kDigit);
      isFloat = true;
    }
  }
  if ((s[e] | 0x20) == 'e') {
    const std::size_t sign = s[e + 1] == '+' || s[e + 1] == '-' ? e + 2 : e + 1;
    const std::size_t exponent = s.DigitsEnd(sign, kDigit);
    if (exponent > sign) {
      e = exponent;
      isFloat = true;
    }
  }
  if (!isFloat) {
    // Too large for an integer: a float. A leading 0 makes it octal, and an
    // 8 or 9 in an octal literal is an error to PHP.
    const bool octal = s[i] == '0';
    isFloat = AboveIntMax(s.data(), i, e, octal ? 8 : 10, octal);
    if (octal && std::find_if(s.data() + i, s.data() + e,
                              [](char d) { return d == '8' || d == '9'; }) != s.data() + e) {
      ScanAheadFails();
    }
  }
  Emit(token, isFloat ? TTokenId::T_DNUMBER : TTokenId::T_LNUMBER, e);
}

void TPhpLexer::ScanQuoted(TToken& token, std::size_t quote) {
  const TBytes s(text_);
  const std::size_t n = s.size();
  if (s[quote] == '\'') {
    for (std::size_t k = quote + 1; k < n; ++k) {
      if (s[k] == '\'') return Emit(token, TTokenId::T_CONSTANT_ENCAPSED_STRING, k + 1);
      if (s[k] == '\\') ++k;
    }
    // Never closed: the rest of the text is string text.
    return Emit(token, TTokenId::T_ENCAPSED_AND_WHITESPACE, n);
  }
  // "...": one token when there is nothing to interpolate up to the closing
  // quote; otherwise the quote alone, and the string's parts follow.
  const std::size_t stop = s.InterpolatedEnd(quote + 1, '"');
  if (stop < n && s[stop] == '"') {
    CheckEscapes(quote + 1, stop);
    return Emit(token, TTokenId::T_CONSTANT_ENCAPSED_STRING, stop + 1);
  }
  scanned_end_ = stop > quote + 1 ? stop : 0;
  mode_ = EMode::DoubleQuotes;
  Emit(token, TTokenId::Char, quote + 1);
}

void TPhpLexer::StartHeredoc(TToken& token, std::size_t end, std::size_t label, std::size_t length,
                             bool nowdoc) {
  const TBytes s(text_);
  TLabel open;
  open.offset = static_cast<std::uint32_t>(label);
  open.length = static_cast<std::uint32_t>(length);
  open.nowdoc = nowdoc;
  open.start_marker = marker_count_;
  // The closing marker may stand on the very next line; PHP then takes its
  // indentation as it is (an error for the heredocs around, though, when
  // it mixes tabs and spaces).
  const std::size_t k = s.BlanksEnd(end);
  if (length < s.size() - k && std::memcmp(s.data() + k, s.data() + label, length) == 0 &&
      !Is(s[k + length], kLabelChar)) {
    if (MixedIndent(s, end, k)) ScanAheadFails();
    labels_.push_back(open);
    end_marker_length_ = k - end + length;
    mode_ = EMode::EndHeredoc;
  } else {
    labels_.push_back(open);
    mode_ = nowdoc ? EMode::Nowdoc : EMode::Heredoc;
  }
  Emit(token, TTokenId::T_START_HEREDOC, end);
}

bool TPhpLexer::ScanVariableInString(TToken& token) {
  const TBytes s(text_);
  const std::size_t i = pos_;
  if (s[i] != '$' || !Is(s[i + 1], kLabelStart)) return false;
  const std::size_t e = s.LabelEnd(i + 2);
  // "$a->b" and "$a?->b" take one property; "$a[" an offset.
  if ((s[e] == '-' && s[e + 1] == '>' && Is(s[e + 2], kLabelStart)) ||
      (s[e] == '?' && s[e + 1] == '-' && s[e + 2] == '>' && Is(s[e + 3], kLabelStart))) {
    Push(EMode::Property);
  } else if (s[e] == '[') {
    Push(EMode::VarOffset);
  }
  Emit(token, TTokenId::T_VARIABLE, e);
  return true;
}

bool TPhpLexer::ScanInterpolationStart(TToken& token) {
  const TBytes s(text_);
  const std::size_t i = pos_;
  if (s[i] == '{' && s[i + 1] == '$') {
    Push(EMode::Code);
    OpenBracket('{');
    Emit(token, TTokenId::T_CURLY_OPEN, i + 1);
    return true;
  }
  if (s[i] == '$' && s[i + 1] == '{') {
    Push(EMode::VarName);
    OpenBracket('{');
    Emit(token, TTokenId::T_DOLLAR_OPEN_CURLY_BRACES, i + 2);
    return true;
  }
  return ScanVariableInString(token);
}

void TPhpLexer::ScanInterpolated(TToken& token, char close) {
  const TBytes s(text_);
  const std::size_t i = pos_;
  if (s[i] == static_cast<unsigned char>(close)) {
    mode_ = EMode::Code;
    return Emit(token, TTokenId::Char, i + 1);
  }
  if (ScanInterpolationStart(token)) return;
  std::size_t end = scanned_end_;
  scanned_end_ = 0;
  if (end <= i) {
    // The first byte is text whatever it is; a backslash takes the next.
    std::size_t k = i + 1;
    if (s[i] == '\\' && k < s.size()) ++k;
    end = s.InterpolatedEnd(k, static_cast<unsigned char>(close));
  }
  CheckEscapes(i, end);
  Emit(token, TTokenId::T_ENCAPSED_AND_WHITESPACE, end);
}

void TPhpLexer::ScanHeredocBody(TToken& token, bool nowdoc) {
  if (!nowdoc && ScanInterpolationStart(token)) return;
  const TBytes s(text_);
  const std::size_t n = s.size();
  const TLabel label = labels_.back();
  std::size_t k = pos_;
  while (k < n) {
    const unsigned char c = s[k++];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && s[k] == '\n') ++k;
      const std::size_t lineStart = k;
      k = s.BlanksEnd(k);
      if (MarkerAt(s, k, label.offset, label.length)) {
        // The text keeps the line break; the marker token takes the
        // indentation.
        EndAt(k - lineStart, MixedIndent(s, lineStart, k));
        return Emit(token, TTokenId::T_ENCAPSED_AND_WHITESPACE, lineStart);
      }
      continue;
    }
    if (nowdoc) continue;
    if (c == '$') {
      if (Is(s[k], kLabelStart) || s[k] == '{') {
        --k;
        break;
      }
    } else if (c == '{') {
      if (s[k] == '$') {
        --k;
        break;
      }
    } else if (c == '\\') {
      // A backslash takes the next byte, but not a line break.
      if (k < n && s[k] != '\n' && s[k] != '\r') ++k;
    }
  }
  Emit(token, TTokenId::T_ENCAPSED_AND_WHITESPACE, k < n ? k : n);
}

bool TPhpLexer::ScanProperty(TToken& token) {
  const TBytes s(text_);
  const std::size_t i = pos_;
  const unsigned char c = s[i];
  if (Is(c, kSpace)) {
    Emit(token, TTokenId::T_WHITESPACE, s.SpacesEnd(i + 1));
  } else if (c == '-' && s[i + 1] == '>') {
    Emit(token, TTokenId::T_OBJECT_OPERATOR, i + 2);
  } else if (c == '?' && s[i + 1] == '-' && s[i + 2] == '>') {
    Emit(token, TTokenId::T_NULLSAFE_OBJECT_OPERATOR, i + 3);
  } else if (Is(c, kLabelStart)) {
    Emit(token, TTokenId::T_STRING, s.LabelEnd(i + 1));
    Pop();
  } else if (c == '#') {
    // Comments leave the name after them a property name; "#[" is a
    // comment here too.
    Emit(token, TTokenId::T_COMMENT, s.LineCommentEnd(i + 1));
  } else if (c == '/' && s[i + 1] == '/') {
    Emit(token, TTokenId::T_COMMENT, s.LineCommentEnd(i + 2));
  } else if (c == '/' && s[i + 1] == '*') {
    const bool doc = s[i + 2] == '*' && Is(s[i + 3], kSpace);
    Emit(token, doc ? TTokenId::T_DOC_COMMENT : TTokenId::T_COMMENT, s.BlockCommentEnd(i + 2));
  } else {
    Pop();
    return false;
  }
  return true;
}

bool TPhpLexer::ScanVarName(TToken& token) {
  // "${name[" and "${name}" name a variable; anything else after "${" is an
  // expression. Either way the code mode replaces this one.
  const TBytes s(text_);
  mode_ = EMode::Code;
  if (!Is(s[pos_], kLabelStart)) return false;
  const std::size_t e = s.LabelEnd(pos_ + 1);
  if (s[e] != '[' && s[e] != '}') return false;
  Emit(token, TTokenId::T_STRING_VARNAME, e);
  return true;
}

void TPhpLexer::ScanVarOffset(TToken& token) {
  const TBytes s(text_);
  const std::size_t i = pos_;
  const unsigned char c = s[i];
  if (Is(c, kDigit)) return Emit(token, TTokenId::T_NUM_STRING, s.Integer(i).end);
  if (Is(c, kLabelStart)) return Emit(token, TTokenId::T_STRING, s.LabelEnd(i + 1));
  // A variable here takes neither an offset nor a property of its own.
  if (c == '$' && Is(s[i + 1], kLabelStart))
    return Emit(token, TTokenId::T_VARIABLE, s.LabelEnd(i + 2));
  switch (c) {
    case ']': Pop(); return Emit(token, TTokenId::Char, i + 1);
    case ';':
    case ':':
    case ',':
    case '.':
    case '|':
    case '^':
    case '&':
    case '+':
    case '-':
    case '/':
    case '*':
    case '=':
    case '%':
    case '!':
    case '~':
    case '$':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '(':
    case ')':
    case '{':
    case '}':
    case '"':
    case '`': return Emit(token, TTokenId::Char, i + 1);
    case ' ':
    case '\n':
    case '\r':
    case '\t':
    case '\\':
    case '\'':
    case '#':
      // Not an offset after all: an empty piece of string text, and the
      // string goes on from here.
      Pop();
      return Emit(token, TTokenId::T_ENCAPSED_AND_WHITESPACE, i);
    default: return Emit(token, TTokenId::T_BAD_CHARACTER, i + 1);
  }
}

std::vector<TToken> Tokenize(std::string_view text) {
  std::vector<TToken> tokens;
  tokens.reserve(text.size() / 6 + 16);
  TPhpLexer lexer(text);
  TToken token;
  while (lexer.Next(token)) tokens.push_back(token);
  return tokens;
}

}  // namespace quarvel
