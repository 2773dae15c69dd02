/*
 * Answers a completion request by classifying the text before the cursor, gathering candidates
 * from the document and the workspace's other files, and turning each candidate into a protocol
 * item. The document's symbols are made afresh from its current text and passed to the workspace
 * view under its URI. Candidates refer to entries of the files lent to the WithFiles callback, so
 * the items are built inside it. Header and doc comment come from the document itself for its own
 * symbols, and through one shared declaration source for the others.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/text_util.h"
#include "lsp/answers.h"
#include "lsp/completion.h"
#include "lsp/declaration_source.h"
#include "lsp/file_symbols.h"
#include "lsp/hover_text.h"
#include "lsp/name_uses.h"
#include "lsp/navigation.h"
#include "lsp/workspace_view.h"

namespace quarvel::lsp {

namespace {

// The most items one answer holds; the client asks again as more is typed.
constexpr std::size_t kMaxCompletions = 100;

// The protocol's CompletionItemKind of a declaration.
int CompletionKind(TEntityKind kind) {
  switch (kind) {
    case TEntityKind::Class:
    case TEntityKind::Trait: return 7;
    case TEntityKind::Interface: return 8;
    case TEntityKind::Enum: return 13;
    case TEntityKind::Function: return 3;
    case TEntityKind::ClassMethod:
    case TEntityKind::InterfaceMethod: return 2;
    case TEntityKind::Variable: return 10;
    case TEntityKind::ClassConstant:
    case TEntityKind::Define: return 21;
    case TEntityKind::Include: break;
  }
  return 1;
}

// Triggered by a character: only member completion is wanted then, not
// every name after a `>` of a comparison.
bool TriggeredByCharacter(const Json& params) {
  // A request without a context or trigger kind counts as 1, invoked by hand, so it still gets the
  // full list on an empty prefix.
  return params.value("context", Json::object()).value("triggerKind", 1) == 2;
}

}  // namespace

TResult AnswerCompletion(TRequest& request, const Json& params) {
  const TTextDocumentPosition at = ReadTextDocumentPosition(params);
  std::optional<TDocument> scratch;
  const TDocument& document = request.Document(at.uri, scratch);
  const std::size_t offset = document.Lines().ToOffset(at.position);
  const TCompletionContext context = CompletionContextAt(document.Text(), offset);
  Json items = Json::array();
  const auto empty = [&] { return Json{{"isIncomplete", false}, {"items", Json::array()}}; };
  if (context.kind == TCompletionContext::None) return empty();
  const bool member =
      context.kind == TCompletionContext::Arrow || context.kind == TCompletionContext::Static;
  if (!member && context.prefix.empty() && TriggeredByCharacter(params)) return empty();
  // Waiting comes after the early returns, so an answer that is empty anyway is not held up by the
  // index.
  request.WaitForIndex();

  // The range the item replaces: what is typed of the name's last part.
  std::size_t replaceFrom = context.prefixStart;
  // With the prefix `App\Mo` starting at byte 10, the backslash is at 3, so replacement starts at
  // 14 and covers `Mo` alone.
  if (const std::size_t slash = context.prefix.rfind('\\'); slash != std::string::npos)
    replaceFrom += slash + 1;
  const TRange replace =
      document.Lines().ToRange(static_cast<long long>(replaceFrom), static_cast<long long>(offset));
  // The typed qualifier stays in the text, so a qualified name gets the bare label; otherwise the
  // candidate's own insert text is used.
  const bool qualified = context.prefix.find('\\') != std::string::npos;

  const TFileSymbols current = MakeFileSymbols(document, at.uri);
  TDeclarationSource declarations(request);
  std::map<std::string, std::map<std::string, std::vector<std::string>>> traits;  // by URI
  bool more = false;
  TWorkspaceView(request.Index(), request.OpenDocuments())
      .WithFiles(at.uri, &current, [&](std::vector<const TFileSymbols*>& files) {
        const TSymbolLookup lookup(files);
        // Scans a file's text for trait uses on the first question about it and keeps the result,
        // even an empty one when no document was found. Lookups use the lower-cased full name of
        // the type.
        const auto traitsOf = [&](TSymbolRef type) -> std::vector<std::string> {
          auto [it, fresh] = traits.try_emplace(type.file->uri);
          if (fresh) {
            const TDocument* text =
                type.file == &current ? &document : declarations.Document(type.file->uri);
            if (text) it->second = TraitUses(text->Text());
          }
          const auto found = it->second.find(AsciiLower(TSymbolLookup::FullName(type)));
          return found == it->second.end() ? std::vector<std::string>() : found->second;
        };
        const std::vector<TCompletionCandidate> candidates = CompletionCandidates(
            lookup, files, current, context, at.position, kMaxCompletions, more, traitsOf);
        int order = 0;
        for (const TCompletionCandidate& c : candidates) {
          const TSymbolEntry& entry = c.ref.Entry();
          char sort[16];
          // Clients order items by this string, so the zeros keep the candidates' order: "00002"
          // sorts before "00010", where "2" would come after "10".
          std::snprintf(sort, sizeof sort, "%05d", order++);
          Json item{{"label", c.label},
                    {"kind", CompletionKind(entry.kind)},
                    {"sortText", sort},
                    {"filterText", c.label},
                    {"textEdit",
                     {{"range", ToJson(replace)}, {"newText", qualified ? c.label : c.insert}}}};
          const TDocument* source = nullptr;
          // Either lookup goes by the position where the name starts. When it finds no
          // declaration, the item is still sent, without detail or documentation.
          const TDeclaration* d =
              c.ref.file == &current
                  ? DeclarationNamedAt(
                        document.Declarations(),
                        static_cast<long long>(document.Lines().ToOffset(entry.selection.start)),
                        nullptr)
                  : declarations.Find(c.ref.file->uri, entry.selection.start, nullptr, &source);
          if (c.ref.file == &current) source = &document;
          if (d && source) {
            item["detail"] = ToUtf8(DeclarationHeader(*d), source->Encoding());
            // A negative start would turn into a huge offset in the unsigned conversion, hence the
            // lower bound of 0.
            const std::string doc = DocComment(
                source->Text(), static_cast<std::size_t>(std::max<long long>(d->start, 0)));
            if (!doc.empty())
              item["documentation"] = {{"kind", "markdown"},
                                       {"value", ToUtf8(doc, source->Encoding())}};
          }
          items.push_back(std::move(item));
        }
      });
  return Json{{"isIncomplete", more}, {"items", std::move(items)}};
}

}  // namespace quarvel::lsp
