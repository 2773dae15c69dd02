// The interpreter's syntax check (`php -l`) of the documents the editor
// opens and saves, published as diagnostics. The checks run one after
// another on a thread of their own, through the engine's check (a private
// copy of the text, idle priority, a time bound), so a document is never
// checked twice at once; a document asked for again while it waits is
// checked once, with its latest text.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "lsp/protocol.h"
#include "lsp/text_position.h"

namespace quarvel::lsp {

// initializationOptions `php` (the interpreter) and `diagnostics` (false:
// no checks); another type of value is refused, naming it.
struct TDiagnosticsOptions {
  bool enabled = true;
  std::string php;  // empty: the `php` on PATH
};
TDiagnosticsOptions ReadDiagnosticsOptions(const Json& params);

// One problem the interpreter reported: its line (0-based) and message.
struct TSyntaxProblem {
  int line = 0;
  std::string message;
};

// The problem of a check's lines: "PHP Parse error:  syntax error, ... in
// /tmp/x.php on line 3" gives line 2 and "Parse error: syntax error, ...".
// Nothing when no line names a place.
std::optional<TSyntaxProblem> ReadSyntaxProblem(const std::vector<std::string>& lines);

class TDiagnostics {
 public:
  using TSend = std::function<void(const Json& message)>;
  using TLog = std::function<void(TMessageType type, const std::string& message)>;

  // Without an interpreter (none at `options.php`, or no `php` on PATH)
  // nothing is ever checked, and the log says so once.
  TDiagnostics(const TDiagnosticsOptions& options, TPositionEncoding positions, TSend send,
               TLog log);
  ~TDiagnostics();  // stops a running check and waits for the thread

  bool Enabled() const { return !interpreter_.empty(); }
  const std::string& Interpreter() const { return interpreter_; }

  // Checks `text` (the document at `uri`, of `version`) soon.
  void Check(const std::string& uri, std::string text, int version);
  // The document was closed: its diagnostics are cleared, a waiting check dropped.
  void Forget(const std::string& uri);
  // Waits until no check waits or runs; for tests and benches.
  void WaitIdle();

 private:
  struct TJob {
    std::string text;
    int version = 0;
    unsigned generation = 0;  // generation_[uri] when asked for
  };
  void Run(std::stop_token stop);
  void Publish(const std::string& uri, const TJob& job, const Json& diagnostics);

  std::string interpreter_;
  TPositionEncoding positions_;
  TSend send_;
  TLog log_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::map<std::string, TJob> waiting_;  // by URI
  std::deque<std::string> order_;        // URIs of waiting_, oldest first
  // Counts the closings of each document: a check that ends after its
  // document was closed publishes nothing.
  std::map<std::string, unsigned> generation_;
  bool busy_ = false;
  std::jthread thread_;
};

}  // namespace quarvel::lsp
