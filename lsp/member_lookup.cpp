#include "lsp/member_lookup.h"

#include <algorithm>
#include <set>

namespace quarvel::lsp {

namespace {

bool IsType(TEntityKind kind) { return IsClassLike(kind); }

std::string_view LastPart(std::string_view name) {
  const std::size_t slash = name.rfind('\\');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

const TClassParents* ParentsOf(TSymbolRef ref) {
  for (const TClassParents& p : ref.file->parents)
    if (p.entry == ref.entry) return &p;
  return nullptr;
}

struct TRefLess {
  bool operator()(const TSymbolRef& a, const TSymbolRef& b) const {
    return a.file != b.file ? a.file < b.file : a.entry < b.entry;
  }
};

}  // namespace

std::string TSymbolLookup::FullName(TSymbolRef ref) {
  const TSymbolEntry& entry = ref.Entry();
  std::string full(
      ref.file->names.NamespaceAt(static_cast<std::size_t>(entry.selection.start.line)));
  if (!full.empty()) full += '\\';
  full += entry.name;
  return full;
}

TSymbolRef TSymbolLookup::OwnerOf(TSymbolRef member) {
  std::size_t i = member.entry;
  while (i > 0 && !member.file->symbols[i].container.empty()) --i;
  return {member.file, i};
}

std::vector<TSymbolRef> TSymbolLookup::TypesAt(const TFileSymbols& file, int line) {
  std::vector<TSymbolRef> found;
  for (std::size_t i = 0; i < file.symbols.size(); ++i) {
    const TSymbolEntry& e = file.symbols[i];
    if (IsType(e.kind) && e.range.start.line <= line && line <= e.range.end.line)
      found.push_back({&file, i});
  }
  return found;
}

std::vector<TSymbolRef> TSymbolLookup::Classes(std::string_view written,
                                               const TFileSymbols* context, int line) const {
  const std::string full =
      context ? context->names.ResolveClass(written, static_cast<std::size_t>(line))
              : std::string(written.starts_with('\\') ? written.substr(1) : written);
  // The name the class is declared with: an alias of a `use` line stands
  // for the imported name.
  const std::string_view name = LastPart(full);
  std::vector<TSymbolRef> all;
  std::vector<TSymbolRef> preferred;
  for (const TFileSymbols* file : files_) {
    for (std::size_t i = 0; i < file->symbols.size(); ++i) {
      const TSymbolEntry& e = file->symbols[i];
      if (!IsType(e.kind) || !SameNameIgnoringCase(e.name, name)) continue;
      all.push_back({file, i});
      if (SameNameIgnoringCase(FullName({file, i}), full)) preferred.push_back({file, i});
    }
  }
  return preferred.empty() ? all : preferred;
}

std::vector<TSymbolRef> TSymbolLookup::Functions(std::string_view written,
                                                 const TFileSymbols* context, int line) const {
  const std::string_view name = LastPart(written);
  // A function name without a namespace part is the namespace's own, else
  // the global one.
  std::string full;
  if (written.starts_with('\\')) {
    full = written.substr(1);
  } else {
    full = context ? std::string(context->names.NamespaceAt(static_cast<std::size_t>(line))) : "";
    if (!full.empty()) full += '\\';
    full += written;
  }
  std::vector<TSymbolRef> all;
  std::vector<TSymbolRef> preferred;
  for (const TFileSymbols* file : files_) {
    for (std::size_t i = 0; i < file->symbols.size(); ++i) {
      const TSymbolEntry& e = file->symbols[i];
      if (e.kind != TEntityKind::Function || !SameNameIgnoringCase(e.name, name)) continue;
      all.push_back({file, i});
      if (SameNameIgnoringCase(FullName({file, i}), full)) preferred.push_back({file, i});
    }
  }
  return preferred.empty() ? all : preferred;
}

std::vector<TSymbolRef> TSymbolLookup::Defines(std::string_view name) const {
  std::vector<TSymbolRef> found;
  for (const TFileSymbols* file : files_)
    for (std::size_t i = 0; i < file->symbols.size(); ++i)
      if (file->symbols[i].kind == TEntityKind::Define && file->symbols[i].name == name)
        found.push_back({file, i});
  return found;
}

std::vector<TSymbolRef> TSymbolLookup::Parents(TSymbolRef type, bool interfaces) const {
  std::vector<TSymbolRef> found;
  const TClassParents* parents = ParentsOf(type);
  if (!parents) return found;
  const int line = type.Entry().selection.start.line;
  std::vector<std::string> names = SplitNames(parents->extends);
  if (interfaces) {
    for (std::string& name : SplitNames(parents->implements)) names.push_back(std::move(name));
  }
  for (const std::string& name : names) {
    for (TSymbolRef ref : Classes(name, type.file, line))
      if (std::find(found.begin(), found.end(), ref) == found.end()) found.push_back(ref);
  }
  return found;
}

bool TSymbolLookup::MemberMatches(const TSymbolEntry& e, std::string_view name,
                                  TMemberShape shape) const {
  switch (shape) {
    case TMemberShape::Method:
      return (e.kind == TEntityKind::ClassMethod || e.kind == TEntityKind::InterfaceMethod) &&
             SameNameIgnoringCase(e.name, name);
    case TMemberShape::Property:
      return e.kind == TEntityKind::Variable && e.name.size() == name.size() + 1 &&
             std::string_view(e.name).substr(1) == name;
    case TMemberShape::Constant: return e.kind == TEntityKind::ClassConstant && e.name == name;
  }
  return false;
}

void TSymbolLookup::MembersOf(TSymbolRef type, std::string_view name, TMemberShape shape,
                              std::vector<TSymbolRef>& out) const {
  const std::vector<TSymbolEntry>& symbols = type.file->symbols;
  for (std::size_t i = type.entry + 1; i < symbols.size() && !symbols[i].container.empty(); ++i)
    if (MemberMatches(symbols[i], name, shape)) out.push_back({type.file, i});
}

std::vector<TSymbolRef> TSymbolLookup::Member(TSymbolRef type, std::string_view name,
                                              TMemberShape shape, bool parentsOnly) const {
  // Level by level up the parents, each class or interface once: a class
  // that extends itself, or a cycle across files, ends there.
  std::set<TSymbolRef, TRefLess> seen{type};
  std::vector<TSymbolRef> level{type};
  bool first = true;
  while (!level.empty()) {
    std::vector<TSymbolRef> found;
    if (!first || !parentsOnly)
      for (TSymbolRef t : level) MembersOf(t, name, shape, found);
    if (!found.empty()) return found;
    first = false;
    std::vector<TSymbolRef> next;
    for (TSymbolRef t : level) {
      for (TSymbolRef parent : Parents(t, true))
        if (seen.insert(parent).second) next.push_back(parent);
    }
    // Classes before interfaces: what a class inherits wins over what an
    // interface only declares.
    std::stable_partition(next.begin(), next.end(),
                          [](TSymbolRef r) { return r.Entry().kind == TEntityKind::Class; });
    level = std::move(next);
  }
  return {};
}

std::vector<TSymbolRef> TSymbolLookup::MembersNamed(std::string_view name, TMemberShape shape,
                                                    const TFileSymbols* preferFile,
                                                    std::string_view preferClass) const {
  std::vector<TSymbolRef> sameClass, sameFile, rest;
  for (const TFileSymbols* file : files_) {
    for (std::size_t i = 0; i < file->symbols.size(); ++i) {
      const TSymbolEntry& e = file->symbols[i];
      if (e.container.empty() || !MemberMatches(e, name, shape)) continue;
      if (file == preferFile && e.container == preferClass) {
        sameClass.push_back({file, i});
      } else if (file == preferFile) {
        sameFile.push_back({file, i});
      } else if (rest.size() < kMaxAnswers) {
        rest.push_back({file, i});
      }
    }
  }
  std::vector<TSymbolRef> out = std::move(sameClass);
  out.insert(out.end(), sameFile.begin(), sameFile.end());
  out.insert(out.end(), rest.begin(), rest.end());
  if (out.size() > kMaxAnswers) out.resize(kMaxAnswers);
  return out;
}

}  // namespace quarvel::lsp
