// Splits a byte text into PHP tokens exactly as PHP 8.2's tokenizer does
// (token_get_all without TOKEN_PARSE, short open tags on).
#pragma once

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
  // (state of the lexer)
};

// Every token of `text`.
std::vector<TToken> Tokenize(std::string_view text);

}  // namespace quarvel
