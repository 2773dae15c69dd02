/*
 * Answers a folding request with one list made in two passes: first the bodies of declarations at
 * every nesting depth, then comments and import runs, sorted together by starting line.
 */
#include <algorithm>
#include <functional>
#include <vector>

#include "frontend/php_namespaces.h"
#include "lsp/answers.h"
#include "lsp/declarations.h"
#include "lsp/folding_extra.h"

namespace quarvel::lsp {

TResult AnswerFoldingRange(TRequest& request, const Json& params) {
  std::optional<TDocument> scratch;
  const TDocument& document = request.Document(ReadDocumentUri(params), scratch);
  const TLineIndex& lines = document.Lines();
  Json result = Json::array();
  std::function<void(const std::vector<TDeclaration>&)> add =
      [&](const std::vector<TDeclaration>& list) {
        for (const TDeclaration& d : list) {
          // A negative start marks a declaration without a body; its children are still visited.
          if (d.bodyStart >= 0) {
            const int first = lines.ToPosition(d.bodyStart).line;
            const int last = lines.ToPosition(d.bodyEnd - 1).line;
            if (last > first) result.push_back(FoldingRange(first, last));
          }
          add(d.children);
        }
      };
  add(document.Declarations());
  // Doc comments and runs of `use` and include lines.
  static constexpr const char* kKinds[] = {"comment", "imports"};
  for (const TFold& fold : CommentAndImportFolds(document.Text(), lines, document.Declarations(),
                                                 ScanNamespaces(document.Text()))) {
    Json range = FoldingRange(fold.startLine, fold.endLine);
    // The enum's value indexes kKinds, so both must keep the same order.
    range["kind"] = kKinds[static_cast<int>(fold.kind)];
    result.push_back(std::move(range));
  }
  // Being stable, the sort leaves a body's fold ahead of a comment or import fold that starts on
  // the same line.
  std::stable_sort(result.begin(), result.end(), [](const Json& a, const Json& b) {
    return a["startLine"].get<int>() < b["startLine"].get<int>();
  });
  return result;
}

}  // namespace quarvel::lsp
