// quarvel-lsp as a process: what it writes on standard output is frames of
// the protocol and nothing else, malformed input included, and it ends on
// `exit` and when its input closes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/transport.h"
#include "tests/support/processes.h"

namespace {

using Json = nlohmann::json;

struct TRun {
  std::string out;
  int exitCode = -1;
  bool timedOut = false;
};

// Runs the server with `input` on its standard input (closed afterwards
// when `closeInput`), collects its standard output until it ends; a server
// still running after 20 s is killed.
TRun RunServer(const std::vector<std::string>& pieces, bool closeInput) {
  const quarvel::test::TPipedChild child = quarvel::test::StartWithPipes(QUARVEL_LSP);
  if (child.pid < 0) return {};
  const pid_t pid = child.pid;
  for (const std::string& piece : pieces) {
    ::write(child.in, piece.data(), piece.size());
    ::usleep(2000);  // separate reads on the server's side
  }
  if (closeInput) ::close(child.in);
  TRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[4096];
  for (;;) {
    pollfd p{child.out, POLLIN, 0};
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          deadline - std::chrono::steady_clock::now())
                                          .count());
    if (left <= 0 || ::poll(&p, 1, left) <= 0) {
      run.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = ::read(child.out, buffer, sizeof buffer);
    if (n <= 0) break;
    run.out.append(buffer, static_cast<std::size_t>(n));
  }
  if (!closeInput) ::close(child.in);
  ::close(child.out);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The messages of the output; fails when it is anything but whole frames.
std::vector<Json> Messages(const std::string& out) {
  quarvel::lsp::TFrameReader reader;
  std::vector<quarvel::lsp::TFrame> frames;
  reader.Feed(out, frames);
  std::vector<Json> messages;
  std::size_t length = 0;
  for (const auto& frame : frames) {
    EXPECT_TRUE(frame.error.empty()) << frame.error;
    messages.push_back(Json::parse(frame.body));
    length += quarvel::lsp::Frame(frame.body).size();
  }
  EXPECT_EQ(length, out.size()) << "bytes outside frames on standard output";
  return messages;
}

std::string Message(const Json& m) { return quarvel::lsp::Frame(m.dump()); }

TEST(Process, AnswersInFramesOnlyAndEndsOnExit) {
  const std::string init = Message({{"jsonrpc", "2.0"},
                                    {"id", 1},
                                    {"method", "initialize"},
                                    {"params", {{"capabilities", Json::object()}}}});
  const std::string symbols =
      Message({{"jsonrpc", "2.0"},
               {"id", 2},
               {"method", "textDocument/documentSymbol"},
               {"params", {{"textDocument", {{"uri", "file:///nowhere/x.php"}}}}}});
  TRun run = RunServer(
      {Message({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "shutdown"}}),
       "Content-Length: x\r\n\r\n", init.substr(0, 10), init.substr(10),
       Message({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}}),
       symbols, "Content-Length: 3\r\n\r\n{]}",
       Message({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "shutdown"}}),
       Message({{"jsonrpc", "2.0"}, {"method", "exit"}})},
      false);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0);
  std::vector<int> codes;
  for (const Json& m : Messages(run.out)) {
    if (m.contains("method")) {
      EXPECT_EQ(m["method"], "window/logMessage");
      continue;
    }
    codes.push_back(m.contains("error") ? m["error"]["code"].get<int>() : 0);
  }
  // shutdown too early, the bad header, initialize, the unknown document,
  // the bad JSON, shutdown.
  EXPECT_EQ(codes, (std::vector<int>{-32002, -32700, 0, -32602, -32700, 0}));
}

TEST(Process, EndsWithCodeOneWhenTheInputClosesWithoutShutdown) {
  TRun run = RunServer({Message({{"jsonrpc", "2.0"},
                                 {"id", 1},
                                 {"method", "initialize"},
                                 {"params", {{"capabilities", Json::object()}}}})},
                       true);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<Json> messages = Messages(run.out);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0]["id"], 1);
}

}  // namespace
