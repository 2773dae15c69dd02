// quarvel-cli --check / --run with the real PHP interpreter: the
// interpreter's lines on standard error, the result in the exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cli_runner.h"
#include "tests/support/processes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/time_bounds.h"

namespace {

namespace fs = std::filesystem;
using quarvel::test::kNoRealBoundSeconds;
using quarvel::test::ProcessEnds;
using quarvel::test::Quote;
using quarvel::test::ReadFile;
using quarvel::test::RunCli;
using quarvel::test::StartCli;
using quarvel::test::TCliResult;
using quarvel::test::TScopedEnv;
using quarvel::test::TTestFolder;
using quarvel::test::WaitAtMost;

// `text` holds `part`; on failure both are shown.
::testing::AssertionResult Has(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << part << "\" not in \"" << text << "\"";
}

// Every test has a folder of its own; the CLI's temporary directory (TMPDIR)
// is `temp_` inside it, which every check must leave empty.
class CheckCli : public ::testing::Test {
 protected:
  bool TempIsEmpty() const { return fs::is_empty(temp_); }

  fs::path Write(const std::string& name, const std::string& content) const {
    return folder_.Write(name, content);
  }

  // Runs the CLI in the test's folder; `arguments` are separated by blanks.
  // A check or run that is not about the time bound gets none that matters
  // (the command lines of the shell below name the same ten minutes).
  TCliResult Run(const std::string& arguments, const std::string& input = "") const {
    std::vector<std::string> args;
    const bool checks = arguments.find("--check") != std::string::npos ||
                        arguments.find("--run") != std::string::npos;
    if (checks && arguments.find("--timeout") == std::string::npos) {
      args = {"--timeout", std::to_string(kNoRealBoundSeconds)};
    }
    std::istringstream words(arguments);
    for (std::string word; words >> word;) args.push_back(word);
    return RunCli(args, {.input = input, .workDir = dir_});
  }

  // Runs a bash command line in the test's folder; CLI stands for quarvel-cli.
  TCliResult Shell(std::string line) const {
    for (std::size_t at; (at = line.find("CLI")) != std::string::npos;)
      line.replace(at, 3, Quote(QUARVEL_CLI));
    const fs::path script =
        Write("command.sh", "cd " + Quote(dir_.string()) + " || exit 99\n" + line + "\n");
    const std::string command = "bash " + Quote(script.string()) + " >" +
                                Quote((dir_ / "stdout.txt").string()) + " 2>" +
                                Quote((dir_ / "stderr.txt").string());
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir_ / "stdout.txt"),
            ReadFile(dir_ / "stderr.txt")};
  }

  // A stand-in interpreter: `script` after a shell line, executable.
  std::string Interpreter(const std::string& name, const std::string& script) const {
    const fs::path path = Write(name, "#!/bin/sh\n" + script);
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  TTestFolder folder_;
  const fs::path dir_ = folder_.Path();
  const fs::path temp_ = folder_.Folder("tmp");
  const TScopedEnv tmpDir_{"TMPDIR", temp_.string()};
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

  // The bound ends the run whether or not a busy machine let the
  // idle-priority interpreter start before it.
  run = Run("--run --timeout 1 -", "<?php while (true) { }");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "Der PHP-Interpreter wurde nach 1 s abgebrochen.\n");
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

TEST_F(CheckCli, WhatIsNotARegularFileIsCheckedAsTheBytesAlreadyRead) {
  // Reading such a path again gives other bytes, none, or waits for a
  // writer that never comes.
  Write("bad.php", "<?php\nfunction (\n");
  const char* lines[] = {
      "cat bad.php | CLI --check --timeout 600 /dev/stdin",
      "CLI --check --timeout 600 <(cat bad.php)",
      "mkfifo fifo.php && { cat bad.php > fifo.php & } && CLI --check --timeout 600 fifo.php",
      "CLI --check --timeout 600 - < bad.php",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    fs::remove(dir_ / "fifo.php");
    const TCliResult run = Shell(line);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Has(run.err, "Parse error"));
    EXPECT_TRUE(Has(run.err, "Errors parsing " + temp_.string() + "/quarvel-"));
    EXPECT_TRUE(TempIsEmpty());
  }
}

TEST_F(CheckCli, ASignalStopsTheInterpretersRemovesTheCopiesAndEndsTheCliWithIt) {
  // Each interpreter notes its pid, then waits for good. With -j 2 the two
  // checks (one of a copy, one in place) run on worker threads at once.
  const std::string php =
      Interpreter("php", "echo $$ >> '" + (dir_ / "pids").string() + "'\nexec sleep 300\n");
  Write("a.php", "<?php\n");
  struct TCase {
    int signal;
    const char* jobs;
  };
  for (const TCase& c :
       {TCase{SIGINT, "1"}, TCase{SIGTERM, "2"}, TCase{SIGHUP, "2"}, TCase{SIGKILL, "2"}}) {
    SCOPED_TRACE(::testing::Message() << "signal " << c.signal << ", -j " << c.jobs);
    fs::remove(dir_ / "pids");
    fs::remove_all(temp_);
    fs::create_directories(temp_);
    const std::size_t interpreters = std::string(c.jobs) == "2" ? 2 : 1;
    const pid_t cli = StartCli(
        {"--run", "--php", php, "-j", c.jobs, "-", (dir_ / "a.php").string()},
        (dir_ / "a.php").string(), (dir_ / "stdout.txt").string(), (dir_ / "stderr.txt").string());
    ASSERT_GT(cli, 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < 3000 && pids.size() < interpreters; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      pids.clear();
      std::istringstream lines(ReadFile(dir_ / "pids"));
      for (pid_t pid; lines >> pid;) pids.push_back(pid);
    }
    ::kill(cli, c.signal);
    const std::optional<int> status = WaitAtMost(cli, 30);
    ASSERT_TRUE(status) << "quarvel-cli did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << *status;
    ASSERT_EQ(pids.size(), interpreters) << "the interpreters did not start";
    for (pid_t pid : pids) EXPECT_TRUE(ProcessEnds(pid)) << pid;
    // Nothing can clean up after SIGKILL; every other end leaves nothing.
    if (c.signal != SIGKILL) {
      EXPECT_TRUE(TempIsEmpty());
    }
  }
}

TEST_F(CheckCli, AnInterpreterGetsNoDescriptorOfAnotherWorkersInput) {
  // Worker one holds a FIFO open, waiting for its text, while worker two's
  // interpreter lists what it has open.
  ASSERT_EQ(::mkfifo((dir_ / "held.fifo").c_str(), 0600), 0);
  const int writer = ::open((dir_ / "held.fifo").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  Write("b.php", "<?php\n");
  const std::string php = Interpreter(
      "php",
      "case \"$2\" in *b.php)\n"
      "  i=0\n"
      "  while [ $i -lt 300 ] && ! ls -l /proc/$PPID/fd 2>/dev/null | grep -q held.fifo; do\n"
      "    sleep 0.1; i=$((i + 1))\n"
      "  done\n"
      "  for fd in /proc/$$/fd/*; do echo \"open: $(readlink \"$fd\")\"; done\n"
      "  touch '" +
          (dir_ / "listed").string() +
          "' ;;\n"
          "esac\n");
  const pid_t cli =
      StartCli({"--check", "--php", php, "-j", "2", (dir_ / "held.fifo").string(),
                (dir_ / "b.php").string()},
               "/dev/null", (dir_ / "stdout.txt").string(), (dir_ / "stderr.txt").string());
  ASSERT_GT(cli, 0);
  for (int i = 0; i < 3000 && !fs::exists(dir_ / "listed"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string text = "<?php\n";
  EXPECT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(writer);
  const std::optional<int> status = WaitAtMost(cli, 30);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  const std::string err = ReadFile(dir_ / "stderr.txt");
  EXPECT_TRUE(Has(err, "open: /dev/null")) << "the interpreter did not list its descriptors";
  EXPECT_FALSE(Has(err, "held.fifo")) << err;
}

TEST_F(CheckCli, ACopyInARelativeTempDirectoryIsFoundByTheInterpreter) {
  // TMPDIR counts from the folder quarvel-cli runs in; the interpreter runs
  // inside the private folder, where that relative path leads nowhere.
  Write("good.php", "<?php\nfunction f() { }\n");
  Write("bad.php", "<?php\nfunction (\n");
  struct Case {
    const char* input;
    int exitCode;
    const char* line;
  };
  const Case cases[] = {
      {"good.php", 0, "No syntax errors detected in "},
      {"bad.php", 1, "Parse error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const TCliResult run =
        Shell(std::string("TMPDIR=tmp CLI --check --php /usr/bin/php - < ") + c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Has(run.err, c.line));
    EXPECT_TRUE(Has(run.err, (temp_ / "quarvel-").string()));
    EXPECT_TRUE(TempIsEmpty());
  }
}

TEST_F(CheckCli, APathThatNamesAnotherFileForTheInterpreterIsCheckedThroughACopy) {
  // The interpreter's standard input is /dev/null: in its process these
  // paths name an empty file, which has no syntax errors.
  Write("bad.php", "<?php\nfunction (\n");
  Write("good.php", "<?php\nfunction f() { }\n");
  struct Case {
    const char* line;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {"CLI --check --php /usr/bin/php /dev/stdin < bad.php", 1, "Parse error"},
      {"CLI --check --php /usr/bin/php /proc/self/fd/0 < bad.php", 1, "Parse error"},
      {"CLI --check --php /usr/bin/php /dev/fd/3 3< bad.php", 1, "Parse error"},
      {"CLI --check --php /usr/bin/php /dev/stdin < good.php", 0,
       "No syntax errors detected in " + (dir_ / "good.php").string() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TCliResult run = Shell(c.line);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Has(run.err, c.message));
    EXPECT_TRUE(TempIsEmpty());
  }
}

}  // namespace
