/*
 * Answers a symbol query over the whole workspace. After waiting for the index it walks the
 * symbols of the files the workspace view hands over, ranks each name against the query and cuts
 * the ranked list to a cap before any JSON is built, so only symbols that are kept cost
 * formatting. The JSON is appended straight to the text of the raw result. The number of matches
 * before the cut travels back separately and decides whether a log message reports the truncation.
 */
#include <string>
#include <utility>
#include <vector>

#include "lsp/answers.h"
#include "lsp/declarations.h"
#include "lsp/symbol_rank.h"
#include "lsp/workspace_view.h"

namespace quarvel::lsp {

namespace {

constexpr std::size_t kMaxWorkspaceSymbols = 5000;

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

// The best `cap` symbols of `files` for `query` as a JSON array of
// SymbolInformation, appended to `out`; the number that matched.
std::size_t RankedSymbols(std::string_view query, std::size_t cap,
                          const std::vector<const TFileSymbols*>& files, std::string& out) {
  const TSymbolQuery ranked(query);
  std::vector<TSymbolCandidate> candidates;
  // Candidates carry just an index into this list, so KeepBest can reorder and drop them while the
  // file and symbol number stay findable. The index is found.size() read before the emplace_back,
  // so the two pushes must keep this order.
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
  // Has to be counted before KeepBest shortens the list: 6000 matches under a cap of 5000 return
  // 6000, which makes the caller log.
  const std::size_t matched = candidates.size();
  KeepBest(candidates, cap);
  out += '[';
  bool first = true;
  for (const TSymbolCandidate& candidate : candidates) {
    const auto [file, index] = found[candidate.index];
    const TSymbolEntry& entry = file->symbols[index];
    if (!first) out += ',';
    first = false;
    AppendSymbolInformation(out, entry, file->uri, ContainerName(*file, entry));
  }
  out += ']';
  return matched;
}

}  // namespace

TResult AnswerWorkspaceSymbol(TRequest& request, const Json& params) {
  const std::string query = ReadSymbolQuery(params);
  request.WaitForIndex();
  // Ranked: the best answers first, at most kMaxWorkspaceSymbols of them.
  TRawJson result = request.NewRawResult();
  std::size_t found = 0;
  TWorkspaceView(request.Index(), request.OpenDocuments())
      .WithFiles({}, nullptr, [&](std::vector<const TFileSymbols*>& files) {
        found = RankedSymbols(query, kMaxWorkspaceSymbols, files, result.text);
      });
  if (found > kMaxWorkspaceSymbols)
    request.Log(TMessageType::Info, "workspace/symbol: " + std::to_string(found) +
                                        " matches, the best " +
                                        std::to_string(kMaxWorkspaceSymbols) + " sent");
  return result;
}

}  // namespace quarvel::lsp
