// quarvel-cli --check / --run with the real PHP interpreter: the
// interpreter's lines on standard error, the result in the exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using quarvel::test::RunCli;
using quarvel::test::TCliResult;
using quarvel::test::TTempFolder;

// `text` holds `part`; on failure both are shown.
::testing::AssertionResult Has(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << part << "\" not in \"" << text << "\"";
}

class CheckCli : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& content) const {
    folder_.Write(name, content);
  }

  // Runs the CLI in the test's folder; `arguments` are separated by blanks.
  TCliResult Run(const std::string& arguments, const std::string& input = "") const {
    std::vector<std::string> args;
    std::istringstream words(arguments);
    for (std::string word; words >> word;) args.push_back(word);
    return RunCli(args, {.input = input, .workDir = dir_});
  }

  TTempFolder folder_;
  const fs::path dir_ = folder_.Path();
};

TEST_F(CheckCli, APassingCheckExitsZeroAndStillPrintsTheTree) {
  Write("good.php", "<?php\nfunction f() { }\n");
  TCliResult run = Run("--check --php /usr/bin/php good.php");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "  function f()\t7\n"));
  EXPECT_EQ(run.err, "No syntax errors detected in " + (dir_ / "good.php").string() + "\n");
}

TEST_F(CheckCli, AFailingFileMakesTheExitCodeOneAndTheOthersAreStillShown) {
  Write("good.php", "<?php\nfunction f() { }\n");
  Write("bad.php", "<?php\nfunction (\n");
  TCliResult run = Run("--check bad.php good.php");  // the default interpreter from PATH
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Has(run.out, "# bad.php\n"));
  EXPECT_TRUE(Has(run.out, "# good.php\n"));
  EXPECT_TRUE(Has(run.err, "Parse error"));
  EXPECT_TRUE(Has(run.err, "Errors parsing " + (dir_ / "bad.php").string() + "\n"));
  EXPECT_TRUE(Has(run.err, "No syntax errors detected in " + (dir_ / "good.php").string()));
}

TEST_F(CheckCli, RunExecutesTheTextFromStandardInput) {
  TCliResult run = Run("--run -", "<?php echo \"Hallo\\n\";\r\necho 'Welt';");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "Hallo\nWelt\n");

  // The bound leaves the idle-priority interpreter time to start on a busy
  // machine.
  run = Run("--run --timeout 5 -", "<?php echo \"los\\n\"; while (true) { }");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "los\nDer PHP-Interpreter wurde nach 5 s abgebrochen.\n");
}

TEST_F(CheckCli, ACheckThatCannotRunSaysSoAndDoesNotFail) {
  Write("good.php", "<?php\n");
  TCliResult run = Run("--check --php /no/such/php good.php");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Has(run.err, "good.php: check not run: PHP interpreter not found (/no/such/php)"));
}

TEST_F(CheckCli, CheckAndRunTogetherOrABadTimeoutAreUsageErrors) {
  Write("good.php", "<?php\n");
  EXPECT_EQ(Run("--check --run good.php").exitCode, 2);
  EXPECT_EQ(Run("--check --timeout -1 good.php").exitCode, 2);
  EXPECT_EQ(Run("--check --timeout soon good.php").exitCode, 2);
}

}  // namespace
