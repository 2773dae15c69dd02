// The Windows process layer under the external check: argument quoting,
// the job that ends everything a run started, the capture cap, temporary
// folders and non-ASCII paths. The stand-in program print_argv.exe prints
// the arguments it received.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/process.h"
#include "engine/source.h"
#include "engine/temp_folder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path FromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// A fresh folder, made the temporary folder (TMP, TEMP) for the test.
class ProcessServices : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            (L"quarvel-process-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(::GetTickCount64()));
    temp_ = root_ / "tmp";
    fs::create_directories(temp_);
    for (const wchar_t* name : {L"TMP", L"TEMP"}) {
      wchar_t old[32768];
      const DWORD length = ::GetEnvironmentVariableW(name, old, 32768);
      saved_.push_back(length > 0 ? std::wstring(old, length) : std::wstring());
      ::SetEnvironmentVariableW(name, temp_.wstring().c_str());
    }
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"TMP", saved_[0].empty() ? nullptr : saved_[0].c_str());
    ::SetEnvironmentVariableW(L"TEMP", saved_[1].empty() ? nullptr : saved_[1].c_str());
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::vector<fs::path> LeftInTemp() const {
    return std::vector<fs::path>(fs::directory_iterator(temp_), fs::directory_iterator());
  }

  // print_argv.exe copied into `folder` (made under the test's root).
  std::string StandIn(const fs::path& folder) const {
    fs::create_directories(root_ / folder);
    const fs::path copy = root_ / folder / "print argv.exe";
    fs::copy_file(QUARVEL_PRINT_ARGV, copy, fs::copy_options::overwrite_existing);
    return Utf8(copy);
  }

  fs::path root_, temp_;
  std::vector<std::wstring> saved_;
};

TRunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      int timeoutSeconds = 30, const std::string& workingDir = "") {
  TRunRequest request;
  request.program = program;
  request.arguments = arguments;
  request.timeoutSeconds = timeoutSeconds;
  request.workingDir = workingDir;
  return RunProcess(request);
}

TEST_F(ProcessServices, ArgumentsReachTheProgramUnchanged) {
  // Spaces, quotes, backslashes before quotes and at the end, an empty
  // argument, shell characters and text beyond ASCII; the program itself
  // lies in a folder with spaces and non-ASCII letters.
  const std::vector<std::string> arguments = {
      "a b",         "\"q\" 'r'", "C:\\dir with space\\", "trail\\\\", "x\\\"y",
      "back\\slash", "",          "%PATH% & | < > ^",     "*",         "\t tab",
      "Prüfung €😀"};
  const std::string program = StandIn(u8"Ordner mit Leerzeichen ä ö 😀");
  TRunResult r = RunProgram(program, arguments, 30, Utf8(root_));
  ASSERT_EQ(r.status, TRunStatus::Finished) << r.reason;
  EXPECT_EQ(r.exitCode, 0u);
  std::vector<std::string> expected;
  for (const std::string& argument : arguments) expected.push_back("[" + argument + "]");
  EXPECT_THAT(r.lines, ElementsAreArray(expected));
  EXPECT_THAT(LeftInTemp(), IsEmpty());  // the capture file is gone
}

TEST_F(ProcessServices, ExitCodesAreReported) {
  const std::string program = StandIn("bin");
  TRunResult r = RunProgram(program, {"--exit", "7"});
  EXPECT_EQ(r.status, TRunStatus::Finished);
  EXPECT_EQ(r.exitCode, 7u);
  EXPECT_EQ(r.reason, "");
  r = RunProgram(program, {"--exit", "-1073741819"});  // 0xC0000005, as after a crash
  EXPECT_EQ(r.status, TRunStatus::Finished);
  EXPECT_EQ(r.exitCode, 0xC0000005u);
  EXPECT_THAT(r.reason, HasSubstr("access violation"));
}

TEST_F(ProcessServices, AProgramThatCannotStartSaysWhy) {
  const fs::path text = root_ / u8"kein Programm ü.exe";
  std::ofstream(text) << "not a program";
  struct Case {
    std::string program, workingDir, reason;
  };
  const std::vector<Case> cases = {
      {Utf8(root_ / "missing.exe"), "", "no such file"},
      {Utf8(text), "", "not a program"},
      {StandIn("bin"), Utf8(root_ / "no such folder"), "no such folder"},
  };
  for (const Case& c : cases) {
    TRunResult r = RunProgram(c.program, {}, 30, c.workingDir);
    EXPECT_EQ(r.status, TRunStatus::NotStarted) << c.program;
    EXPECT_THAT(r.lines, IsEmpty());
    EXPECT_THAT(r.reason, HasSubstr(c.program));
    EXPECT_THAT(r.reason, HasSubstr(c.reason));
  }
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(ProcessServices, ABatchFileIsNeverStartedAsTheInterpreter) {
  // Started, cmd.exe would run the batch file and read the `&` in the
  // argument as the start of another command; each would leave a marker.
  const fs::path folder = root_ / "bin";
  fs::create_directories(folder);
  const std::string marker = Utf8(root_ / "ran");
  const std::string evil = Utf8(root_ / "evil");
  const std::string argument = "a&echo x> \"" + evil + "\"&.php";
  for (const char* name : {"php.bat", "PHP.CMD", "php.Bat.", "php.cmd . "}) {
    SCOPED_TRACE(name);
    const fs::path script = folder / "script.bat";
    std::ofstream(script) << "@echo off\r\necho x> \"" << marker << "\"\r\n";
    const std::string program = Utf8(folder) + "\\" + name;
    // The names with trailing dots and blanks reach the files made for the
    // first two: the system drops those characters.
    std::error_code ec;
    fs::copy_file(script, FromUtf8(program), fs::copy_options::skip_existing, ec);
    const TRunResult r = RunProgram(program, {"-l", argument}, 30, Utf8(folder));
    EXPECT_EQ(r.status, TRunStatus::NotStarted);
    EXPECT_THAT(r.reason, HasSubstr("batch file"));
    EXPECT_THAT(r.reason, HasSubstr(program));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(evil));
  }
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

bool ProcessHasEnded(DWORD pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return true;
  const bool ended = ::WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

TEST_F(ProcessServices, TheTimeBoundEndsTheProgramAndWhatItStarted) {
  const fs::path pidFile = root_ / "pid";
  // Long enough for the sleeper to start on a busy machine; both sleep for a
  // minute, so a run that ends by itself says Finished, not TimedOut.
  TRunResult r = RunProgram(StandIn("bin"), {"--spawn", Utf8(pidFile)}, 5);
  EXPECT_EQ(r.status, TRunStatus::TimedOut) << r.reason;
  std::ifstream in(pidFile);
  DWORD pid = 0;
  ASSERT_TRUE(in >> pid);
  EXPECT_TRUE(ProcessHasEnded(pid));
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(ProcessServices, TheEndOfTheCallerEndsWhatItStarted) {
  // The stand-in, as the caller, runs a copy of itself that starts a
  // sleeper; ending the caller from outside ends the sleeper with it.
  const fs::path pidFile = root_ / "pid";
  std::wstring commandLine =
      L"\"" + FromUtf8(StandIn("bin")).wstring() + L"\" --caller \"" + pidFile.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info));
  DWORD pid = 0;
  for (int i = 0; i < 200 && pid == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(pidFile);
    in >> pid;
  }
  ::TerminateProcess(info.hProcess, 9);
  ::WaitForSingleObject(info.hProcess, INFINITE);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  ASSERT_NE(pid, 0u);
  EXPECT_TRUE(ProcessHasEnded(pid));
}

TEST_F(ProcessServices, OutputBeyondTheCapIsCutAndReported) {
  TRunResult r = RunProgram(StandIn("bin"), {"--flood"});
  EXPECT_EQ(r.status, TRunStatus::OutputLimit);
  // 17 MiB of 'x' without a line break: the first 16 MiB, as one line.
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].size(), kCaptureLimit);
  EXPECT_EQ(r.lines[0].find_first_not_of('x'), std::string::npos);
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(ProcessServices, AStopRequestEndsTheRunAndWhatItStarted) {
  // The stop comes once the program runs and has started its sleeper (its
  // pid is in the file); both would sleep for a minute.
  const fs::path pidFile = root_ / "pid";
  std::stop_source stop;
  DWORD pid = 0;
  std::thread stopper([&] {
    for (int i = 0; i < 1200 && pid == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::ifstream in(pidFile);
      in >> pid;
    }
    stop.request_stop();
  });
  TRunRequest request;
  request.program = StandIn("bin");
  request.arguments = {"--spawn", Utf8(pidFile)};
  request.stop = stop.get_token();
  TRunResult r = RunProcess(request);
  stopper.join();
  EXPECT_EQ(r.status, TRunStatus::Stopped) << r.reason;
  ASSERT_NE(pid, 0u) << "the program did not start";
  EXPECT_TRUE(ProcessHasEnded(pid));
  EXPECT_THAT(LeftInTemp(), IsEmpty());
}

TEST_F(ProcessServices, TempFoldersAreUniqueAndGoWithTheirContent) {
  EXPECT_EQ(FromUtf8(GetTempDirectory()), temp_ / "");
  std::string firstPath;
  {
    TTempFolder first, second;
    ASSERT_TRUE(first.Valid()) << first.Error().Message();
    ASSERT_TRUE(second.Valid()) << second.Error().Message();
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_EQ(first.Path().back(), '\\');
    EXPECT_TRUE(fs::is_directory(FromUtf8(first.Path())));
    std::ofstream(FromUtf8(first.Path() + "copy.php")) << "<?php";
    firstPath = first.Path();
  }
  EXPECT_FALSE(fs::exists(FromUtf8(firstPath)));
  EXPECT_THAT(LeftInTemp(), IsEmpty());

  ::SetEnvironmentVariableW(L"TMP", (root_ / "missing").wstring().c_str());
  TTempFolder folder;
  EXPECT_FALSE(folder.Valid());
  EXPECT_EQ(folder.Path(), "");
  EXPECT_THAT(folder.Error().Message(), HasSubstr("missing"));
}

TEST_F(ProcessServices, TheCheckRunsTheInterpreterOnACopyInTheTemporaryFolder) {
  EXPECT_EQ(DefaultPHPExe(), "C:\\PHP\\PHP.exe");
  // Beyond ASCII both where the interpreter lies and in the temporary folder
  // (as under a user name with an umlaut).
  temp_ = root_ / FromUtf8("Temp J\xc3\xbcrgen");
  fs::create_directories(temp_);
  ::SetEnvironmentVariableW(L"TMP", temp_.wstring().c_str());
  ::SetEnvironmentVariableW(L"TEMP", temp_.wstring().c_str());
  TPHPSource source;
  source.SetCode("<?php echo 1; ?>");
  source.SetPHPExe(StandIn(FromUtf8("PHP \xc3\xa4\xc3\xb6\xc3\xbc")));
  EXPECT_TRUE(source.CheckSyntax(false));
  EXPECT_EQ(source.CheckNotRunReason(), "");
  ASSERT_EQ(source.Output().size(), 2u);
  EXPECT_EQ(source.Output()[0], "[-l]");
  EXPECT_THAT(source.Output()[1], HasSubstr(Utf8(temp_)));
  EXPECT_THAT(LeftInTemp(), IsEmpty());

  source.SetPHPExe(Utf8(root_ / "PHP.exe"));
  EXPECT_TRUE(source.CheckSyntax(false));
  EXPECT_THAT(source.CheckNotRunReason(), HasSubstr("not found"));
}

}  // namespace
}  // namespace quarvel
