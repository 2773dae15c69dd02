// Folding beyond brace bodies: doc comments (`/** ... */` over more than one
// line) and runs of consecutive `use` and include lines.
#pragma once

#include <string_view>
#include <vector>

#include "frontend/php_namespaces.h"
#include "lsp/declarations.h"
#include "lsp/text_position.h"

namespace quarvel::lsp {

enum class TFoldKind { Comment, Imports };

struct TFold {
  int startLine = 0;
  int endLine = 0;
  TFoldKind kind = TFoldKind::Comment;
  bool operator==(const TFold&) const = default;
};

// The folds of `text` (lines by `lines`), whose declarations are
// `declarations` and whose `use` lines `names` found (byte offsets), in
// order of their first line.
std::vector<TFold> CommentAndImportFolds(std::string_view text, const TLineIndex& lines,
                                         const std::vector<TDeclaration>& declarations,
                                         const TNamespaceScan& names);

}  // namespace quarvel::lsp
