// quarvel-cli --check / --run with the real PHP interpreter: the
// interpreter's lines on standard error, the result in the exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// `text` holds `part`; on failure both are shown.
::testing::AssertionResult Has(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << part << "\" not in \"" << text << "\"";
}

struct CliRun {
  int exitCode;
  std::string out;
  std::string err;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CheckCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quarvel-cli-check-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& content) const {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return dir_ / name;
  }

  // Runs the CLI in the test's folder; `arguments` hold no quote characters.
  CliRun Run(const std::string& arguments, const std::string& input = "") const {
    const fs::path in = Write("stdin.txt", input);
    const std::string command = "cd '" + dir_.string() + "' && '" + QUARVEL_CLI + "' " + arguments +
                                " <stdin.txt >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir_ / "stdout.txt"),
            ReadAll(dir_ / "stderr.txt")};
  }

  fs::path dir_;
};

TEST_F(CheckCli, APassingCheckExitsZeroAndStillPrintsTheTree) {
  Write("good.php", "<?php\nfunction f() { }\n");
  CliRun run = Run("--check --php /usr/bin/php good.php");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "  function f()\t7\n"));
  EXPECT_EQ(run.err, "No syntax errors detected in " + (dir_ / "good.php").string() + "\n");
}

TEST_F(CheckCli, AFailingFileMakesTheExitCodeOneAndTheOthersAreStillShown) {
  Write("good.php", "<?php\nfunction f() { }\n");
  Write("bad.php", "<?php\nfunction (\n");
  CliRun run = Run("--check bad.php good.php");  // the default interpreter from PATH
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Has(run.out, "# bad.php\n"));
  EXPECT_TRUE(Has(run.out, "# good.php\n"));
  EXPECT_TRUE(Has(run.err, "Parse error"));
  EXPECT_TRUE(Has(run.err, "Errors parsing " + (dir_ / "bad.php").string() + "\n"));
  EXPECT_TRUE(Has(run.err, "No syntax errors detected in " + (dir_ / "good.php").string()));
}

TEST_F(CheckCli, RunExecutesTheTextFromStandardInput) {
  CliRun run = Run("--run -", "<?php echo \"Hallo\\n\";\r\necho 'Welt';");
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
  CliRun run = Run("--check --php /no/such/php good.php");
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
