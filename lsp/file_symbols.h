// The symbols of one file as the workspace index keeps them: every
// declaration flattened with its positions (TSymbolEntry), the
// `extends`/`implements` of its classes and interfaces, and its namespace
// and `use` lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entity_kind.h"
#include "frontend/php_namespaces.h"
#include "lsp/declarations.h"
#include "lsp/text_position.h"

namespace quarvel::lsp {

class TDocument;

// What a class or interface names as its parents, as written.
struct TClassParents {
  std::uint32_t entry = 0;  // index in the file's symbols
  std::string extends;      // a class: one name; an interface: a list
  std::string implements;   // a list
};

struct TFileSymbols {
  std::string uri;
  TTextEncoding encoding = TTextEncoding::Utf8;  // of the file's doc comments
  std::vector<TSymbolEntry> symbols;
  // The hover headers of all symbols one after another: one allocation per
  // file rather than one per declaration, which halves what the index of a
  // large workspace adds for them.
  std::string headers;
  std::vector<TClassParents> parents;  // only classes and interfaces that have some
  // The namespace and `use` lines; their offsets count lines here.
  TNamespaceScan names;

  // A symbol's header as kept for its hover; empty for an include.
  std::string_view Header(const TSymbolEntry& entry) const {
    return std::string_view(headers).substr(entry.headerStart, entry.headerLength);
  }
};

// All of the above for one document (may throw ERegexException).
TFileSymbols MakeFileSymbols(const TDocument& document, std::string uri);

// The names a parents list holds: "A, \B\C" gives A and \B\C.
std::vector<std::string> SplitNames(std::string_view list);

}  // namespace quarvel::lsp
