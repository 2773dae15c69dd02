// The declarations behind symbols of the workspace, read from their
// documents: the open document when the editor holds it, else the file,
// read once per answer.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "lsp/declarations.h"
#include "lsp/document.h"
#include "lsp/request.h"

namespace quarvel::lsp {

class TDeclarationSource {
 public:
  explicit TDeclarationSource(TRequest& request) : request_(request) {}

  // The document at `uri`: open, or read from its file; null when neither.
  const TDocument* Document(const std::string& uri);
  // The declaration (or member, then `owner` is its class) whose name
  // starts at `nameStart` of the document at `uri`; null when there is
  // none (the file changed or is gone).
  const TDeclaration* Find(const std::string& uri, TPosition nameStart,
                           const TDeclaration** owner = nullptr,
                           const TDocument** document = nullptr);

 private:
  TRequest& request_;
  std::map<std::string, std::unique_ptr<TDocument>> read_;  // by URI; null: unreadable
};

}  // namespace quarvel::lsp
