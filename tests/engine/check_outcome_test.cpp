// RunSyntaxCheck as a value: what a request hands the interpreter, and the
// outcome (status, lines, clean exit, whether a start was tried, reason)
// that comes back, also for several checks running at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/syntax_check.h"
#include "temp_dir_test_base.h"
#include "tests/support/files.h"
#include "tests/support/stand_in.h"
#include "tests/support/time_bounds.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs that are not about the time bound get none that matters.
constexpr int kNoRealBound = quarvel::test::kNoRealBoundSeconds;

class CheckOutcome : public TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    bin_ = Folder("bin");
  }

  fs::path bin_;
};

// One row of the table: the interpreter to run and what its TCheckResult must hold. Status, lines
// and the two flags are compared exactly, a reason by a part of its text.
struct OutcomeCase {
  const char* name;
  std::string interpreter;
  TCheckStatus status;
  std::vector<std::string> lines;
  // Separate from status, because a check can pass without a clean exit: a script that ends with 1
  // and prints nothing is Passed, yet cleanExit is false.
  bool cleanExit;
  // True once a start was tried, even if it failed: the file without execute bits gives NotRun
  // with true, an empty or missing path gives NotRun with false.
  bool attempted;
  std::string reason;  // a part of it; "" when there must be none
};

TEST_F(CheckOutcome, EachWayACheckEndsGivesItsOwnOutcome) {
  const std::string missing = (bin_ / "missing").string();
  // The mode has no execute bit at all, so the start is refused for root as well; the file does
  // exist, which sets this row apart from the missing interpreter.
  const std::string notExecutable = test::ShellStandIn(
      bin_, "no-exec-bit", "echo nie\n", fs::perms::owner_read | fs::perms::owner_write);
  const std::vector<OutcomeCase> cases = {
      {"exit 0: the lines are output",
       test::ShellStandIn(bin_, "ok", "echo eins\necho zwei >&2\n"),
       TCheckStatus::Passed,
       {"eins", "zwei"},
       true,
       true,
       ""},
      {"not 0 without a line passes",
       test::ShellStandIn(bin_, "quiet", "exit 1\n"),
       TCheckStatus::Passed,
       {},
       false,
       true,
       ""},
      {"not 0 with one success line passes",
       test::ShellStandIn(bin_, "ok-line", "echo 'No syntax errors detected in x.php'\nexit 255\n"),
       TCheckStatus::Passed,
       {"No syntax errors detected in x.php"},
       false,
       true,
       ""},
      {"not 0 with a complaint fails",
       test::ShellStandIn(bin_, "bad", "echo 'Parse error'\nexit 255\n"),
       TCheckStatus::Failed,
       {"Parse error"},
       false,
       true,
       ""},
      {"a signal fails, with a line of its own",
       test::ShellStandIn(bin_, "crash", "kill -SEGV $$\n"),
       TCheckStatus::Failed,
       {"Der PHP-Interpreter wurde durch Signal 11 (Segmentation fault) beendet."},
       false,
       true,
       ""},
      {"no interpreter chosen",
       "",
       TCheckStatus::NotRun,
       {},
       false,
       false,
       "no PHP interpreter chosen"},
      {"no interpreter there",
       missing,
       TCheckStatus::NotRun,
       {},
       false,
       false,
       "PHP interpreter not found (" + missing + ")"},
      {"an interpreter that cannot start",
       notExecutable,
       TCheckStatus::NotRun,
       {},
       false,
       true,
       "cannot start"},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCheckRequest request;
    request.interpreter = c.interpreter;
    request.text = "<?php";
    request.timeoutSeconds = kNoRealBound;
    const TCheckResult result = RunSyntaxCheck(request);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(result.cleanExit, c.cleanExit);
    EXPECT_EQ(result.attempted, c.attempted);
    // HasSubstr("") would match any reason, so a row that expects none needs the exact comparison.
    if (c.reason.empty()) {
      EXPECT_EQ(result.reason, "");
    } else {
      EXPECT_THAT(result.reason, HasSubstr(c.reason));
    }
    EXPECT_THAT(LeftInTemp(), IsEmpty());
  }
}

TEST_F(CheckOutcome, ChecksOnSeveralThreadsAtOnceEachGetTheirOwnTextModeAndFile) {
  // The stand-in prints its switch and the file it was given.
  const std::string echo = test::ShellStandIn(bin_, "echo", "echo \"$1\"\ncat \"$2\"\n");
  const fs::path given = Folder("work") / "given.php";
  test::WriteFile(given, "from the file\n");

  constexpr int kChecks = 6;
  std::vector<std::string> texts;
  // Sized before the threads start, so each one writes its own element without a lock and nothing
  // is reallocated meanwhile.
  std::vector<TCheckResult> results(kChecks);
  for (int i = 0; i < kChecks; ++i) texts.push_back("text " + std::to_string(i) + "\nsecond line");
  {
    // The jthreads join when this vector goes out of scope at the inner brace, so results is read
    // only after all six checks have ended.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kChecks; ++i) {
      // i is copied because the loop goes on changing it while the threads run; what is taken by
      // reference outlives the join.
      threads.emplace_back([&, i] {
        TCheckRequest request;
        request.interpreter = echo;
        request.timeoutSeconds = kNoRealBound;
        // The remainders by 2 and 3 pair both modes with both sources: 0 is Syntax on the file, 1
        // Run on a text, 2 Syntax on a text, 3 Run on the file. The text is set every time, so 0
        // and 3 also show that the file wins over it.
        request.mode = i % 2 == 0 ? TCheckMode::Syntax : TCheckMode::Run;
        if (i % 3 == 0) request.file = given.string();
        request.text = texts[i];
        results[i] = RunSyntaxCheck(request);
      });
    }
  }
  for (int i = 0; i < kChecks; ++i) {
    SCOPED_TRACE(i);
    // The first line is the switch that the mode became. Check 3 must give "-f" and "from the
    // file", check 4 "-l", "text 4" and "second line".
    std::vector<std::string> expected = {i % 2 == 0 ? "-l" : "-f"};
    if (i % 3 == 0) {
      expected.push_back("from the file");
    } else {
      expected.push_back("text " + std::to_string(i));
      expected.push_back("second line");
    }
    EXPECT_EQ(results[i].status, TCheckStatus::Passed);
    EXPECT_TRUE(results[i].cleanExit);
    EXPECT_THAT(results[i].lines, ElementsAreArray(expected));
  }
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

}  // namespace
}  // namespace quarvel
