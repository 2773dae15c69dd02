// What completion offers at a place of a text: names in scope (class-likes,
// functions and define constants; only classes after `new`), or the members
// of a known class after `$this->`, `self::`, `static::`, `parent::` and
// `Foo::`, up its parents and traits; ranked as the workspace search ranks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/declaration_source.h"
#include "lsp/member_lookup.h"

namespace quarvel::lsp {

struct TCompletionContext {
  enum EKind {
    None,    // nothing to complete here: a comment, a string, a variable
    Name,    // a plain name
    New,     // a class name after `new`
    Arrow,   // a member after `->` or `?->`
    Static,  // a member after `::`
  } kind = None;
  std::string prefix;           // what is typed of the name so far (a member variable without `$`)
  std::size_t prefixStart = 0;  // its first byte (the `$` of `Foo::$x`)
  bool dollar = false;          // `Foo::$...`: only member variables
  // Before the operator: "$this", "self", "static", "parent", a class name
  // as written, or "" for any other object.
  std::string object;
};

// The context at byte `offset` of `text`.
TCompletionContext CompletionContextAt(std::string_view text, std::size_t offset);

// One answer: the symbol, the label shown and the text put in.
struct TCompletionCandidate {
  TSymbolRef ref;
  std::string label;
  std::string insert;
};

// The best `cap` answers for `context` at `at` in the text whose symbols
// are `current`, over `files` (those of `lookup`; `traits`: the traits each class uses, as
// TraitUses gives them, for the classes the members are looked up in); `more` is set when there
// were more.
std::vector<TCompletionCandidate> CompletionCandidates(
    const TSymbolLookup& lookup, const std::vector<const TFileSymbols*>& files,
    const TFileSymbols& current, const TCompletionContext& context, TPosition at, std::size_t cap,
    bool& more, const std::function<std::vector<std::string>(TSymbolRef type)>& traits);

// The traits `type` uses as its file writes them (TraitUses), read from the
// open document `document` when `type` is one of `current`'s, else through
// `texts`.
std::vector<std::string> TraitsOf(TSymbolRef type, const TFileSymbols& current,
                                  const TDocument& document, TDeclarationSource& texts);

}  // namespace quarvel::lsp
