// The protocol's types and shapes: the codes and kinds the server speaks,
// the error of a request, a result already written as JSON text, and the
// readers and writers of the shapes the server exchanges (positions, ranges,
// locations, symbols, folding ranges). Outlines of large files are written
// straight as JSON text: tens of thousands of symbols as a JSON tree cost
// several times the analysis.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/source.h"
#include "engine/text_util.h"
#include "lsp/text_position.h"

namespace quarvel::lsp {

using Json = nlohmann::json;

struct TDeclaration;
struct TSymbolEntry;

// Error codes of JSON-RPC and of the protocol.
enum class TErrorCode : int {
  ParseError = -32700,
  InvalidRequest = -32600,
  MethodNotFound = -32601,
  InvalidParams = -32602,
  InternalError = -32603,
  ServerNotInitialized = -32002,
  RequestCancelled = -32800,
  RequestFailed = -32803,
};

// The type of a `window/logMessage`.
enum class TMessageType : int { Error = 1, Warning = 2, Info = 3, Log = 4 };

// How the client sends the changes of a document.
enum class TTextDocumentSyncKind : int { None = 0, Full = 1, Incremental = 2 };

// A request that cannot be answered: its error code and message.
struct TResponseError {
  TErrorCode code;
  std::string message;
};

// A result written as JSON text (one JSON value), sent as it is.
struct TRawJson {
  std::string text;
};

// The result of a request: a JSON value, or JSON text written directly.
using TResult = std::variant<Json, TRawJson>;

// --- Reading ---------------------------------------------------------------
// The parameters as the handlers take them; a field that is missing or of
// the wrong type throws Json::exception (the request's InvalidParams).

// An integer field `name` of `j` within [min, max]; a fraction, a number
// out of range or anything else is refused (InvalidParams) rather than cut
// to what fits.
int ReadInteger(const Json& j, std::string_view name, long long min, long long max);
// A document's version: any 32-bit integer.
inline constexpr long long kMinVersion = -2147483648LL;
inline constexpr long long kMaxVersion = 2147483647LL;

TPosition ReadPosition(const Json& j);
TRange ReadRange(const Json& j);
// The `textDocument.uri` of a request's parameters.
std::string ReadDocumentUri(const Json& params);

// What the server takes from `initialize`.
struct TInitializeParams {
  TPositionEncoding positions = TPositionEncoding::Utf16;  // utf-8 when the client offers it
  bool hierarchicalSymbols = false;                        // document symbols as a tree
  bool registerWatchers = false;   // the client reports file events when asked to
  std::vector<std::string> roots;  // the workspace folders' paths
  // initializationOptions.analysis: PHP's tokens unless the client asks for
  // the patterns; another value is refused.
  TAnalysis analysis = TAnalysis::Tokens;
};
TInitializeParams ReadInitializeParams(const Json& params);

// A place in a document: definition, hover.
struct TTextDocumentPosition {
  std::string uri;
  TPosition position;
};
TTextDocumentPosition ReadTextDocumentPosition(const Json& params);

// The document of didOpen.
struct TTextDocumentItem {
  std::string text;
  int version = 0;
  std::string uri;
};
TTextDocumentItem ReadTextDocumentItem(const Json& params);

// One of didChange's `contentChanges`: `text` in place of `range`, or the
// whole text when there is no range.
struct TContentChange {
  std::optional<TRange> range;
  std::string text;
};
TContentChange ReadContentChange(const Json& change);

// The query of workspace/symbol.
std::string ReadSymbolQuery(const Json& params);

// The `uri` of one of didChangeWatchedFiles' `changes`.
std::string ReadFileEventUri(const Json& change);

// --- Writing as JSON values ------------------------------------------------

Json ToJson(TPosition position);
Json ToJson(TRange range);
Json Location(const std::string& uri, TRange range);
Json FoldingRange(int startLine, int endLine);

// --- Writing as JSON text --------------------------------------------------

void AppendString(std::string& out, std::string_view text);
void AppendNumber(std::string& out, int value);
void AppendPosition(std::string& out, TPosition position);
void AppendRange(std::string& out, TRange range);
// A SymbolInformation: a flattened declaration of the document at `uri`,
// inside `container` (its class, also with its namespace; "" for none).
void AppendSymbolInformation(std::string& out, const TSymbolEntry& entry, std::string_view uri,
                             std::string_view container);
// A DocumentSymbol with its members as children, positions from `lines`,
// names and details read in `encoding`.
void AppendDocumentSymbol(std::string& out, const TDeclaration& declaration,
                          const TLineIndex& lines, TTextEncoding encoding);

}  // namespace quarvel::lsp
