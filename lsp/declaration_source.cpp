/*
 * Gives the document behind a URI, from the open ones first and otherwise from disk, and finds in
 * it the declaration whose name starts at a given position.
 */
#include "lsp/declaration_source.h"

#include <optional>

#include "engine/regex.h"
#include "lsp/navigation.h"
#include "lsp/uri.h"

namespace quarvel::lsp {

const TDocument* TDeclarationSource::Document(const std::string& uri) {
  const auto& open = request_.OpenDocuments();
  if (const auto it = open.find(uri); it != open.end()) return &it->second;
  // Failures are cached too: a URI without a path or an unreadable file leaves a null entry, so it
  // is not tried again by this object.
  auto [it, fresh] = read_.try_emplace(uri);
  if (fresh) {
    if (const std::optional<std::string> path = UriToPath(uri)) {
      TSystemError error;
      if (std::optional<TDocument> read = TDocument::FromFile(*path, request_.Positions(), error))
        it->second = std::make_unique<TDocument>(std::move(*read));
    }
  }
  return it->second.get();
}

const TDeclaration* TDeclarationSource::Find(const std::string& uri, TPosition nameStart,
                                             const TDeclaration** owner,
                                             const TDocument** document) {
  const TDocument* text = Document(uri);
  if (!text) return nullptr;
  // Set before the search, so a caller can receive the document along with a null declaration.
  if (document) *document = text;
  try {
    const auto offset = static_cast<long long>(text->Lines().ToOffset(nameStart));
    return DeclarationNamedAt(text->Declarations(), offset, owner);
  } catch (const ERegexException&) {
    return nullptr;  // the patterns failed on that file: no details from it
  }
}

}  // namespace quarvel::lsp
