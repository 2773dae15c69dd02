// The platform services under the external check: temporary files, the
// default interpreter, running a program, and splitting captured text.
#include "engine/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/text_lines.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

TRunResult RunProgram(const std::string& workingDir, const std::string& program,
               const std::vector<std::string>& arguments) {
  TRunRequest request;
  request.workingDir = workingDir;
  request.program = program;
  request.arguments = arguments;
  request.timeoutSeconds = 10;
  return RunProcess(request);
}
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Sets an environment variable for the life of the object.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (saved_)
      ::setenv(name_, saved_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

class ProcessServices : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quarvel-process-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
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

TEST_F(ProcessServices, TempFoldersAreNewUniqueAndGoWithTheirContent) {
  TScopedEnv tmp("TMPDIR", root_.string());
  EXPECT_EQ(GetTempDirectory(), root_.string() + "/");
  std::string firstPath;
  {
    TTempFolder first, second;
    ASSERT_TRUE(first.Valid() && second.Valid());
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_THAT(first.Path(), StartsWith(root_.string() + "/"));
    EXPECT_EQ(first.Path().back(), '/');
    EXPECT_TRUE(fs::is_directory(first.Path()));
    std::ofstream(first.Path() + "copy.php") << "<?php";
    firstPath = first.Path();
  }
  EXPECT_FALSE(fs::exists(firstPath));

  TScopedEnv missing("TMPDIR", (root_ / "missing").string());
  TTempFolder folder;
  EXPECT_FALSE(folder.Valid());
  EXPECT_EQ(folder.Path(), "");
  EXPECT_THAT(folder.Error(), ::testing::HasSubstr((root_ / "missing").string()));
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
  const std::vector<std::string> arguments = {"[%s]\n", "a b", "\"q\" 'r'", "$(touch x); `y`", "*"};
  TRunResult r = RunProgram(root_.string(), "/usr/bin/printf", arguments);
  ASSERT_EQ(r.status, TRunStatus::Finished);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_THAT(r.lines, ElementsAre("[a b]", "[\"q\" 'r']", "[$(touch x); `y`]", "[*]"));
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(root_), {}), IsEmpty());
}

TEST(RunProcess, ExitCodesAndSignalsAreReported) {
  TRunResult r = RunProgram("", "/bin/sh", {"-c", "exit 7"});
  EXPECT_EQ(r.status, TRunStatus::Finished);
  EXPECT_EQ(r.exitCode, 7u);
  r = RunProgram("", "/bin/sh", {"-c", "kill -9 $$"});
  EXPECT_EQ(r.status, TRunStatus::Finished);
  EXPECT_EQ(r.exitCode, 128u + 9u);
}

TEST(RunProcess, AProgramThatCannotStartSaysWhy) {
  TRunResult r = RunProgram("", "/no/such/program", {});
  EXPECT_EQ(r.status, TRunStatus::NotStarted);
  EXPECT_THAT(r.lines, IsEmpty());
  EXPECT_THAT(r.reason, ::testing::HasSubstr("/no/such/program"));

  r = RunProgram("/no/such/dir/", "/bin/sh", {});
  EXPECT_EQ(r.status, TRunStatus::NotStarted);
  EXPECT_THAT(r.reason, ::testing::HasSubstr("/no/such/dir/"));
}

}  // namespace
}  // namespace quarvel
