// The language server's two speed figures:
//   1. document symbols of a generated 1 MB text, asked for right after a
//      change (the change and the request go through the server as an
//      editor sends them; the time runs from the request to its answer);
//   2. the workspace index of the directories given: the time from start
//      until the first walk is done (one thread reads and analyses).
//
//   lsp_bench [DIR...]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/php_generator.h"
#include "engine/text_util.h"
#include "frontend/memory_reuse.h"
#include "lsp/server.h"
#include "lsp/text_position.h"
#include "lsp/workspace_index.h"

namespace {

using quarvel::lsp::Json;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time of the calling thread: the machine may be shared, and the
// request is handled on this thread.
double ThreadCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// CPU time of the whole process: the index works on a thread of its own
// while the calling thread sleeps until it is ready.
double ProcessCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void DocumentSymbols() {
  std::string text = quarvel::bench::GeneratePhp(1 << 20);
  if (!quarvel::IsValidUtf8(text))
    text = quarvel::Latin1ToUtf8(text);
  std::size_t answerBytes = 0;
  quarvel::lsp::TServer server([&](const std::string& body) {
    if (body.find("\"result\":[") != std::string::npos) answerBytes = body.size();
  });
  auto send = [&](Json message) {
    message["jsonrpc"] = "2.0";
    server.Receive(message.dump());
  };
  send({{"id", 1},
        {"method", "initialize"},
        {"params",
         {{"capabilities",
           {{"textDocument", {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}}}}}});
  send({{"method", "initialized"}, {"params", Json::object()}});
  const std::string uri = "file:///bench/generated.php";
  send({{"method", "textDocument/didOpen"},
        {"params", {{"textDocument", {{"uri", uri}, {"languageId", "php"}, {"version", 1}, {"text", text}}}}}});
  server.ProcessPending();

  std::vector<double> times;
  std::vector<double> cpu;
  for (int i = 0; i < 21; ++i) {
    // Typing one more character into the first line's end.
    send({{"method", "textDocument/didChange"},
          {"params",
           {{"textDocument", {{"uri", uri}, {"version", i + 2}}},
            {"contentChanges",
             {{{"range", {{"start", {{"line", 0}, {"character", 5}}},
                          {"end", {{"line", 0}, {"character", 5}}}}},
               {"text", " "}}}}}}});
    server.ProcessPending();
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuMilliseconds();
    send({{"id", 100 + i},
          {"method", "textDocument/documentSymbol"},
          {"params", {{"textDocument", {{"uri", uri}}}}}});
    server.ProcessPending();
    times.push_back(Milliseconds(Clock::now() - start));
    cpu.push_back(ThreadCpuMilliseconds() - cpuStart);
  }
  std::printf("document symbols of a %.2f MB text after a change: median %.1f ms wall "
              "(%.1f ms CPU), max %.1f ms wall (answer %.1f KB; target < 50 ms)\n",
              text.size() / 1048576.0, Median(times), Median(cpu),
              *std::max_element(times.begin(), times.end()), answerBytes / 1024.0);
}

void WorkspaceIndex(const std::vector<std::string>& roots) {
  std::vector<double> times;
  std::vector<double> cpu;
  quarvel::lsp::TWorkspaceIndex::TStats stats;
  std::size_t symbols = 0;
  for (int i = 0; i < 3; ++i) {
    quarvel::lsp::TWorkspaceIndex index(quarvel::lsp::TPositionEncoding::Utf16,
                                        [](quarvel::lsp::TMessageType, const std::string&) {});
    const auto start = Clock::now();
    const double cpuStart = ProcessCpuMilliseconds();
    index.Start(roots);
    index.WaitReady({});
    times.push_back(Milliseconds(Clock::now() - start));
    cpu.push_back(ProcessCpuMilliseconds() - cpuStart);
    stats = index.Stats();
    symbols = 0;
    index.ForEach([&](const std::string&, const quarvel::lsp::TFileSymbols& file) {
      symbols += file.symbols.size();
    });
  }
  std::printf("workspace index: %zu files, %.1f MB, %zu symbols: median %.0f ms wall "
              "(%.0f ms CPU) of 3, %.1f MB/s wall (target < 1000 ms)\n",
              stats.files, stats.bytes / 1048576.0, symbols, Median(times), Median(cpu),
              stats.bytes / 1048576.0 / (Median(times) / 1000));
}

}  // namespace

int main(int argc, char** argv) {
  quarvel::ReuseFreedMemory();  // as quarvel-lsp does
  DocumentSymbols();
  if (argc > 1) WorkspaceIndex(std::vector<std::string>(argv + 1, argv + argc));
  return 0;
}
