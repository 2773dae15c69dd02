#include "lsp/workspace_answers.h"

#include <filesystem>
#include <optional>
#include <set>

#include "engine/regex.h"
#include "lsp/hover_text.h"
#include "lsp/member_access.h"
#include "lsp/member_lookup.h"
#include "lsp/navigation.h"
#include "lsp/protocol.h"
#include "lsp/symbol_rank.h"
#include "lsp/uri.h"

namespace quarvel::lsp {

namespace {

std::string NormalPath(const std::string& uri) {
  std::optional<std::string> path = UriToPath(uri);
  return path ? std::filesystem::path(*path).lexically_normal().string() : std::string();
}

// The namespace of a top-level symbol, or "Namespace\Class" of a member.
std::string ContainerName(const TFileSymbols& file, const TSymbolEntry& entry) {
  std::string container(
      file.names.NamespaceAt(static_cast<std::size_t>(entry.selection.start.line)));
  if (!entry.container.empty()) {
    if (!container.empty()) container += '\\';
    container += entry.container;
  }
  return container;
}

}  // namespace

void TWorkspaceAnswers::WithFiles(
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
    for (const TFileSymbols& file : open) all.push_back(&file);
    if (current) all.push_back(current);
    read(all);
  });
}

Json TWorkspaceAnswers::Definition(const std::string& uri, const TDocument& document,
                                   TPosition position,
                                   const std::function<void(const std::string&)>& gone) const {
  const TFileSymbols current = MakeFileSymbols(document, uri);
  const std::size_t offset = document.Lines().ToOffset(position);
  Json result = Json::array();
  std::vector<std::string> goneFiles;  // handed on once the index is free again
  WithFiles(uri, &current, [&](std::vector<const TFileSymbols*>& files) {
    const TSymbolLookup lookup(files);
    for (const TSymbolRef& ref :
         DefinitionTargets(lookup, current, document.Text(), offset, position)) {
      const std::string& targetUri = ref.file->uri;
      if (!documents_.count(targetUri) && targetUri != uri) {
        // A file deleted since it was indexed: no jump there.
        std::error_code ec;
        const std::string path = NormalPath(targetUri);
        if (!path.empty() && !std::filesystem::exists(path, ec)) {
          goneFiles.push_back(path);
          continue;
        }
      }
      result.push_back(Location(targetUri, ref.Entry().selection));
    }
  });
  for (const std::string& path : goneFiles) gone(path);
  return result;
}

Json TWorkspaceAnswers::Hover(const std::string& uri, const TDocument& document,
                              TPosition position) const {
  const std::size_t offset = document.Lines().ToOffset(position);
  const std::vector<TDeclaration>& declarations = document.Declarations();
  auto answer = [&](const TDeclaration& d, const TDeclaration* owner, std::string_view text,
                    TTextEncoding encoding, TRange range) {
    const std::string markdown = HoverMarkdown(d, text, owner ? std::string_view(owner->name) : "");
    return Json{{"contents", {{"kind", "markdown"}, {"value", ToUtf8(markdown, encoding)}}},
                {"range", ToJson(range)}};
  };
  // A declaration's own name: that declaration.
  const auto at = static_cast<long long>(offset);
  for (const TDeclaration& d : declarations) {
    if (d.kind == TEntityKind::Include) continue;
    const TDeclaration* owner = nullptr;
    const TDeclaration* hit = d.nameStart <= at && at <= d.nameEnd ? &d : nullptr;
    for (const TDeclaration& child : d.children) {
      if (!hit && child.nameStart <= at && at <= child.nameEnd) {
        hit = &child;
        owner = &d;
      }
    }
    if (hit)
      return answer(*hit, owner, document.Text(), document.Encoding(),
                    document.Lines().ToRange(hit->nameStart, hit->nameEnd));
  }
  const TNameAt name = NameAt(document.Text(), offset);
  if (name.name.empty()) return nullptr;
  const TRange nameRange = document.Lines().ToRange(static_cast<long long>(name.begin),
                                                    static_cast<long long>(name.end));
  // Else the first declaration it leads to, read from its document.
  Json locations = Definition(uri, document, position, [](const std::string&) {});
  if (locations.empty()) return nullptr;
  const std::string target = locations[0]["uri"];
  const TPosition targetStart{locations[0]["range"]["start"]["line"].get<int>(),
                              locations[0]["range"]["start"]["character"].get<int>()};
  std::optional<TDocument> scratch;
  const TDocument* targetDocument = &document;
  if (target != uri) {
    auto open = documents_.find(target);
    if (open != documents_.end()) {
      targetDocument = &open->second;
    } else {
      std::optional<std::string> path = UriToPath(target);
      std::string error;
      if (path) scratch = TDocument::FromFile(*path, positions_, error);
      if (!scratch) return nullptr;
      targetDocument = &*scratch;
    }
  }
  const long long nameStart = static_cast<long long>(targetDocument->Lines().ToOffset(targetStart));
  const TDeclaration* owner = nullptr;
  const TDeclaration* d = DeclarationNamedAt(targetDocument->Declarations(), nameStart, &owner);
  if (!d) return nullptr;
  return answer(*d, owner, targetDocument->Text(), targetDocument->Encoding(), nameRange);
}

std::size_t TWorkspaceAnswers::WorkspaceSymbol(std::string_view query, std::size_t cap,
                                               std::string& out) const {
  const TSymbolQuery ranked(query);
  std::size_t matched = 0;
  WithFiles({}, nullptr, [&](std::vector<const TFileSymbols*>& files) {
    std::vector<TSymbolCandidate> candidates;
    std::vector<std::pair<const TFileSymbols*, std::uint32_t>> found;
    for (const TFileSymbols* file : files) {
      for (std::size_t i = 0; i < file->symbols.size(); ++i) {
        const TSymbolEntry& entry = file->symbols[i];
        if (entry.kind == TEntityKind::Include) continue;
        const TMatchRank rank = ranked.Rank(entry.name);
        if (rank == TMatchRank::None) continue;
        candidates.push_back(MakeCandidate(rank, entry.kind, entry.name.size(), file->uri,
                                           static_cast<std::uint32_t>(found.size())));
        found.emplace_back(file, static_cast<std::uint32_t>(i));
      }
    }
    matched = candidates.size();
    KeepBest(candidates, cap);
    out += '[';
    bool first = true;
    for (const TSymbolCandidate& candidate : candidates) {
      const auto [file, index] = found[candidate.index];
      const TSymbolEntry& entry = file->symbols[index];
      if (!first) out += ',';
      first = false;
      out += "{\"name\":";
      AppendString(out, entry.name.empty() ? "?" : entry.name);
      out += ",\"kind\":";
      AppendNumber(out, static_cast<int>(KindInfo(entry.kind).lspSymbolKind));
      out += ",\"location\":{\"uri\":";
      AppendString(out, file->uri);
      out += ",\"range\":";
      AppendRange(out, entry.range);
      out += '}';
      const std::string container = ContainerName(*file, entry);
      if (!container.empty()) {
        out += ",\"containerName\":";
        AppendString(out, container);
      }
      out += '}';
    }
    out += ']';
  });
  return matched;
}

}  // namespace quarvel::lsp
