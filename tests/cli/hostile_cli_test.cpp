// quarvel-cli on files that are no ordinary PHP: empty, NUL bytes, random
// binary, a 50 MB line and a 200 MB text. Each run ends by itself (a hang
// guard kills it after ten minutes) with exit code 0, or with 3 and the regex
// library's message naming the file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/sanitizer_build.h"
#include "tests/support/cli_runner.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

using test::ReadFile;
using test::RunCli;
using test::TCliResult;

// A folder of its own for the input files.
class HostileCli : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) const {
    return folder_.Write(name, content).string();
  }

  // Runs quarvel-cli, killed after ten minutes; `memoryLimitKb` bounds its
  // address space (outside AddressSanitizer, which reserves terabytes of it).
  static TCliResult Run(const std::vector<std::string>& args, long memoryLimitKb = 0) {
    return RunCli(args, {.memoryLimitKb = kUnderAddressSanitizer ? 0 : memoryLimitKb,
                         .killAfterSeconds = 600});
  }

  test::TTestFolder folder_;
  const fs::path dir_ = folder_.Path();
};

// The bytes of a JSON string written as Latin-1 code points (U+0000 to
// U+00FF, so one or two UTF-8 bytes each).
std::string BytesFromLatin1Json(const nlohmann::json& value) {
  const std::string utf8 = value.get<std::string>();
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x80 && i + 1 < utf8.size()) {
      c = static_cast<unsigned char>(((c & 0x1f) << 6) |
                                     (static_cast<unsigned char>(utf8[++i]) & 0x3f));
    }
    bytes += static_cast<char>(c);
  }
  return bytes;
}

const std::string kEmptyTree =
    ReadFile(fs::path(QUARVEL_TEST_DATA) / "cli" / "cases" / "empty" / "expected");

TEST_F(HostileCli, EmptyNulAndBinaryFilesGiveTheEmptyTree) {
  std::mt19937 engine(6);
  std::string binary(4 << 20, '\0');
  for (char& c : binary) c = static_cast<char>(engine() & 0xff);
  for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
           {"empty.php", ""}, {"nul.php", std::string(1 << 20, '\0')}, {"random.bin", binary}}) {
    SCOPED_TRACE(name);
    TCliResult r = Run({Write(name, content)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kEmptyTree);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(HostileCli, BinaryBytesInDeclarationsStillGiveValidJson) {
  // Every byte value inside a method body: the JSON must still parse, and
  // the body comes back byte for byte (Latin-1, each byte one code point).
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '{' && b != '}') bytes += static_cast<char>(b);
  }
  const std::string path =
      Write("binary-body.php", "<?php class A { function f() {" + bytes + "} } ?>");
  TCliResult r = Run({"--raw", "--format", "json", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(BytesFromLatin1Json(j["classes"][0]["methods"][0]["body"]), "{" + bytes + "}");
}

TEST_F(HostileCli, FiftyMegabyteLineIsAnalysedToItsLastFunction) {
  // One PHP block on one line: no search may run into the regex library's
  // match limit (that would be exit 3 and "Unknown PCRE error code -47").
  std::string line = "<?php ";
  line.reserve(50 << 20);
  while (line.size() < (50u << 20)) line += "$a = 1; ";
  const std::size_t last = line.size();
  line += "function last() { } ?>";
  const std::string big = Write("line.php", line);
  const std::string small = Write("small.php", "<?php function f() { } ?>");
  TCliResult r = Run({big, small}, 4L << 20);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::size_t bigHeader = r.out.find("# " + big + "\n");
  const std::size_t smallHeader = r.out.find("# " + small + "\n");
  ASSERT_NE(bigHeader, std::string::npos) << r.out;
  ASSERT_NE(smallHeader, std::string::npos) << r.out;
  const std::string bigTree = r.out.substr(bigHeader, smallHeader - bigHeader);
  EXPECT_NE(bigTree.find("\n  function last()\t" + std::to_string(last) + "\n"), std::string::npos)
      << bigTree;
  EXPECT_NE(r.out.find("\n  function f()\t6\n", smallHeader), std::string::npos) << r.out;
}

// A generated PHP text of at least `bytes` bytes written to `path`: pages of
// 64 KB, each HTML, then a PHP block with a class whose one method is long,
// with CR LF line breaks, so that offsets are file offsets.
struct TPages {
  int Count = 0;
  std::size_t LastClass = 0;  // offset of the last class header
};

TPages WritePages(const fs::path& path, std::size_t bytes) {
  std::string filler;
  for (int i = 0; i < 2000; ++i) {
    filler += "  $x" + std::to_string(i % 100) + " = $x + \"s\" . 't'; // note\r\n";
  }
  TPages pages;
  std::ofstream out(path, std::ios::binary);
  std::size_t size = 0;
  while (size < bytes) {
    const std::string n = std::to_string(pages.Count);
    const std::string head = "<p>page " + n + "</p>\r\n<?php\r\n";
    const std::string page = head + "class C" + n + " extends Base {\r\n  public function m" + n +
                             "($a, $b = 2) {\r\n" + filler + "  }\r\n}\r\n?>\r\n";
    pages.LastClass = size + head.size();
    out << page;
    size += page.size();
    ++pages.Count;
  }
  return pages;
}

TEST_F(HostileCli, TwoHundredMegabyteTextIsAnalysedWithinBoundedMemory) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "runs in the normal build only";
  const fs::path path = dir_ / "big.php";
  const TPages pages = WritePages(path, 200u << 20);
  // Peak use is about ten times the text; the bound leaves room for growth
  // but stops a run away.
  TCliResult r = Run({path.string()}, 8L << 20);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  int classes = 0;
  std::string lastRoot;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("C", 0) == 0) {
      ++classes;
      lastRoot = line;
    }
  }
  EXPECT_EQ(classes, pages.Count);
  EXPECT_EQ(lastRoot,
            "C" + std::to_string(pages.Count - 1) + " (Base)\t" + std::to_string(pages.LastClass));
}

TEST_F(HostileCli, TextTooLargeForTheMemoryFailsAloneNamingTheFile) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the address space cannot be bounded under ASan";
  const fs::path big = dir_ / "big.php";
  WritePages(big, 128u << 20);
  const std::string small = Write("small.php", "<?php function f() { } ?>");
  // 300 MB of address space: a small text fits, 128 MB of text (about 500 MB
  // at the peak) do not.
  TCliResult r = Run({"-j", "1", big.string(), small}, 300L << 10);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "quarvel-cli: " + big.string() + ": not enough memory to analyse the file\n");
  EXPECT_EQ(r.out.find("# " + big.string()), std::string::npos);
  EXPECT_NE(r.out.find("# " + small + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  function f()\t6\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace quarvel
