// Prints the lexer's tokens of a file, one a line, in the form of
// bench/php_tokens.php: the kind's name (for a one-character token the text
// itself), a tab, the byte offset, a tab, the length. The file is read as raw
// bytes.
//
//   quarvel-lex FILE          the tokens
//   quarvel-lex --time FILE   no tokens; the lexing time and MB/s on stderr
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/lexer/php_lexer.h"

namespace {

bool ReadFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int Time(const std::string& text) {
  using Clock = std::chrono::steady_clock;
  // The best of several rounds, each over the whole text.
  double best = 1e30;
  std::size_t count = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    quarvel::TPhpLexer lexer(text);
    quarvel::TToken token;
    std::size_t tokens = 0;
    while (lexer.Next(token)) ++tokens;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < best) best = seconds;
    count = tokens;
  }
  std::fprintf(stderr, "%zu bytes, %zu tokens, %.3f ms, %.1f MB/s\n", text.size(), count,
               best * 1e3, static_cast<double>(text.size()) / 1e6 / best);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool time = argc == 3 && std::string_view(argv[1]) == "--time";
  if (argc != 2 && !time) {
    std::fprintf(stderr, "usage: quarvel-lex [--time] FILE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  std::string text;
  if (!ReadFile(path, text)) {
    std::fprintf(stderr, "quarvel-lex: cannot read %s\n", path);
    return 2;
  }
  if (time) return Time(text);
  std::string out;
  out.reserve(1 << 16);
  quarvel::TPhpLexer lexer(text);
  quarvel::TToken token;
  while (lexer.Next(token)) {
    if (token.id == quarvel::TTokenId::Char) {
      out.append(text, token.offset, token.length);
    } else {
      out += quarvel::TokenName(token.id);
    }
    out += '\t';
    out += std::to_string(token.offset);
    out += '\t';
    out += std::to_string(token.length);
    out += '\n';
    if (out.size() > (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
