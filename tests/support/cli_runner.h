// Runs quarvel-cli (the path the build passes as QUARVEL_CLI) and captures
// what it did:
//
//   TCliResult r = RunCli({"--format", "json", path});     // each string one argument
//   TCliResult r = RunCli({"-"}, {.input = "<?php ..."});  // text on standard input
//   r.exitCode  r.out  r.err                               // -1 when it did not exit
//
// TCliOptions: `input` is standard input (default empty), `workDir` the
// folder it runs in (default the test's own), `memoryLimitKb` bounds its
// address space (ulimit -v, 0: no bound), `killAfterSeconds` kills it after
// that long (0: never), `outputTo` sends standard output elsewhere than to
// `out` (then empty): a shell redirection target such as "/dev/full" or
// "&5" for an inherited descriptor, written as it stands.
//
// For tests that must act while it runs (send it a signal, feed a FIFO):
//
//   pid_t pid = StartCli({"--run", "-"}, inputPath, outPath, errPath);
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "test_folder.h"

extern char** environ;

namespace quarvel::test {

struct TCliResult {
  int exitCode;
  std::string out;
  std::string err;
};

struct TCliOptions {
  std::string input{};
  std::filesystem::path workDir{};
  long memoryLimitKb = 0;
  int killAfterSeconds = 0;
  std::string outputTo{};
};

// `arg` in single quotes for the shell.
inline std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline TCliResult RunCli(const std::vector<std::string>& args, const TCliOptions& options = {}) {
  const TTestFolder capture;
  const std::filesystem::path in = capture.Write("stdin", options.input);
  const std::filesystem::path out = capture.Path() / "stdout";
  const std::filesystem::path err = capture.Path() / "stderr";
  std::string command;
  if (!options.workDir.empty()) command += "cd " + Quote(options.workDir.string()) + " && ";
  if (options.memoryLimitKb > 0) {
    command += "ulimit -v " + std::to_string(options.memoryLimitKb) + "; ";
  }
  command += "exec ";
  if (options.killAfterSeconds > 0) {
    command += "timeout -s KILL " + std::to_string(options.killAfterSeconds) + " ";
  }
  command += Quote(QUARVEL_CLI);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " <" + Quote(in.string());
  command += " >" + (options.outputTo.empty() ? Quote(out.string()) : options.outputTo);
  command += " 2>" + Quote(err.string());
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          options.outputTo.empty() ? ReadFile(out) : std::string(), ReadFile(err)};
}

// Starts quarvel-cli with `arguments`, standard input read from `input`,
// standard output and standard error written to the given files, with the
// default action for every signal a shell might have left ignored. Returns
// the pid, or -1; the caller waits for it (WaitAtMost in processes.h).
inline pid_t StartCli(const std::vector<std::string>& arguments, const std::string& input,
                      const std::string& output, const std::string& errors) {
  std::vector<std::string> texts = {QUARVEL_CLI};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t standard;
  sigemptyset(&standard);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&standard, signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &standard);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace quarvel::test
