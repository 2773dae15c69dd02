#include "lsp/server.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <new>

#include "cli/json_text.h"
#include "engine/regex.h"
#include "engine/source.h"
#include "engine/text_util.h"
#include "lsp/folding_extra.h"
#include "lsp/uri.h"
#include "lsp/workspace_answers.h"

namespace quarvel::lsp {

namespace {

// A request that cannot be answered: its error code and message.
struct TRequestError {
  int code;
  std::string message;
};

constexpr std::size_t kMaxWorkspaceSymbols = 5000;

std::string IdKey(const Json& id) { return id.dump(); }

bool IsId(const Json& id) { return id.is_number_integer() || id.is_string(); }

TPosition ReadPosition(const Json& j) {
  return {j.at("line").get<int>(), j.at("character").get<int>()};
}

TRange ReadRange(const Json& j) { return {ReadPosition(j.at("start")), ReadPosition(j.at("end"))}; }

std::string UriOf(const Json& params) {
  return params.at("textDocument").at("uri").get<std::string>();
}

// The file an include statement names, when its expression is one plain
// string literal (in parentheses or not): 'x.php' or "x.php" without
// variables or escapes.
std::optional<std::string> PlainIncludePath(std::string_view expression) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return s;
  };
  expression = trim(expression);
  while (expression.size() >= 2 && expression.front() == '(' && expression.back() == ')')
    expression = trim(expression.substr(1, expression.size() - 2));
  if (expression.size() < 3) return std::nullopt;
  const char quote = expression.front();
  if ((quote != '\'' && quote != '"') || expression.back() != quote) return std::nullopt;
  std::string_view inside = expression.substr(1, expression.size() - 2);
  if (inside.find(quote) != std::string_view::npos || inside.find('\\') != std::string_view::npos)
    return std::nullopt;
  if (quote == '"' && inside.find('$') != std::string_view::npos) return std::nullopt;
  return std::string(inside);
}

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// JSON text written directly: an outline of a large file has tens of
// thousands of symbols, and building a JSON tree for them costs several
// times the analysis.
void AppendString(std::string& out, std::string_view s) { AppendJsonString(out, s); }

void AppendNumber(std::string& out, int value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void AppendPosition(std::string& out, TPosition p) {
  out += "{\"line\":";
  AppendNumber(out, p.line);
  out += ",\"character\":";
  AppendNumber(out, p.character);
  out += '}';
}

void AppendRange(std::string& out, TRange r) {
  out += "{\"start\":";
  AppendPosition(out, r.start);
  out += ",\"end\":";
  AppendPosition(out, r.end);
  out += '}';
}

}  // namespace

TServer::TServer(TSend send) : send_(std::move(send)) {}

TServer::~TServer() { Stop(); }

void TServer::Stop() {
  watch_.reset();  // it hands its events to the index
  if (index_) index_.reset();
}

// --- Input -----------------------------------------------------------------

void TServer::Receive(std::string body) {
  TIncoming incoming;
  try {
    incoming.message = Json::parse(body);
  } catch (const Json::exception& e) {
    incoming.error = std::string("message is not valid JSON: ") + e.what();
    incoming.errorCode = kParseError;
  }
  std::lock_guard lock(queue_mutex_);
  const Json& m = incoming.message;
  if (m.is_object() && m.contains("method") && m["method"].is_string()) {
    if (m["method"] == "$/cancelRequest") {
      // Taken now: the request it names may still be waiting in the queue.
      if (m.contains("params") && m["params"].is_object() && m["params"].contains("id")) {
        const std::string key = IdKey(m["params"]["id"]);
        if (pending_.count(key)) cancelled_.insert(key);
      }
      return;
    }
    if (m.contains("id") && IsId(m["id"])) pending_.insert(IdKey(m["id"]));
  }
  queue_.push_back(std::move(incoming));
  queue_changed_.notify_all();
}

void TServer::ReceiveFrameError(std::string why) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back({Json(), "malformed header: " + why, kParseError, false});
  queue_changed_.notify_all();
}

void TServer::ReceiveEnd() {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back({Json(), {}, 0, true});
  queue_changed_.notify_all();
}

int TServer::Run() {
  while (!ended_) {
    TIncoming incoming;
    {
      std::unique_lock lock(queue_mutex_);
      queue_changed_.wait(lock, [this] { return !queue_.empty(); });
      incoming = std::move(queue_.front());
      queue_.pop_front();
    }
    Handle(incoming);
  }
  return ExitCode();
}

bool TServer::ProcessPending() {
  for (;;) {
    TIncoming incoming;
    {
      std::lock_guard lock(queue_mutex_);
      if (queue_.empty() || ended_) return !ended_;
      incoming = std::move(queue_.front());
      queue_.pop_front();
    }
    Handle(incoming);
  }
}

bool TServer::IsCancelled(const std::string& key) {
  std::lock_guard lock(queue_mutex_);
  return cancelled_.count(key) > 0;
}

// --- Output ----------------------------------------------------------------

void TServer::Send(const Json& message) {
  const std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::lock_guard lock(send_mutex_);
  send_(body);
}

void TServer::Respond(const Json& id, Json result) {
  {
    std::lock_guard lock(queue_mutex_);
    pending_.erase(IdKey(id));
    cancelled_.erase(IdKey(id));
  }
  Send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

std::string& TServer::RawResult() {
  // The buffer is kept from one answer to the next: an outline of a large
  // file is megabytes, and fresh memory for it costs more than writing it.
  raw_body_.clear();
  raw_body_ += "{\"jsonrpc\":\"2.0\",\"id\":";
  raw_body_ += raw_id_->dump(-1, ' ', false, Json::error_handler_t::replace);
  raw_body_ += ",\"result\":";
  raw_used_ = true;
  return raw_body_;
}

void TServer::SendRawBody() {
  {
    std::lock_guard lock(queue_mutex_);
    pending_.erase(IdKey(*raw_id_));
    cancelled_.erase(IdKey(*raw_id_));
  }
  raw_body_ += '}';
  std::lock_guard lock(send_mutex_);
  send_(raw_body_);
  if (raw_body_.capacity() > (std::size_t{64} << 20)) std::string().swap(raw_body_);
}

void TServer::RespondError(const Json& id, int code, const std::string& message) {
  {
    std::lock_guard lock(queue_mutex_);
    pending_.erase(IdKey(id));
    cancelled_.erase(IdKey(id));
  }
  Send(Json{{"jsonrpc", "2.0"},
            {"id", id},
            {"error", {{"code", code}, {"message", message}}}});
}

void TServer::Log(int type, const std::string& message) {
  Send(Json{{"jsonrpc", "2.0"},
            {"method", "window/logMessage"},
            {"params", {{"type", type}, {"message", message}}}});
}

// --- Dispatch --------------------------------------------------------------

void TServer::Handle(TIncoming& incoming) {
  if (incoming.end) {
    ended_ = true;
    return;
  }
  if (!incoming.error.empty()) {
    RespondError(nullptr, incoming.errorCode, incoming.error);
    return;
  }
  HandleMessage(incoming.message);
}

void TServer::HandleMessage(const Json& message) {
  if (!message.is_object()) {
    RespondError(nullptr, kInvalidRequest, "a message must be a JSON object");
    return;
  }
  const bool hasId = message.contains("id");
  if (!message.contains("method")) {
    // The answer to one of our own requests (a registration): nothing to do.
    if (hasId && (message.contains("result") || message.contains("error"))) return;
    RespondError(hasId && IsId(message["id"]) ? message["id"] : Json(nullptr), kInvalidRequest,
                 "a message needs a method");
    return;
  }
  if (!message["method"].is_string() || (hasId && !IsId(message["id"]))) {
    RespondError(hasId && IsId(message["id"]) ? message["id"] : Json(nullptr), kInvalidRequest,
                 "the method must be a string and the id a number or a string");
    return;
  }
  const std::string method = message["method"].get<std::string>();
  static const Json kNoParams = Json::object();
  const Json& params = message.contains("params") ? message["params"] : kNoParams;
  if (!hasId) {
    try {
      Notification(method, params);
    } catch (const Json::exception& e) {
      Log(1, method + ": invalid parameters: " + e.what());
    } catch (const TRequestError& e) {
      Log(1, method + ": " + e.message);
    } catch (const std::exception& e) {
      Log(1, method + ": " + e.what());
    }
    return;
  }
  const Json& id = message["id"];
  const std::string key = IdKey(id);
  if (IsCancelled(key)) {
    RespondError(id, kRequestCancelled, "request cancelled");
    return;
  }
  if (!initialized_ && method != "initialize") {
    RespondError(id, kServerNotInitialized, "the server is not initialized yet");
    return;
  }
  if (shutdown_) {
    RespondError(id, kInvalidRequest, "the server is shut down");
    return;
  }
  try {
    raw_id_ = &id;
    raw_used_ = false;
    Json result = Request(method, params, key);
    if (IsCancelled(key)) {
      RespondError(id, kRequestCancelled, "request cancelled");
    } else if (raw_used_) {
      SendRawBody();
    } else {
      Respond(id, std::move(result));
    }
  } catch (const TRequestError& e) {
    RespondError(id, e.code, e.message);
  } catch (const Json::exception& e) {
    RespondError(id, kInvalidParams, method + ": invalid parameters: " + e.what());
  } catch (const ERegexException& e) {
    RespondError(id, kRequestFailed, std::string("the analysis failed: ") + e.what());
  } catch (const std::bad_alloc&) {
    RespondError(id, kRequestFailed, "not enough memory to analyse the document");
  } catch (const std::exception& e) {
    RespondError(id, kInternalError, e.what());
  }
}

Json TServer::Request(const std::string& method, const Json& params, const std::string& key) {
  if (method == "initialize") {
    if (initialized_) throw TRequestError{kInvalidRequest, "initialize was already received"};
    return Initialize(params);
  }
  if (method == "shutdown") {
    shutdown_ = true;
    return nullptr;
  }
  if (method == "textDocument/documentSymbol") return DocumentSymbol(params);
  if (method == "workspace/symbol") return WorkspaceSymbol(params, key);
  if (method == "textDocument/definition") return Definition(params, key);
  if (method == "textDocument/foldingRange") return FoldingRange(params);
  if (method == "textDocument/hover") return Hover(params, key);
  throw TRequestError{kMethodNotFound, "method not found: " + method};
}

void TServer::Notification(const std::string& method, const Json& params) {
  if (method == "exit") {
    ended_ = true;
    return;
  }
  if (!initialized_ || shutdown_) return;
  if (method == "initialized") return Initialized();
  if (method == "textDocument/didOpen") return DidOpen(params);
  if (method == "textDocument/didChange") return DidChange(params);
  if (method == "textDocument/didClose") return DidClose(params);
  if (method == "textDocument/didSave") return DidSave(params);
  if (method == "workspace/didChangeWatchedFiles") return DidChangeWatchedFiles(params);
  // Other notifications ($/setTrace, ...) need no answer and change nothing.
}

// --- Lifecycle -------------------------------------------------------------

Json TServer::Initialize(const Json& params) {
  const Json capabilities = params.value("capabilities", Json::object());
  const Json encodings =
      capabilities.value("general", Json::object()).value("positionEncodings", Json::array());
  positions_ = TPositionEncoding::Utf16;
  if (encodings.is_array()) {
    for (const Json& e : encodings)
      if (e == "utf-8") positions_ = TPositionEncoding::Utf8;
  }
  const Json textDocument = capabilities.value("textDocument", Json::object());
  hierarchical_symbols_ = textDocument.value("documentSymbol", Json::object())
                              .value("hierarchicalDocumentSymbolSupport", false);
  register_watchers_ = capabilities.value("workspace", Json::object())
                           .value("didChangeWatchedFiles", Json::object())
                           .value("dynamicRegistration", false);

  std::vector<std::string> roots;
  if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
    for (const Json& folder : params["workspaceFolders"]) {
      if (auto path = UriToPath(folder.at("uri").get<std::string>())) roots.push_back(*path);
    }
  } else if (params.contains("rootUri") && params["rootUri"].is_string()) {
    if (auto path = UriToPath(params["rootUri"].get<std::string>())) roots.push_back(*path);
  } else if (params.contains("rootPath") && params["rootPath"].is_string()) {
    roots.push_back(params["rootPath"].get<std::string>());
  }
  index_ = std::make_unique<TWorkspaceIndex>(
      positions_, [this](int type, const std::string& message) { Log(type, message); });
  index_->Start(roots);
  if (!register_watchers_ && !index_->Roots().empty()) {
    // No file events will come: the server watches the folders itself.
    TWorkspaceIndex* index = index_.get();
    watch_ = std::make_unique<TDirectoryWatch>(
        index_->Roots(),
        TDirectoryWatch::TEvents{
            [index](const std::string& file) { index->Refresh(file); },
            [index](const std::string& folder) { index->RefreshFolder(folder); },
            [this](int type, const std::string& message) { Log(type, message); }});
  }
  initialized_ = true;

  return Json{
      {"capabilities",
       {{"positionEncoding", positions_ == TPositionEncoding::Utf8 ? "utf-8" : "utf-16"},
        {"textDocumentSync",
         {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"documentSymbolProvider", true},
        {"workspaceSymbolProvider", true},
        {"definitionProvider", true},
        {"hoverProvider", true},
        {"foldingRangeProvider", true}}},
      {"serverInfo", {{"name", "quarvel-lsp"}, {"version", TPHPSource::VersionText()}}}};
}

void TServer::Initialized() {
  if (!register_watchers_) return;
  Send(Json{{"jsonrpc", "2.0"},
            {"id", "quarvel-" + std::to_string(++next_request_)},
            {"method", "client/registerCapability"},
            {"params",
             {{"registrations",
               {{{"id", "quarvel-watched-files"},
                 {"method", "workspace/didChangeWatchedFiles"},
                 {"registerOptions",
                  {{"watchers", {{{"globPattern", "**/*.{php,php3,php4,php5,phtml}"}}}}}}}}}}}});
}

// --- Documents -------------------------------------------------------------

void TServer::DidOpen(const Json& params) {
  const Json& item = params.at("textDocument");
  TDocument document(item.at("text").get<std::string>(), TTextEncoding::Utf8, positions_);
  document.SetVersion(item.value("version", 0));
  documents_.insert_or_assign(item.at("uri").get<std::string>(), std::move(document));
}

void TServer::DidChange(const Json& params) {
  const std::string uri = UriOf(params);
  auto it = documents_.find(uri);
  if (it == documents_.end()) {
    Log(2, "change of a document that is not open: " + uri);
    return;
  }
  TDocument& document = it->second;
  for (const Json& change : params.at("contentChanges")) {
    if (change.contains("range")) {
      document.Change(ReadRange(change["range"]), change.at("text").get<std::string>());
    } else {
      document.Replace(change.at("text").get<std::string>());
    }
  }
  document.SetVersion(params["textDocument"].value("version", document.Version()));
}

void TServer::DidClose(const Json& params) { documents_.erase(UriOf(params)); }

void TServer::DidSave(const Json& params) {
  if (auto path = UriToPath(UriOf(params))) index_->Refresh(*path);
}

void TServer::DidChangeWatchedFiles(const Json& params) {
  for (const Json& change : params.at("changes")) {
    if (auto path = UriToPath(change.at("uri").get<std::string>())) index_->Refresh(*path);
  }
}

const TDocument& TServer::Document(const std::string& uri, std::optional<TDocument>& scratch) {
  auto it = documents_.find(uri);
  if (it != documents_.end()) return it->second;
  std::optional<std::string> path = UriToPath(uri);
  if (!path) throw TRequestError{kInvalidParams, "document not open: " + uri};
  std::string error;
  scratch = TDocument::FromFile(*path, positions_, error);
  if (!scratch) throw TRequestError{kInvalidParams, "document not open, and " + error};
  return *scratch;
}

// --- Answers ---------------------------------------------------------------

Json TServer::ToJson(TRange range) const {
  return Json{{"start", {{"line", range.start.line}, {"character", range.start.character}}},
              {"end", {{"line", range.end.line}, {"character", range.end.character}}}};
}

void TServer::AppendSymbol(std::string& out, const TDeclaration& d,
                           const TDocument& document) const {
  const TLineIndex& lines = document.Lines();
  const std::string name = ToUtf8(d.name, document.Encoding());
  out += "{\"name\":";
  AppendString(out, name.empty() ? "?" : name);  // clients refuse symbols without a name
  out += ",\"kind\":";
  AppendNumber(out, static_cast<int>(KindInfo(d.kind).lspSymbolKind));
  out += ",\"range\":";
  AppendRange(out, lines.ToRange(d.start, d.end));
  out += ",\"selectionRange\":";
  AppendRange(out, lines.ToRange(d.nameStart, d.nameEnd));
  if (!d.detail.empty()) {
    out += ",\"detail\":";
    AppendString(out, ToUtf8(d.detail, document.Encoding()));
  }
  if (!d.children.empty()) {
    out += ",\"children\":[";
    for (std::size_t i = 0; i < d.children.size(); ++i) {
      if (i) out += ',';
      AppendSymbol(out, d.children[i], document);
    }
    out += ']';
  }
  out += '}';
}

Json TServer::DocumentSymbol(const Json& params) {
  const std::string uri = UriOf(params);
  std::optional<TDocument> scratch;
  const TDocument& document = Document(uri, scratch);
  const std::vector<TDeclaration>& declarations = document.Declarations();
  std::string& out = RawResult();
  out += '[';
  if (hierarchical_symbols_) {
    for (std::size_t i = 0; i < declarations.size(); ++i) {
      if (i) out += ',';
      AppendSymbol(out, declarations[i], document);
    }
  } else {
    // Clients without the tree get the flat list, with the container's name.
    bool first = true;
    for (const TSymbolEntry& entry :
         Flatten(declarations, document.Lines(), document.Encoding())) {
      if (!first) out += ',';
      first = false;
      out += "{\"name\":";
      AppendString(out, entry.name.empty() ? "?" : entry.name);
      out += ",\"kind\":";
      AppendNumber(out, static_cast<int>(KindInfo(entry.kind).lspSymbolKind));
      out += ",\"location\":{\"uri\":";
      AppendString(out, uri);
      out += ",\"range\":";
      AppendRange(out, entry.range);
      out += '}';
      if (!entry.container.empty()) {
        out += ",\"containerName\":";
        AppendString(out, entry.container);
      }
      out += '}';
    }
  }
  out += ']';
  return nullptr;
}

void TServer::WaitForIndex(const std::string& key) {
  if (!index_->WaitReady([&] { return IsCancelled(key); }))
    throw TRequestError{kRequestCancelled, "request cancelled"};
  // The folders are watched by then too (the walk of the index is longer).
  if (watch_) watch_->WaitStarted();
}

Json TServer::WorkspaceSymbol(const Json& params, const std::string& key) {
  const std::string query = params.at("query").get<std::string>();
  WaitForIndex(key);
  // Ranked: the best answers first, at most kMaxWorkspaceSymbols of them.
  const std::size_t found = TWorkspaceAnswers(*index_, documents_, positions_)
                                .WorkspaceSymbol(query, kMaxWorkspaceSymbols, RawResult());
  if (found > kMaxWorkspaceSymbols)
    Log(3, "workspace/symbol: " + std::to_string(found) + " matches, the best " +
               std::to_string(kMaxWorkspaceSymbols) + " sent");
  return nullptr;
}

Json TServer::Definition(const Json& params, const std::string& key) {
  const std::string uri = UriOf(params);
  std::optional<TDocument> scratch;
  const TDocument& document = Document(uri, scratch);
  const std::size_t offset = document.Lines().ToOffset(ReadPosition(params.at("position")));
  const std::vector<TDeclaration>& declarations = document.Declarations();

  // On an include statement: the file it names.
  for (const TDeclaration& d : declarations) {
    if (d.kind != TEntityKind::Include || static_cast<long long>(offset) < d.start ||
        static_cast<long long>(offset) > d.end)
      continue;
    std::optional<std::string> included = PlainIncludePath(d.name);
    if (!included) return nullptr;
    std::vector<std::filesystem::path> candidates;
    std::filesystem::path target(*included);
    if (target.is_absolute()) {
      candidates.push_back(target);
    } else {
      if (auto path = UriToPath(uri))
        candidates.push_back(std::filesystem::path(*path).parent_path() / target);
      for (const std::string& root : index_->Roots())
        candidates.push_back(std::filesystem::path(root) / target);
    }
    for (const std::filesystem::path& candidate : candidates) {
      if (!IsRegularFile(candidate)) continue;
      const std::string path = std::filesystem::absolute(candidate).lexically_normal().string();
      return Json::array({Json{{"uri", PathToUri(path)}, {"range", ToJson(TRange{})}}});
    }
    return nullptr;
  }

  // Otherwise the name under the cursor: a class, function or constant, or
  // a member.
  WaitForIndex(key);
  return TWorkspaceAnswers(*index_, documents_, positions_)
      .Definition(uri, document, ReadPosition(params.at("position")),
                  [this](const std::string& path) { index_->Refresh(path); });
}

Json TServer::Hover(const Json& params, const std::string& key) {
  const std::string uri = UriOf(params);
  std::optional<TDocument> scratch;
  const TDocument& document = Document(uri, scratch);
  WaitForIndex(key);
  return TWorkspaceAnswers(*index_, documents_, positions_)
      .Hover(uri, document, ReadPosition(params.at("position")));
}

Json TServer::FoldingRange(const Json& params) {
  std::optional<TDocument> scratch;
  const TDocument& document = Document(UriOf(params), scratch);
  const TLineIndex& lines = document.Lines();
  Json result = Json::array();
  std::function<void(const std::vector<TDeclaration>&)> add =
      [&](const std::vector<TDeclaration>& list) {
        for (const TDeclaration& d : list) {
          if (d.bodyStart >= 0) {
            const int first = lines.ToPosition(d.bodyStart).line;
            const int last = lines.ToPosition(d.bodyEnd - 1).line;
            if (last > first) result.push_back(Json{{"startLine", first}, {"endLine", last}});
          }
          add(d.children);
        }
      };
  add(document.Declarations());
  // Doc comments and runs of `use` and include lines.
  static constexpr const char* kKinds[] = {"comment", "imports"};
  for (const TFold& fold : CommentAndImportFolds(document.Text(), lines, document.Declarations(),
                                                 ScanNamespaces(document.Text())))
    result.push_back(Json{{"startLine", fold.startLine},
                          {"endLine", fold.endLine},
                          {"kind", kKinds[static_cast<int>(fold.kind)]}});
  std::stable_sort(result.begin(), result.end(), [](const Json& a, const Json& b) {
    return a["startLine"].get<int>() < b["startLine"].get<int>();
  });
  return result;
}

}  // namespace quarvel::lsp
