// Where a name under the cursor leads, over the symbols of the workspace:
// classes, functions and define constants by name (the file's namespace
// and `use` lines preferred), members through `$this->`, `self::`,
// `static::`, `parent::` and `Foo::` up the parents, every method of a name
// where the object's class is unknown, and from a method's own name to the
// parent's method it overrides.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "lsp/declarations.h"
#include "lsp/file_symbols.h"
#include "lsp/member_lookup.h"

namespace quarvel::lsp {

// The declarations the name at byte `offset` (on `position`) of `text`
// leads to; `current` holds the symbols of that same text.
std::vector<TSymbolRef> DefinitionTargets(const TSymbolLookup& lookup, const TFileSymbols& current,
                                          std::string_view text, std::size_t offset,
                                          TPosition position);

// The declaration (or member) of `declarations` whose name starts at
// `nameStart`, and its class for a member; null when there is none.
const TDeclaration* DeclarationNamedAt(const std::vector<TDeclaration>& declarations,
                                       long long nameStart, const TDeclaration** owner);

}  // namespace quarvel::lsp
