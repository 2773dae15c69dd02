#include "lsp/navigation.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "engine/text_util.h"
#include "lsp/member_access.h"

namespace quarvel::lsp {

namespace {

// The class names `text` writes: every name that is neither a variable
// (`$user`) nor a member (`->user`, `::user`), ASCII letters lowered. A
// `use` line's names and the file's own classes are among them.
std::unordered_set<std::string> NamesWritten(std::string_view text) {
  std::unordered_set<std::string> names;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsNameByte(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsNameByte(text[end])) ++end;
    std::size_t before = i;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
    const bool member = before >= 2 && (text.substr(before - 2, 2) == "->" ||
                                        text.substr(before - 2, 2) == "::");
    const bool variable = i > 0 && text[i - 1] == '$';
    if (!member && !variable && !(text[i] >= '0' && text[i] <= '9')) {
      std::string name(text.substr(i, end - i));
      for (char& c : name) c = AsciiLower(c);
      names.insert(std::move(name));
    }
    i = end;
  }
  return names;
}

}  // namespace

std::vector<TSymbolRef> DefinitionTargets(const TSymbolLookup& lookup, const TFileSymbols& current,
                                          std::string_view text, std::size_t offset,
                                          TPosition position) {
  const TNameAt at = NameAt(text, offset);
  if (at.name.empty()) return {};
  const int line = position.line;
  std::vector<TSymbolRef> types = TSymbolLookup::TypesAt(current, position);
  // The innermost: the last that began.
  if (types.size() > 1) types.erase(types.begin(), types.end() - 1);
  const std::string currentClass =
      types.empty() ? std::string() : std::string(types.front().Entry().name);

  std::vector<TSymbolRef> found;
  TSymbolRefSet seen;
  if (at.access == TAccess::None) {
    // A method's own name at its declaration: the method it overrides.
    for (std::size_t i = 0; i < current.symbols.size(); ++i) {
      const TSymbolEntry& e = current.symbols[i];
      if ((e.kind == TEntityKind::ClassMethod || e.kind == TEntityKind::InterfaceMethod) &&
          RangeContains(e.selection, position)) {
        const TSymbolRef method{&current, i};
        found = lookup.Member(TSymbolLookup::OwnerOf(method), e.name, TMemberShape::Method, true);
        return found.empty() ? std::vector<TSymbolRef>{method} : found;
      }
    }
    // The names of a `use` line are written in full, from the global
    // namespace.
    std::string written = at.qualified;
    for (const TUseImport& use : current.names.uses)
      if (static_cast<int>(use.offset) <= line && line <= static_cast<int>(use.end) &&
          !written.starts_with('\\'))
        written.insert(0, 1, '\\');
    AppendNew(found, seen, lookup.Classes(written, &current, line));
    AppendNew(found, seen, lookup.Functions(at.qualified, &current, line));
    AppendNew(found, seen, lookup.Defines(at.name));
    return found;
  }

  // The classes the member is looked up in; empty when unknown.
  std::vector<TSymbolRef> owners;
  if (at.object == "$this" || at.object == "self" || at.object == "static") {
    if (!types.empty()) owners.push_back(types.front());
  } else if (at.object == "parent") {
    if (!types.empty()) owners = lookup.Parents(types.front(), false);
  } else if (!at.object.empty()) {
    owners = lookup.Classes(at.object, &current, line);
    if (at.shape == TMemberShape::Constant && at.name == "class") return owners;  // Foo::class
  }
  // The answer holds kMaxAnswers at most: classes of one name in many files
  // are not all walked once it is full.
  for (const TSymbolRef& owner : owners) {
    if (found.size() >= TSymbolLookup::kMaxAnswers) break;
    AppendNew(found, seen, lookup.Member(owner, at.name, at.shape));
  }
  if (found.empty() && !(at.object == "parent" && !owners.empty())) {
    // The class is not known (an expression, or a class outside the
    // workspace): a guess by name among the classes this file imports or
    // writes. `parent::` never leads back into the class itself.
    const std::unordered_set<std::string> written = NamesWritten(text);
    const bool parent = at.object == "parent";
    found = lookup.MembersNamed(
        at.name, at.shape, &current, currentClass, [&](std::string_view owner) {
          if (parent && SameNameIgnoringCase(owner, currentClass)) return false;
          std::string lowered(owner);
          for (char& c : lowered) c = AsciiLower(c);
          return written.count(lowered) > 0;
        });
  }
  if (found.size() > TSymbolLookup::kMaxAnswers) found.resize(TSymbolLookup::kMaxAnswers);
  return found;
}

const TDeclaration* DeclarationNamedAt(const std::vector<TDeclaration>& declarations,
                                       long long nameStart, const TDeclaration** owner) {
  for (const TDeclaration& d : declarations) {
    if (d.nameStart == nameStart && d.kind != TEntityKind::Include) {
      if (owner) *owner = nullptr;
      return &d;
    }
    for (const TDeclaration& child : d.children) {
      if (child.nameStart == nameStart) {
        if (owner) *owner = &d;
        return &child;
      }
    }
  }
  return nullptr;
}

}  // namespace quarvel::lsp
