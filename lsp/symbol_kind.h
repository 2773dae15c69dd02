// The Language Server Protocol's symbol kind of each kind of declaration.
#pragma once

#include "engine/entity_kind.h"

namespace quarvel::lsp {

// The protocol's numbers for the kinds the server answers with.
enum class TSymbolKind : int {
  File = 1,
  Class = 5,
  Method = 6,
  Property = 7,
  Enum = 10,
  Interface = 11,
  Function = 12,
  Constant = 14,
};

constexpr TSymbolKind SymbolKindOf(TEntityKind kind) {
  switch (kind) {
    case TEntityKind::Include: return TSymbolKind::File;
    case TEntityKind::Define:
    case TEntityKind::ClassConstant: return TSymbolKind::Constant;
    case TEntityKind::Function: return TSymbolKind::Function;
    case TEntityKind::Interface: return TSymbolKind::Interface;
    case TEntityKind::Class:
    case TEntityKind::Trait: return TSymbolKind::Class;
    case TEntityKind::Enum: return TSymbolKind::Enum;
    case TEntityKind::Variable: return TSymbolKind::Property;
    case TEntityKind::ClassMethod:
    case TEntityKind::InterfaceMethod: return TSymbolKind::Method;
  }
  return TSymbolKind::Function;
}

}  // namespace quarvel::lsp
