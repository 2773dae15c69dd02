// The language server's worst cases, each through the protocol against a
// quarvel-lsp binary (so that an old build is measured the same way):
//
//   chain N      definition of `$this->top()` at the bottom of N classes, one
//                file each, each extending the one before
//   same K       `Same::m()` where K files each declare Same and Base
//   methods M    `$this->m()` in a class that declares m M times
//   traits T     definition in an open text of T classes with a trait `use` each
//   deep D       the first answer over a chain of D nested folders (their
//                path stays within the system's limit up to about 2,000)
//   appends A    A appends to one file under the server's own watch: its CPU
//                time, and how long a file made halfway takes to be found
//
//   lsp_rows SERVER ROW N [ROW N ...]
//
// Each row prints one line: the row, N, and milliseconds (the appends row:
// CPU seconds and the seconds until the new file is found). A request that
// takes longer than LSP_ROWS_LIMIT seconds (default 600) is given up.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lsp/transport.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One server process with pipes both ways.
class TServerProcess {
 public:
  explicit TServerProcess(const std::string& program) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~TServerProcess() {
    if (pid_ <= 0) return;
    Send({{"jsonrpc", "2.0"}, {"id", 999999}, {"method", "shutdown"}});
    Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
    ::close(in_);
    ::close(out_);
    // Ends on exit or on its closed input; one that does not is killed.
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  void Send(const Json& message) {
    const std::string frame = quarvel::lsp::Frame(message.dump());
    for (std::size_t at = 0; at < frame.size();) {
      const ssize_t n = ::write(in_, frame.data() + at, frame.size() - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }

  // The answer to request `id`, or nothing after `limit`.
  std::optional<Json> Answer(int id, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
      for (std::size_t i = 0; i < messages_.size(); ++i) {
        if (messages_[i].contains("id") && messages_[i]["id"] == id &&
            !messages_[i].contains("method")) {
          Json found = std::move(messages_[i]);
          messages_.erase(messages_.begin() + static_cast<long>(i));
          return found;
        }
      }
      messages_.clear();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
        return std::nullopt;
      char buffer[65536];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      std::vector<quarvel::lsp::TFrame> frames;
      reader_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), frames);
      for (const auto& frame : frames)
        if (frame.error.empty()) messages_.push_back(Json::parse(frame.body, nullptr, false));
    }
  }

  // Sends a request and waits for its answer; the seconds it took, or -1.
  double Time(const std::string& method, const Json& params, Clock::duration limit) {
    const int id = ++next_;
    const auto begin = Clock::now();
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    const std::optional<Json> answer = Answer(id, limit);
    return answer ? Seconds(Clock::now() - begin) : -1;
  }

  // initialize on `root`; with `ownWatch` the server watches the folders
  // itself. Returns once the first walk is done (a search is answered).
  bool Initialize(const fs::path& root, bool ownWatch, Clock::duration limit) {
    Json capabilities = Json::object();
    if (!ownWatch) capabilities = {{"workspace", {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}}}};
    Send({{"jsonrpc", "2.0"},
          {"id", ++next_},
          {"method", "initialize"},
          // No syntax check of the opened text beside the measured requests
          // (a server without them ignores the option).
          {"params",
           {{"rootUri", "file://" + root.string()},
            {"capabilities", capabilities},
            {"initializationOptions", {{"diagnostics", false}}}}}});
    if (!Answer(next_, limit)) return false;
    Send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
    return Time("workspace/symbol", {{"query", "zzzz"}}, limit) >= 0;
  }

  double CpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoll(field);
      if (i == 15) stime = std::stoll(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int next_ = 0;
  quarvel::lsp::TFrameReader reader_;
  std::vector<Json> messages_;
};

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

Json At(const fs::path& file, int line, int character) {
  return {{"textDocument", {{"uri", "file://" + file.string()}}},
          {"position", {{"line", line}, {"character", character}}}};
}

// A fresh folder for one row, removed afterwards.
struct TTree {
  TTree() {
    std::string pattern = (fs::temp_directory_path() / "quarvel-rows-XXXXXX").string();
    if (::mkdtemp(pattern.data())) root = pattern;
  }
  ~TTree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
};

double RunRow(const std::string& server, const std::string& row, long n, Clock::duration limit) {
  TTree tree;
  const fs::path& root = tree.root;
  fs::path file;
  int line = 1, character = 0;
  std::string method = "textDocument/definition";
  Json open;  // a text to open first
  if (row == "chain") {
    Write(root / "c0.php", "<?php\nclass K0 { function top() { } }\n");
    for (long i = 1; i < n; ++i)
      Write(root / ("c" + std::to_string(i) + ".php"),
            "<?php\nclass K" + std::to_string(i) + " extends K" + std::to_string(i - 1) +
                " { function f() { return $this->top(); } }\n");
    file = root / ("c" + std::to_string(n - 1) + ".php");
    const std::string text = "class K" + std::to_string(n - 1) + " extends K" +
                             std::to_string(n - 2) + " { function f() { return $this->";
    character = static_cast<int>(text.size());
  } else if (row == "same") {
    for (long i = 0; i < n; ++i)
      Write(root / ("s" + std::to_string(i) + ".php"),
            "<?php\nclass Same extends Base { }\nclass Base { function m() { } }\n");
    file = root / "caller.php";
    Write(file, "<?php\nfunction f() { return Same::m(); }\n");
    character = 28;
  } else if (row == "methods") {
    std::string text = "<?php\nclass Many { function go() { return $this->m(); }\n";
    for (long i = 0; i < n; ++i) text += "function m() { }\n";
    text += "}\n";
    file = root / "many.php";
    Write(file, text);
    character = 43;
  } else if (row == "traits") {
    std::string text = "<?php\ntrait T { function t() { } }\n";
    for (long i = 0; i < n; ++i) text += "class C" + std::to_string(i) + " {\nuse T;\n}\n";
    file = root / "traits.php";
    Write(file, text);
    open = {{"textDocument",
             {{"uri", "file://" + file.string()}, {"languageId", "php"}, {"version", 1},
              {"text", text}}}};
    line = 2;
    character = 6;
  } else if (row == "deep") {
    fs::path dir = root;
    std::string relative;
    for (long i = 0; i < n; ++i) relative += "d/";
    dir = root / relative;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
      std::fprintf(stderr, "deep %ld: %s\n", n, ec.message().c_str());
      return -1;
    }
    Write(dir / "bottom.php", "<?php class Bottom { }\n");
    TServerProcess process(server);
    const auto begin = Clock::now();
    if (!process.Started() || !process.Initialize(root, false, limit)) return -1;
    return Seconds(Clock::now() - begin);
  } else {
    std::fprintf(stderr, "unknown row %s\n", row.c_str());
    return -1;
  }
  TServerProcess process(server);
  if (!process.Started() || !process.Initialize(root, false, limit)) return -1;
  if (!open.is_null()) process.Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"}, {"params", open}});
  // Twice: the first may pay for the file's first analysis.
  process.Time(method, At(file, line, character), limit);
  return process.Time(method, At(file, line, character), limit);
}

// A writer appends `n` lines to one file, one open and close each; halfway
// a new file is made. Prints the server's CPU seconds over the writing and
// the 3 s after, and the seconds from the new file to its being found.
void RunAppends(const std::string& server, long n, Clock::duration limit) {
  TTree tree;
  Write(tree.root / "log.php", "<?php class Log { }\n");
  TServerProcess process(server);
  if (!process.Started() || !process.Initialize(tree.root, true, limit)) {
    std::printf("appends %ld failed\n", n);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the watch in place
  const double cpuBefore = process.CpuSeconds();
  // The writer on a thread of its own; the new file is looked for as soon
  // as it is made, while the appends go on.
  std::atomic<bool> madeYet = false;
  Clock::time_point made;
  std::thread writer([&] {
    // About 90 bytes each, a little apart, as a logging program writes them
    // (appends faster than the watch reads are merged by the system).
    for (long i = 0; i < n; ++i) {
      std::ofstream(tree.root / "log.php", std::ios::app)
          << "// line " << i << " of the log, written by one append of its own, as loggers do\n";
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (i == n / 2) {
        Write(tree.root / "fresh.php", "<?php class FreshAfterAppends { }\n");
        made = Clock::now();
        madeYet = true;
      }
    }
  });
  while (!madeYet) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double found = -1;
  const auto end = Clock::now() + limit;
  for (int id = 5000; Clock::now() < end; ++id) {
    process.Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "workspace/symbol"},
                  {"params", {{"query", "FreshAfterAppends"}}}});
    const std::optional<Json> answer = process.Answer(id, limit);
    if (answer && answer->contains("result") && !(*answer)["result"].empty()) {
      found = Seconds(Clock::now() - made);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  writer.join();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::printf("appends %ld: %.2f CPU-s, the new file found after %.2f s\n", n,
              process.CpuSeconds() - cpuBefore, found);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: lsp_rows SERVER ROW N [ROW N ...]\n");
    return 2;
  }
  const char* limitText = std::getenv("LSP_ROWS_LIMIT");
  const auto limit = std::chrono::seconds(limitText ? std::atol(limitText) : 600);
  const std::string server = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string row = argv[i];
    const long n = std::atol(argv[i + 1]);
    if (row == "appends") {
      RunAppends(server, n, limit);
    } else {
      const double seconds = RunRow(server, row, n, limit);
      if (seconds < 0)
        std::printf("%s %ld: no answer within the limit\n", row.c_str(), n);
      else
        std::printf("%s %ld: %.1f ms\n", row.c_str(), n, seconds * 1000);
    }
    std::fflush(stdout);
  }
  return 0;
}
