// The answers that need the whole workspace: definition, hover and ranked
// symbol search, drawn from the index's files with the open documents in
// place of theirs on disk.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "lsp/document.h"
#include "lsp/protocol.h"
#include "lsp/text_position.h"
#include "lsp/workspace_index.h"

namespace quarvel::lsp {

class TWorkspaceAnswers {
 public:
  // `documents`: the open documents by URI.
  TWorkspaceAnswers(const TWorkspaceIndex& index, const std::map<std::string, TDocument>& documents,
                    TPositionEncoding positions)
      : index_(index), documents_(documents), positions_(positions) {}

  // The locations (a JSON array) the name at `position` of `document` (at
  // `uri`) leads to. A location in a file that is gone is left out and its
  // path handed to `gone`.
  Json Definition(const std::string& uri, const TDocument& document, TPosition position,
                  const std::function<void(const std::string& path)>& gone) const;

  // The hover of the name at `position`: the declaration it names (the
  // one under the cursor when it is a declaration's own name), or null.
  Json Hover(const std::string& uri, const TDocument& document, TPosition position) const;

  // The best `cap` symbols for `query` as a JSON array of
  // SymbolInformation, appended to `out`; the number that matched.
  std::size_t WorkspaceSymbol(std::string_view query, std::size_t cap, std::string& out) const;

 private:
  // Calls `read` with the symbols of every file: the index's, the open
  // documents' in place of theirs, and `current` (the symbols of `uri`)
  // in place of its file's.
  void WithFiles(const std::string& uri, const TFileSymbols* current,
                 const std::function<void(std::vector<const TFileSymbols*>&)>& read) const;

  const TWorkspaceIndex& index_;
  const std::map<std::string, TDocument>& documents_;
  TPositionEncoding positions_;
};

}  // namespace quarvel::lsp
