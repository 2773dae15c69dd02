// quarvel-cli where its output or its machine fails it: a standard output
// that cannot be written, file names that would forge output lines, inputs
// without end, held output with many workers, no threads to be had.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ordered_jobs.h"
#include "tests/sanitizer_build.h"
#include "tests/support/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using quarvel::test::RunCli;
using quarvel::test::TCliResult;
using quarvel::test::TTestFolder;

class HostileOutput : public ::testing::Test {
 protected:
  void SetUp() override { Write("a.php", "<?php\nfunction f() { }\nclass K { var $v; }\n"); }

  fs::path Write(const std::string& name, const std::string& content) const {
    return folder_.Write(name, content);
  }

  // Runs the CLI in the test's folder, with standard output to `outputTo`
  // (a shell redirection target; "" for `out`) and its address space bounded
  // to `memoryLimitKb` (0: no bound).
  TCliResult Run(const std::vector<std::string>& arguments, const std::string& outputTo = "",
                 long memoryLimitKb = 0) const {
    return RunCli(arguments,
                  {.workDir = dir_, .memoryLimitKb = memoryLimitKb, .outputTo = outputTo});
  }

  TTestFolder folder_;
  const fs::path dir_ = folder_.Path();
};

TEST_F(HostileOutput, OutputThatCannotBeWrittenGivesExitCodeFour) {
  // A full device: said on standard error.
  TCliResult run = Run({"a.php", "a.php"}, "/dev/full");
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.err, "quarvel-cli: cannot write the output: No space left on device\n");

  // A reader that has gone, with SIGPIPE ignored: the code alone.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ::close(pipeEnds[0]);
  auto* saved = ::signal(SIGPIPE, SIG_IGN);  // inherited through the shell
  run = Run({"a.php", "a.php"}, "&" + std::to_string(pipeEnds[1]));
  ::signal(SIGPIPE, saved);
  ::close(pipeEnds[1]);
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.err, "");
}

TEST_F(HostileOutput, FileNamesCannotForgeTreeLinesAndJsonKeepsTheirBytes) {
  const std::string forged = "x.php\n  function forged()\t1\n# y";
  Write(forged, "<?php\n");
  Write("\xfc.php", "<?php\n");      // Latin-1, not UTF-8
  Write("\xc3\xbc.php", "<?php\n");  // UTF-8
  TCliResult run = Run({forged, "a.php"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("\n  function forged()\t1\n"), std::string::npos) << run.out;
  std::istringstream lines(run.out);
  std::vector<std::string> headers;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("# ", 0) == 0) headers.push_back(line);
  }
  EXPECT_EQ(headers,
            (std::vector<std::string>{"# x.php\\n  function forged()\\t1\\n# y", "# a.php"}));

  run = Run({"--format", "json", "\xfc.php", "\xc3\xbc.php"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::istringstream objects(run.out);
  std::string first, second;
  std::getline(objects, first);
  std::getline(objects, second);
  const nlohmann::json latin1 = nlohmann::json::parse(first);
  const nlohmann::json utf8 = nlohmann::json::parse(second);
  EXPECT_EQ(latin1["file"], "\xc3\xbc.php");   // shown as Latin-1 ...
  EXPECT_EQ(latin1["fileBytes"], "/C5waHA=");  // ... with its exact bytes
  EXPECT_EQ(utf8["file"], "\xc3\xbc.php");
  EXPECT_FALSE(utf8.contains("fileBytes"));
}

TEST_F(HostileOutput, AnEndlessInputIsCutWithAClearMessage) {
  TCliResult run = Run({"/dev/zero", "a.php"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "quarvel-cli: /dev/zero: more than 256 MiB from a pipe or device; not analysed\n");
  EXPECT_NE(run.out.find("# a.php\n"), std::string::npos);
}

TEST_F(HostileOutput, WithoutThreadsToBeHadTheFilesAreAnalysedOneByOne) {
  if (quarvel::kUnderAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
  }
  // 20 MB of address space leave no room for 8 MB thread stacks.
  const std::vector<std::string> files(6, "a.php");
  std::vector<std::string> arguments = {"-j", "8"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const TCliResult limited = Run(arguments, "", 20000);
  const TCliResult serial = Run(files);
  EXPECT_EQ(limited.exitCode, 0) << limited.err;
  EXPECT_EQ(limited.err, "");
  // a.php with CR LF line breaks: the function at 7, the class at 25.
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    expected +=
        "# a.php\n"
        "Include Dateien\t0\n"
        "Konstanten\t0\n"
        "Methoden ohne Klassenbezug\t0\n"
        "  function f()\t7\n"
        "Interfaces\t0\n"
        "K\t25\n"
        "  Konstanten\t0\n"
        "  Public\t0\n"
        "    var $v;\t35\n"
        "  Private\t0\n"
        "  Protected\t0\n";
  }
  EXPECT_EQ(limited.out, expected);
  EXPECT_EQ(serial.out, expected);
}

TEST(RunInOrder, WorkersRunOnlyABoundedWayAheadOfTheWriter) {
  // Task 0 goes on until the other workers have run every task they may
  // while its output is not written; the others are quick, and each holds
  // its output until task 0 is written. The wait only turns a hang into a
  // failure.
  constexpr unsigned kJobs = 3;
  constexpr std::size_t kAhead = kJobs * quarvel::kTasksAheadPerJob;
  std::mutex mutex;
  std::condition_variable othersRan;
  bool firstDone = false;
  std::set<std::size_t> ranWhileFirstRan;
  std::size_t tasksRun = 0;
  const int result = quarvel::RunInOrder(100, kJobs, [&](std::size_t i) {
    std::unique_lock lock(mutex);
    ++tasksRun;
    if (i == 0) {
      EXPECT_TRUE(othersRan.wait_for(lock, std::chrono::seconds(120), [&] {
        return ranWhileFirstRan.size() >= kAhead - 1;
      })) << "the other workers did not run meanwhile";
      firstDone = true;
    } else if (!firstDone) {
      ranWhileFirstRan.insert(i);
      othersRan.notify_all();
    }
    return static_cast<int>(i % 4);
  });
  EXPECT_EQ(result, 3);
  EXPECT_EQ(tasksRun, 100u);
  // Tasks 1 .. kAhead - 1, and not one beyond them.
  std::set<std::size_t> allowed;
  for (std::size_t i = 1; i < kAhead; ++i) allowed.insert(i);
  EXPECT_EQ(ranWhileFirstRan, allowed);
}

}  // namespace
