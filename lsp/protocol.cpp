/*
 * Translates between the editor protocol's JSON and the server's own structs, in both directions.
 * The Read functions pull parameters out of parsed Json and build on each other, from integers up
 * to positions, ranges and whole requests; a missing required member or a wrong type ends in an
 * exception, not a partly filled result. Replies go out in two ways: ToJson, Location and
 * FoldingRange build Json values, while the Append functions write JSON text straight onto the end
 * of a caller's string, which spares a tree of values for long symbol lists. No state is kept
 * between calls.
 */
#include "lsp/protocol.h"

#include <charconv>
#include <limits>

#include "frontend/json_text.h"
#include "lsp/declarations.h"
#include "lsp/symbol_kind.h"
#include "lsp/uri.h"

namespace quarvel::lsp {

namespace {

// Clients refuse symbols without a name.
std::string_view ShownName(std::string_view name) { return name.empty() ? "?" : name; }

int SymbolKind(TEntityKind kind) { return static_cast<int>(SymbolKindOf(kind)); }

}  // namespace

// Takes whole numbers only: a string, null or a fraction such as 1.0 matches neither branch and is
// refused with InvalidParams. Both bounds must themselves fit in an int, since the result is
// narrowed to one at the end.
int ReadInteger(const Json& j, std::string_view name, long long min, long long max) {
  const Json& value = j.at(std::string(name));
  bool fits = false;
  if (value.is_number_unsigned()) {
    // Compared as unsigned, because a value above the long long range would turn negative if read
    // as signed: 18446744073709551615 would become -1.
    fits = max >= 0 && value.get<unsigned long long>() <= static_cast<unsigned long long>(max);
  } else if (value.is_number_integer()) {
    const long long n = value.get<long long>();
    fits = n >= min && n <= max;
  }
  if (!fits)
    throw TResponseError{TErrorCode::InvalidParams,
                         std::string(name) + " must be an integer from " + std::to_string(min) +
                             " to " + std::to_string(max) + ", not " + value.dump()};
  return static_cast<int>(value.get<long long>());
}

TPosition ReadPosition(const Json& j) {
  // Positions are unsigned 31-bit numbers in the protocol.
  constexpr long long kMax = std::numeric_limits<int>::max();
  return {ReadInteger(j, "line", 0, kMax), ReadInteger(j, "character", 0, kMax)};
}

// The order of start and end is not checked here.
TRange ReadRange(const Json& j) { return {ReadPosition(j.at("start")), ReadPosition(j.at("end"))}; }

std::string ReadDocumentUri(const Json& params) {
  return params.at("textDocument").at("uri").get<std::string>();
}

TInitializeParams ReadInitializeParams(const Json& params) {
  TInitializeParams read;
  const Json capabilities = params.value("capabilities", Json::object());
  const Json encodings =
      capabilities.value("general", Json::object()).value("positionEncodings", Json::array());
  // The client's order of preference is ignored: "utf-8" anywhere in the list selects it,
  // otherwise the default of TInitializeParams stays.
  if (encodings.is_array()) {
    for (const Json& e : encodings)
      if (e == "utf-8") read.positions = TPositionEncoding::Utf8;
  }
  const Json textDocument = capabilities.value("textDocument", Json::object());
  read.hierarchicalSymbols = textDocument.value("documentSymbol", Json::object())
                                 .value("hierarchicalDocumentSymbolSupport", false);
  read.registerWatchers = capabilities.value("workspace", Json::object())
                              .value("didChangeWatchedFiles", Json::object())
                              .value("dynamicRegistration", false);
  // The first source of the right type wins, and the others are not merged in. A null
  // workspaceFolders falls through to rootUri, but an empty array counts as an answer and leaves
  // no roots. Each contains must come before its operator[], which on a const Json requires the
  // key to exist.
  if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
    for (const Json& folder : params["workspaceFolders"]) {
      // A folder whose URI gives no path is skipped without failing the request.
      if (auto path = UriToPath(folder.at("uri").get<std::string>())) read.roots.push_back(*path);
    }
  } else if (params.contains("rootUri") && params["rootUri"].is_string()) {
    if (auto path = UriToPath(params["rootUri"].get<std::string>())) read.roots.push_back(*path);
  } else if (params.contains("rootPath") && params["rootPath"].is_string()) {
    // Unlike the two above, rootPath is already a plain path, so it does not go through UriToPath.
    read.roots.push_back(params["rootPath"].get<std::string>());
  }
  if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
    const Json& options = params["initializationOptions"];
    if (options.contains("analysis")) {
      const Json& name = options["analysis"];
      // AnalysisFromName fills read.analysis itself; without this option the field keeps its
      // default.
      if (!name.is_string() || !AnalysisFromName(name.get<std::string>(), read.analysis)) {
        throw TResponseError{TErrorCode::InvalidParams,
                             "initializationOptions: analysis must be \"patterns\" or "
                             "\"tokens\", not " +
                                 name.dump()};
      }
    }
  }
  return read;
}

TTextDocumentPosition ReadTextDocumentPosition(const Json& params) {
  std::string uri = ReadDocumentUri(params);
  return {std::move(uri), ReadPosition(params.at("position"))};
}

TTextDocumentItem ReadTextDocumentItem(const Json& params) {
  const Json& item = params.at("textDocument");
  TTextDocumentItem document;
  document.text = item.at("text").get<std::string>();
  // Only an absent version becomes 0; one that is present but null or out of range is refused by
  // ReadInteger.
  document.version = item.contains("version") ? ReadInteger(item, "version", kMinVersion, kMaxVersion) : 0;
  document.uri = item.at("uri").get<std::string>();
  return document;
}

TContentChange ReadContentChange(const Json& change) {
  TContentChange read;
  // In the protocol a change without a range replaces the whole document, so range stays unset
  // then.
  if (change.contains("range")) read.range = ReadRange(change["range"]);
  read.text = change.at("text").get<std::string>();
  return read;
}

std::string ReadSymbolQuery(const Json& params) { return params.at("query").get<std::string>(); }

std::string ReadFileEventUri(const Json& change) { return change.at("uri").get<std::string>(); }

Json ToJson(TPosition position) {
  return Json{{"line", position.line}, {"character", position.character}};
}

Json ToJson(TRange range) {
  return Json{{"start", ToJson(range.start)}, {"end", ToJson(range.end)}};
}

Json Location(const std::string& uri, TRange range) {
  return Json{{"uri", uri}, {"range", ToJson(range)}};
}

Json FoldingRange(int startLine, int endLine) {
  return Json{{"startLine", startLine}, {"endLine", endLine}};
}

void AppendString(std::string& out, std::string_view text) { AppendJsonString(out, text); }

void AppendNumber(std::string& out, int value) {
  // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room and its
  // error code is not looked at.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void AppendPosition(std::string& out, TPosition position) {
  out += "{\"line\":";
  AppendNumber(out, position.line);
  out += ",\"character\":";
  AppendNumber(out, position.character);
  out += '}';
}

void AppendRange(std::string& out, TRange range) {
  out += "{\"start\":";
  AppendPosition(out, range.start);
  out += ",\"end\":";
  AppendPosition(out, range.end);
  out += '}';
}

// Appends one complete object; commas between objects are up to the caller. The entry's range
// already holds lines and characters, so no line index is needed.
void AppendSymbolInformation(std::string& out, const TSymbolEntry& entry, std::string_view uri,
                             std::string_view container) {
  out += "{\"name\":";
  AppendString(out, ShownName(entry.name));
  out += ",\"kind\":";
  AppendNumber(out, SymbolKind(entry.kind));
  out += ",\"location\":{\"uri\":";
  AppendString(out, uri);
  out += ",\"range\":";
  AppendRange(out, entry.range);
  out += '}';
  if (!container.empty()) {
    out += ",\"containerName\":";
    AppendString(out, container);
  }
  out += '}';
}

// Offsets become positions through `lines`, which must therefore belong to the text the
// declaration came from. Names and details are converted from `encoding`, since JSON text is
// UTF-8. Children are written by recursion, as deep as the declarations nest.
void AppendDocumentSymbol(std::string& out, const TDeclaration& declaration,
                          const TLineIndex& lines, TTextEncoding encoding) {
  const TDeclaration& d = declaration;
  out += "{\"name\":";
  AppendString(out, ShownName(ToUtf8(d.name, encoding)));
  out += ",\"kind\":";
  AppendNumber(out, SymbolKind(d.kind));
  out += ",\"range\":";
  AppendRange(out, lines.ToRange(d.start, d.end));
  out += ",\"selectionRange\":";
  AppendRange(out, lines.ToRange(d.nameStart, d.nameEnd));
  if (!d.detail.empty()) {
    out += ",\"detail\":";
    AppendString(out, ToUtf8(d.detail, encoding));
  }
  if (!d.children.empty()) {
    out += ",\"children\":[";
    for (std::size_t i = 0; i < d.children.size(); ++i) {
      if (i) out += ',';
      AppendDocumentSymbol(out, d.children[i], lines, encoding);
    }
    out += ']';
  }
  out += '}';
}

}  // namespace quarvel::lsp
