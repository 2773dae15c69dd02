#include "lsp/references.h"

#include <algorithm>

#include "engine/text_util.h"
#include "lsp/navigation.h"

namespace quarvel::lsp {

namespace {

bool Contains(TRange range, TPosition p) {
  auto before = [](TPosition a, TPosition b) {
    return a.line < b.line || (a.line == b.line && a.character <= b.character);
  };
  return before(range.start, p) && before(p, range.end);
}

TReferenceTargets::ECategory CategoryOf(TEntityKind kind, TMemberShape& shape) {
  using C = TReferenceTargets::ECategory;
  switch (kind) {
    case TEntityKind::Class:
    case TEntityKind::Interface:
    case TEntityKind::Trait:
    case TEntityKind::Enum: return C::Class;
    case TEntityKind::Function: return C::Function;
    case TEntityKind::Define: return C::Define;
    case TEntityKind::ClassMethod:
    case TEntityKind::InterfaceMethod: shape = TMemberShape::Method; return C::Member;
    case TEntityKind::Variable: shape = TMemberShape::Property; return C::Member;
    case TEntityKind::ClassConstant: shape = TMemberShape::Constant; return C::Member;
    case TEntityKind::Include: break;
  }
  return C::None;
}

bool In(const std::vector<std::string>& names, const std::string& name) {
  if (name.empty()) return false;
  const std::string lower = AsciiLower(name);
  return std::find(names.begin(), names.end(), lower) != names.end();
}

}  // namespace

TReferenceTargets::TReferenceTargets(const TSymbolLookup& lookup,
                                     const std::vector<const TFileSymbols*>& files,
                                     const TFileSymbols& current, std::string_view text,
                                     std::size_t offset, TPosition position)
    : files_(files) {
  std::vector<TSymbolRef> found;
  for (std::size_t i = 0; i < current.symbols.size(); ++i) {
    const TSymbolEntry& e = current.symbols[i];
    if (e.kind != TEntityKind::Include && Contains(e.selection, position)) {
      found.push_back({&current, i});
      break;
    }
  }
  if (found.empty()) found = DefinitionTargets(lookup, current, text, offset, position);
  if (found.empty()) return;
  category_ = CategoryOf(found.front().Entry().kind, shape_);
  if (category_ == ECategory::None) return;
  name_ = std::string(LastNamePart(found.front().Entry().name));
  for (const TSymbolRef& ref : found) {
    TMemberShape shape = shape_;
    if (CategoryOf(ref.Entry().kind, shape) != category_ || shape != shape_) continue;
    targets_.push_back(ref);
    if (category_ == ECategory::Class || category_ == ECategory::Function)
      full_names_.push_back(AsciiLower(TSymbolLookup::FullName(ref)));
  }
}

std::vector<TSymbolRef> TReferenceTargets::ClassesNamed(const std::string& full) {
  if (by_full_name_.empty()) {
    for (const TFileSymbols* file : files_) {
      for (std::size_t i = 0; i < file->symbols.size(); ++i) {
        if (!IsClassLike(file->symbols[i].kind)) continue;
        const TSymbolRef ref{file, i};
        by_full_name_[AsciiLower(TSymbolLookup::FullName(ref))].push_back(ref);
        by_name_[AsciiLower(file->symbols[i].name)].push_back(ref);
      }
    }
  }
  if (const auto it = by_full_name_.find(full); it != by_full_name_.end()) return it->second;
  const auto it = by_name_.find(std::string(LastNamePart(full)));
  return it == by_name_.end() ? std::vector<TSymbolRef>() : it->second;
}

std::vector<TSymbolRef> TReferenceTargets::ParentsOf(TSymbolRef type, bool interfaces) {
  std::vector<TSymbolRef> found;
  for (const TClassParents& p : type.file->parents) {
    if (p.entry != type.entry) continue;
    std::vector<std::string> names = SplitNames(p.extends);
    if (interfaces)
      for (std::string& name : SplitNames(p.implements)) names.push_back(std::move(name));
    const auto line = static_cast<std::size_t>(type.Entry().selection.start.line);
    for (const std::string& name : names)
      for (const TSymbolRef& ref :
           ClassesNamed(AsciiLower(type.file->names.ResolveClass(name, line))))
        if (std::find(found.begin(), found.end(), ref) == found.end()) found.push_back(ref);
  }
  return found;
}

std::vector<TSymbolRef> TReferenceTargets::MemberFrom(TSymbolRef type) {
  // Level by level, each class once, classes before interfaces.
  std::vector<TSymbolRef> seen{type};
  std::vector<TSymbolRef> level{type};
  while (!level.empty()) {
    std::vector<TSymbolRef> found;
    for (const TSymbolRef& t : level) {
      const std::vector<TSymbolEntry>& symbols = t.file->symbols;
      for (std::size_t i = t.entry + 1; i < symbols.size() && !symbols[i].container.empty(); ++i) {
        TMemberShape shape = shape_;
        const TSymbolEntry& e = symbols[i];
        if (CategoryOf(e.kind, shape) != ECategory::Member || shape != shape_) continue;
        const std::string_view name = LastNamePart(e.name);
        if (shape_ == TMemberShape::Method ? EqualsIgnoreCase(name, name_) : name == name_)
          found.push_back({t.file, i});
      }
    }
    if (!found.empty()) return found;
    std::vector<TSymbolRef> next;
    for (const TSymbolRef& t : level)
      for (const TSymbolRef& parent : ParentsOf(t, true))
        if (std::find(seen.begin(), seen.end(), parent) == seen.end()) {
          seen.push_back(parent);
          next.push_back(parent);
        }
    std::stable_partition(next.begin(), next.end(),
                          [](TSymbolRef r) { return r.Entry().kind == TEntityKind::Class; });
    level = std::move(next);
  }
  return {};
}

bool TReferenceTargets::MemberOf(const std::string& owner, bool parent) {
  const auto key = std::make_pair(AsciiLower(owner), parent);
  if (const auto it = owners_.find(key); it != owners_.end()) return it->second;
  std::vector<TSymbolRef> classes = ClassesNamed(key.first);
  if (parent) {
    std::vector<TSymbolRef> parents;
    for (const TSymbolRef& type : classes)
      for (const TSymbolRef& p : ParentsOf(type, false)) parents.push_back(p);
    classes = std::move(parents);
  }
  bool match = classes.empty();  // not in the workspace: taken by name
  for (const TSymbolRef& type : classes) {
    for (const TSymbolRef& member : MemberFrom(type))
      if (std::find(targets_.begin(), targets_.end(), member) != targets_.end()) match = true;
  }
  owners_.emplace(key, match);
  return match;
}

bool TReferenceTargets::Matches(const TNameUse& use) {
  switch (category_) {
    case ECategory::None: return false;
    case ECategory::Class:
      return use.kind == TUseKind::Name && !use.call && In(full_names_, use.className);
    case ECategory::Function:
      return use.kind == TUseKind::Name && use.call &&
             (In(full_names_, use.inNamespace) || In(full_names_, use.global));
    case ECategory::Define:
      // define() makes global constants, spelt with their case.
      return use.kind == TUseKind::Name && !use.call && use.global == name_;
    case ECategory::Member: {
      if (use.kind != TUseKind::Member || use.shape != shape_) return false;
      if (use.owner.empty()) return true;  // the object's class is unknown: by name
      return MemberOf(use.owner, use.parent);
    }
  }
  return false;
}

std::vector<std::pair<std::size_t, std::size_t>> TReferenceTargets::UsesIn(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (Empty()) return out;
  for (const TNameUse& use : FindNameUses(text, name_)) {
    // Properties and constants keep the case they are declared with.
    if (category_ == ECategory::Member && shape_ != TMemberShape::Method) {
      std::string_view spelt = text.substr(use.begin, use.end - use.begin);
      if (spelt.starts_with('$')) spelt.remove_prefix(1);
      if (spelt != name_) continue;
    }
    if (Matches(use)) out.emplace_back(use.begin, use.end);
  }
  return out;
}

}  // namespace quarvel::lsp
