// The symbols of one file as the workspace index keeps them: every
// declaration flattened with its positions, the `extends`/`implements` of
// its classes and interfaces, and its namespace and `use` lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/php_namespaces.h"
#include "engine/entity_kind.h"
#include "lsp/declarations.h"
#include "lsp/text_position.h"

namespace quarvel::lsp {

class TDocument;

// One declaration, flattened, with its positions already converted.
struct TSymbolEntry {
  std::string name;       // UTF-8
  std::string container;  // the class or interface, UTF-8; empty at top level
  TEntityKind kind = TEntityKind::Function;
  TRange range;
  TRange selection;
};

// What a class or interface names as its parents, as written.
struct TClassParents {
  std::uint32_t entry = 0;  // index in the file's symbols
  std::string extends;      // a class: one name; an interface: a list
  std::string implements;   // a list
};

struct TFileSymbols {
  std::string uri;
  std::vector<TSymbolEntry> symbols;
  std::vector<TClassParents> parents;  // only classes and interfaces that have some
  // The namespace and `use` lines; their offsets count lines here.
  TNamespaceScan names;
};

// Every declaration of the tree, members right after their class, with
// positions of `lines`.
std::vector<TSymbolEntry> Flatten(const std::vector<TDeclaration>& declarations,
                                  const TLineIndex& lines, TTextEncoding encoding);

// All of the above for one document (may throw ERegexException).
TFileSymbols MakeFileSymbols(const TDocument& document, std::string uri);

// The names a parents list holds: "A, \B\C" gives A and \B\C.
std::vector<std::string> SplitNames(std::string_view list);

}  // namespace quarvel::lsp
