// quarvel-lsp as a process under hostile input: ids it must not trust,
// files that are no files, frames too large to parse, walks that do not end,
// URIs with a NUL and JSON with lone surrogates. In each case the server
// answers every other request and ends when told to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lsp/transport.h"
#include "lsp/uri.h"
#include "tests/support/processes.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// A running quarvel-lsp with pipes to both ends; killed should a test leave
// it running.
class TServerProcess {
 public:
  TServerProcess() {
    std::signal(SIGPIPE, SIG_IGN);  // a server that died must fail the test, not end it
    const quarvel::test::TPipedChild child = quarvel::test::StartWithPipes(QUARVEL_LSP);
    pid_ = child.pid;
    in_ = child.in;
    out_ = child.out;
  }
  ~TServerProcess() {
    if (in_ >= 0) ::close(in_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(in_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void SendBody(const std::string& body) { Write(quarvel::lsp::Frame(body)); }
  void Send(const Json& message) { SendBody(message.dump()); }
  void Request(const Json& id, const std::string& method, Json params = Json::object()) {
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  void Notify(const std::string& method, Json params = Json::object()) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }

  // The first message `match` accepts, among those received so far and those
  // that come within `seconds`; null when none came.
  Json WaitFor(const std::function<bool(const Json&)>& match, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (std::size_t seen = 0;;) {
      for (; seen < received_.size(); ++seen)
        if (match(received_[seen])) return received_[seen];
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{out_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return nullptr;
      char buffer[1 << 16];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return nullptr;
      std::vector<quarvel::lsp::TFrame> frames;
      reader_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), frames);
      for (const auto& frame : frames) {
        if (frame.error.empty()) received_.push_back(Json::parse(frame.body));
      }
    }
  }
  // The answer to request `id` (the whole message), or null.
  Json AnswerTo(const Json& id, int seconds = 60) {
    return WaitFor(
        [&](const Json& m) { return m.contains("id") && m["id"] == id && !m.contains("method"); },
        seconds);
  }

  // Sends shutdown and exit; the exit code, or nothing when the server has
  // not ended within `seconds`.
  std::optional<int> ShutdownAndExit(int seconds) {
    Request("bye", "shutdown");
    Notify("exit");
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      // Keep its output flowing, so that it never blocks on a full pipe.
      WaitFor([](const Json&) { return false; }, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  void Initialize(const std::string& rootUri = "") {
    Request(1, "initialize",
            {{"processId", nullptr},
             {"rootUri", rootUri.empty() ? Json(nullptr) : Json(rootUri)},
             {"capabilities", Json::object()}});
    ASSERT_TRUE(AnswerTo(1).contains("result"));
    Notify("initialized");
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  quarvel::lsp::TFrameReader reader_;
  std::vector<Json> received_;
};

// A fresh folder per test, its path with every link resolved.
class HostileServer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quarvel-hostile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(root_ / name, std::ios::binary) << text;
  }
  std::string Uri(const std::string& name) const {
    return quarvel::lsp::PathToUri((root_ / name).string());
  }
  static Json Document(const std::string& uri) { return {{"textDocument", {{"uri", uri}}}}; }

  // The names workspace/symbol finds for `query`.
  static std::vector<std::string> SymbolNames(TServerProcess& server, const Json& id,
                                              const std::string& query) {
    server.Request(id, "workspace/symbol", {{"query", query}});
    std::vector<std::string> names;
    const Json answer = server.AnswerTo(id);
    if (answer.contains("result"))
      for (const Json& s : answer["result"]) names.push_back(s["name"]);
    return names;
  }

  fs::path root_;
};

TEST_F(HostileServer, CancelledIdsThatAreNeitherNumberNorStringAreIgnored) {
  TServerProcess server;
  // Before initialize, as the review sent them.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  for (const std::string& id : {deep, std::string("1.5"), std::string("true"),
                                std::string("{\"a\":1}"), std::string("null")}) {
    server.SendBody(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":)" + id + "}}");
  }
  server.Initialize();
  // A request whose id only looks like an ignored one is still answered.
  server.Request("1.5", "textDocument/foldingRange", Document("file:///nowhere/x.php"));
  EXPECT_TRUE(server.AnswerTo("1.5").contains("error"));
  EXPECT_EQ(server.ShutdownAndExit(30), 0);
}

TEST_F(HostileServer, FilesThatAreNotRegularAreRefusedNotRead) {
  // Documents not open in the editor are read from disk: a FIFO without a
  // writer would block the server for good, /dev/zero fill its memory.
  ASSERT_EQ(::mkfifo((root_ / "f.php").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", root_ / "z.php");
  Write("good.php", "<?php\nclass Good {\n  function m() {\n  }\n}\n");
  TServerProcess server;
  server.Initialize();
  int id = 10;
  for (const std::string& uri : {Uri("f.php"), Uri("z.php"), std::string("file:///dev/zero")}) {
    for (const char* method :
         {"textDocument/documentSymbol", "textDocument/foldingRange", "textDocument/definition"}) {
      SCOPED_TRACE(uri + " " + method);
      Json params = Document(uri);
      params["position"] = {{"line", 0}, {"character", 0}};
      server.Request(++id, method, params);
      const Json answer = server.AnswerTo(id);
      ASSERT_TRUE(answer.contains("error")) << answer;
      EXPECT_NE(answer["error"]["message"].get<std::string>().find("not a regular file"),
                std::string::npos)
          << answer;
    }
  }
  server.Request(++id, "textDocument/foldingRange", Document(Uri("good.php")));
  EXPECT_EQ(server.AnswerTo(id)["result"].size(), 2u);
  EXPECT_EQ(server.ShutdownAndExit(30), 0);
}

TEST_F(HostileServer, TheIndexSkipsFilesThatAreNotRegularWhenTheyChange) {
  Write("good.php", "<?php class Good { } ?>");
  TServerProcess server;
  server.Initialize(quarvel::lsp::PathToUri(root_.string()));
  EXPECT_EQ(SymbolNames(server, 2, "good"), std::vector<std::string>{"Good"});
  // After the first walk: a file becomes a FIFO, another a link to an
  // endless device, and a third one appears; the index is told in this order.
  fs::remove(root_ / "good.php");
  ASSERT_EQ(::mkfifo((root_ / "good.php").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", root_ / "z.php");
  Write("later.php", "<?php class Later { } ?>");
  server.Notify("textDocument/didSave", Document(Uri("good.php")));
  server.Notify(
      "workspace/didChangeWatchedFiles",
      {{"changes",
        {{{"uri", Uri("z.php")}, {"type", 1}}, {{"uri", Uri("later.php")}, {"type", 1}}}}});
  std::vector<std::string> found;
  for (int id = 3; id < 300 && found.empty(); ++id) {
    found = SymbolNames(server, id, "later");
    if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(found, std::vector<std::string>{"Later"});
  EXPECT_EQ(SymbolNames(server, 1000, "good"), std::vector<std::string>{});
  EXPECT_EQ(server.ShutdownAndExit(30), 0);
}

TEST_F(HostileServer, AFrameTooLargeToParseIsRefusedAtOnce) {
  TServerProcess server;
  server.Initialize();
  server.Write("Content-Length: 300000000\r\n\r\n{");
  const Json refused =
      server.WaitFor([](const Json& m) { return m.contains("error") && m["id"].is_null(); }, 60);
  ASSERT_TRUE(refused.contains("error")) << "no answer to the frame";
  EXPECT_EQ(refused["error"]["code"], -32700);
  EXPECT_NE(refused["error"]["message"].get<std::string>().find("too large"), std::string::npos);
}

TEST_F(HostileServer, TheFirstWalkHoldsBackNoRequestAndExitStopsIt) {
  // /proc never ends a walk in good time: every process links back to "/".
  TServerProcess server;
  server.Initialize("file:///proc");
  server.Request(2, "workspace/symbol", {{"query", "x"}});
  server.Notify("textDocument/didOpen", {{"textDocument",
                                          {{"uri", "file:///tiny.php"},
                                           {"languageId", "php"},
                                           {"version", 1},
                                           {"text", "<?php function tiny() { } ?>"}}}});
  server.Request(3, "textDocument/documentSymbol", Document("file:///tiny.php"));
  const Json symbols = server.AnswerTo(3, 20);
  ASSERT_TRUE(symbols.contains("result")) << "the outline waited for the index";
  EXPECT_EQ(symbols["result"].size(), 1u);
  server.Notify("$/cancelRequest", {{"id", 2}});
  const Json cancelled = server.AnswerTo(2, 20);
  ASSERT_TRUE(cancelled.contains("error")) << cancelled;
  EXPECT_EQ(cancelled["error"]["code"], -32800);
  EXPECT_EQ(server.ShutdownAndExit(10), 0);
}

TEST_F(HostileServer, AUriThatDecodesToANulIsRefused) {
  Write("notes.txt", "<?php class Notes { } ?>");
  TServerProcess server;
  server.Initialize(quarvel::lsp::PathToUri(root_.string()));
  EXPECT_EQ(SymbolNames(server, 2, "notes"), std::vector<std::string>{});
  const std::string nul = Uri("notes.txt") + "%00.php";
  server.Request(3, "textDocument/documentSymbol", Document(nul));
  EXPECT_TRUE(server.AnswerTo(3).contains("error"));
  Write("later.php", "<?php class Later { } ?>");
  server.Notify(
      "workspace/didChangeWatchedFiles",
      {{"changes", {{{"uri", nul}, {"type", 1}}, {{"uri", Uri("later.php")}, {"type", 1}}}}});
  std::vector<std::string> found;
  for (int id = 4; id < 300 && found.empty(); ++id) {
    found = SymbolNames(server, id, "later");
    if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(found, std::vector<std::string>{"Later"});
  EXPECT_EQ(SymbolNames(server, 1000, "notes"), std::vector<std::string>{});
  EXPECT_EQ(server.ShutdownAndExit(30), 0);
}

TEST_F(HostileServer, LoneSurrogatesInTheTextBecomeReplacementCharacters) {
  // The escapes stand in a comment before the class; where the class starts
  // (in UTF-16 units) shows what each became.
  struct Case {
    const char* escaped;  // as the JSON text of the document carries it
    int units;            // what it is in the document
  };
  const Case cases[] = {
      {R"(\ud800)", 1},             // U+FFFD
      {R"(\udc00\ud800)", 2},       // two of them
      {R"(\ud83d\ude00)", 2},       // a pair stays what it is: one character, two units
      {R"(\\ud800)", 6},            // an escaped backslash, then text: no surrogate
      {R"(\ud800\\ud800)", 1 + 6},  // a lone one before it
  };
  TServerProcess server;
  server.Initialize();
  int id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    const std::string uri = "file:///s" + std::to_string(id) + ".php";
    server.SendBody(
        R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
        uri + R"(","languageId":"php","version":1,"text":"<?php /*)" + c.escaped +
        R"(*/ class A { } ?>"}}})");
    server.Request(++id, "textDocument/documentSymbol", Document(uri));
    const Json answer = server.AnswerTo(id);
    ASSERT_TRUE(answer.contains("result")) << answer;
    ASSERT_EQ(answer["result"].size(), 1u) << answer;
    EXPECT_EQ(answer["result"][0]["name"], "A");
    EXPECT_EQ(answer["result"][0]["location"]["range"]["start"]["character"], 11 + c.units);
  }
  EXPECT_EQ(server.ShutdownAndExit(30), 0);
}

}  // namespace
