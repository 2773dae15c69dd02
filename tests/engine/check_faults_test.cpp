// The external check when the interpreter or the machine misbehaves: it cannot
// be started, it crashes, it floods its output, it never ends, or there is no
// usable temporary directory. Every check returns, leaves no file behind and
// gives the user a line or a reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/process.h"
#include "engine/source.h"
#include "temp_dir_test_base.h"
#include "tests/support/stand_in.h"
#include "tests/support/time_bounds.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// A fresh temporary directory (TMPDIR) per test, which must stay empty, and a
// folder for the stand-in interpreters.
class CheckFaults : public TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    bin_ = Folder("bin");
  }

  // No real time bound: the bound is not what these tests are about.
  std::unique_ptr<TPHPSource> Source(const std::string& phpExe) {
    auto source = std::make_unique<TPHPSource>();
    source->SetPHPExe(phpExe);
    source->SetCheckTimeout(quarvel::test::kNoRealBoundSeconds);
    source->SetCode("<?php echo 1; ?>");
    return source;
  }

  fs::path bin_;
};

TEST_F(CheckFaults, AnInterpreterThatCannotBeExecutedPassesAndSaysWhy) {
  // Tests may run as root, for whom only a file without any execute bit is
  // not executable.
  const std::string programs[] = {
      test::StandIn(bin_, "no-exec-bit", "#!/bin/sh\necho nie\n",
                    fs::perms::owner_read | fs::perms::owner_write),
      test::StandIn(bin_, "missing-shell", "#!/no/such/shell\necho nie\n"),
      test::StandIn(bin_, "not-a-program",
                    "\x7f"
                    "ELF\x02\x01 kein Programm"),
  };
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    auto source = Source(program);
    EXPECT_TRUE(source->CheckSyntax(false));
    EXPECT_THAT(source->Errors(), IsEmpty());
    EXPECT_THAT(source->Output(), IsEmpty());
    EXPECT_THAT(source->CheckNotRunReason(), AllOf(HasSubstr("cannot start"), HasSubstr(program)));
    EXPECT_THAT(LeftInTemp(), IsEmpty());
  }
}

TEST_F(CheckFaults, AnInterpreterThatCrashesFailsWithItsLinesAndTheSignal) {
  // The lines written before the crash stay; a last line says how it ended,
  // also when it wrote nothing at all.
  auto chatty =
      Source(test::StandIn(bin_, "crash", "#!/bin/sh\necho 'vor dem Absturz'\nkill -SEGV $$\n"));
  EXPECT_FALSE(chatty->CheckSyntax(false));
  EXPECT_THAT(
      chatty->Errors(),
      ElementsAre("vor dem Absturz",
                  "Der PHP-Interpreter wurde durch Signal 11 (Segmentation fault) beendet."));
  EXPECT_THAT(chatty->Output(), IsEmpty());
  EXPECT_EQ(chatty->CheckNotRunReason(), "");

  auto silent = Source(test::StandIn(bin_, "abort", "#!/bin/sh\nkill -ABRT $$\n"));
  EXPECT_FALSE(silent->CheckSyntax(true));
  EXPECT_THAT(silent->Errors(),
              ElementsAre("Der PHP-Interpreter wurde durch Signal 6 (Aborted) beendet."));
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(CheckFaults, HundredMegabytesOfOutputAreCutAtTheLimit) {
  // Two writers of 100 MB, through a pipeline and directly: the first 16 MiB
  // are kept, and a line says that the output was cut.
  const std::pair<std::string, char> writers[] = {
      {test::StandIn(bin_, "flood", "#!/bin/sh\nhead -c 104857600 /dev/zero | tr '\\0' x\n"), 'x'},
      {test::StandIn(bin_, "direct", "#!/bin/sh\nexec head -c 104857600 /dev/zero\n"), '\0'},
  };
  for (const auto& [writer, byte] : writers) {
    SCOPED_TRACE(writer);
    auto source = Source(writer);
    EXPECT_FALSE(source->CheckSyntax(true));
    EXPECT_THAT(source->Output(), IsEmpty());
    ASSERT_THAT(source->Errors(), SizeIs(2u));
    EXPECT_EQ(source->Errors().front(), std::string(kCaptureLimit, byte));
    EXPECT_EQ(source->Errors().back(),
              "Der PHP-Interpreter wurde nach 16 MiB Ausgabe abgebrochen.");
    EXPECT_THAT(LeftInTemp(), IsEmpty());
  }
}

TEST_F(CheckFaults, AnInterpreterThatNeverEndsIsStoppedAtTheTimeBound) {
  // It ignores the polite signals and leaves a child behind in its group.
  auto source = Source(test::StandIn(
      bin_, "endless",
      "#!/bin/sh\ntrap '' TERM INT HUP\nsleep 300 &\necho gestartet\nwhile :; do :; done\n"));
  source->SetCheckTimeout(1);
  EXPECT_FALSE(source->CheckSyntax(false));
  // At idle priority on a busy machine it may not get to its first line.
  ASSERT_THAT(source->Errors(), SizeIs(::testing::Le(2u)));
  EXPECT_EQ(source->Errors().back(), "Der PHP-Interpreter wurde nach 1 s abgebrochen.");
  if (source->Errors().size() == 2) {
    EXPECT_EQ(source->Errors().front(), "gestartet");
  }
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

// A directory nobody may create files in: a read-only one, or for root,
// whom file modes do not stop, sysfs. Empty when there is none.
std::string ReadOnlyDirectory(const fs::path& parent) {
  const fs::path dir = parent / "read-only";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  for (const fs::path& candidate : {dir, fs::path("/sys")}) {
    const fs::path probe = candidate / "quarvel-probe";
    if (!std::ofstream(probe)) return candidate.string();
    fs::remove(probe);
  }
  return {};
}

TEST_F(CheckFaults, AnUnusableTemporaryDirectoryPassesKeepsTheListsAndSaysWhy) {
  const fs::path plainFile = root_ / "a-file";
  std::ofstream(plainFile) << "x";
  const std::string replay =
      test::StandIn(bin_, "replay", "#!/bin/sh\necho 'alte Zeile'\nexit 1\n");
  std::vector<std::pair<std::string, std::string>> directories = {
      {(root_ / "missing").string(), "No such file or directory"},
      {(plainFile / "below").string(), "Not a directory"},
  };
  if (const std::string readOnly = ReadOnlyDirectory(root_); !readOnly.empty()) {
    directories.emplace_back(readOnly, "");
  }
  for (const auto& [directory, why] : directories) {
    SCOPED_TRACE(directory);
    auto source = Source(replay);
    ASSERT_FALSE(source->CheckSyntax(false));  // an earlier check's lines
    ::setenv("TMPDIR", directory.c_str(), 1);
    EXPECT_TRUE(source->CheckSyntax(false));
    EXPECT_THAT(source->Errors(), ElementsAre("alte Zeile"));
    EXPECT_THAT(source->CheckNotRunReason(),
                AllOf(HasSubstr("no temporary copy"), HasSubstr(directory), HasSubstr(why)));

    // A file checked in place needs no copy, and the output is captured
    // without the temporary directory: that check runs as usual.
    const fs::path existing = bin_ / "given.php";
    std::ofstream(existing) << "<?php\n";
    EXPECT_FALSE(source->CheckSyntax(false, existing.string()));
    EXPECT_THAT(source->Errors(), ElementsAre("alte Zeile"));
    EXPECT_EQ(source->CheckNotRunReason(), "");
    ::setenv("TMPDIR", temp_.c_str(), 1);
  }
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

// Sets the largest file this process and its children may write (the
// nearest stand-in for a full disk: writes to files fail, writes to pipes
// do not), ignoring the signal that the limit sends.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, savedHandler_);
  }

 private:
  rlimit saved_{};
  sighandler_t savedHandler_;
};

TEST_F(CheckFaults, AFullDiskNeitherPassesASyntaxErrorNorHidesTheInterpretersAnswer) {
  const fs::path bad = bin_ / "bad.php";
  std::ofstream(bad) << "<?php\nfunction (\n";
  auto source = Source("/usr/bin/php");
  source->SetCode("<?php\nfunction (\n");
  TFileSizeLimit full(0);
  // In place: the interpreter's answer does not need the disk.
  EXPECT_FALSE(source->CheckSyntax(false, bad.string()));
  EXPECT_THAT(source->Errors(), ::testing::Contains(HasSubstr("Parse error")));
  EXPECT_EQ(source->CheckNotRunReason(), "");
  // A copy that cannot be written: the check did not run, and says so.
  EXPECT_TRUE(source->CheckSyntax(false));
  EXPECT_THAT(source->CheckNotRunReason(), HasSubstr("cannot write the temporary copy"));
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

}  // namespace
}  // namespace quarvel
