#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/answers.h"
#include "lsp/declarations.h"
#include "lsp/hover_text.h"
#include "lsp/member_access.h"
#include "lsp/navigation.h"
#include "lsp/uri.h"
#include "lsp/workspace_view.h"

namespace quarvel::lsp {

namespace {

// The hover of declaration `d` (a member of `owner`, or null) read in
// `text`, shown over `range`.
Json HoverOf(const TDeclaration& d, const TDeclaration* owner, std::string_view text,
             TTextEncoding encoding, TRange range) {
  const std::string markdown = HoverMarkdown(d, text, owner ? std::string_view(owner->name) : "");
  return Json{{"contents", {{"kind", "markdown"}, {"value", ToUtf8(markdown, encoding)}}},
              {"range", ToJson(range)}};
}

// The declaration or member of `declarations` whose own name lies around
// byte `at`, and its class for a member.
const TDeclaration* NamedAround(const std::vector<TDeclaration>& declarations, long long at,
                                const TDeclaration** owner) {
  for (const TDeclaration& d : declarations) {
    if (d.kind == TEntityKind::Include) continue;
    *owner = nullptr;
    const TDeclaration* hit = d.nameStart <= at && at <= d.nameEnd ? &d : nullptr;
    for (const TDeclaration& child : d.children) {
      if (!hit && child.nameStart <= at && at <= child.nameEnd) {
        hit = &child;
        *owner = &d;
      }
    }
    if (hit) return hit;
  }
  return nullptr;
}

}  // namespace

TResult AnswerHover(TRequest& request, const Json& params) {
  const TTextDocumentPosition at = ReadTextDocumentPosition(params);
  std::optional<TDocument> scratch;
  const TDocument& document = request.Document(at.uri, scratch);
  request.WaitForIndex();
  const std::size_t offset = document.Lines().ToOffset(at.position);

  // A declaration's own name: that declaration.
  const TDeclaration* owner = nullptr;
  if (const TDeclaration* d =
          NamedAround(document.Declarations(), static_cast<long long>(offset), &owner)) {
    return HoverOf(*d, owner, document.Text(), document.Encoding(),
                   document.Lines().ToRange(d->nameStart, d->nameEnd));
  }
  const TNameAt name = NameAt(document.Text(), offset);
  if (name.name.empty()) return nullptr;
  const TRange nameRange = document.Lines().ToRange(static_cast<long long>(name.begin),
                                                    static_cast<long long>(name.end));

  // Else the first declaration it leads to, read from its document.
  const std::vector<TTarget> targets =
      TWorkspaceView(request.Index(), request.OpenDocuments())
          .Targets(at.uri, document, at.position, [](const std::string&) {});
  if (targets.empty()) return nullptr;
  const TTarget& target = targets.front();
  std::optional<TDocument> targetScratch;
  const TDocument* targetDocument = &document;
  if (target.uri != at.uri) {
    const auto open = request.OpenDocuments().find(target.uri);
    if (open != request.OpenDocuments().end()) {
      targetDocument = &open->second;
    } else {
      std::optional<std::string> path = UriToPath(target.uri);
      TSystemError error;
      if (path) targetScratch = TDocument::FromFile(*path, request.Positions(), error);
      if (!targetScratch) return nullptr;
      targetDocument = &*targetScratch;
    }
  }
  const long long nameStart =
      static_cast<long long>(targetDocument->Lines().ToOffset(target.selection.start));
  owner = nullptr;
  const TDeclaration* d = DeclarationNamedAt(targetDocument->Declarations(), nameStart, &owner);
  if (!d) return nullptr;
  return HoverOf(*d, owner, targetDocument->Text(), targetDocument->Encoding(), nameRange);
}

}  // namespace quarvel::lsp
