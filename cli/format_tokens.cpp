/*
 * Lists the lexer's tokens one per line as name, offset and length, streaming them through a piece
 * writer.
 */
#include <fmt/format.h>

#include <iterator>

#include "cli/output.h"
#include "engine/lexer/php_lexer.h"

namespace quarvel {

void WriteTokens(std::string_view text, const TOutputSink& sink) {
  TPieceWriter writer(sink);
  std::string& out = writer.Buffer();
  TPhpLexer lexer(text);
  TToken token;
  while (lexer.Next(token)) {
    if (token.id == TTokenId::Char) {
      // A Char token is shown as its own byte, not by a name.
      out += text[token.offset];
    } else {
      out += TokenName(token.id);
    }
    fmt::format_to(std::back_inserter(out), "\t{}\t{}\n", token.offset, token.length);
    writer.Done();
  }
  writer.Flush();
}

}  // namespace quarvel
