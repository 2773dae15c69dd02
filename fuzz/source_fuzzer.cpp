// Feeds arbitrary bytes to the analysis in both block modes and to the token
// analysis, asks FindAt at
// positions in and around the text and around every declaration found, and
// writes the tree, the JSON and the FindAt line. A regex error
// (ERegexException) is an accepted outcome; a crash, a leak, undefined
// behaviour or a run without end is not. The same bytes go through the PHP
// lexer, whose tokens must cover them exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/output.h"
#include "engine/lexer/php_lexer.h"
#include "engine/regex.h"
#include "engine/source.h"
#include "engine/text_util.h"

namespace {

using quarvel::TPHPSource;

// Positions where a lookup is interesting for this text and its result.
std::vector<int> Probes(const TPHPSource& source, int size) {
  std::vector<int> probes{-1, 0, 1, size / 3, size / 2, size - 1, size, size + 1};
  auto around = [&probes](int offset, std::size_t length) {
    probes.push_back(offset);
    probes.push_back(offset + static_cast<int>(length));
    probes.push_back(offset + static_cast<int>(length) + 1);
  };
  auto classLike = [&](const quarvel::TPHPCustomClass& c) {
    around(c.Offset(), c.Code().size());
    for (int k = 0; k < c.GetMethodCount(); ++k) {
      around(c.GetMethod(k).Offset(), c.GetMethod(k).Code().size());
      probes.push_back(c.GetMethod(k).BodyEnd());
    }
  };
  for (int i = 0; i < source.GetClassCount(); ++i) classLike(source.GetClass(i));
  for (int i = 0; i < source.GetTraitCount(); ++i) classLike(source.GetTrait(i));
  for (int i = 0; i < source.GetEnumCount(); ++i) classLike(source.GetEnum(i));
  for (int i = 0; i < source.GetInterfaceCount(); ++i) {
    around(source.GetInterface(i).Offset(), source.GetInterface(i).Code().size());
  }
  for (int i = 0; i < source.GetMethodCount(); ++i) {
    around(source.GetFunction(i).Offset(), source.GetFunction(i).Code().size());
  }
  for (int i = 0; i < source.GetIncludeCount(); ++i) {
    around(source.GetInclude(i).Offset(), source.GetInclude(i).Code().size());
  }
  return probes;
}

// Analyses `text`; with `matchLimit` set, searches give up early, so the
// analysis stops part-way and the lookups and writers meet a half-built tree.
void Analyse(const std::string& text, bool closedBlocksOnly, std::uint32_t matchLimit = 0,
             quarvel::TAnalysis analysis = quarvel::TAnalysis::Patterns) {
  TPHPSource source;
  source.SetClosedBlocksOnly(closedBlocksOnly);
  source.SetAnalysis(analysis);
  quarvel::SetMatchLimit(matchLimit);
  try {
    source.SetCode(text);
  } catch (const quarvel::ERegexException&) {
    // A search the library gave up on: the lists hold what was found before.
  }
  quarvel::SetMatchLimit(0);
  const int size = static_cast<int>(text.size());
  for (int position : Probes(source, size)) {
    (void)source.FindAt(position);
    (void)quarvel::FormatFindAt(source, position);
  }
  (void)quarvel::FormatTree(source);
  (void)quarvel::FormatJson(source, "fuzz.php");
}

// The lexer's tokens of `text` follow one another without gap or overlap and
// end with the text; each has a known kind; only the empty piece of string
// text PHP makes where "$a[" meets a blank is empty. Anything else aborts,
// which the fuzzer reports as a crash.
void CheckTokens(const std::string& text) {
  quarvel::TPhpLexer lexer(text);
  quarvel::TToken token;
  std::size_t end = 0;
  while (lexer.Next(token)) {
    if (token.offset != end || token.id > quarvel::TTokenId::T_BAD_CHARACTER) std::abort();
    if (token.length == 0 && token.id != quarvel::TTokenId::T_ENCAPSED_AND_WHITESPACE) {
      std::abort();
    }
    end = token.offset + std::size_t{token.length};
    if (end > text.size()) std::abort();
  }
  if (end != text.size() || lexer.Next(token)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckTokens(bytes);
  Analyse(bytes, true);
  Analyse(bytes, false);
  // The text as the window and the command line see a loaded file.
  const std::string normalized = quarvel::NormalizeLineBreaks(bytes);
  if (normalized != bytes) Analyse(normalized, false);
  if (size > 0) Analyse(bytes, false, 1 + 16u * data[0]);
  Analyse(bytes, false, 0, quarvel::TAnalysis::Tokens);
  return 0;
}
