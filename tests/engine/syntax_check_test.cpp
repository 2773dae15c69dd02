// The external check: how the interpreter's exit code and lines decide the
// result, with small stand-in interpreters and with the real `php`; which file
// it is given, where it runs, and that it leaves no file behind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/source.h"
#include "temp_dir_test_base.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/time_bounds.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::WriteFile;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const std::string kPhp = "/usr/bin/php";

std::string Fixture(const std::string& name) {
  return std::string(QUARVEL_TEST_DATA) + "/support/stand_in_interpreters/" + name;
}

// Every test gets a fresh temporary directory (TMPDIR) that must be empty
// after each check, and a separate folder for files of its own.
class SyntaxCheck : public TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    work_ = Folder("work");
  }

  // A check that is not about the time bound gets none that matters.
  static std::unique_ptr<TPHPSource> Source(const std::string& phpExe, const std::string& code) {
    auto source = std::make_unique<TPHPSource>();
    source->SetPHPExe(phpExe);
    source->SetCheckTimeout(quarvel::test::kNoRealBoundSeconds);
    source->SetCode(code);
    return source;
  }

  fs::path work_;
};

// The stand-in replays the checked text: first line the exit code, then the
// lines it prints ("2>" sends one to standard error).
struct DecisionCase {
  const char* name;
  std::string code;
  bool passed;
  std::vector<std::string> errors;
  std::vector<std::string> output;
};

TEST_F(SyntaxCheck, ExitCodeAndLinesDecideTheResult) {
  const std::string okLine = "No syntax errors detected in /some/file.php";
  const std::vector<DecisionCase> cases = {
      {"exit 0: every line is output",
       "0\nline one\n\nline three\n",
       true,
       {},
       {"line one", "", "line three"}},
      {"exit 0, standard error is captured too", "0\n2>from stderr", true, {}, {"from stderr"}},
      {"not 0 and no line", "1\n", true, {}, {}},
      {"one success line in any letter case",
       "255\nno SYNTAX errors DETECTED In x.php",
       true,
       {"no SYNTAX errors DETECTED In x.php"},
       {}},
      {"the success text anywhere in the line",
       "255\nPHP: No syntax errors detected in a",
       true,
       {"PHP: No syntax errors detected in a"},
       {}},
      {"success text without the blank after 'in'",
       "255\nNo syntax errors detected in",
       false,
       {"No syntax errors detected in"},
       {}},
      {"one other line",
       "255\nParse error: unexpected '}'",
       false,
       {"Parse error: unexpected '}'"},
       {}},
      {"two lines, one of them the success line",
       "255\nWarning: x\n" + okLine,
       false,
       {"Warning: x", okLine},
       {}},
      {"standard output and error interleaved as written",
       "3\nout 1\n2>err 1\nout 2\n2>err 2",
       false,
       {"out 1", "err 1", "out 2", "err 2"},
       {}},
  };
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = Source(Fixture("replay.sh"), c.code);
    EXPECT_EQ(source->CheckSyntax(false), c.passed);
    EXPECT_EQ(source->Errors(), c.errors);
    EXPECT_EQ(source->Output(), c.output);
    EXPECT_EQ(source->CheckNotRunReason(), "");
    EXPECT_THAT(LeftInTemp(), IsEmpty());
  }
}

TEST_F(SyntaxCheck, ANewCheckReplacesBothLists) {
  auto source = Source(Fixture("replay.sh"), "0\npassed");
  ASSERT_TRUE(source->CheckSyntax(false));
  ASSERT_THAT(source->Output(), ElementsAre("passed"));
  source->SetCode("2\nfirst\nsecond");
  EXPECT_FALSE(source->CheckSyntax(false));
  EXPECT_THAT(source->Errors(), ElementsAre("first", "second"));
  EXPECT_THAT(source->Output(), IsEmpty());
}

TEST_F(SyntaxCheck, ChildRunsInAPrivateFolderInItsOwnGroupAtIdlePriorityWithNoOtherFile) {
  // A descriptor the caller left open across exec reaches no interpreter.
  const fs::path marker = work_ / "leak-marker";
  WriteFile(marker, "x");
  const int leaked = ::open(marker.c_str(), O_RDONLY);  // no O_CLOEXEC, on purpose
  ASSERT_GE(leaked, 0);
  auto source = Source(Fixture("probe.sh"), "<?php");
  const bool passed = source->CheckSyntax(true);
  ::close(leaked);
  ASSERT_TRUE(passed);
  const std::vector<std::string>& out = source->Output();
  ASSERT_GE(out.size(), 8u) << ::testing::PrintToString(out);
  // The copy lies in a folder of its own below the temporary directory,
  // where the interpreter runs too.
  ASSERT_THAT(out[0], StartsWith("cwd=" + (temp_ / "quarvel-").string()));
  const std::string folder = out[0].substr(4);
  EXPECT_EQ(out[1], "argc=2");
  EXPECT_EQ(out[2], "arg=-f");
  EXPECT_EQ(out[3], "arg=" + folder + "/copy.php");
  EXPECT_EQ(out[4], "stdin=/dev/null");
  EXPECT_EQ(out[5], "own-group=yes");
  EXPECT_EQ(out[6], "nice=19");
  EXPECT_EQ(out[7], "policy=5");  // SCHED_IDLE
  EXPECT_THAT(out, ::testing::Not(::testing::Contains(HasSubstr("leak-marker"))));
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(SyntaxCheck, WhatTheScriptIncludesCannotComeFromTheSharedTemporaryDirectory) {
  // Another user's file beside the copy's folder is not found by a relative
  // include: the script runs in its private folder.
  WriteFile(temp_ / "planted.php", "<?php echo \"PLANTED\\n\";");
  auto source = Source(kPhp, "<?php @include 'planted.php'; echo \"done\\n\";");
  EXPECT_TRUE(source->CheckSyntax(true)) << ::testing::PrintToString(source->Errors());
  EXPECT_THAT(source->Output(), ElementsAre("done"));
  EXPECT_THAT(LeftInTemp(), ElementsAre((temp_ / "planted.php").string()));
}

TEST_F(SyntaxCheck, RealPhpPassesValidSyntax) {
  auto source = Source(kPhp, "<?php\necho 'hi';\n?>\n");
  EXPECT_TRUE(source->CheckSyntax(false));
  EXPECT_THAT(source->Errors(), IsEmpty());
  ASSERT_THAT(source->Output(), ElementsAre(StartsWith("No syntax errors detected in " +
                                                       (temp_ / "quarvel-").string())));
  EXPECT_EQ(source->CheckNotRunReason(), "");
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(SyntaxCheck, RealPhpFailsASyntaxErrorAndItsMessageIsCaptured) {
  auto source = Source(kPhp, "<?php\nfunction (\n");
  EXPECT_FALSE(source->CheckSyntax(false));
  EXPECT_THAT(source->Output(), IsEmpty());
  // The parse error comes on standard error, the summary on standard output.
  EXPECT_THAT(source->Errors(),
              ::testing::Contains(AllOf(HasSubstr("Parse error"), HasSubstr("on line 2"))));
  EXPECT_THAT(source->Errors(), ::testing::Contains(StartsWith("Errors parsing ")));
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(SyntaxCheck, RealPhpRunsTheScriptWithDashF) {
  auto source = Source(kPhp, "<?php echo \"Hallo\\n\"; echo 'Welt';");
  EXPECT_TRUE(source->CheckSyntax(true));
  EXPECT_THAT(source->Output(), ElementsAre("Hallo", "Welt"));
  EXPECT_THAT(source->Errors(), IsEmpty());

  source->SetCode("<?php echo \"eins\\n\"; exit(3);");
  EXPECT_FALSE(source->CheckSyntax(true));
  EXPECT_THAT(source->Errors(), ElementsAre("eins"));
  EXPECT_THAT(source->Output(), IsEmpty());
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(SyntaxCheck, TheCopyHoldsTheTextUpToItsFirstNulWithEveryLineEndingInCrLf) {
  // The script prints its own file in hex, so the interpreter shows what it got.
  const std::string script = "<?php echo bin2hex(file_get_contents(__FILE__)); exit;";
  auto source = Source(kPhp, script + "\n?>\rlast line" + std::string(1, '\0') + "gone\n");
  ASSERT_TRUE(source->CheckSyntax(true)) << ::testing::PrintToString(source->Errors());
  ASSERT_EQ(source->Output().size(), 1u);
  std::string copy;
  const std::string& hex = source->Output()[0];
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    copy += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  EXPECT_EQ(copy, script + "\r\n?>\r\nlast line\r\n");
}

TEST_F(SyntaxCheck, AnExistingFileIsCheckedInPlaceEvenUnderAPathWithBlanksAndQuotes) {
  const fs::path folder = work_ / "a \"quoted\" 'folder'; $(touch pwned) & more";
  fs::create_directories(folder);
  const fs::path file = folder / "my script.php";
  // Also lists the temporary directory while it runs: no copy of the text.
  WriteFile(file,
            "<?php echo getcwd(), \"\\n\", __FILE__, \"\\n\", "
            "count(array_diff(scandir(sys_get_temp_dir()), ['.', '..']));");
  auto source = Source(kPhp, "text that must not be written anywhere");
  ASSERT_TRUE(source->CheckSyntax(true, file.string()))
      << ::testing::PrintToString(source->Errors());
  EXPECT_THAT(source->Output(), ElementsAre(folder.string(), file.string(), "0"));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(folder / "pwned"));
  EXPECT_FALSE(fs::exists(work_ / "pwned"));
  EXPECT_THAT(LeftInTemp(), IsEmpty());

  source->SetCode("<?php");
  EXPECT_TRUE(source->CheckSyntax(false, file.string()));
  EXPECT_THAT(source->Output(), ElementsAre("No syntax errors detected in " + file.string()));
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(SyntaxCheck, ARelativeFileNameCountsFromTheCurrentDirectory) {
  fs::create_directories(work_ / "sub dir");
  WriteFile(work_ / "sub dir" / "rel.php", "<?php echo getcwd(), \"\\n\", __FILE__;");
  const fs::path saved = fs::current_path();
  fs::current_path(work_);
  auto source = Source(kPhp, "");
  const bool passed = source->CheckSyntax(true, "sub dir/rel.php");
  fs::current_path(saved);
  EXPECT_TRUE(passed);
  EXPECT_THAT(source->Output(),
              ElementsAre((work_ / "sub dir").string(), (work_ / "sub dir" / "rel.php").string()));
}

TEST_F(SyntaxCheck, AMissingFileNameIsIgnoredAndTheTextIsChecked) {
  auto source = Source(kPhp, "<?php echo getcwd(), \"\\n\", __FILE__;");
  ASSERT_TRUE(source->CheckSyntax(true, (work_ / "missing.php").string()));
  ASSERT_EQ(source->Output().size(), 2u);
  EXPECT_THAT(source->Output()[0], StartsWith((temp_ / "quarvel-").string()));
  EXPECT_EQ(source->Output()[1], source->Output()[0] + "/copy.php");
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(SyntaxCheck, ARunThatDoesNotEndIsStoppedAtTheTimeBound) {
  // Whether or not the idle-priority interpreter got the processor before
  // the bound, the run ends there, with the bound named.
  auto source = Source(kPhp, "<?php while (true) { }");
  source->SetCheckTimeout(1);
  EXPECT_FALSE(source->CheckSyntax(true));
  EXPECT_THAT(source->Output(), IsEmpty());
  EXPECT_THAT(source->Errors(), ElementsAre("Der PHP-Interpreter wurde nach 1 s abgebrochen."));
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(SyntaxCheck, AStopRequestEndsTheRunWithItsProcessGroupAndKeepsWhatItPrinted) {
  // The script prints, starts a child of its own, notes that in a file and
  // loops; the stop comes from another thread once the note is there, so the
  // test does not depend on how soon a busy machine lets the interpreter run.
  const fs::path note = work_ / "started";
  auto source =
      Source(kPhp,
             "<?php echo \"started\\n\", shell_exec('sleep 300 > /dev/null 2>&1 & echo $!');\n"
             "file_put_contents('" +
                 note.string() +
                 "', 'x');\n"
                 "while (true) { }");
  source->SetCheckTimeout(0);
  std::stop_source stop;
  std::jthread stopper([&stop, &note] {
    // Ten minutes only turn a hang into a failure.
    for (int i = 0; i < 60000 && !fs::exists(note); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop.request_stop();
  });
  EXPECT_FALSE(source->CheckSyntax(true, std::string(), stop.get_token()));
  EXPECT_THAT(source->Output(), IsEmpty());
  // The last line tells a stop from the time bound, which names its seconds.
  ASSERT_EQ(source->Errors().size(), 3u) << ::testing::PrintToString(source->Errors());
  EXPECT_EQ(source->Errors()[0], "started");
  EXPECT_EQ(source->Errors()[2], "Der PHP-Interpreter wurde abgebrochen.");
  const pid_t sleeper = std::stoi(source->Errors()[1]);
  EXPECT_TRUE(test::ProcessEnds(sleeper)) << "the script's own child outlived the check";
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(SyntaxCheck, ARunThatFloodsItsOutputIsStopped) {
  auto source = Source(Fixture("flood.sh"), "<?php");
  EXPECT_FALSE(source->CheckSyntax(true));
  ASSERT_GE(source->Errors().size(), 2u);
  EXPECT_EQ(source->Errors().back(), "Der PHP-Interpreter wurde nach 16 MiB Ausgabe abgebrochen.");
  EXPECT_THAT(source->Errors().front(), StartsWith("this line is repeated"));
  EXPECT_THAT(source->Output(), IsEmpty());
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(SyntaxCheck, WithoutAnInterpreterTheCheckPassesKeepsTheListsAndSaysWhy) {
  auto source = Source(Fixture("replay.sh"), "2\nold one\nold two");
  ASSERT_FALSE(source->CheckSyntax(false));
  for (const std::string& exe : {std::string("/no/such/php"), work_.string(), std::string()}) {
    SCOPED_TRACE(exe);
    source->SetPHPExe(exe);
    EXPECT_TRUE(source->CheckSyntax(false));
    EXPECT_THAT(source->Errors(), ElementsAre("old one", "old two"));
    EXPECT_THAT(source->CheckNotRunReason(),
                exe.empty() ? HasSubstr("no PHP interpreter") : HasSubstr(exe));
  }
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(SyntaxCheck, WithoutATemporaryDirectoryTheCheckPassesKeepsTheListsAndSaysWhy) {
  auto source = Source(Fixture("replay.sh"), "2\nold one\nold two");
  ASSERT_FALSE(source->CheckSyntax(false));
  ::setenv("TMPDIR", (root_ / "no such dir").c_str(), 1);
  EXPECT_TRUE(source->CheckSyntax(false));
  EXPECT_THAT(source->Errors(), ElementsAre("old one", "old two"));
  EXPECT_THAT(source->CheckNotRunReason(), HasSubstr("no such dir"));
}

TEST_F(SyntaxCheck, AnInterpreterThatCannotStartPassesWithEmptyListsAndSaysWhy) {
  const fs::path notExecutable = work_ / "php";
  WriteFile(notExecutable, "#!/bin/sh\necho never\n");
  fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
  auto source = Source(Fixture("replay.sh"), "2\nold one\nold two");
  ASSERT_FALSE(source->CheckSyntax(false));
  source->SetPHPExe(notExecutable.string());
  EXPECT_TRUE(source->CheckSyntax(false));
  EXPECT_THAT(source->Errors(), IsEmpty());
  EXPECT_THAT(source->Output(), IsEmpty());
  EXPECT_THAT(source->CheckNotRunReason(),
              AllOf(HasSubstr("cannot start"), HasSubstr(notExecutable.string())));
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

}  // namespace
}  // namespace quarvel
