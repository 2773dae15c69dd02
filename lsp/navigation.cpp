#include "lsp/navigation.h"

#include <algorithm>

#include "lsp/member_access.h"

namespace quarvel::lsp {

namespace {

bool Contains(TRange range, TPosition p) {
  auto before = [](TPosition a, TPosition b) {
    return a.line < b.line || (a.line == b.line && a.character <= b.character);
  };
  return before(range.start, p) && before(p, range.end);
}

void Append(std::vector<TSymbolRef>& out, const std::vector<TSymbolRef>& more) {
  for (const TSymbolRef& ref : more)
    if (std::find(out.begin(), out.end(), ref) == out.end()) out.push_back(ref);
}

}  // namespace

std::vector<TSymbolRef> DefinitionTargets(const TSymbolLookup& lookup, const TFileSymbols& current,
                                          std::string_view text, std::size_t offset,
                                          TPosition position) {
  const TNameAt at = NameAt(text, offset);
  if (at.name.empty()) return {};
  const int line = position.line;
  const std::vector<TSymbolRef> types = TSymbolLookup::TypesAt(current, line);
  const std::string currentClass =
      types.empty() ? std::string() : std::string(types.front().Entry().name);

  std::vector<TSymbolRef> found;
  if (at.access == TAccess::None) {
    // A method's own name at its declaration: the method it overrides.
    for (std::size_t i = 0; i < current.symbols.size(); ++i) {
      const TSymbolEntry& e = current.symbols[i];
      if ((e.kind == TEntityKind::ClassMethod || e.kind == TEntityKind::InterfaceMethod) &&
          Contains(e.selection, position)) {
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
    Append(found, lookup.Classes(written, &current, line));
    Append(found, lookup.Functions(at.qualified, &current, line));
    Append(found, lookup.Defines(at.name));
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
  for (const TSymbolRef& owner : owners) Append(found, lookup.Member(owner, at.name, at.shape));
  if (found.empty() && !(at.object == "parent" && !owners.empty()))
    found = lookup.MembersNamed(at.name, at.shape, &current, currentClass);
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
