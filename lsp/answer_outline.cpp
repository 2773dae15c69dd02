/*
 * Answers an outline request by appending JSON text directly to a raw result, as a tree or a flat
 * list depending on what the client supports.
 */
#include "lsp/answers.h"
#include "lsp/declarations.h"

namespace quarvel::lsp {

TResult AnswerDocumentSymbol(TRequest& request, const Json& params) {
  const std::string uri = ReadDocumentUri(params);
  std::optional<TDocument> scratch;
  const TDocument& document = request.Document(uri, scratch);
  const std::vector<TDeclaration>& declarations = document.Declarations();
  TRawJson result = request.NewRawResult();
  // A reference into the result, so everything appended here is already in the value returned.
  std::string& out = result.text;
  out += '[';
  if (request.HierarchicalSymbols()) {
    for (std::size_t i = 0; i < declarations.size(); ++i) {
      // The comma goes before each element except the first, so no declarations give a valid `[]`.
      if (i) out += ',';
      AppendDocumentSymbol(out, declarations[i], document.Lines(), document.Encoding());
    }
  } else {
    // Clients without the tree get the flat list, with the container's name.
    bool first = true;
    for (const TSymbolEntry& entry : Flatten(declarations, document.Lines(), document.Encoding())) {
      if (!first) out += ',';
      first = false;
      AppendSymbolInformation(out, entry, uri, entry.container);
    }
  }
  out += ']';
  return result;
}

}  // namespace quarvel::lsp
