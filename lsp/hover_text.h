// The text a hover shows for one declaration: its header as PHP (a class
// with `extends`/`implements`, a method with its modifiers and parameters,
// a constant with its value) in a code block, then the doc comment right
// above it, as Markdown.
#pragma once

#include <string>
#include <string_view>

#include "lsp/declarations.h"

namespace quarvel::lsp {

// The declaration's header as one line of PHP.
std::string DeclarationHeader(const TDeclaration& d);

// The text of the `/** ... */` comment that ends right before the
// declaration starting at byte `start` of `text` (only blanks, and the
// modifiers of a member, between them), without its delimiters and the
// leading `*` of its lines; "" when there is none.
std::string DocComment(std::string_view text, std::size_t start);

// Both, as Markdown: the header in a ```php block (for a constant its own
// text, which keeps the quotes of its value), the comment after it.
// `container` (the class of a member) goes before the header as a comment.
std::string HoverMarkdown(const TDeclaration& d, std::string_view text,
                          std::string_view container = {});

}  // namespace quarvel::lsp
