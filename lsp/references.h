// Where a declaration is used across the workspace: the declarations the
// name under the cursor stands for, and the places in a text that name
// them, read from PHP's tokens.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/member_lookup.h"
#include "lsp/name_uses.h"

namespace quarvel::lsp {

// The declarations one search for uses looks for: all of one kind (classes
// and interfaces, functions, define constants, or members of one shape),
// with the name they share.
class TReferenceTargets {
 public:
  enum class ECategory { None, Class, Function, Define, Member };

  // The declarations the name at byte `offset` (on `position`) of `text`
  // stands for: the declaration itself when the cursor is on its name,
  // else where the name leads; `current` holds the symbols of that text.
  // The lookup is kept.
  TReferenceTargets(const TSymbolLookup& lookup, const TFileSymbols& current, std::string_view text,
                    std::size_t offset, TPosition position);

  bool Empty() const { return category_ == ECategory::None; }
  // The name's last part as the text spells it (a member variable without
  // `$`): a file without it uses none of the targets.
  const std::string& Name() const { return name_; }
  const std::vector<TSymbolRef>& Declarations() const { return targets_; }
  // Whether the targets are member variables (whose uses may be `$name`).
  bool PropertyTargets() const {
    return category_ == ECategory::Member && shape_ == TMemberShape::Property;
  }

  // The bytes [begin, end) of `text` that use a target.
  std::vector<std::pair<std::size_t, std::size_t>> UsesIn(std::string_view text);

 private:
  bool Matches(const TNameUse& use);
  // Whether a member reached through the class `owner` (full name; its
  // parents with `parent`) is one of the targets; true when that class is
  // not in the workspace.
  bool MemberOf(const std::string& owner, bool parent);

  const TSymbolLookup& lookup_;
  ECategory category_ = ECategory::None;
  TMemberShape shape_ = TMemberShape::Method;
  std::string name_;
  std::vector<TSymbolRef> targets_;
  // Full names, ASCII lower case, of class and function targets.
  std::vector<std::string> full_names_;
  std::map<std::pair<std::string, bool>, bool> owners_;  // MemberOf's answers
};

}  // namespace quarvel::lsp
