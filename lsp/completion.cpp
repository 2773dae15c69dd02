/*
 * Works in two stages: one reads the text backwards from the cursor to decide what kind of name is
 * being typed and on which object, the other collects and ranks the symbols that fit. Plain names
 * and names after `new` come from the top-level symbols of the files; members come from a walk up
 * from the object's class, level by level, through parents and traits. Both ways feed the same
 * ranked list, which is cut to the cap at the end. The traits of a class are not in the symbol
 * lists, so the caller supplies a function that reads them from the source text.
 */
#include "lsp/completion.h"

#include <algorithm>
#include <set>

#include "engine/text_util.h"
#include "lsp/member_access.h"
#include "lsp/name_uses.h"
#include "lsp/symbol_rank.h"

namespace quarvel::lsp {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsMember(TEntityKind kind) {
  return kind == TEntityKind::ClassMethod || kind == TEntityKind::InterfaceMethod ||
         kind == TEntityKind::Variable || kind == TEntityKind::ClassConstant;
}

}  // namespace

TCompletionContext CompletionContextAt(std::string_view text, std::size_t offset) {
  TCompletionContext context;
  // An offset past the end counts as the end, which keeps the backward scans inside the text.
  offset = std::min(offset, text.size());
  std::size_t p = offset;
  while (p > 0 && (IsNameByte(text[p - 1]) || text[p - 1] == '\\')) --p;
  context.prefix = std::string(text.substr(p, offset - p));
  context.prefixStart = p;
  if (!context.prefix.empty() && context.prefix.front() >= '0' && context.prefix.front() <= '9')
    return context;  // a number
  if (!IsCodeAt(text, offset)) return context;
  // In `Foo::$ba` with the cursor at the end, p is 6, text[5] is `$` and bytes 3 and 4 are `::`,
  // so prefixStart moves to 5 while the prefix stays `ba`. Testing p < 3 first keeps p - 3 from
  // wrapping around.
  if (p > 0 && text[p - 1] == '$') {
    // A variable, unless it is a member variable after `::`.
    if (p < 3 || text.substr(p - 3, 2) != "::") return context;
    context.dollar = true;
    context.prefixStart = --p;
  }
  std::size_t q = p;
  while (q > 0 && IsBlank(text[q - 1])) --q;
  const bool arrow = q >= 2 && text.substr(q - 2, 2) == "->";
  const bool paamayim = q >= 2 && text.substr(q - 2, 2) == "::";
  if (!arrow && !paamayim) {
    if (context.dollar) return context;
    // The word before: `new`, or `function` (a name being declared).
    std::size_t w = q;
    while (w > 0 && IsNameByte(text[w - 1])) --w;
    // After a declaring keyword the user is inventing a name, so the kind stays None. The same
    // holds when the word before is a variable.
    const std::string_view word = text.substr(w, q - w);
    if (EqualsIgnoreCase(word, "function") || EqualsIgnoreCase(word, "const") ||
        EqualsIgnoreCase(word, "class") || EqualsIgnoreCase(word, "interface") ||
        EqualsIgnoreCase(word, "trait") || EqualsIgnoreCase(word, "enum") ||
        EqualsIgnoreCase(word, "namespace") || (w > 0 && text[w - 1] == '$'))
      return context;
    context.kind =
        EqualsIgnoreCase(word, "new") && w < q ? TCompletionContext::New : TCompletionContext::Name;
    return context;
  }
  if (context.prefix.find('\\') != std::string::npos) return context;
  context.kind = arrow ? TCompletionContext::Arrow : TCompletionContext::Static;
  std::size_t o = q - 2;
  if (arrow && o > 0 && text[o - 1] == '?') --o;  // `?->`
  while (o > 0 && IsBlank(text[o - 1])) --o;
  std::size_t start = o;
  while (start > 0 && (IsNameByte(text[start - 1]) || text[start - 1] == '\\')) --start;
  if (start > 0 && text[start - 1] == '$') --start;
  // Just `$this` is kept before an arrow, and before `::` a name that is no variable. In `foo()->`
  // the scan stops at the parenthesis and yields an empty text; in `$a->b->` it yields `b`, which
  // is rejected. Either way object stays empty and no members are offered.
  const std::string_view object = text.substr(start, o - start);
  if (object == "$this" || (!arrow && !object.empty() && object.front() != '$'))
    context.object = std::string(object);
  return context;
}

std::vector<TCompletionCandidate> CompletionCandidates(
    const TSymbolLookup& lookup, const std::vector<const TFileSymbols*>& files,
    const TFileSymbols& current, const TCompletionContext& context, TPosition at, std::size_t cap,
    bool& more, const std::function<std::vector<std::string>(TSymbolRef type)>& traits) {
  more = false;
  const int line = at.line;
  std::vector<TCompletionCandidate> found;
  std::vector<TSymbolCandidate> ranked;
  const std::string_view typed = LastNamePart(context.prefix);
  const TSymbolQuery query(typed);
  // Both arms add their answers through this. The label's size and the index in `found` are read
  // before the label is moved and the entry pushed, so the order of the statements matters.
  auto offer = [&](TSymbolRef ref, std::string label, std::string insert) {
    const TMatchRank rank = query.Rank(label);
    if (rank == TMatchRank::None) return;
    ranked.push_back(MakeCandidate(rank, ref.Entry().kind, label.size(), ref.file->uri,
                                   static_cast<std::uint32_t>(found.size())));
    found.push_back({ref, std::move(label), std::move(insert)});
  };

  if (context.kind == TCompletionContext::Name || context.kind == TCompletionContext::New) {
    const bool onlyClasses = context.kind == TCompletionContext::New;
    const std::string space(current.names.NamespaceAt(static_cast<std::size_t>(line)));
    // A qualified name typed (`Lib\sa`, `\Lib\sa`): only what that
    // namespace declares, as the file's namespace and imports read it.
    const std::size_t slash = context.prefix.rfind('\\');
    const bool qualified = slash != std::string::npos;
    // For `Lib\sa` the part `Lib` is resolved at the cursor's line and lowered, then compared with
    // the lowered namespace of each symbol. For `\sa` the slash is at 0 and the qualifier is
    // empty, which means the global namespace.
    const std::string qualifier =
        !qualified   ? std::string()
        : slash == 0 ? std::string()
                     : AsciiLower(current.names.ResolveClass(context.prefix.substr(0, slash),
                                                             static_cast<std::size_t>(line)));
    for (const TFileSymbols* file : files) {
      for (std::size_t i = 0; i < file->symbols.size(); ++i) {
        const TSymbolEntry& e = file->symbols[i];
        if (!e.container.empty()) continue;
        const bool isClass = IsClassLike(e.kind);
        if (onlyClasses
                ? e.kind != TEntityKind::Class
                : !(isClass || e.kind == TEntityKind::Function || e.kind == TEntityKind::Define))
          continue;
        // Ranked here as well as in `offer`, so names that cannot match drop out before the
        // namespace and full name are worked out.
        if (query.Rank(e.name) == TMatchRank::None) continue;
        if (qualified && AsciiLower(file->names.NamespaceAt(
                             static_cast<std::size_t>(e.selection.start.line))) != qualifier)
          continue;
        const TSymbolRef ref{file, i};
        // Reachable by its short name, or else written in full.
        std::string insert = e.name;
        if (e.kind != TEntityKind::Define) {
          // PHP looks for an unqualified function in the current namespace and then globally, but
          // for a class it goes by namespace and imports alone, hence the two tests. Inside `App`,
          // a global function `foo` goes in as `foo`, while a class `Lib\Foo` that is not imported
          // goes in as `\Lib\Foo`.
          const std::string full = TSymbolLookup::FullName(ref);
          const bool reachable =
              isClass
                  ? SameNameIgnoringCase(
                        current.names.ResolveClass(e.name, static_cast<std::size_t>(line)), full)
                  : full.find('\\') == std::string::npos ||
                        SameNameIgnoringCase(full, space + "\\" + e.name);
          if (!reachable) insert = "\\" + full;
        }
        offer(ref, e.name, std::move(insert));
      }
    }
  } else {
    // The classes the members come from: the nearest first, each once.
    std::vector<TSymbolRef> level;
    // If the cursor is in no type, `$this`, `self`, `static` and `parent` leave the level empty
    // and the walk below finds nothing.
    const std::vector<TSymbolRef> here = TSymbolLookup::TypesAt(current, at);
    if (context.object == "$this" || EqualsIgnoreCase(context.object, "self") ||
        EqualsIgnoreCase(context.object, "static")) {
      if (!here.empty()) level.push_back(here.back());
    } else if (EqualsIgnoreCase(context.object, "parent")) {
      if (!here.empty()) level = lookup.Parents(here.back(), false);
    } else if (!context.object.empty()) {
      level = lookup.Classes(context.object, &current, line);
    }
    // A type reached by two paths, or through a cycle of parents in broken code, is expanded once,
    // which also guarantees that the loop ends.
    std::set<std::pair<const TFileSymbols*, std::size_t>> seen;
    std::set<std::string> names;  // "kind name": the nearest declaration wins
    while (!level.empty()) {
      // The order within a level counts: the first type to claim a name in `names` hides the same
      // member of those after it.
      std::vector<TSymbolRef> next;
      for (const TSymbolRef& type : level) {
        if (!seen.insert({type.file, type.entry}).second) continue;
        const auto& symbols = type.file->symbols;
        // Relies on the order Flatten produces: members directly follow their type and have a
        // container, and the next top-level symbol, with an empty one, ends the run.
        for (std::size_t i = type.entry + 1; i < symbols.size() && !symbols[i].container.empty();
             ++i) {
          const TSymbolEntry& e = symbols[i];
          if (!IsMember(e.kind)) continue;
          const bool property = e.kind == TEntityKind::Variable;
          if (context.kind == TCompletionContext::Arrow && e.kind == TEntityKind::ClassConstant)
            continue;
          if (context.dollar && !property) continue;
          std::string label = e.name;
          // `->name`, but `::$name`.
          if (property && context.kind == TCompletionContext::Arrow && label.starts_with('$'))
            label.erase(0, 1);
          // Methods are compared without case, constants and variables with it, as in PHP:
          // `Save()` in a class hides `save()` of its parent, but `$Id` does not hide `$id`. The
          // kind in the key lets a constant and a method share a name.
          const std::string key =
              std::to_string(static_cast<int>(e.kind)) + ' ' +
              (e.kind == TEntityKind::ClassConstant || property ? label : AsciiLower(label));
          if (!names.insert(key).second) continue;
          std::string insert = label;
          offer({type.file, i}, std::move(label), std::move(insert));
        }
        for (const TSymbolRef& parent : lookup.Parents(type, true)) next.push_back(parent);
        for (const std::string& trait : traits(type))
          for (const TSymbolRef& t : lookup.Classes("\\" + trait, nullptr, 0))
            if (t.Entry().kind == TEntityKind::Trait) next.push_back(t);
      }
      // Traits and classes before interfaces, as PHP takes them.
      std::stable_partition(next.begin(), next.end(),
                            [](TSymbolRef r) { return r.Entry().kind != TEntityKind::Interface; });
      level = std::move(next);
    }
  }
  // Must be read before KeepBest cuts the list to `cap`.
  more = ranked.size() > cap;
  KeepBest(ranked, cap);
  std::vector<TCompletionCandidate> out;
  out.reserve(ranked.size());
  // Every candidate was given its own index, so no entry of `found` is moved from twice.
  for (const TSymbolCandidate& c : ranked) out.push_back(std::move(found[c.index]));
  return out;
}

std::vector<std::string> TraitsOf(TSymbolRef type, const TFileSymbols& current,
                                  const TDocument& document, TDeclarationSource& texts) {
  // Compares addresses, not URIs: just a type out of `current` itself is read from the passed
  // document. A document that cannot be had means no traits, not an error.
  const TDocument* text = type.file == &current ? &document : texts.Document(type.file->uri);
  if (!text) return {};
  auto uses = TraitUses(text->Text());
  const auto found = uses.find(AsciiLower(TSymbolLookup::FullName(type)));
  return found == uses.end() ? std::vector<std::string>() : std::move(found->second);
}

}  // namespace quarvel::lsp
