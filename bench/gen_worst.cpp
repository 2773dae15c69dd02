// Writes one worst-case text to standard output:
//   quarvel-gen-worst SHAPE SIZE     the text of SHAPE, at least SIZE bytes
//   quarvel-gen-worst --list         "NAME FLAGS" per shape (FLAGS: the
//                                    quarvel-cli options it is analysed with)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/worst_case.h"

int main(int argc, char** argv) {
  using quarvel::bench::WorstCases;
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const auto& c : WorstCases()) {
      std::printf("%.*s %s\n", static_cast<int>(c.name.size()), c.name.data(),
                  c.closedBlocks ? "--closed-blocks" : "-");
    }
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: quarvel-gen-worst SHAPE SIZE | --list\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long long size = std::strtoull(argv[2], &end, 10);
  if (!end || *end) {
    std::fprintf(stderr, "quarvel-gen-worst: bad size '%s'\n", argv[2]);
    return 2;
  }
  const std::string text = quarvel::bench::GenerateWorstCase(argv[1], size);
  if (text.empty()) {
    std::fprintf(stderr, "quarvel-gen-worst: unknown shape '%s'\n", argv[1]);
    return 2;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
