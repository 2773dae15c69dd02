// The language server: the JSON-RPC messages of the protocol, the documents
// the editor holds, and the answers drawn from the engine's analysis. The
// server neither reads nor writes bytes: the transport hands it message
// bodies, and it hands its messages to a TSend.
//
// One thread reads the input and hands each message body to Receive; the
// messages are handled one after another by Run (or ProcessPending) on
// another. A cancellation is taken at once by the reading thread, so that a
// request still waiting is answered with RequestCancelled instead of being
// worked on. Each method the server knows is one row of its table of
// methods (server.cpp) and one handler: the lifecycle's and the documents'
// here, every answer to a request about documents or the workspace in a file
// of its own (answers.h).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lsp/diagnostics.h"
#include "lsp/directory_watch.h"
#include "lsp/document.h"
#include "lsp/protocol.h"
#include "lsp/request.h"
#include "lsp/text_position.h"
#include "lsp/transport.h"
#include "lsp/workspace_index.h"

namespace quarvel::lsp {

class TServer : public TMessageHandler {
 public:
  // Sends one message body (the caller frames and writes it); called from
  // several threads, one at a time per call.
  using TSend = std::function<void(const std::string& body)>;

  explicit TServer(TSend send);
  ~TServer() override;

  // --- Called by the reading thread --------------------------------------
  // One message body as framed.
  void Receive(std::string body) override;
  // A header block that could not be read.
  void ReceiveFrameError(std::string why) override;
  // The input ended.
  void ReceiveEnd() override;

  // --- Called by the working thread --------------------------------------
  // Handles messages until `exit` or the end of the input; the exit code:
  // 0 after shutdown and exit, 1 otherwise.
  int Run();
  // Handles the messages received so far; false once the server has ended.
  bool ProcessPending();
  bool Ended() const { return ended_; }
  int ExitCode() const { return shutdown_ ? 0 : 1; }

  // The requests about documents and the workspace that the server
  // answers, as the protocol names them, in the order of its table of
  // methods.
  static std::vector<std::string_view> AnsweredRequests();

  // The workspace index, once `initialize` made it; for tests and benches.
  TWorkspaceIndex* Index() { return index_.get(); }
  // The server's own watch of the workspace folders; none when the client
  // reports file events or there is no folder.
  const TDirectoryWatch* Watch() const { return watch_.get(); }
  // The syntax checks of open and saved documents, once `initialize` made
  // them; for tests and benches.
  TDiagnostics* Diagnostics() { return diagnostics_.get(); }
  // Stops the index thread.
  void Stop();

 private:
  struct TIncoming {
    Json message;
    std::string error;  // set for input that is no message
    TErrorCode errorCode = TErrorCode::ParseError;
    bool end = false;
  };
  // What a request is answered with.
  using TAnswer = std::variant<Json, TRawJson, TResponseError>;
  struct TMethod;
  static std::span<const TMethod> Methods();
  static const TMethod* FindMethod(std::string_view name);
  class TRequestScope;

  void Handle(TIncoming& incoming);
  void HandleMessage(const Json& message);
  void HandleRequest(const Json& id, const std::string& method, const Json& params);
  void HandleNotification(const std::string& method, const Json& params);

  // The server's own handlers of the table of methods.
  TResult Initialize(const Json& params);
  TResult Shutdown(const Json& params);
  void Initialized(const Json& params);
  void Exit(const Json& params);
  void DidOpen(const Json& params);
  void DidChange(const Json& params);
  void DidClose(const Json& params);
  void DidSave(const Json& params);
  void DidChangeWatchedFiles(const Json& params);

  // The open document of `uri`, or the file it names read from disk (kept
  // in `scratch`); throws TResponseError when there is neither.
  const TDocument& Document(const std::string& uri, std::optional<TDocument>& scratch);
  // Returns when the first walk of the index is done; otherwise throws, so
  // that the request is put aside (parked_) and handled again when it is.
  // A cancelled request ends with RequestCancelled.
  void WaitForIndex(const std::string& key);
  // Handles the requests put aside whose index is ready now, and answers
  // those cancelled meanwhile; with `wait`, waits for the index first.
  void ServeParked(bool wait);
  bool IsCancelled(const std::string& key);
  // Whether an `exit` has arrived (it may still wait in the queue).
  bool Exiting();

  void Send(const Json& message);
  void SendBody(const std::string& body);
  // Answers request `id` and forgets it, cancelled or not.
  void Reply(const Json& id, TAnswer answer);
  void Log(TMessageType type, const std::string& message);
  // An empty result to write JSON text into, with the memory of the last
  // such answer: an outline of a large file is megabytes, and fresh memory
  // for it costs more than writing it.
  TRawJson NewRawResult();

  TSend send_;
  std::mutex send_mutex_;

  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<TIncoming> queue_;
  std::set<std::string> pending_;    // ids (as JSON text) of requests not yet answered
  std::set<std::string> cancelled_;  // ... of those the client cancelled
  bool exiting_ = false;             // an `exit` was received
  // Requests that wait for the first walk of the index, in arrival order.
  struct TParked {
    Json id;
    std::string method;
    Json params;
  };
  std::deque<TParked> parked_;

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
  std::unique_ptr<TDiagnostics> diagnostics_;
  std::string raw_memory_;  // kept for NewRawResult
};

}  // namespace quarvel::lsp
