/*
 * Finds the call around the cursor by lexing the PHP text from its start up to the offset with a
 * stack of open brackets, then reading that stack from the innermost entry outwards. A separate
 * byte scan, which needs no lexer, cuts a written parameter list at its top-level commas.
 */
#include "lsp/signature.h"

#include "engine/lexer/php_lexer.h"
#include "engine/text_util.h"

namespace quarvel::lsp {

namespace {

bool IsName(TTokenId id) {
  return id == TTokenId::T_STRING || id == TTokenId::T_NAME_QUALIFIED ||
         id == TTokenId::T_NAME_FULLY_QUALIFIED || id == TTokenId::T_NAME_RELATIVE;
}

bool Skipped(TTokenId id) {
  return id == TTokenId::T_WHITESPACE || id == TTokenId::T_COMMENT || id == TTokenId::T_DOC_COMMENT;
}

}  // namespace

TCallAt CallAt(std::string_view text, std::size_t offset) {
  struct TOpen {
    char bracket = '(';
    int commas = 0;
    TCallAt call;  // for '(' after a name
  };
  std::vector<TOpen> open;
  TPhpLexer lexer(text);
  TToken token;
  // last[0] is the newer of the two; `seen` tells how many are filled.
  TToken last[2];  // the two significant tokens before the current one
  int seen = 0;
  // A token counts once it starts before the offset: in `f(` the parenthesis is at 1, so offset 2
  // is inside the call and offset 1 is not.
  while (lexer.Next(token) && token.offset < offset) {
    if (Skipped(token.id)) continue;
    const char c = token.id == TTokenId::Char ? text[token.offset] : '\0';
    // `{$` and `${` in a string are closed by a plain `}`, so they need an entry of their own for
    // it to pop.
    if (c == '(' || c == '[' || c == '{' || token.id == TTokenId::T_CURLY_OPEN ||
        token.id == TTokenId::T_DOLLAR_OPEN_CURLY_BRACES) {
      TOpen entry;
      entry.bracket = c == '(' || c == '[' ? c : '{';
      if (c == '(' && seen >= 1 && IsName(last[0].id)) {
        entry.call.found = true;
        entry.call.nameBegin = last[0].offset;
        entry.call.nameEnd = last[0].offset + last[0].length;
        entry.call.constructor = seen >= 2 && last[1].id == TTokenId::T_NEW;
        // `function name(`: a declaration, not a call.
        if (seen >= 2 && last[1].id == TTokenId::T_FUNCTION) entry.call.found = false;
      }
      open.push_back(entry);
    } else if ((c == ')' || c == ']' || c == '}') && !open.empty()) {
      open.pop_back();
    } else if (c == ',' && !open.empty()) {
      ++open.back().commas;
    } else if (c == ';' && !open.empty() && open.back().bracket == '(') {
      open.pop_back();  // `for (;;)` aside, a `;` ends an unclosed call
    }
    last[1] = last[0];
    last[0] = token;
    ++seen;
  }
  // For `f($a, [1, 2` the `[` entry is passed over with its own comma, and the `(` entry's one
  // comma gives argument 1.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if (it->bracket == '{') break;
    if (it->bracket == '(') {
      TCallAt call = it->call;
      call.argument = it->commas;
      return call;
    }
  }
  return {};
}

std::vector<std::string> SplitParameters(std::string_view list) {
  list = Trim(list);
  if (list.starts_with('(')) list.remove_prefix(1);
  // Up to the list's closing parenthesis: a return type may follow.
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (quote) {
      current += c;
      // The escaped byte is copied along, so `\'` does not end the string.
      if (c == '\\' && i + 1 < list.size()) {
        current += list[++i];
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') {
      // The list's own opening parenthesis was removed, so its closing one arrives at depth 0.
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0) {
      out.emplace_back(Trim(current));
      current.clear();
      continue;
    }
    current += c;
  }
  // An empty list or a trailing comma adds no empty parameter.
  if (!Trim(current).empty()) out.emplace_back(Trim(current));
  return out;
}

}  // namespace quarvel::lsp
