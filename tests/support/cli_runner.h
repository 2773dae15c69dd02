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
// that long (0: never).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "temp_folder.h"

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
};

// `arg` in single quotes for the shell.
inline std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline TCliResult RunCli(const std::vector<std::string>& args, const TCliOptions& options = {}) {
  const TTempFolder capture;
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
  command += " <" + Quote(in.string()) + " >" + Quote(out.string()) + " 2>" + Quote(err.string());
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

}  // namespace quarvel::test
