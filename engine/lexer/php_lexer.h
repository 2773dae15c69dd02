// Splits a byte text into PHP tokens exactly as PHP 8.2's tokenizer does
// (token_get_all without TOKEN_PARSE, short open tags on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/lexer/php_token.h"

namespace quarvel {

// Hands out the tokens of `text` one at a time, in order, each once. Never
// fails: an unterminated string, comment or heredoc ends as PHP ends it.
// Runs in time linear in the text, whatever the text. The text must outlive
// the lexer and be shorter than 4 GiB.
class TPhpLexer {
 public:
  explicit TPhpLexer(std::string_view text);
  // The next token; false once the text is used up.
  bool Next(TToken& token);

 private:
  // The lexer's modes, one per kind of text the next token can start in.
  enum class EMode : std::uint8_t {
    Html,          // outside the PHP tags
    Code,          // PHP code
    Property,      // after "->" or "?->": a name is a property, whatever its spelling
    DoubleQuotes,  // inside "..." with variables
    Backquotes,    // inside `...`
    Heredoc,       // the body of a heredoc
    Nowdoc,        // the body of a nowdoc
    EndHeredoc,    // at the closing marker of a heredoc or nowdoc
    VarName,       // after "${" in a string
    VarOffset,     // inside "$name[...]" in a string
  };
  // An open heredoc or nowdoc: its closing marker's bytes in the text, and
  // what PHP's look-ahead over its body found (see ScanAheadFails).
  struct TLabel {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    // marker_count_ when the heredoc began.
    std::uint32_t start_marker = 0;
    // The indentation PHP takes for the closing marker when its look-ahead
    // stopped early; kNotFailed while it has not.
    std::uint32_t fail_indent = kNotFailed;
    bool nowdoc = false;
  };
  static constexpr std::uint32_t kNotFailed = 0xFFFFFFFF;

  // The token at pos_ in the current mode; false at the end of the text.
  bool Scan(TToken& token);
  void ScanCode(TToken& token);
  // Returns false when the mode has changed and the token must be scanned
  // again in the new mode.
  bool ScanProperty(TToken& token);
  bool ScanVarName(TToken& token);
  void ScanVarOffset(TToken& token);
  void ScanInterpolated(TToken& token, char close);
  void ScanHeredocBody(TToken& token, bool nowdoc);
  void ScanHtml(TToken& token);
  void ScanNumber(TToken& token);
  // A string from its quote (pos_ is before it when the string has a "b").
  void ScanQuoted(TToken& token, std::size_t quote);
  void StartHeredoc(TToken& token, std::size_t end, std::size_t label, std::size_t length,
                    bool nowdoc);
  // "$name", "{$" and "${" inside a string or heredoc; false when none is at pos_.
  bool ScanVariableInString(TToken& token);
  bool ScanInterpolationStart(TToken& token);
  // The end of a name (LABEL, then "\" LABEL as often as they follow) from i.
  std::size_t NameEnd(std::size_t i) const;
  // The end of the marker line of the innermost heredoc: the marker with its
  // indentation `indent` (bytes) from pos_.
  void EndAt(std::size_t indent, bool mixedIndent);
  // PHP measures a heredoc's closing indentation in advance, by lexing its
  // body up to the closing marker, and stops at the first error the lexer
  // raises on the way (an unmatched bracket, an octal literal with 8 or 9,
  // a bad \u{...} escape, a marker indented with both tabs and spaces). It
  // then takes the indentation of the last marker that look-ahead met, or
  // none, and the closing marker token is that long. These record the events
  // as the lexer meets them in its one pass.
  void ScanAheadFails();
  void CheckEscapes(std::size_t from, std::size_t to);
  void OpenBracket(char c) { nesting_.push_back(c); }
  void CloseBracket(char c);
  // Sets token to [pos_, end) of kind id and moves pos_ to end.
  void Emit(TToken& token, TTokenId id, std::size_t end);
  void Push(EMode next) {
    stack_.push_back(mode_);
    mode_ = next;
  }
  void Pop() {
    if (!stack_.empty()) {
      mode_ = stack_.back();
      stack_.pop_back();
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  EMode mode_ = EMode::Html;
  // The modes to return to, innermost last ("{" in code, "{$" and "${" in
  // strings, "->" and "$name[" push one; "}" and the ends of those pop it).
  std::vector<EMode> stack_;
  // The markers of the open heredocs, innermost last.
  std::vector<TLabel> labels_;
  // How many of labels_ (from the outermost) have their fail_indent set.
  std::size_t failed_labels_ = 0;
  // The closing markers found in heredoc bodies so far, and the last one's
  // indentation.
  std::uint32_t marker_count_ = 0;
  std::size_t last_marker_indent_ = 0;
  // PHP's brackets open in code: "(", "[" (also "#["), "{" (also "{$" and
  // "${"), innermost last.
  std::vector<char> nesting_;
  // After an opening quote: where the first piece of string text ends (the
  // quote's scan found it already; 0 when there is none pending).
  std::size_t scanned_end_ = 0;
  // At EndHeredoc: the length of the closing marker with its indentation.
  std::size_t end_marker_length_ = 0;
  // After __halt_compiler: how many more tokens (not counting white space,
  // comments and open tags) come before the rest of the text becomes one
  // T_INLINE_HTML; -1 when no __halt_compiler was seen.
  int halt_countdown_ = -1;
  bool halted_ = false;
};

// Every token of `text`.
std::vector<TToken> Tokenize(std::string_view text);

}  // namespace quarvel
