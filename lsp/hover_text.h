// The text a hover shows for one declaration: its header as PHP (a class
// with `extends`/`implements`, a method with its modifiers and parameters,
// a constant with its value) in a code block, then the doc comment right
// above it, as Markdown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lsp/declarations.h"

namespace quarvel::lsp {

// The declaration's header as one line of PHP.
std::string DeclarationHeader(const TDeclaration& d);

// A hover shows this much of a doc comment at most (bytes of its text),
// then "…".
inline constexpr std::size_t kMaxDocComment = 8000;

// The bytes [begin, end) of the `/** ... */` comment that ends right before
// the declaration starting at byte `start` of `text` (only blanks, and the
// modifiers of a member, between them); nothing when there is none.
std::optional<std::pair<std::size_t, std::size_t>> DocCommentSpan(std::string_view text,
                                                                  std::size_t start);

// The text of such a comment (`comment` from its "/**" on; cut short when
// it lacks its "*/"), without its delimiters and the leading `*` of its
// lines; at most kMaxDocComment bytes of it, then "…" ("..." in Latin-1).
std::string DocCommentText(std::string_view comment, TTextEncoding encoding = TTextEncoding::Utf8);

// Both of the above: the comment above the declaration at `start`; "" when
// there is none.
std::string DocComment(std::string_view text, std::size_t start,
                       TTextEncoding encoding = TTextEncoding::Utf8);

// The header as a hover shows it: for a constant its own text, which keeps
// the quotes of its value, else DeclarationHeader.
std::string HoverHeader(const TDeclaration& d, std::string_view text);

// Markdown of a header in a ```php block, `doc` after it. `container` (the
// class of a member) goes before the header as a comment.
std::string HoverMarkdown(std::string_view header, std::string_view doc,
                          std::string_view container);

// The same for declaration `d` of `text`.
std::string HoverMarkdown(const TDeclaration& d, std::string_view text,
                          std::string_view container = {},
                          TTextEncoding encoding = TTextEncoding::Utf8);

}  // namespace quarvel::lsp
