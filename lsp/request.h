// What the answer to a request gets from the server: the documents the
// editor holds, the workspace index, the client's choices, memory for a
// result written as JSON text, and the log. The server (server.cpp) keeps
// that state and hands it over; the answers (answers.h) only read it.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "lsp/document.h"
#include "lsp/protocol.h"
#include "lsp/text_position.h"
#include "lsp/workspace_index.h"

namespace quarvel::lsp {

class TRequest {
 public:
  virtual ~TRequest() = default;

  // The open document of `uri`, or the file it names read from disk (kept
  // in `scratch`); throws TResponseError when there is neither.
  virtual const TDocument& Document(const std::string& uri, std::optional<TDocument>& scratch) = 0;
  // The open documents by URI.
  virtual const std::map<std::string, TDocument>& OpenDocuments() const = 0;

  // The workspace index; its roots are known before its first walk is done.
  virtual TWorkspaceIndex& Index() = 0;
  // Returns when the first walk of the index is done; otherwise throws, so
  // that the request is put aside and handled again when it is. A
  // cancelled request ends with RequestCancelled.
  virtual void WaitForIndex() = 0;
  // Whether the client cancelled the request, or the server is to end: a
  // long answer asks now and then and gives up.
  virtual bool Cancelled() = 0;

  virtual TPositionEncoding Positions() const = 0;
  // Whether the client takes document symbols as a tree.
  virtual bool HierarchicalSymbols() const = 0;
  // An empty result to write JSON text into, with the memory of the last
  // such answer: an outline of a large file is megabytes, and fresh memory
  // for it costs more than writing it.
  virtual TRawJson NewRawResult() = 0;
  virtual void Log(TMessageType type, const std::string& message) = 0;
};

}  // namespace quarvel::lsp
