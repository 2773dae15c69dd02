// Prints the lexer's tokens of a file, one a line, in the form of
// bench/php_tokens.php: the kind's name (for a one-character token the text
// itself), a tab, the byte offset, a tab, the length. The file is read as raw
// bytes.
//
//   quarvel-lex FILE          the tokens
//   quarvel-lex --time FILE   no tokens; the lexing time and MB/s on stderr
//   quarvel-lex --shapes      hostile shapes at 100 KB, 1 MB and 10 MB: the
//                             time per byte stays flat when the lexer is linear
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexer/php_lexer.h"

namespace {

bool ReadFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The best time of `rounds` lexings of the whole text, and its token count.
double BestSeconds(const std::string& text, int rounds, std::size_t& count) {
  using Clock = std::chrono::steady_clock;
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    quarvel::TPhpLexer lexer(text);
    quarvel::TToken token;
    std::size_t tokens = 0;
    while (lexer.Next(token)) ++tokens;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < best) best = seconds;
    count = tokens;
  }
  return best;
}

int Time(const std::string& text) {
  std::size_t count = 0;
  const double best = BestSeconds(text, 5, count);
  std::fprintf(stderr, "%zu bytes, %zu tokens, %.3f ms, %.1f MB/s\n", text.size(), count,
               best * 1e3, static_cast<double>(text.size()) / 1e6 / best);
  return 0;
}

// A text that opens with `head` and repeats `unit` up to `size` bytes.
std::string Shape(std::string_view head, std::string_view unit, std::size_t size) {
  std::string text(head);
  while (text.size() + unit.size() <= size) text += unit;
  return text;
}

int Shapes() {
  struct TShape {
    const char* name;
    std::string head;
    std::string unit;
  };
  const std::string label(1000, 'A');
  const std::vector<TShape> shapes = {
      {"unterminated comment", "<?php /* ", "x * / "},
      {"unterminated doc comment", "<?php /** ", "* "},
      {"unterminated single quote", "<?php '", "ab\\' "},
      {"unterminated double quote", "<?php \"", "a $ { \\\" "},
      {"deep interpolation", "<?php \"", "{$a[\""},
      {"deep braces", "<?php ", "{"},
      {"dollar braces in a string", "<?php \"", "${"},
      {"many heredocs", "<?php ", "<<<A\n x $y\n A;\n"},
      {"nested heredocs", "<?php ", "<<<A\n{$a["},
      {"nested heredocs, look-ahead errors", "<?php ", "<<<A\n{$a[08,"},
      {"lines near a long marker", "<?php <<<" + label + "\n", label.substr(1) + "\n"},
      {"run of <", "", "<"},
      {"run of ?", "<?php ", "?"},
      {"run of $", "<?php ", "$"},
      {"inline <a?", "", "<a?"},
      {"( and blanks", "<?php ", "(    "},
      {"& and blanks", "<?php ", "&    "},
      {"yield and blanks", "<?php yield", " "},
      {"offsets in a string", "<?php \"", "$a[b][ "},
      {"-> and comments", "<?php $a", "->/**/"},
      {"after __halt_compiler", "<?php __halt_compiler(); ", "x"},
  };
  std::printf("%-36s %12s %12s %12s  (ns per byte)\n", "shape", "100 KB", "1 MB", "10 MB");
  auto row = [](const char* name, auto make) {
    std::printf("%-36s", name);
    for (const std::size_t size :
         {std::size_t{100} << 10, std::size_t{1} << 20, std::size_t{10} << 20}) {
      const std::string text = make(size);
      std::size_t count = 0;
      const double seconds = BestSeconds(text, size > (std::size_t{2} << 20) ? 2 : 5, count);
      std::printf(" %12.2f", seconds * 1e9 / static_cast<double>(text.size()));
    }
    std::printf("\n");
    std::fflush(stdout);
  };
  for (const TShape& shape : shapes) {
    row(shape.name, [&](std::size_t size) { return Shape(shape.head, shape.unit, size); });
  }
  row("random bytes", [](std::size_t size) {
    std::mt19937 random(7);
    std::string text = "<?php ";
    while (text.size() < size) text += static_cast<char>(random() % 256);
    return text;
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--shapes") return Shapes();
  const bool time = argc == 3 && std::string_view(argv[1]) == "--time";
  if (argc != 2 && !time) {
    std::fprintf(stderr, "usage: quarvel-lex [--time] FILE | --shapes\n");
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
