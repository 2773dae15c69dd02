// The declarations of an analysed text as an editor wants them: each with
// the byte range of its whole declaration and of its name, a short detail,
// and (classes, interfaces) its members, in text order; and the same
// flattened, with positions, for symbol lists and searches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entity_kind.h"
#include "engine/text_util.h"
#include "lsp/text_position.h"

namespace quarvel {
class TPHPSource;
}

namespace quarvel::lsp {

struct TDeclaration {
  TEntityKind kind = TEntityKind::Function;
  // Bytes of the analysed text. For an include, the included expression.
  std::string name;
  // What the window's label adds to the name: parameters, extends and
  // implements lists, the value, modifiers.
  std::string detail;
  // [start, end) of the declaration and of its name; the name lies inside.
  long long start = 0;
  long long end = 0;
  long long nameStart = 0;
  long long nameEnd = 0;
  // [bodyStart, bodyEnd) of a brace body; -1 when there is none.
  long long bodyStart = -1;
  long long bodyEnd = -1;
  std::vector<TDeclaration> children;
};

// Every declaration of `source`, whose analysed text is `text`: includes,
// define constants, functions, interfaces, classes, traits and enums (with
// their constants, member variables and methods as children), ordered by
// start.
std::vector<TDeclaration> CollectDeclarations(const TPHPSource& source, std::string_view text);

// One declaration, flattened, with its positions already converted.
struct TSymbolEntry {
  std::string name;       // UTF-8
  std::string container;  // the class or interface, UTF-8; empty at top level
  TEntityKind kind = TEntityKind::Function;
  TRange range;
  TRange selection;
  // What a hover shows, kept by the workspace index so that a hover on a
  // declaration in a file no editor holds needs no new reading of that
  // file: the header (UTF-8, kept in its file's `headers`, see
  // TFileSymbols::Header), and the bytes of the doc comment above it
  // (docLength 0: none).
  std::uint32_t headerStart = 0;
  std::uint32_t headerLength = 0;
  std::uint64_t docStart = 0;
  std::uint32_t docLength = 0;
};

// Every declaration of the tree, members after their class, with positions
// of `lines`.
std::vector<TSymbolEntry> Flatten(const std::vector<TDeclaration>& declarations,
                                  const TLineIndex& lines, TTextEncoding encoding);

}  // namespace quarvel::lsp
