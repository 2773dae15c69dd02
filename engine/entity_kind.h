// The kinds of declaration, and what each front end calls them: one table
// that the command line's writers, the tree and the editor front ends read.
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
};

struct TEntityKindInfo {
  TEntityKind kind;
  // The KIND column of `--find-at`.
  std::string_view findAtName;
  // The key of the JSON list that holds declarations of this kind.
  std::string_view jsonSection;
  // The tree node they are listed under; empty where the tree gives each
  // declaration a node of its own (classes) or groups by visibility (members).
  std::string_view treeGroup;
  TLspSymbolKind lspSymbolKind;
  // The kind letter in a tags file; 0 where tags have no entry for the kind.
  char ctagsLetter;
};

// The row of `kind`.
const TEntityKindInfo& KindInfo(TEntityKind kind);

}  // namespace quarvel
