// The kinds of declaration, and the machine names each output of the command
// line gives them, in one table. The words a person reads (the tree's German
// labels) are the tree builder's own, and the language server maps the kinds
// to the protocol's numbers itself.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarvel {

enum class TEntityKind : std::uint8_t {
  Include,   // include/require statement
  Define,    // global define(...) constant
  Function,  // function outside any class or interface
  Interface,
  Class,
  ClassConstant,  // const in a class or interface
  Variable,       // member variable of a class
  ClassMethod,
  InterfaceMethod,
  Trait,  // trait declaration (token analysis only)
  Enum,   // enum declaration (token analysis only)
};

struct TEntityKindInfo {
  TEntityKind kind;
  // The KIND column of `--find-at`.
  std::string_view findAtName;
  // The key of the JSON list that holds declarations of this kind.
  std::string_view jsonSection;
  // The kind letter in a tags file; 0 where tags have no entry for the kind.
  char ctagsLetter;
};

// Classes, interfaces, traits and enums: the kinds that hold members.
constexpr bool IsClassLike(TEntityKind kind) {
  return kind == TEntityKind::Class || kind == TEntityKind::Interface ||
         kind == TEntityKind::Trait || kind == TEntityKind::Enum;
}

// The row of `kind`.
const TEntityKindInfo& KindInfo(TEntityKind kind);

}  // namespace quarvel
