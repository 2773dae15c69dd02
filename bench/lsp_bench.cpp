// The language server's speed figures:
//   1. document symbols of a generated 1 MB text, asked for right after a
//      change (the change and the request go through the server as an
//      editor sends them; the time runs from the request to its answer);
//   2. the workspace index of the directories given: the time from start
//      until the first walk is done (one thread reads and analyses), and
//      the memory it holds;
//   3. over the index of the first directory: definition, hover, references
//      and completion of members (`$this->name(`, `parent::`, `self::`,
//      `static::` in the files of the workspace), the references of the
//      class `User` where the corpus declares one, ranked workspace symbol
//      searches;
//   4. the syntax check (`php -l`) of files of the first directory as
//      diagnostics, one after another, where a `php` is on the PATH.
//
//   lsp_bench [DIR...]
#include <time.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "bench/php_generator.h"
#include "engine/text_util.h"
#include "frontend/memory_reuse.h"
#include "frontend/php_files.h"
#include "lsp/diagnostics.h"
#include "lsp/document.h"
#include "lsp/server.h"
#include "lsp/text_position.h"
#include "lsp/uri.h"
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
  if (!quarvel::IsValidUtf8(text)) text = quarvel::Latin1ToUtf8(text);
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
           {{"textDocument", {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}}},
          // No syntax check beside the measured requests.
          {"initializationOptions", {{"diagnostics", false}}}}}});
  send({{"method", "initialized"}, {"params", Json::object()}});
  const std::string uri = "file:///bench/generated.php";
  send({{"method", "textDocument/didOpen"},
        {"params",
         {{"textDocument",
           {{"uri", uri}, {"languageId", "php"}, {"version", 1}, {"text", text}}}}}});
  server.ProcessPending();

  std::vector<double> times;
  std::vector<double> cpu;
  for (int i = 0; i < 21; ++i) {
    // Typing one more character into the first line's end.
    send({{"method", "textDocument/didChange"},
          {"params",
           {{"textDocument", {{"uri", uri}, {"version", i + 2}}},
            {"contentChanges",
             {{{"range",
                {{"start", {{"line", 0}, {"character", 5}}},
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
  std::printf(
      "document symbols of a %.2f MB text after a change: median %.1f ms wall "
      "(%.1f ms CPU), max %.1f ms wall (answer %.1f KB; target < 50 ms)\n",
      text.size() / 1048576.0, Median(times), Median(cpu),
      *std::max_element(times.begin(), times.end()), answerBytes / 1024.0);
}

// The memory the process holds now (resident set), in MB.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

void WorkspaceIndex(const std::vector<std::string>& roots) {
  std::vector<double> times;
  std::vector<double> cpu;
  quarvel::lsp::TWorkspaceIndex::TStats stats;
  std::size_t symbols = 0;
  double memory = 0;
  for (int i = 0; i < 3; ++i) {
    quarvel::lsp::TWorkspaceIndex index(quarvel::lsp::TPositionEncoding::Utf16,
                                        [](quarvel::lsp::TMessageType, const std::string&) {});
    const double residentBefore = ResidentMegabytes();
    const auto start = Clock::now();
    const double cpuStart = ProcessCpuMilliseconds();
    index.Start(roots);
    index.WaitReady({});
    times.push_back(Milliseconds(Clock::now() - start));
    memory = ResidentMegabytes() - residentBefore;
    cpu.push_back(ProcessCpuMilliseconds() - cpuStart);
    stats = index.Stats();
    symbols = 0;
    index.ForEach([&](const std::string&, const quarvel::lsp::TFileSymbols& file) {
      symbols += file.symbols.size();
    });
  }
  std::printf(
      "workspace index: %zu files, %.1f MB, %zu symbols: median %.0f ms wall "
      "(%.0f ms CPU) of 3, %.1f MB/s wall (target < 1000 ms); the last index holds "
      "%.1f MB more resident memory than before it\n",
      stats.files, stats.bytes / 1048576.0, symbols, Median(times), Median(cpu),
      stats.bytes / 1048576.0 / (Median(times) / 1000), memory);
}

// A server over the workspace `root`, driven as an editor drives it.
class TBenchServer {
 public:
  explicit TBenchServer(const std::string& root)
      : server_([this](const std::string& body) { last_ = body; }) {
    // The client reports file events itself: no watch of the server's own.
    Send({{"id", 1},
          {"method", "initialize"},
          {"params",
           {{"rootUri", quarvel::lsp::PathToUri(root)},
            {"capabilities",
             {{"workspace", {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}}}}},
            {"initializationOptions", {{"diagnostics", false}}}}}});
    Send({{"method", "initialized"}, {"params", Json::object()}});
    server_.Index()->WaitReady({});
  }

  // One request; its wall time in milliseconds (its CPU time, on this
  // thread, in `cpu`), and whether its result was neither null nor empty.
  double Time(const std::string& method, Json params, bool& answered, double& cpu) {
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuMilliseconds();
    Send({{"id", ++id_}, {"method", method}, {"params", std::move(params)}});
    cpu = ThreadCpuMilliseconds() - cpuStart;
    const double ms = Milliseconds(Clock::now() - start);
    const Json answer = Json::parse(last_);
    answered =
        answer.contains("result") && !answer["result"].is_null() && !answer["result"].empty();
    if (answered && answer["result"].is_object() && answer["result"].contains("items"))
      answered = !answer["result"]["items"].empty();
    last_size_ =
        answer.contains("result") && answer["result"].is_array() ? answer["result"].size() : 0;
    return ms;
  }
  // The number of entries of the last answer's result, when it is a list.
  std::size_t LastResultSize() const { return last_size_; }

 private:
  void Send(Json message) {
    message["jsonrpc"] = "2.0";
    server_.Receive(message.dump());
    server_.ProcessPending();
  }
  std::string last_;
  std::size_t last_size_ = 0;
  int id_ = 1;
  quarvel::lsp::TServer server_;
};

void Report(const char* what, const std::vector<double>& times, const std::vector<double>& cpu,
            int answered, int target = 20) {
  if (times.empty()) return;
  std::printf(
      "%s: %zu requests (%d answered), median %.2f ms wall (%.2f ms CPU), max %.2f ms "
      "wall (%.2f ms CPU) (target < %d ms)\n",
      what, times.size(), answered, Median(times), Median(cpu),
      *std::max_element(times.begin(), times.end()), *std::max_element(cpu.begin(), cpu.end()),
      target);
}

void Navigation(const std::string& root) {
  TBenchServer server(root);
  // The member accesses of the workspace's files, at most 5 per file and
  // 300 in all, in path order.
  struct TAt {
    std::string uri;
    quarvel::lsp::TPosition position;
  };
  std::vector<TAt> places;
  const std::regex access(R"((\$this->|parent::|self::|static::)([A-Za-z_]\w*))");
  std::vector<std::string> paths;
  for (const quarvel::TFoundFile& f : quarvel::FindPhpFiles({root}))
    if (f.Problem.empty()) paths.push_back(f.Path);
  for (std::size_t i = 0; i < paths.size() && places.size() < 300; i += 1 + paths.size() / 100) {
    quarvel::TSystemError error;
    auto document =
        quarvel::lsp::TDocument::FromFile(paths[i], quarvel::lsp::TPositionEncoding::Utf16, error);
    if (!document) continue;
    const std::string& text = document->Text();
    int n = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), access);
         it != std::sregex_iterator() && n < 5; ++it, ++n) {
      const long long offset = it->position(2) + 1;
      places.push_back({quarvel::lsp::PathToUri(paths[i]), document->Lines().ToPosition(offset)});
    }
  }
  std::vector<double> definition, hover, definitionCpu, hoverCpu;
  int definitionAnswered = 0, hoverAnswered = 0;
  double cpu = 0;
  for (const TAt& at : places) {
    const Json params{
        {"textDocument", {{"uri", at.uri}}},
        {"position", {{"line", at.position.line}, {"character", at.position.character}}}};
    bool answered = false;
    definition.push_back(server.Time("textDocument/definition", params, answered, cpu));
    definitionCpu.push_back(cpu);
    definitionAnswered += answered;
    hover.push_back(server.Time("textDocument/hover", params, answered, cpu));
    hoverCpu.push_back(cpu);
    hoverAnswered += answered;
  }
  Report("member definition", definition, definitionCpu, definitionAnswered);
  Report("hover", hover, hoverCpu, hoverAnswered);

  // References read every file that holds the name: fewer of them.
  std::vector<double> references, referencesCpu, completion, completionCpu;
  int referencesAnswered = 0, completionAnswered = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const TAt& at = places[i];
    bool answered = false;
    if (i % 10 == 0) {
      const Json params{
          {"textDocument", {{"uri", at.uri}}},
          {"position", {{"line", at.position.line}, {"character", at.position.character}}},
          {"context", {{"includeDeclaration", true}}}};
      references.push_back(server.Time("textDocument/references", params, answered, cpu));
      referencesCpu.push_back(cpu);
      referencesAnswered += answered;
    }
    // Completion with the member's first letter typed.
    const Json params{
        {"textDocument", {{"uri", at.uri}}},
        {"position", {{"line", at.position.line}, {"character", at.position.character}}}};
    completion.push_back(server.Time("textDocument/completion", params, answered, cpu));
    completionCpu.push_back(cpu);
    completionAnswered += answered;
  }
  Report("member references", references, referencesCpu, referencesAnswered, 200);
  Report("member completion", completion, completionCpu, completionAnswered);

  // The references of the class User, from its declaration.
  const std::regex userClass(R"(\bclass\s+(User)\b)");
  for (const std::string& path : paths) {
    quarvel::TSystemError error;
    auto document =
        quarvel::lsp::TDocument::FromFile(path, quarvel::lsp::TPositionEncoding::Utf16, error);
    if (!document || document->Text().find("class User") == std::string::npos) continue;
    std::smatch match;
    if (!std::regex_search(document->Text(), match, userClass)) continue;
    const quarvel::lsp::TPosition p = document->Lines().ToPosition(match.position(1));
    const Json params{{"textDocument", {{"uri", quarvel::lsp::PathToUri(path)}}},
                      {"position", {{"line", p.line}, {"character", p.character}}},
                      {"context", {{"includeDeclaration", false}}}};
    std::vector<double> times, cpuTimes;
    bool answered = false;
    for (int i = 0; i < 5; ++i) {
      times.push_back(server.Time("textDocument/references", params, answered, cpu));
      cpuTimes.push_back(cpu);
    }
    std::printf(
        "references of class User (%s, %zu places): median %.1f ms wall (%.1f ms CPU), max "
        "%.1f ms wall of 5 (target < 200 ms)\n",
        path.c_str(), server.LastResultSize(), Median(times), Median(cpuTimes),
        *std::max_element(times.begin(), times.end()));
    break;
  }
  for (const char* query : {"User", "TtlVal", "a", "get", "Parser", "xq"}) {
    std::vector<double> times, cpuTimes;
    bool answered = false;
    for (int i = 0; i < 5; ++i) {
      times.push_back(server.Time("workspace/symbol", {{"query", query}}, answered, cpu));
      cpuTimes.push_back(cpu);
    }
    std::printf(
        "workspace/symbol \"%s\": median %.1f ms wall (%.1f ms CPU), max %.1f ms wall "
        "of 5 (target < 20 ms)\n",
        query, Median(times), Median(cpuTimes), *std::max_element(times.begin(), times.end()));
  }
}

// The syntax check of up to 40 files of `root`, one after another as the
// server runs them: the time from the request to the published diagnostics.
void Diagnostics(const std::string& root) {
  std::mutex mutex;
  std::size_t published = 0, withErrors = 0;
  quarvel::lsp::TDiagnostics diagnostics(
      {}, quarvel::lsp::TPositionEncoding::Utf16,
      [&](const Json& message) {
        std::lock_guard lock(mutex);
        ++published;
        withErrors += !message["params"]["diagnostics"].empty();
      },
      [](quarvel::lsp::TMessageType, const std::string& message) {
        std::printf("diagnostics: %s\n", message.c_str());
      });
  if (!diagnostics.Enabled()) return;
  std::vector<std::string> paths;
  for (const quarvel::TFoundFile& f : quarvel::FindPhpFiles({root}))
    if (f.Problem.empty()) paths.push_back(f.Path);
  std::vector<double> times;
  for (std::size_t i = 0; i < paths.size() && times.size() < 40; i += 1 + paths.size() / 40) {
    quarvel::TSystemError error;
    auto document =
        quarvel::lsp::TDocument::FromFile(paths[i], quarvel::lsp::TPositionEncoding::Utf16, error);
    if (!document) continue;
    const auto start = Clock::now();
    diagnostics.Check(quarvel::lsp::PathToUri(paths[i]), document->Text(), 1);
    diagnostics.WaitIdle();
    times.push_back(Milliseconds(Clock::now() - start));
  }
  if (times.empty()) return;
  std::printf(
      "diagnostics (php -l through %s): %zu files (%zu with errors), median %.1f ms wall, max "
      "%.1f ms wall per file\n",
      diagnostics.Interpreter().c_str(), times.size(), withErrors, Median(times),
      *std::max_element(times.begin(), times.end()));
}

}  // namespace

int main(int argc, char** argv) {
  quarvel::ReuseFreedMemory();  // as quarvel-lsp does
  DocumentSymbols();
  if (argc > 1) {
    WorkspaceIndex(std::vector<std::string>(argv + 1, argv + argc));
    Navigation(argv[1]);
    Diagnostics(argv[1]);
  }
  return 0;
}
