// The language server: the JSON-RPC messages of the protocol, the documents
// the editor holds, and the answers drawn from the engine's analysis.
//
// One thread reads the input and hands each message body to Receive; the
// messages are handled one after another by Run (or ProcessPending) on
// another. A cancellation is taken at once by the reading thread, so that a
// request still waiting is answered with RequestCancelled instead of being
// worked on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "lsp/directory_watch.h"
#include "lsp/document.h"
#include "lsp/text_position.h"
#include "lsp/workspace_index.h"

namespace quarvel::lsp {

using Json = nlohmann::json;

// Error codes of JSON-RPC and of the protocol.
enum TErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
  kRequestFailed = -32803,
  kRequestCancelled = -32800,
};

class TServer {
 public:
  // Sends one message body (the caller frames and writes it); called from
  // several threads, one at a time per call.
  using TSend = std::function<void(const std::string& body)>;

  explicit TServer(TSend send);
  ~TServer();

  // --- Called by the reading thread --------------------------------------
  // One message body as framed.
  void Receive(std::string body);
  // A header block that could not be read.
  void ReceiveFrameError(std::string why);
  // The input ended.
  void ReceiveEnd();

  // --- Called by the working thread --------------------------------------
  // Handles messages until `exit` or the end of the input; the exit code:
  // 0 after shutdown and exit, 1 otherwise.
  int Run();
  // Handles the messages received so far; false once the server has ended.
  bool ProcessPending();
  bool Ended() const { return ended_; }
  int ExitCode() const { return shutdown_ ? 0 : 1; }

  // The workspace index, once `initialize` made it; for tests and benches.
  TWorkspaceIndex* Index() { return index_.get(); }
  // Stops the index thread.
  void Stop();

 private:
  struct TIncoming {
    Json message;
    std::string error;  // set for input that is no message
    int errorCode = 0;
    bool end = false;
  };

  void Handle(TIncoming& incoming);
  void HandleMessage(const Json& message);
  Json Request(const std::string& method, const Json& params, const std::string& key);
  void Notification(const std::string& method, const Json& params);

  Json Initialize(const Json& params);
  void Initialized();
  void DidOpen(const Json& params);
  void DidChange(const Json& params);
  void DidClose(const Json& params);
  void DidSave(const Json& params);
  void DidChangeWatchedFiles(const Json& params);
  Json DocumentSymbol(const Json& params);
  Json WorkspaceSymbol(const Json& params, const std::string& key);
  Json Definition(const Json& params, const std::string& key);
  Json FoldingRange(const Json& params);
  Json Hover(const Json& params, const std::string& key);

  // The open document of `uri`, or the file it names read from disk (kept
  // in `scratch`); throws TRequestError when there is neither.
  const TDocument& Document(const std::string& uri, std::optional<TDocument>& scratch);
  // Waits for the first walk of the index, unless request `key` is cancelled.
  void WaitForIndex(const std::string& key);
  bool IsCancelled(const std::string& key);

  void Send(const Json& message);
  void Respond(const Json& id, Json result);
  void RespondError(const Json& id, int code, const std::string& message);
  void Log(int type, const std::string& message);
  Json ToJson(TRange range) const;
  void AppendSymbol(std::string& out, const TDeclaration& d, const TDocument& document) const;
  // The answer of the request being handled, written as JSON text: the
  // handler appends its result to the buffer returned.
  std::string& RawResult();
  void SendRawBody();

  TSend send_;
  std::mutex send_mutex_;

  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<TIncoming> queue_;
  std::set<std::string> pending_;    // ids (as JSON text) of requests not yet answered
  std::set<std::string> cancelled_;  // ... of those the client cancelled

  bool initialized_ = false;
  bool shutdown_ = false;
  bool ended_ = false;
  TPositionEncoding positions_ = TPositionEncoding::Utf16;
  bool hierarchical_symbols_ = false;
  bool register_watchers_ = false;
  int next_request_ = 0;
  std::map<std::string, TDocument> documents_;  // by URI
  std::unique_ptr<TWorkspaceIndex> index_;
  // The server's own watch of the workspace, for a client that reports no
  // file events.
  std::unique_ptr<TDirectoryWatch> watch_;
  // The request being handled, and its answer when written as text.
  const Json* raw_id_ = nullptr;
  bool raw_used_ = false;
  std::string raw_body_;
};

}  // namespace quarvel::lsp
