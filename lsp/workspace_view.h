// The workspace as the answers see it: the index's files with the open
// documents in place of theirs on disk, and where a name leads in it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lsp/document.h"
#include "lsp/file_symbols.h"
#include "lsp/text_position.h"
#include "lsp/workspace_index.h"

namespace quarvel::lsp {

// A declaration a name leads to: the URI of its file and the range of its
// name there.
struct TTarget {
  std::string uri;
  TRange selection;
  // Its hover as the index keeps it (see TSymbolEntry), and its class for
  // a member.
  std::string header;
  std::string container;
  std::uint64_t docStart = 0;
  std::uint32_t docLength = 0;
  TTextEncoding encoding = TTextEncoding::Utf8;
};

class TWorkspaceView {
 public:
  // `documents`: the open documents by URI.
  // `cancelled`, when given, ends a long lookup (TResponseError).
  TWorkspaceView(const TWorkspaceIndex& index, const std::map<std::string, TDocument>& documents,
                 std::function<bool()> cancelled = {})
      : index_(index), documents_(documents), cancelled_(std::move(cancelled)) {}

  // The declarations the name at `position` of `document` (at `uri`) leads
  // to. A declaration in a file that is gone is left out and its path handed
  // to `gone`.
  std::vector<TTarget> Targets(const std::string& uri, const TDocument& document,
                               TPosition position,
                               const std::function<void(const std::string& path)>& gone) const;

  // Calls `read` with the symbols of every file: the index's, the open
  // documents' in place of theirs, and `current` (the symbols of `uri`)
  // in place of its file's.
  void WithFiles(const std::string& uri, const TFileSymbols* current,
                 const std::function<void(std::vector<const TFileSymbols*>&)>& read) const;

 private:
  const TWorkspaceIndex& index_;
  const std::map<std::string, TDocument>& documents_;
  std::function<bool()> cancelled_;
};

}  // namespace quarvel::lsp
