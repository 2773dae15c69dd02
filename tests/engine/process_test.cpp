// The platform services under the external check: temporary files, the
// default interpreter, running a program, and splitting captured text.
#include "engine/process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/temp_folder.h"
#include "engine/text_lines.h"
#include "tests/support/processes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_folder.h"
#include "tests/support/time_bounds.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using test::ProcessEnds;
using test::TScopedEnv;

class ProcessServices : public ::testing::Test {
 protected:
  test::TTestFolder folder_;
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

TEST_F(ProcessServices, TempFoldersArePrivateUniqueAndGoWithEverythingInThem) {
  TScopedEnv tmp("TMPDIR", root_.string());
  EXPECT_EQ(GetTempDirectory(), root_.string() + "/");
  std::string kept;
  {
    TTempFolder first;
    TTempFolder second;
    ASSERT_TRUE(first.Valid()) << first.Error().Message();
    ASSERT_TRUE(second.Valid()) << second.Error().Message();
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_THAT(first.Path(), StartsWith(root_.string() + "/quarvel-"));
    EXPECT_EQ(first.Path().back(), '/');
    EXPECT_EQ(fs::status(first.Path()).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::create_directories(first.Path() + "sub");
    std::ofstream(first.Path() + "sub/file") << "x";
    kept = first.Path();
  }
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(root_), {}), IsEmpty());

  TScopedEnv missing("TMPDIR", (root_ / "missing").string());
  TTempFolder none;
  EXPECT_FALSE(none.Valid());
  EXPECT_EQ(none.Path(), "");
  EXPECT_THAT(none.Error().Message(), ::testing::HasSubstr((root_ / "missing").string()));
}

TEST_F(ProcessServices, ATempFolderInARelativeTempDirectoryHasAnAbsolutePath) {
  // The interpreter runs inside the folder: from there a relative path to
  // the copy would lead nowhere.
  TScopedEnv tmp("TMPDIR", fs::relative(root_, fs::current_path()).string());
  TTempFolder folder;
  ASSERT_TRUE(folder.Valid()) << folder.Error().Message();
  EXPECT_EQ(folder.Path().front(), '/');
  EXPECT_THAT(folder.Path(), StartsWith(fs::canonical(root_).string() + "/quarvel-"));
  EXPECT_TRUE(fs::is_directory(folder.Path()));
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

// A run that is not about the time bound gets none that matters.
TRunRequest Request(std::string program, std::vector<std::string> arguments,
                    int timeoutSeconds = quarvel::test::kNoRealBoundSeconds) {
  TRunRequest request;
  request.program = std::move(program);
  request.arguments = std::move(arguments);
  request.timeoutSeconds = timeoutSeconds;
  return request;
}

TEST_F(ProcessServices, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  TScopedEnv tmp("TMPDIR", root_.string());
  TRunRequest request =
      Request("/usr/bin/printf", {"[%s]\n", "a b", "\"q\" 'r'", "$(touch x); `y`", "*"});
  request.workingDir = root_.string();
  const TRunResult result = RunProcess(request);
  ASSERT_EQ(result.status, TRunStatus::Finished) << result.reason;
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_THAT(result.lines, ElementsAre("[a b]", "[\"q\" 'r']", "[$(touch x); `y`]", "[*]"));
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(root_), {}), IsEmpty());
}

TEST(RunProcess, ExitCodesAndSignalsAreReported) {
  TRunResult result = RunProcess(Request("/bin/sh", {"-c", "exit 7"}));
  EXPECT_EQ(result.status, TRunStatus::Finished);
  EXPECT_EQ(result.exitCode, 7u);
  EXPECT_EQ(result.reason, "");
  result = RunProcess(Request("/bin/sh", {"-c", "echo vorher; kill -9 $$"}));
  EXPECT_EQ(result.status, TRunStatus::Finished);
  EXPECT_EQ(result.exitCode, 128u + 9u);
  EXPECT_EQ(result.reason, "Signal 9 (Killed)");
  EXPECT_THAT(result.lines, ElementsAre("vorher"));
}

TEST(RunProcess, AProgramThatCannotStartSaysWhy) {
  TRunResult result = RunProcess(Request("/no/such/program", {}));
  EXPECT_EQ(result.status, TRunStatus::NotStarted);
  EXPECT_THAT(result.lines, IsEmpty());
  EXPECT_THAT(result.reason, ::testing::HasSubstr("/no/such/program"));

  TRunRequest request = Request("/bin/sh", {});
  request.workingDir = "/no/such/dir/";
  result = RunProcess(request);
  EXPECT_EQ(result.status, TRunStatus::NotStarted);
  EXPECT_THAT(result.reason, ::testing::HasSubstr("/no/such/dir/"));
}

TEST_F(ProcessServices, AProgramThatLeavesItsGroupIsStoppedAllTheSame) {
  // It moves into the caller's group, where a kill of its own group does not
  // reach it. It notes its pid in a file, so that the test can stop the run
  // once it runs (at idle priority it may take long to get there).
  const std::string pidFile = (root_ / "pid").string();
  TRunRequest request =
      Request("/usr/bin/php",
              {"-r", "posix_setpgid(0, posix_getpgid(posix_getppid())); file_put_contents('" +
                         pidFile + "', getmypid()); while (true) { }"},
              0);
  std::stop_source stop;
  request.stop = stop.get_token();
  std::promise<TRunResult> promised;
  std::future<TRunResult> ended = promised.get_future();
  std::jthread run([&] { promised.set_value(RunProcess(request)); });
  std::string pid;
  for (int i = 0; i < 60000 && pid.empty(); ++i) {
    ::usleep(10000);
    std::ifstream(pidFile) >> pid;
  }
  stop.request_stop();
  // The bound only turns a run that never ends into a failure; then the
  // program is killed here, so that the run can end and the test with it.
  if (ended.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    ADD_FAILURE() << "the run did not end after the stop request";
    if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
  }
  const TRunResult result = ended.get();
  EXPECT_EQ(result.status, TRunStatus::Stopped) << result.reason;
  ASSERT_FALSE(pid.empty()) << "the program did not start";
  EXPECT_TRUE(ProcessEnds(std::stoi(pid)));
}

TEST(RunProcess, WhatAProgramLeftInItsGroupEndsWithIt) {
  const char* lines[] = {
      "sleep 300 >/dev/null 2>&1 & echo $!",  // a background process
      "sleep 300 & echo $!",                  // one that holds the output open, too
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    // The bound only keeps a starved machine from failing the test.
    const TRunResult result = RunProcess(Request("/bin/sh", {"-c", line}, 120));
    EXPECT_EQ(result.status, TRunStatus::Finished) << result.reason;
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_TRUE(ProcessEnds(std::stoi(result.lines.front())));
  }
}

TEST_F(ProcessServices, ADescendantInASessionOfItsOwnEndsWithAStoppedRun) {
  // `setsid` takes the sleeper out of the program's group and session; it
  // is still the program's child when the run is stopped. The program notes
  // the sleeper's pid in a file and prints it, then keeps the run going
  // until the stop request or the output cap ends it.
  const std::string pidFile = (root_ / "pid").string();
  struct Case {
    const char* what;
    const char* tail;
    bool requestStop;
    TRunStatus status;
  };
  const Case cases[] = {
      {"stop request", "exec sleep 300", true, TRunStatus::Stopped},
      {"output cap", "sleep 1; exec yes", false, TRunStatus::OutputLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(pidFile);
    TRunRequest request = Request("/bin/sh",
                                  {"-c", "setsid sleep 300 >/dev/null 2>&1 & echo $! > '" +
                                             pidFile + "'; cat '" + pidFile + "'; " + c.tail},
                                  300);
    std::stop_source stop;
    request.stop = stop.get_token();
    TRunResult result;
    std::jthread run([&] { result = RunProcess(request); });
    std::string pid;
    for (int i = 0; i < 60000 && pid.empty(); ++i) {
      ::usleep(10000);
      std::ifstream(pidFile) >> pid;
    }
    if (c.requestStop) stop.request_stop();
    run.join();
    EXPECT_EQ(result.status, c.status) << result.reason;
    ASSERT_FALSE(pid.empty()) << "the program did not start";
    EXPECT_TRUE(ProcessEnds(std::stoi(pid)));
  }
}

TEST(RunProcess, AnInheritedIgnoredSigchldDoesNotDisableTheWait) {
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &saved), 0);
  const TRunResult result = RunProcess(Request("/bin/sh", {"-c", "echo da; exit 3"}));
  ::sigaction(SIGCHLD, &saved, nullptr);
  EXPECT_EQ(result.status, TRunStatus::Finished) << result.reason;
  EXPECT_EQ(result.exitCode, 3u);
  EXPECT_THAT(result.lines, ElementsAre("da"));
}

TEST_F(ProcessServices, TheChildDiesWithTheProcessThatStartedItFromAThread) {
  // A helper process starts the run on a thread of its own, as the window
  // does, and is killed (SIGKILL: nothing of it can clean up) while the
  // program runs.
  const std::string pidFile = (root_ / "pid").string();
  const pid_t helper = ::fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    std::thread([&] {
      RunProcess(Request("/bin/sh", {"-c", "echo $$ > '" + pidFile + "'; exec sleep 300"}, 300));
    }).join();
    ::_exit(0);
  }
  // At idle priority on a busy machine the shell may take long to start.
  std::string pid;
  for (int i = 0; i < 60000 && pid.empty(); ++i) {
    ::usleep(10000);
    std::ifstream(pidFile) >> pid;
  }
  ::kill(helper, SIGKILL);
  int status = 0;
  ::waitpid(helper, &status, 0);
  ASSERT_FALSE(pid.empty()) << "the program did not start";
  EXPECT_TRUE(ProcessEnds(std::stoi(pid)));
}

TEST_F(ProcessServices, NoDescriptorOfTheCallerReachesTheProgram) {
  // Opened without close-on-exec, as a library might.
  const int leaked = ::open((root_ / "marker").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(leaked, 0);
  const TRunResult result =
      RunProcess(Request("/bin/sh", {"-c", "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done"}));
  ::close(leaked);
  EXPECT_EQ(result.status, TRunStatus::Finished);
  EXPECT_THAT(result.lines, ::testing::Not(::testing::Contains(::testing::HasSubstr("marker"))));
  EXPECT_THAT(result.lines, ::testing::Contains("/dev/null"));
}

}  // namespace
}  // namespace quarvel
