// The kinds of declaration, and the machine names each output gives them:
// one table that the command line's writers and the editor front ends read.
// The words a person reads (the tree's German labels) are the tree's own.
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

// Symbol kinds of the Language Server Protocol that the kinds map to.
enum class TLspSymbolKind : std::uint8_t {
  File = 1,
  Class = 5,
  Method = 6,
  Property = 7,
  Interface = 11,
  Function = 12,
  Constant = 14,
  Enum = 10,
};

struct TEntityKindInfo {
  TEntityKind kind;
  // The KIND column of `--find-at`.
  std::string_view findAtName;
  // The key of the JSON list that holds declarations of this kind.
  std::string_view jsonSection;
  TLspSymbolKind lspSymbolKind;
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
