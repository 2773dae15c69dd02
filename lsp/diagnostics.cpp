/*
 * Checks documents with the PHP interpreter and sends the outcome to the editor. Check files a
 * text under its URI, and the worker loop in Run takes the oldest, runs the check without holding
 * the lock, reduces the output to at most one problem and publishes it over a whole line. mutex_
 * guards the queue, the generations and busy_, while changed_ signals both ways: new work to the
 * worker, and idleness to WaitIdle. Forget raises a document's generation, which makes results of
 * earlier requests stale.
 */
#include "lsp/diagnostics.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "engine/process.h"
#include "engine/syntax_check.h"

namespace quarvel::lsp {

namespace {

// A syntax check that takes longer than this is stopped: `php -l` of any
// real file takes milliseconds.
constexpr int kCheckSeconds = 10;

// The file type is tested too because folders also carry the execute bit. A bare name is looked up
// in the working directory, not on PATH.
bool IsExecutableFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Runs of blanks made one.
std::string Squeezed(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Testing for empty first keeps back() valid. Leading blanks therefore shrink to one, while
    // trailing ones are removed entirely below.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

TDiagnosticsOptions ReadDiagnosticsOptions(const Json& params) {
  TDiagnosticsOptions read;
  if (!params.contains("initializationOptions") || !params["initializationOptions"].is_object())
    return read;
  const Json& options = params["initializationOptions"];
  if (options.contains("diagnostics")) {
    if (!options["diagnostics"].is_boolean())
      throw TResponseError{TErrorCode::InvalidParams,
                           "initializationOptions: diagnostics must be true or false, not " +
                               options["diagnostics"].dump()};
    read.enabled = options["diagnostics"].get<bool>();
  }
  if (options.contains("php")) {
    // An empty path is refused because an empty `php` already means the one on PATH; null is
    // refused as well.
    if (!options["php"].is_string() || options["php"].get<std::string>().empty())
      throw TResponseError{TErrorCode::InvalidParams,
                           "initializationOptions: php must be the path of the PHP interpreter, "
                           "not " +
                               options["php"].dump()};
    read.php = options["php"].get<std::string>();
  }
  return read;
}

std::optional<TSyntaxProblem> ReadSyntaxProblem(const std::vector<std::string>& lines) {
  static constexpr std::string_view kOnLine = " on line ";
  for (std::string_view line : lines) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    const std::size_t at = line.rfind(kOnLine);
    if (at == std::string_view::npos) continue;
    const std::string_view digits = line.substr(at + kOnLine.size());
    if (digits.empty() || digits.size() > 9) continue;
    int number = 0;
    bool ok = true;
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) ok = false;
      number = number * 10 + (c - '0');
    }
    if (!ok) continue;
    std::string_view message = line.substr(0, at);
    // The file named is the check's private copy: of no use to the editor.
    if (const std::size_t in = message.rfind(" in "); in != std::string_view::npos)
      message = message.substr(0, in);
    if (message.starts_with("PHP ")) message.remove_prefix(4);
    return TSyntaxProblem{number > 0 ? number - 1 : 0, Squeezed(message)};
  }
  return std::nullopt;
}

TDiagnostics::TDiagnostics(const TDiagnosticsOptions& options, TPositionEncoding positions,
                           TSend send, TLog log)
    : positions_(positions), send_(std::move(send)), log_(std::move(log)) {
  if (!options.enabled) return;
  const std::string candidate = options.php.empty() ? DefaultPHPExe() : options.php;
  if (!IsExecutableFile(candidate)) {
    log_(TMessageType::Warning,
         options.php.empty()
             ? "diagnostics: no PHP interpreter found (no php on PATH); no syntax checks"
             : "diagnostics: no PHP interpreter at " + options.php + "; no syntax checks");
    return;
  }
  // Set before the thread starts, because Run and Enabled read it without the lock. Every earlier
  // return leaves it empty, which is what turns Check and Forget into no-ops.
  interpreter_ = candidate;
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TDiagnostics::~TDiagnostics() {
  if (thread_.joinable()) {
    thread_.request_stop();
    changed_.notify_all();
    thread_.join();
  }
}

void TDiagnostics::Check(const std::string& uri, std::string text, int version) {
  if (!Enabled()) return;
  std::lock_guard lock(mutex_);
  // A URI already waiting keeps its place and only gets the newer text, so order_ and waiting_
  // hold the same URIs, each once.
  auto [it, fresh] = waiting_.insert_or_assign(uri, TJob{std::move(text), version, 0});
  it->second.generation = generation_[uri];
  if (fresh) order_.push_back(uri);
  changed_.notify_all();
}

void TDiagnostics::Forget(const std::string& uri) {
  if (!Enabled()) return;
  {
    std::lock_guard lock(mutex_);
    // Raised under the lock before the empty list is sent: an older result is either already out,
    // and cleared by that list, or fails the comparison in Run.
    ++generation_[uri];
    if (waiting_.erase(uri)) std::erase(order_, uri);
  }
  send_(Json{{"jsonrpc", "2.0"},
             {"method", "textDocument/publishDiagnostics"},
             {"params", {{"uri", uri}, {"diagnostics", Json::array()}}}});
}

void TDiagnostics::WaitIdle() {
  std::unique_lock lock(mutex_);
  // A running job has already left waiting_, so busy_ is needed to see it.
  changed_.wait(lock, [this] { return waiting_.empty() && !busy_; });
}

void TDiagnostics::Run(std::stop_token stop) {
  for (;;) {
    std::string uri;
    TJob job;
    {
      std::unique_lock lock(mutex_);
      // Cleared here so that every way round the loop, including a dropped result, reports
      // idleness.
      busy_ = false;
      changed_.notify_all();
      // On a stop this returns whether order_ has entries, so it can still be true; the test after
      // the check then ends the loop.
      if (!changed_.wait(lock, stop, [this] { return !order_.empty(); })) return;
      uri = std::move(order_.front());
      order_.pop_front();
      job = std::move(waiting_.at(uri));
      waiting_.erase(uri);
      busy_ = true;
    }
    TCheckRequest request;
    request.interpreter = interpreter_;
    request.mode = TCheckMode::Syntax;
    request.timeoutSeconds = kCheckSeconds;
    request.stop = stop;
    request.text = job.text;
    const TCheckResult result = RunSyntaxCheck(request);
    if (stop.stop_requested()) return;

    // Stays empty unless the check failed, and publishing an empty list removes what the editor
    // showed before.
    Json diagnostics = Json::array();
    if (result.status == TCheckStatus::NotRun) {
      log_(TMessageType::Warning, "diagnostics: " + uri + " not checked: " + result.reason);
    } else if (result.status == TCheckStatus::Failed) {
      TSyntaxProblem problem{0, {}};
      if (std::optional<TSyntaxProblem> read = ReadSyntaxProblem(result.lines)) {
        problem = std::move(*read);
      } else {
        // Stopped, or a complaint without a place: its last line, on the first.
        for (const std::string& line : result.lines)
          if (!line.empty()) problem.message = line;
        if (problem.message.empty()) problem.message = "the PHP interpreter reported a problem";
      }
      const TLineIndex lines(job.text, TextEncodingOf(job.text), positions_);
      // A line past the end becomes the last one: index 11 in a text of 10 lines gives 9.
      const int line = std::min(problem.line, lines.LineCount() - 1);
      const long long start = static_cast<long long>(lines.LineStarts()[line]);
      Json diagnostic{
          {"range",
           ToJson(lines.ToRange(start, start + static_cast<long long>(lines.Line(line).size())))},
          {"severity", 1},
          {"source", "php -l"},
          {"message", ToUtf8(problem.message, TextEncodingOf(problem.message))}};
      diagnostics.push_back(std::move(diagnostic));
    }
    // Held through Publish so that Forget cannot slip in between comparison and sending. send_
    // must therefore not call back into Check, Forget or WaitIdle.
    std::lock_guard lock(mutex_);
    if (generation_[uri] != job.generation) continue;  // closed meanwhile
    Publish(uri, job, diagnostics);
  }
}

void TDiagnostics::Publish(const std::string& uri, const TJob& job, const Json& diagnostics) {
  send_(Json{{"jsonrpc", "2.0"},
             {"method", "textDocument/publishDiagnostics"},
             {"params", {{"uri", uri}, {"version", job.version}, {"diagnostics", diagnostics}}}});
}

}  // namespace quarvel::lsp
