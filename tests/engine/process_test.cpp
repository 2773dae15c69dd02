// The platform services under the external check: temporary files, the
// default interpreter, running a program, and splitting captured text.
#include "engine/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/text_lines.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using test::TScopedEnv;

class ProcessServices : public ::testing::Test {
 protected:
  test::TTempFolder folder_;
  const fs::path root_ = folder_.Path();
};

TEST(SplitLines, EveryKindOfLineBreakEndsALine) {
  EXPECT_THAT(SplitLines(""), IsEmpty());
  EXPECT_THAT(SplitLines("a"), ElementsAre("a"));
  EXPECT_THAT(SplitLines("a\r\n"), ElementsAre("a"));
  EXPECT_THAT(SplitLines("\r\n"), ElementsAre(""));
  EXPECT_THAT(SplitLines("a\r\nb\rc\nd"), ElementsAre("a", "b", "c", "d"));
  EXPECT_THAT(SplitLines("a\n\nb\r\r"), ElementsAre("a", "", "b", ""));
  EXPECT_THAT(SplitLines("a\n\rb"), ElementsAre("a", "", "b"));  // LF CR is two breaks
  EXPECT_THAT(SplitLines(std::string("a\0b\n", 4)), ElementsAre(std::string("a\0b", 3)));
}

TEST_F(ProcessServices, TempFilesAreNewEmptyAndUniqueInTheTemporaryDirectory) {
  TScopedEnv tmp("TMPDIR", root_.string());
  EXPECT_EQ(GetTempDirectory(), root_.string() + "/");
  const std::string first = CreateTempFileName("tmp");
  const std::string second = CreateTempFileName("tmp");
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_THAT(name, StartsWith(root_.string() + "/tmp"));
    EXPECT_TRUE(fs::is_regular_file(name));
    EXPECT_EQ(fs::file_size(name), 0u);
  }
  { TFileRemover remover(first); }
  EXPECT_FALSE(fs::exists(first));

  TScopedEnv missing("TMPDIR", (root_ / "missing").string());
  std::string error;
  EXPECT_EQ(CreateTempFileName("tmp", &error), "");
  EXPECT_THAT(error, ::testing::HasSubstr((root_ / "missing").string()));
}

TEST_F(ProcessServices, DefaultInterpreterIsThePhpOnPathElseUsrBinPhp) {
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "php") << "#!/bin/sh\n";
  fs::create_directories(root_ / "empty" / "php");  // a folder named php does not count
  {
    TScopedEnv path("PATH", (root_ / "empty").string() + ":" + bin.string());
    EXPECT_EQ(DefaultPHPExe(), "/usr/bin/php");  // not executable yet
    fs::permissions(bin / "php", fs::perms::owner_all);
    EXPECT_EQ(DefaultPHPExe(), (bin / "php").string());
  }
  TScopedEnv path("PATH", (root_ / "empty").string());
  EXPECT_EQ(DefaultPHPExe(), "/usr/bin/php");
}

TEST_F(ProcessServices, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  TScopedEnv tmp("TMPDIR", root_.string());
  std::uint32_t exitCode = 99;
  std::vector<std::string> lines;
  const std::vector<std::string> arguments = {"[%s]\n", "a b", "\"q\" 'r'", "$(touch x); `y`", "*"};
  ASSERT_EQ(RunProcess(root_.string(), "/usr/bin/printf", arguments, 10, exitCode, &lines),
            TRunStatus::Finished);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_THAT(lines, ElementsAre("[a b]", "[\"q\" 'r']", "[$(touch x); `y`]", "[*]"));
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(root_), {}), IsEmpty());
}

TEST(RunProcess, ExitCodesAndSignalsAreReported) {
  std::uint32_t exitCode = 0;
  EXPECT_EQ(RunProcess("", "/bin/sh", {"-c", "exit 7"}, 10, exitCode, nullptr),
            TRunStatus::Finished);
  EXPECT_EQ(exitCode, 7u);
  EXPECT_EQ(RunProcess("", "/bin/sh", {"-c", "kill -9 $$"}, 10, exitCode, nullptr),
            TRunStatus::Finished);
  EXPECT_EQ(exitCode, 128u + 9u);
}

TEST(RunProcess, AProgramThatCannotStartSaysWhy) {
  std::uint32_t exitCode = 0;
  std::vector<std::string> lines = {"old"};
  std::string reason;
  EXPECT_EQ(RunProcess("", "/no/such/program", {}, 10, exitCode, &lines, &reason),
            TRunStatus::NotStarted);
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_THAT(reason, ::testing::HasSubstr("/no/such/program"));

  EXPECT_EQ(RunProcess("/no/such/dir/", "/bin/sh", {}, 10, exitCode, &lines, &reason),
            TRunStatus::NotStarted);
  EXPECT_THAT(reason, ::testing::HasSubstr("/no/such/dir/"));
}

}  // namespace
}  // namespace quarvel
