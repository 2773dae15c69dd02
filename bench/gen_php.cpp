// Writes the benchmarks' generated PHP text to standard output, so that the
// same text can be given to quarvel-cli and to other tools.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/php_generator.h"

int main(int argc, char** argv) {
  bool damaged = argc == 3 && std::strcmp(argv[2], "--unclosed-braces") == 0;
  char* end = nullptr;
  unsigned long long size = argc >= 2 ? std::strtoull(argv[1], &end, 10) : 0;
  if (argc < 2 || argc > 3 || *end != '\0' || size == 0 || (argc == 3 && !damaged)) {
    std::fputs("usage: quarvel-gen-php BYTES [--unclosed-braces]\n", stderr);
    return 2;
  }
  std::string text =
      damaged ? quarvel::bench::GenerateUnclosedBraces(size) : quarvel::bench::GeneratePhp(size);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
