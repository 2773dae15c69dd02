#include "lsp/folding_extra.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/comments.h"

namespace quarvel::lsp {

std::vector<TFold> CommentAndImportFolds(std::string_view text, const TLineIndex& lines,
                                         const std::vector<TDeclaration>& declarations,
                                         const TNamespaceScan& names) {
  std::vector<TFold> folds;

  // Doc comments: the comment and literal regions of the text, as the
  // analysis finds them, so that "/**" inside a string is none.
  if (text.find("/**") != std::string_view::npos) {
    TPHPComments comments;
    comments.SetText(std::string(text));
    comments.IsInside(static_cast<int>(text.size()), 0);  // finds every region
    for (const TPHPComment& region : comments.Regions()) {
      const std::string_view body = text.substr(static_cast<std::size_t>(region.Start),
                                                static_cast<std::size_t>(region.Length));
      if (!body.starts_with("/**") || body.size() < 5 || !body.ends_with("*/")) continue;
      const int first = lines.ToPosition(region.Start).line;
      const int last = lines.ToPosition(region.Start + region.Length - 1).line;
      if (last > first) folds.push_back({first, last, TFoldKind::Comment});
    }
  }

  // Imports: the lines of every include and `use`, runs of them joined
  // where one begins on the line after (or the line of) the last.
  std::vector<std::pair<int, int>> statements;
  for (const TDeclaration& d : declarations) {
    if (d.kind == TEntityKind::Include)
      statements.emplace_back(lines.ToPosition(d.start).line,
                              lines.ToPosition(std::max(d.start, d.end - 1)).line);
  }
  for (const TUseImport& u : names.uses) {
    statements.emplace_back(
        lines.ToPosition(static_cast<long long>(u.offset)).line,
        lines.ToPosition(static_cast<long long>(std::max(u.offset, u.end - 1))).line);
  }
  std::sort(statements.begin(), statements.end());
  std::size_t i = 0;
  while (i < statements.size()) {
    int first = statements[i].first;
    int last = statements[i].second;
    std::size_t j = i + 1;
    while (j < statements.size() && statements[j].first <= last + 1) {
      last = std::max(last, statements[j].second);
      ++j;
    }
    if (last > first) folds.push_back({first, last, TFoldKind::Imports});
    i = j;
  }
  std::stable_sort(folds.begin(), folds.end(),
                   [](const TFold& a, const TFold& b) { return a.startLine < b.startLine; });
  return folds;
}

}  // namespace quarvel::lsp
