/*
 * Merges the index's files with the documents that are open and answers where a name leads in the
 * result. Targets analyses the asking document and hands it to WithFiles, which builds one list of
 * files and calls back with the index locked. The pointers in that list hold only during the call,
 * so Targets copies out what it returns.
 */
#include "lsp/workspace_view.h"

#include <filesystem>
#include <optional>
#include <set>

#include "engine/regex.h"
#include "lsp/member_lookup.h"
#include "lsp/navigation.h"
#include "lsp/uri.h"

namespace quarvel::lsp {

namespace {

// A URI that UriToPath refuses gives an empty string, which matches no path in the index.
std::string NormalPath(const std::string& uri) {
  std::optional<std::string> path = UriToPath(uri);
  return path ? std::filesystem::path(*path).lexically_normal().string() : std::string();
}

}  // namespace

void TWorkspaceView::WithFiles(
    const std::string& uri, const TFileSymbols* current,
    const std::function<void(std::vector<const TFileSymbols*>&)>& read) const {
  // The open documents' symbols, made now (each analysis is kept by its
  // document); a document that cannot be analysed has none.
  std::vector<TFileSymbols> open;
  std::set<std::string> openPaths;
  if (current) openPaths.insert(NormalPath(uri));
  for (const auto& [openUri, document] : documents_) {
    if (current && openUri == uri) continue;
    try {
      // When this throws, the path is not noted as open, so the index's copy of the file from disk
      // stays in the list.
      open.push_back(MakeFileSymbols(document, openUri));
      openPaths.insert(NormalPath(openUri));
    } catch (const ERegexException&) {
    }
  }
  index_.WithFiles([&](const std::map<std::string, TFileSymbols>& files) {
    std::vector<const TFileSymbols*> all;
    all.reserve(files.size() + open.size() + 1);
    for (const auto& [path, file] : files)
      if (!openPaths.count(path)) all.push_back(&file);
    // Pointers into `open` are taken only now that it no longer grows; a later push_back could
    // move its elements.
    for (const TFileSymbols& file : open) all.push_back(&file);
    if (current) all.push_back(current);
    read(all);
  });
}

std::vector<TTarget> TWorkspaceView::Targets(
    const std::string& uri, const TDocument& document, TPosition position,
    const std::function<void(const std::string&)>& gone) const {
  const TFileSymbols current = MakeFileSymbols(document, uri);
  const std::size_t offset = document.Lines().ToOffset(position);
  std::vector<TTarget> targets;
  std::vector<std::string> goneFiles;  // handed on once the index is free again
  WithFiles(uri, &current, [&](std::vector<const TFileSymbols*>& files) {
    const TSymbolLookup lookup(files, cancelled_);
    for (const TSymbolRef& ref :
         DefinitionTargets(lookup, current, document.Text(), offset, position)) {
      const std::string& targetUri = ref.file->uri;
      // An open document need not exist on disk yet, so only files that are not open are looked
      // for there.
      if (!documents_.count(targetUri) && targetUri != uri) {
        // A file deleted since it was indexed: no jump there.
        std::error_code ec;
        const std::string path = NormalPath(targetUri);
        if (!path.empty() && !std::filesystem::exists(path, ec)) {
          goneFiles.push_back(path);
          continue;
        }
      }
      const TSymbolEntry& entry = ref.Entry();
      targets.push_back({targetUri, entry.selection, std::string(ref.file->Header(entry)), entry.container,
                         entry.docStart, entry.docLength, ref.file->encoding});
    }
  });
  // `gone` can get the same path several times, once for each target found in that file.
  for (const std::string& path : goneFiles) gone(path);
  return targets;
}

}  // namespace quarvel::lsp
