/*
 * Works out which declarations the name under the cursor stands for, then picks out the places in
 * a text that use them. The constructor fixes the category, member shape, name and target list
 * once. UsesIn can then be run over one text after another, passing each candidate from
 * FindNameUses through Matches. Classes, functions and defines are settled by comparing names,
 * while members reached through a known class need a lookup, whose answers are cached for the life
 * of the object.
 */
#include "lsp/references.h"

#include <algorithm>

#include "engine/text_util.h"
#include "lsp/navigation.h"

namespace quarvel::lsp {

namespace {

// Writes `shape` only for members; for other kinds the caller's value stays as it was, which the
// constructor's filter relies on.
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

// `names` must already be in ASCII lower case, since only `name` is folded here.
bool In(const std::vector<std::string>& names, const std::string& name) {
  if (name.empty()) return false;
  const std::string lower = AsciiLower(name);
  return std::find(names.begin(), names.end(), lower) != names.end();
}

}  // namespace

TReferenceTargets::TReferenceTargets(const TSymbolLookup& lookup, const TFileSymbols& current,
                                     std::string_view text, std::size_t offset, TPosition position)
    : lookup_(lookup) {
  std::vector<TSymbolRef> found;
  for (std::size_t i = 0; i < current.symbols.size(); ++i) {
    const TSymbolEntry& e = current.symbols[i];
    if (e.kind != TEntityKind::Include && RangeContains(e.selection, position)) {
      found.push_back({&current, i});
      break;
    }
  }
  // Only a cursor that is not on a declaration's own name needs resolving.
  if (found.empty()) found = DefinitionTargets(lookup, current, text, offset, position);
  if (found.empty()) return;
  category_ = CategoryOf(found.front().Entry().kind, shape_);
  if (category_ == ECategory::None) return;
  name_ = std::string(LastNamePart(found.front().Entry().name));
  for (const TSymbolRef& ref : found) {
    TMemberShape shape = shape_;
    // `shape` starts as a copy of `shape_`, so for classes, functions and defines the second test
    // passes. Among members it drops, for example, a constant when the first declaration found is
    // a method.
    if (CategoryOf(ref.Entry().kind, shape) != category_ || shape != shape_) continue;
    targets_.push_back(ref);
    if (category_ == ECategory::Class || category_ == ECategory::Function)
      full_names_.push_back(AsciiLower(TSymbolLookup::FullName(ref)));
  }
}

// The cache key needs only the class and `parent`, because `name_`, `shape_` and `targets_` no
// longer change after construction.
bool TReferenceTargets::MemberOf(const std::string& owner, bool parent) {
  const auto key = std::make_pair(AsciiLower(owner), parent);
  if (const auto it = owners_.find(key); it != owners_.end()) return it->second;
  std::vector<TSymbolRef> classes = lookup_.Classes("\\" + owner, nullptr, 0);
  if (parent) {
    std::vector<TSymbolRef> parents;
    for (const TSymbolRef& type : classes)
      for (const TSymbolRef& p : lookup_.Parents(type, false)) parents.push_back(p);
    classes = std::move(parents);
  }
  // With `parent` set, this also holds when the class is known but no parents were found for it.
  bool match = classes.empty();  // not in the workspace: taken by name
  for (const TSymbolRef& type : classes) {
    for (const TSymbolRef& member : lookup_.Member(type, name_, shape_))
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
      // PHP falls back to the global function for an unqualified call, so either reading may hit a
      // target.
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
      // With `name_` as `count`, `$count` is kept and `$Count` is skipped; method names ignore
      // case in PHP and so bypass this test.
      std::string_view spelt = text.substr(use.begin, use.end - use.begin);
      if (spelt.starts_with('$')) spelt.remove_prefix(1);
      if (spelt != name_) continue;
    }
    if (Matches(use)) out.emplace_back(use.begin, use.end);
  }
  return out;
}

}  // namespace quarvel::lsp
