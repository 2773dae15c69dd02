/*
 * Finds the call around the cursor, resolves the called name to one declaration and answers with
 * its header and parameters as a single signature. Resolution first follows the definition targets
 * of the name, then falls back to the members completion would offer, which also reaches methods
 * declared in traits. The workspace callback hands out just a URI and a name position; the
 * declaration itself is looked up afterwards in the document's text, by that position. No call, no
 * target or no declaration there gives a null result.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/text_util.h"
#include "lsp/answers.h"
#include "lsp/completion.h"
#include "lsp/declaration_source.h"
#include "lsp/file_symbols.h"
#include "lsp/hover_text.h"
#include "lsp/member_access.h"
#include "lsp/navigation.h"
#include "lsp/signature.h"
#include "lsp/workspace_view.h"

namespace quarvel::lsp {

namespace {

bool IsCallable(TEntityKind kind) {
  return kind == TEntityKind::Function || kind == TEntityKind::ClassMethod ||
         kind == TEntityKind::InterfaceMethod;
}

}  // namespace

TResult AnswerSignatureHelp(TRequest& request, const Json& params) {
  const TTextDocumentPosition at = ReadTextDocumentPosition(params);
  std::optional<TDocument> scratch;
  const TDocument& document = request.Document(at.uri, scratch);
  const std::size_t offset = document.Lines().ToOffset(at.position);
  const TCallAt call = CallAt(document.Text(), offset);
  if (!call.found) return nullptr;
  request.WaitForIndex();

  // The declaration called: the function or method the name leads to, or
  // the constructor of the class after `new`.
  const TFileSymbols current = MakeFileSymbols(document, at.uri);
  const TPosition namePosition =
      document.Lines().ToPosition(static_cast<long long>(call.nameBegin));
  // Holds a copied URI and a position instead of a symbol reference, so nothing after the callback
  // depends on the file pointers it was given.
  std::optional<std::pair<std::string, TPosition>> target;
  TWorkspaceView(request.Index(), request.OpenDocuments())
      .WithFiles(at.uri, &current, [&](std::vector<const TFileSymbols*>& files) {
        const TSymbolLookup lookup(files);
        for (const TSymbolRef& ref :
             DefinitionTargets(lookup, current, document.Text(), call.nameBegin, namePosition)) {
          std::vector<TSymbolRef> callables{ref};
          // After `new` the target is a class, which IsCallable would reject, so its `__construct`
          // members take its place. A class for which the lookup finds none adds no target.
          if (call.constructor) callables = lookup.Member(ref, "__construct", TMemberShape::Method);
          for (const TSymbolRef& c : callables) {
            if (!IsCallable(c.Entry().kind)) continue;
            target.emplace(c.file->uri, c.Entry().selection.start);
            // The first callable wins. This leaves the lambda, so the search through completion
            // runs just when no definition target was callable.
            return;
          }
        }
        // A method of a known class that only a trait it uses declares:
        // the members completion offers there, by the exact name.
        const TNameAt name = NameAt(document.Text(), call.nameBegin);
        if (call.constructor || name.access == TAccess::None) return;
        TCompletionContext context;
        context.kind =
            name.access == TAccess::Arrow ? TCompletionContext::Arrow : TCompletionContext::Static;
        context.prefix = name.name;
        context.object = name.object;
        TDeclarationSource texts(request);
        bool more = false;
        // The typed name serves as a ranking query here, so other names can match as well; the
        // comparison below demands the same name, ignoring case as PHP does for functions and
        // methods.
        for (const TCompletionCandidate& c : CompletionCandidates(
                 lookup, files, current, context, namePosition, TSymbolLookup::kMaxAnswers, more,
                 [&](TSymbolRef type) { return TraitsOf(type, current, document, texts); })) {
          if (IsCallable(c.ref.Entry().kind) && EqualsIgnoreCase(c.label, name.name)) {
            target.emplace(c.ref.file->uri, c.ref.Entry().selection.start);
            return;
          }
        }
      });
  if (!target) return nullptr;

  TDeclarationSource declarations(request);
  const TDocument* source = nullptr;
  const TDeclaration* d =
      target->first == at.uri
          ? DeclarationNamedAt(document.Declarations(),
                               static_cast<long long>(document.Lines().ToOffset(target->second)),
                               nullptr)
          : declarations.Find(target->first, target->second, nullptr, &source);
  if (target->first == at.uri) source = &document;
  if (!d || !source) return nullptr;

  const std::string label = ToUtf8(DeclarationHeader(*d), source->Encoding());
  Json parameters = Json::array();
  // The detail may start with modifiers, as in `public static (int $a): int`, so the parameter
  // list is taken from the first parenthesis on.
  const std::size_t paren = d->detail.find('(');
  const std::vector<std::string> list =
      paren == std::string::npos ? std::vector<std::string>()
                                 : SplitParameters(std::string_view(d->detail).substr(paren));
  for (const std::string& p : list)
    parameters.push_back(Json{{"label", ToUtf8(p, source->Encoding())}});
  // The argument number counts from 0. For `f($a, ...$rest)` with the cursor at the fourth
  // argument, min(3, 1) keeps `...$rest` active.
  int active = call.argument;
  // Every further argument goes to a variadic last parameter.
  if (!list.empty() && list.back().find("...") != std::string::npos)
    active = std::min(active, static_cast<int>(list.size()) - 1);
  Json signature{{"label", label}, {"parameters", parameters}, {"activeParameter", active}};
  const std::string doc =
      DocComment(source->Text(), static_cast<std::size_t>(std::max<long long>(d->start, 0)));
  if (!doc.empty())
    signature["documentation"] = {{"kind", "markdown"}, {"value", ToUtf8(doc, source->Encoding())}};
  // The active parameter is sent twice because clients that don't know the field inside the
  // signature read the outer one.
  return Json{{"signatures", Json::array({signature})},
              {"activeSignature", 0},
              {"activeParameter", active}};
}

}  // namespace quarvel::lsp
