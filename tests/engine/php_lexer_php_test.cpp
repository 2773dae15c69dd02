// The lexer against the real interpreter: for every fixture in lexer_cases/,
// kind, offset and length of each token are what bench/php_tokens.php prints
// from PHP's token_get_all (short open tags on). Needs `php`; a missing one
// is a failure, not a skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/lexer/php_lexer.h"
#include "engine/process.h"
#include "tests/support/time_bounds.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// The lexer's tokens of `text` in php_tokens.php's lines.
std::vector<std::string> LexerLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const TToken& t : Tokenize(text)) {
    std::string line =
        t.id == TTokenId::Char ? text.substr(t.offset, t.length) : std::string(TokenName(t.id));
    line += '\t' + std::to_string(t.offset) + '\t' + std::to_string(t.length);
    lines.push_back(std::move(line));
  }
  return lines;
}

TEST(PhpLexerAgainstPhp, FixturesGiveTheInterpretersTokens) {
  const fs::path root = fs::path(QUARVEL_TEST_DATA).parent_path();
  const fs::path script = root / "bench" / "php_tokens.php";
  std::vector<fs::path> fixtures;
  for (const auto& entry :
       fs::directory_iterator(fs::path(QUARVEL_TEST_DATA) / "engine" / "lexer_cases")) {
    fixtures.push_back(entry.path());
  }
  std::sort(fixtures.begin(), fixtures.end());
  ASSERT_GE(fixtures.size(), 10u);
  for (const fs::path& fixture : fixtures) {
    SCOPED_TRACE(fixture.filename().string());
    std::ifstream in(fixture, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TRunRequest request;
    request.program = DefaultPHPExe();
    request.arguments = {"-d", "short_open_tag=1", script.string(), fixture.string()};
    request.timeoutSeconds = test::kNoRealBoundSeconds;
    const TRunResult run = RunProcess(request);
    ASSERT_EQ(run.status, TRunStatus::Finished) << run.reason;
    ASSERT_EQ(run.exitCode, 0u) << (run.lines.empty() ? "" : run.lines.back());
    const std::vector<std::string> ours = LexerLines(text);
    // The first difference says more than the whole lists.
    const std::size_t common = std::min(ours.size(), run.lines.size());
    for (std::size_t i = 0; i < common; ++i) {
      ASSERT_EQ(ours[i], run.lines[i]) << "token " << i;
    }
    ASSERT_EQ(ours.size(), run.lines.size());
  }
}

}  // namespace
}  // namespace quarvel
