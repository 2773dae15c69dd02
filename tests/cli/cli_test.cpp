// quarvel-cli end to end: one folder per case under cases/ (input.php, an
// optional args file with one argument per line, which may name further
// inputs of the folder, and the expected output; where the folder also has
// expected-tokens, that is the output with --analysis tokens added, so that a
// case of the patterns' blind spots shows what PHP's own rules read, and
// expected-compare the output with --analysis compare: each misread node
// marked with its reason), plus exit codes, messages and the JSON form.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <sstream>

#include "tests/support/cli_runner.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCases = fs::path(QUARVEL_TEST_DATA) / "cli" / "cases";

using quarvel::test::ReadFile;
using quarvel::test::RunCli;
using quarvel::test::TCliResult;

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kCases)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// `text` with every "%HH" (two hex digits) made the byte HH.
std::string DecodePercent(const std::string& text) {
  std::string bytes;
  auto hex = [&](std::size_t i) {
    return i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && hex(i + 1) && hex(i + 2)) {
      bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

class Cases : public ::testing::TestWithParam<std::string> {};

// Each case runs in a copy of its folder, with input.php after the lines of
// args, so that the paths in the output are the names in the folder. A "%HH"
// in a file's name or in an args line is the byte HH there: a name that is
// not UTF-8 (which git cannot check out everywhere, and Windows cannot hold)
// is made only here.
TEST_P(Cases, PrintsTheExpectedOutput) {
  const fs::path dir = kCases / GetParam();
  const quarvel::test::TTestFolder copy;
  for (const auto& entry : fs::directory_iterator(dir)) {
    copy.Write(DecodePercent(entry.path().filename().string()), ReadFile(entry.path()));
  }
  std::vector<std::string> args;
  std::istringstream argLines(ReadFile(dir / "args"));
  for (std::string line; std::getline(argLines, line);) args.push_back(DecodePercent(line));
  args.push_back("input.php");
  TCliResult r = RunCli(args, {.workDir = copy.Path()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, ReadFile(dir / "expected"));
  for (const std::string analysis : {"tokens", "compare"}) {
    const fs::path expected = dir / ("expected-" + analysis);
    if (!fs::exists(expected)) continue;
    // The case's own --analysis, if any, gives way.
    std::vector<std::string> with = {"--analysis", analysis};
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--analysis") {
        ++i;
      } else {
        with.push_back(args[i]);
      }
    }
    r = RunCli(with, {.workDir = copy.Path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, ReadFile(expected)) << "with --analysis " << analysis;
  }
}

INSTANTIATE_TEST_SUITE_P(Folder, Cases, ::testing::ValuesIn(CaseNames()), [](const auto& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

const std::string kExample = (kCases / "worked-example" / "input.php").string();

TEST(Cli, LineBreaksAreMadeCrLfUnlessRaw) {
  // The example file has LF line ends; its offsets in the expected tree are
  // those of the CR LF text. Lone CRs are normalised the same way.
  std::string lf = ReadFile(kExample);
  std::string cr = lf;
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  EXPECT_EQ(RunCli({"-"}, {.input = cr}).out, ReadFile(kCases / "worked-example" / "expected"));
  TCliResult raw = RunCli({"--raw", "-"}, {.input = lf});
  EXPECT_NE(raw.out, ReadFile(kCases / "worked-example" / "expected"));
  EXPECT_NE(raw.out.find("Square (Base) [Shape]\t123"), std::string::npos) << raw.out;
}

TEST(Cli, SeveralFilesGetHeadersAndBadOnesAreReportedWithoutStoppingTheOthers) {
  TCliResult r = RunCli({kExample, "/nonexistent/x.php", kCases.string(), "-"},
                        {.input = "<?php function f() {} ?>"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out.find("# " + kExample + "\nInclude Dateien\t0\n"), 0u) << r.out;
  EXPECT_NE(r.out.find("# -\nInclude Dateien"), std::string::npos);
  EXPECT_NE(r.out.find("  function f()\t6\n"), std::string::npos);
  EXPECT_EQ(r.out.find("# /nonexistent"), std::string::npos);
  EXPECT_NE(r.err.find("/nonexistent/x.php"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(kCases.string() + ": is a directory"), std::string::npos) << r.err;
}

TEST(Cli, UsageErrorsExitTwo) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {},
           {"--format", "xml", kExample},
           {"--analysis", "both", kExample},
           {"--analysis", "compare", "--format", "json", kExample},
           {"--analysis", "compare", "--find-at", "7", kExample},
           {"--find-at", "abc", kExample},
           {"--bogus", kExample}}) {
    TCliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(Cli, FindAtOneLinePerFile) {
  TCliResult r = RunCli({"--find-at", "32", kExample, kExample});
  EXPECT_EQ(r.out, "define\t32\tVERSION\ndefine\t32\tVERSION\n");
  EXPECT_EQ(RunCli({"--find-at", "7", kExample}).out, "include\t7\tinclude_once\n");
  EXPECT_EQ(RunCli({"--find-at", "0", kExample}).out, "none\n");
  EXPECT_EQ(RunCli({"--find-at", "140", kExample}).out, "class\t130\tSquare\n");
  EXPECT_EQ(RunCli({"--find-at", "70", kExample}).out, "interface\t59\tShape\n");
  EXPECT_EQ(RunCli({"--find-at", "180", kExample}).out, "variable\t178\tcount\n");
  EXPECT_EQ(RunCli({"--find-at", "85", kExample}).out, "constant\t80\tSIDES\n");
  EXPECT_EQ(RunCli({"--find-at", "260", kExample}).out, "function\t249\ttool\n");
}

TEST(Cli, JsonHasEveryFieldInOrder) {
  TCliResult r = RunCli({"--format", "json", kExample, "-"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  auto j = nlohmann::ordered_json::parse(first);
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"file", "includes", "constants", "functions",
                                            "interfaces", "classes"}));
  const auto& cls = j["classes"][0];
  keys.clear();
  for (const auto& item : cls.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"offset", "line", "code", "name", "isAbstract",
                                            "extends", "implements", "bodyStart", "bodyEnd",
                                            "constants", "variables", "methods"}));
  EXPECT_EQ(cls["line"], 8);
  EXPECT_EQ(cls["methods"][0]["isStatic"], false);
  EXPECT_EQ(cls["variables"][0]["defaultValue"], "0");
  EXPECT_EQ(j["includes"][0]["fileName"], " 'lib.php'");
  EXPECT_EQ(j["functions"][0]["parameters"], (nlohmann::json{"$a", "$b = 2"}));
  EXPECT_EQ(j["interfaces"][0]["methods"][0]["bodyStart"], -1);
  auto empty = nlohmann::json::parse(second);
  EXPECT_EQ(empty["file"], "-");
  EXPECT_TRUE(empty["classes"].empty());
}

TEST(Cli, JsonWritesLatin1TextAsCodePoints) {
  TCliResult r = RunCli({"--format", "json", "-"}, {.input = "<?php define('A', '\xe4'); ?>"});
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["constants"][0]["value"], "\xc3\xa4");  // U+00E4
  TCliResult utf8 =
      RunCli({"--format", "json", "-"}, {.input = "<?php define('A', '\xc3\xa4'); ?>"});
  EXPECT_EQ(nlohmann::json::parse(utf8.out)["constants"][0]["value"], "\xc3\xa4");
}

TEST(Cli, LinesCountCrLfLoneCrAndLf) {
  TCliResult r = RunCli({"--raw", "--format", "json", "-"},
                        {.input = "<?php\r\n\r\rdefine('A', 1);\ndefine('B', 2); ?>"});
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["constants"][0]["line"], 4);
  EXPECT_EQ(j["constants"][1]["line"], 5);
}

}  // namespace
