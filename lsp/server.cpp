#include "lsp/server.h"

#include <chrono>
#include <new>
#include <span>

#include "engine/regex.h"
#include "engine/source.h"
#include "lsp/answers.h"
#include "lsp/lone_surrogates.h"
#include "lsp/uri.h"

namespace quarvel::lsp {

namespace {

// A raw answer's memory is kept for the next one up to this size.
constexpr std::size_t kKeptRawMemory = std::size_t{64} << 20;

std::string IdKey(const Json& id) { return id.dump(); }

bool IsId(const Json& id) { return id.is_number_integer() || id.is_string(); }

// Thrown by a handler that needs the workspace index before its first walk
// is done: the request is put aside, and handled again once it is.
struct TIndexNotReady {};

// How often requests put aside are looked at again.
constexpr auto kParkedPoll = std::chrono::milliseconds(20);

}  // namespace

// --- The table of methods --------------------------------------------------

// One method the server knows: a request of the lifecycle (answered by the
// server itself), a request about documents or the workspace (answered by
// an answer of answers.h), or a notification (not answered). Before
// `initialize` only the rows marked `beforeInitialize` are taken: other
// requests get ServerNotInitialized, other notifications are dropped. After
// `shutdown` every request is refused, and of the notifications only the
// marked ones are taken.
struct TServer::TMethod {
  using TLifecycle = TResult (TServer::*)(const Json& params);
  using TAnswer = TResult (*)(TRequest& request, const Json& params);
  using TNotification = void (TServer::*)(const Json& params);

  std::string_view name;
  TLifecycle lifecycle = nullptr;
  TAnswer answer = nullptr;
  TNotification notification = nullptr;
  bool beforeInitialize = false;

  bool IsRequest() const { return lifecycle || answer; }
};

std::span<const TServer::TMethod> TServer::Methods() {
  static const TMethod kMethods[] = {
      {.name = "initialize", .lifecycle = &TServer::Initialize, .beforeInitialize = true},
      {.name = "initialized", .notification = &TServer::Initialized},
      {.name = "shutdown", .lifecycle = &TServer::Shutdown},
      {.name = "exit", .notification = &TServer::Exit, .beforeInitialize = true},
      {.name = "textDocument/didOpen", .notification = &TServer::DidOpen},
      {.name = "textDocument/didChange", .notification = &TServer::DidChange},
      {.name = "textDocument/didClose", .notification = &TServer::DidClose},
      {.name = "textDocument/didSave", .notification = &TServer::DidSave},
      {.name = "workspace/didChangeWatchedFiles", .notification = &TServer::DidChangeWatchedFiles},
      {.name = "textDocument/documentSymbol", .answer = &AnswerDocumentSymbol},
      {.name = "workspace/symbol", .answer = &AnswerWorkspaceSymbol},
      {.name = "textDocument/definition", .answer = &AnswerDefinition},
      {.name = "textDocument/foldingRange", .answer = &AnswerFoldingRange},
      {.name = "textDocument/hover", .answer = &AnswerHover},
      {.name = "textDocument/references", .answer = &AnswerReferences},
      {.name = "textDocument/completion", .answer = &AnswerCompletion},
      {.name = "textDocument/signatureHelp", .answer = &AnswerSignatureHelp},
  };
  return kMethods;
}

const TServer::TMethod* TServer::FindMethod(std::string_view name) {
  for (const TMethod& method : Methods())
    if (method.name == name) return &method;
  return nullptr;
}

std::vector<std::string_view> TServer::AnsweredRequests() {
  std::vector<std::string_view> names;
  for (const TMethod& method : Methods())
    if (method.answer) names.push_back(method.name);
  return names;
}

// --- What answers get ------------------------------------------------------

// The server's state as one request's answer sees it.
class TServer::TRequestScope final : public TRequest {
 public:
  TRequestScope(TServer& server, const std::string& key) : server_(server), key_(key) {}

  const TDocument& Document(const std::string& uri, std::optional<TDocument>& scratch) override {
    return server_.Document(uri, scratch);
  }
  const std::map<std::string, TDocument>& OpenDocuments() const override {
    return server_.documents_;
  }
  TWorkspaceIndex& Index() override { return *server_.index_; }
  void WaitForIndex() override { server_.WaitForIndex(key_); }
  bool Cancelled() override { return server_.IsCancelled(key_) || server_.Exiting(); }
  TPositionEncoding Positions() const override { return server_.positions_; }
  bool HierarchicalSymbols() const override { return server_.hierarchical_symbols_; }
  TRawJson NewRawResult() override { return server_.NewRawResult(); }
  void Log(TMessageType type, const std::string& message) override { server_.Log(type, message); }

 private:
  TServer& server_;
  const std::string& key_;
};

TServer::TServer(TSend send) : send_(std::move(send)) {}

TServer::~TServer() { Stop(); }

void TServer::Stop() {
  diagnostics_.reset();  // stops a running check
  watch_.reset();        // it hands its events to the index
  if (index_) index_.reset();
}

// --- Input -----------------------------------------------------------------

void TServer::Receive(std::string body) {
  TIncoming incoming;
  // An editor may send half of a surrogate pair; the parser would refuse the
  // whole message for it.
  ReplaceLoneSurrogates(body);
  try {
    incoming.message = Json::parse(body);
  } catch (const Json::exception& e) {
    incoming.error = std::string("message is not valid JSON: ") + e.what();
    incoming.errorCode = TErrorCode::ParseError;
  } catch (const std::bad_alloc&) {
    incoming.error =
        "not enough memory to read a message of " + std::to_string(body.size()) + " bytes";
    incoming.errorCode = TErrorCode::ParseError;
  }
  std::string().swap(body);
  std::lock_guard lock(queue_mutex_);
  const Json& m = incoming.message;
  if (m.is_object() && m.contains("method") && m["method"].is_string()) {
    if (m["method"] == "$/cancelRequest") {
      // Taken now: the request it names may still be waiting in the queue.
      // Only an id that can name a request counts; anything else (an
      // array nested without end, say) is not even looked at.
      if (m.contains("params") && m["params"].is_object() && m["params"].contains("id") &&
          IsId(m["params"]["id"])) {
        const std::string key = IdKey(m["params"]["id"]);
        if (pending_.count(key)) cancelled_.insert(key);
      }
      return;
    }
    // An answer still at work gives up for an `exit` behind it; the
    // requests before the exit are handled (and refused) as before.
    if (m["method"] == "exit") exiting_ = true;
    if (m.contains("id") && IsId(m["id"])) pending_.insert(IdKey(m["id"]));
  }
  queue_.push_back(std::move(incoming));
  queue_changed_.notify_all();
}

void TServer::ReceiveFrameError(std::string why) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back({Json(), "malformed header: " + why, TErrorCode::ParseError, false});
  queue_changed_.notify_all();
}

void TServer::ReceiveEnd() {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back({Json(), {}, TErrorCode::ParseError, true});
  queue_changed_.notify_all();
}

int TServer::Run() {
  while (!ended_) {
    std::optional<TIncoming> incoming;
    {
      std::unique_lock lock(queue_mutex_);
      // With requests put aside, wake up now and then to see whether the
      // index is ready or they were cancelled.
      const auto arrived = [this] { return !queue_.empty(); };
      if (parked_.empty()) {
        queue_changed_.wait(lock, arrived);
      } else {
        queue_changed_.wait_for(lock, kParkedPoll, arrived);
      }
      if (!queue_.empty()) {
        incoming = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    if (incoming) Handle(*incoming);
    if (!ended_) ServeParked(false);
  }
  return ExitCode();
}

bool TServer::ProcessPending() {
  for (;;) {
    TIncoming incoming;
    {
      std::lock_guard lock(queue_mutex_);
      if (ended_) return false;
      if (queue_.empty()) break;
      incoming = std::move(queue_.front());
      queue_.pop_front();
    }
    Handle(incoming);
  }
  ServeParked(true);
  return !ended_;
}

void TServer::ServeParked(bool wait) {
  while (!parked_.empty() && !ended_) {
    const std::string key = IdKey(parked_.front().id);
    if (!IsCancelled(key) && !index_->Ready()) {
      if (!wait) return;
      index_->WaitReady([&] { return IsCancelled(key); });
      continue;
    }
    TParked request = std::move(parked_.front());
    parked_.pop_front();
    // A cancelled one is answered so; the rest find the index ready.
    HandleRequest(request.id, request.method, request.params);
  }
}

bool TServer::Exiting() {
  std::lock_guard lock(queue_mutex_);
  return exiting_;
}

bool TServer::IsCancelled(const std::string& key) {
  std::lock_guard lock(queue_mutex_);
  return cancelled_.count(key) > 0;
}

// --- Output ----------------------------------------------------------------

void TServer::Send(const Json& message) {
  SendBody(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void TServer::SendBody(const std::string& body) {
  std::lock_guard lock(send_mutex_);
  send_(body);
}

void TServer::Reply(const Json& id, TAnswer answer) {
  {
    std::lock_guard lock(queue_mutex_);
    pending_.erase(IdKey(id));
    cancelled_.erase(IdKey(id));
  }
  if (auto* error = std::get_if<TResponseError>(&answer)) {
    Send(Json{{"jsonrpc", "2.0"},
              {"id", id},
              {"error", {{"code", static_cast<int>(error->code)}, {"message", error->message}}}});
  } else if (auto* result = std::get_if<Json>(&answer)) {
    Send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(*result)}});
  } else {
    // The envelope goes around the text in place: the text can be megabytes.
    std::string& body = std::get<TRawJson>(answer).text;
    body.insert(0, "{\"jsonrpc\":\"2.0\",\"id\":" +
                       id.dump(-1, ' ', false, Json::error_handler_t::replace) + ",\"result\":");
    body += '}';
    SendBody(body);
    if (body.capacity() <= kKeptRawMemory) {
      body.clear();
      raw_memory_ = std::move(body);
    }
  }
}

TRawJson TServer::NewRawResult() {
  TRawJson result{std::move(raw_memory_)};
  raw_memory_ = std::string();
  result.text.clear();
  return result;
}

void TServer::Log(TMessageType type, const std::string& message) {
  Send(Json{{"jsonrpc", "2.0"},
            {"method", "window/logMessage"},
            {"params", {{"type", static_cast<int>(type)}, {"message", message}}}});
}

// --- Dispatch --------------------------------------------------------------

void TServer::Handle(TIncoming& incoming) {
  if (incoming.end) {
    ended_ = true;
    return;
  }
  if (!incoming.error.empty()) {
    Reply(nullptr, TResponseError{incoming.errorCode, incoming.error});
    return;
  }
  HandleMessage(incoming.message);
}

void TServer::HandleMessage(const Json& message) {
  if (!message.is_object()) {
    Reply(nullptr, TResponseError{TErrorCode::InvalidRequest, "a message must be a JSON object"});
    return;
  }
  const bool hasId = message.contains("id");
  const Json id = hasId && IsId(message["id"]) ? message["id"] : Json(nullptr);
  if (!message.contains("method")) {
    // The answer to one of our own requests (a registration): nothing to do.
    if (hasId && (message.contains("result") || message.contains("error"))) return;
    Reply(id, TResponseError{TErrorCode::InvalidRequest, "a message needs a method"});
    return;
  }
  if (!message["method"].is_string() || (hasId && !IsId(message["id"]))) {
    Reply(id, TResponseError{TErrorCode::InvalidRequest,
                             "the method must be a string and the id a number or a string"});
    return;
  }
  const std::string method = message["method"].get<std::string>();
  static const Json kNoParams = Json::object();
  const Json& params = message.contains("params") ? message["params"] : kNoParams;
  if (hasId) {
    HandleRequest(id, method, params);
  } else {
    HandleNotification(method, params);
  }
}

void TServer::HandleNotification(const std::string& method, const Json& params) {
  const TMethod* row = FindMethod(method);
  // Other notifications ($/setTrace, ...) need no answer and change nothing.
  if (!row || !row->notification) return;
  if ((!initialized_ || shutdown_) && !row->beforeInitialize) return;
  try {
    (this->*row->notification)(params);
  } catch (const Json::exception& e) {
    Log(TMessageType::Error, method + ": invalid parameters: " + e.what());
  } catch (const TResponseError& e) {
    Log(TMessageType::Error, method + ": " + e.message);
  } catch (const std::exception& e) {
    Log(TMessageType::Error, method + ": " + e.what());
  }
}

void TServer::HandleRequest(const Json& id, const std::string& method, const Json& params) {
  const std::string key = IdKey(id);
  auto fail = [&](TErrorCode code, std::string message) {
    Reply(id, TResponseError{code, std::move(message)});
  };
  if (IsCancelled(key)) return fail(TErrorCode::RequestCancelled, "request cancelled");
  const TMethod* row = FindMethod(method);
  if (!initialized_ && !(row && row->IsRequest() && row->beforeInitialize))
    return fail(TErrorCode::ServerNotInitialized, "the server is not initialized yet");
  if (shutdown_) return fail(TErrorCode::InvalidRequest, "the server is shut down");
  if (!row || !row->IsRequest())
    return fail(TErrorCode::MethodNotFound, "method not found: " + method);
  try {
    TResult result;
    if (row->lifecycle) {
      result = (this->*row->lifecycle)(params);
    } else {
      TRequestScope request(*this, key);
      result = row->answer(request, params);
    }
    if (IsCancelled(key)) {
      fail(TErrorCode::RequestCancelled, "request cancelled");
    } else if (auto* raw = std::get_if<TRawJson>(&result)) {
      Reply(id, std::move(*raw));
    } else {
      Reply(id, std::move(std::get<Json>(result)));
    }
  } catch (const TIndexNotReady&) {
    // Put aside, so that the first walk of a large tree holds back no other
    // request; Run hands it back once the index is ready.
    parked_.push_back({id, method, params});
  } catch (const TResponseError& e) {
    Reply(id, e);
  } catch (const Json::exception& e) {
    fail(TErrorCode::InvalidParams, method + ": invalid parameters: " + e.what());
  } catch (const ERegexException& e) {
    fail(TErrorCode::RequestFailed, std::string("the analysis failed: ") + e.what());
  } catch (const std::bad_alloc&) {
    fail(TErrorCode::RequestFailed, "not enough memory to analyse the document");
  } catch (const std::exception& e) {
    fail(TErrorCode::InternalError, e.what());
  }
}

// --- Lifecycle -------------------------------------------------------------

TResult TServer::Initialize(const Json& params) {
  if (initialized_)
    throw TResponseError{TErrorCode::InvalidRequest, "initialize was already received"};
  const TInitializeParams read = ReadInitializeParams(params);
  positions_ = read.positions;
  hierarchical_symbols_ = read.hierarchicalSymbols;
  register_watchers_ = read.registerWatchers;
  const TDiagnosticsOptions diagnostics = ReadDiagnosticsOptions(params);
  TDocument::SetAnalysis(read.analysis);
  index_ = std::make_unique<TWorkspaceIndex>(
      positions_, [this](TMessageType type, const std::string& message) { Log(type, message); });
  index_->Start(read.roots);
  if (!register_watchers_ && !index_->Roots().empty()) {
    // No file events will come: the server watches the folders itself.
    TWorkspaceIndex* index = index_.get();
    watch_ = std::make_unique<TDirectoryWatch>(
        index_->Roots(), TDirectoryWatch::TEvents{
                             [index](const std::string& file) { index->Refresh(file); },
                             [index](const std::string& folder) { index->RefreshFolder(folder); },
                             [this](int type, const std::string& message) {
                               Log(static_cast<TMessageType>(type), message);
                             }});
  }
  diagnostics_ = std::make_unique<TDiagnostics>(
      diagnostics, positions_, [this](const Json& message) { Send(message); },
      [this](TMessageType type, const std::string& message) { Log(type, message); });
  initialized_ = true;

  return Json{{"capabilities",
               {{"positionEncoding", positions_ == TPositionEncoding::Utf8 ? "utf-8" : "utf-16"},
                {"textDocumentSync",
                 {{"openClose", true},
                  {"change", static_cast<int>(TTextDocumentSyncKind::Incremental)},
                  {"save", {{"includeText", false}}}}},
                {"documentSymbolProvider", true},
                {"workspaceSymbolProvider", true},
                {"definitionProvider", true},
                {"hoverProvider", true},
                {"foldingRangeProvider", true},
                {"referencesProvider", true},
                {"completionProvider", {{"triggerCharacters", {">", ":", "$", "\\"}}}},
                {"signatureHelpProvider", {{"triggerCharacters", {"(", ","}}}}}},
              {"serverInfo", {{"name", "quarvel-lsp"}, {"version", TPHPSource::VersionText()}}}};
}

TResult TServer::Shutdown(const Json&) {
  shutdown_ = true;
  return nullptr;
}

void TServer::Exit(const Json&) { ended_ = true; }

void TServer::Initialized(const Json&) {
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
  TTextDocumentItem item = ReadTextDocumentItem(params);
  TDocument document(std::move(item.text), TTextEncoding::Utf8, positions_);
  document.SetVersion(item.version);
  diagnostics_->Check(item.uri, document.Text(), item.version);
  documents_.insert_or_assign(std::move(item.uri), std::move(document));
}

void TServer::DidChange(const Json& params) {
  const std::string uri = ReadDocumentUri(params);
  auto it = documents_.find(uri);
  if (it == documents_.end()) {
    Log(TMessageType::Warning, "change of a document that is not open: " + uri);
    return;
  }
  TDocument& document = it->second;
  const Json& item = params.at("textDocument");
  // Read before the changes: a version that is refused changes nothing.
  const int version = item.contains("version") && !item["version"].is_null()
                          ? ReadInteger(item, "version", kMinVersion, kMaxVersion)
                          : document.Version();
  for (const Json& json : params.at("contentChanges")) {
    TContentChange change = ReadContentChange(json);
    if (change.range) {
      document.Change(*change.range, std::move(change.text));
    } else {
      document.Replace(std::move(change.text));
    }
  }
  document.SetVersion(version);
}

void TServer::DidClose(const Json& params) {
  const std::string uri = ReadDocumentUri(params);
  documents_.erase(uri);
  diagnostics_->Forget(uri);
}

void TServer::DidSave(const Json& params) {
  const std::string uri = ReadDocumentUri(params);
  if (auto path = UriToPath(uri)) index_->Refresh(*path);
  // The text as saved: the editor's, which the changes kept current.
  if (const auto it = documents_.find(uri); it != documents_.end())
    diagnostics_->Check(uri, it->second.Text(), it->second.Version());
}

void TServer::DidChangeWatchedFiles(const Json& params) {
  for (const Json& change : params.at("changes")) {
    if (auto path = UriToPath(ReadFileEventUri(change))) index_->Refresh(*path);
  }
}

const TDocument& TServer::Document(const std::string& uri, std::optional<TDocument>& scratch) {
  auto it = documents_.find(uri);
  if (it != documents_.end()) return it->second;
  std::optional<std::string> path = UriToPath(uri);
  if (!path) throw TResponseError{TErrorCode::InvalidParams, "document not open: " + uri};
  TSystemError error;
  scratch = TDocument::FromFile(*path, positions_, error);
  if (!scratch) {
    throw TResponseError{TErrorCode::InvalidParams, "document not open, and " + error.Message()};
  }
  return *scratch;
}

void TServer::WaitForIndex(const std::string& key) {
  if (IsCancelled(key)) throw TResponseError{TErrorCode::RequestCancelled, "request cancelled"};
  if (!index_->Ready()) throw TIndexNotReady{};
  // The server's own folder watch is not waited for: it starts beside the
  // index, and where it takes long (a huge tree, polling) answers must not
  // wait for it.
}

}  // namespace quarvel::lsp
