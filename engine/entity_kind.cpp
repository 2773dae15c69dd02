#include "engine/entity_kind.h"

#include <array>

namespace quarvel {

namespace {

using K = TEntityKind;
using L = TLspSymbolKind;

// In the order of TEntityKind.
constexpr std::array<TEntityKindInfo, 11> kKinds = {{
    {K::Include, "include", "includes", L::File, 0},
    {K::Define, "define", "constants", L::Constant, 'd'},
    {K::Function, "function", "functions", L::Function, 'f'},
    {K::Interface, "interface", "interfaces", L::Interface, 'i'},
    {K::Class, "class", "classes", L::Class, 'c'},
    {K::ClassConstant, "constant", "constants", L::Constant, 'd'},
    {K::Variable, "variable", "variables", L::Property, 'v'},
    {K::ClassMethod, "method", "methods", L::Method, 'f'},
    {K::InterfaceMethod, "method", "methods", L::Method, 'f'},
    {K::Trait, "trait", "traits", L::Class, 't'},
    {K::Enum, "enum", "enums", L::Enum, 'e'},
}};

constexpr bool InKindOrder() {
  for (std::size_t i = 0; i < kKinds.size(); ++i)
    if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
  return true;
}
static_assert(InKindOrder(), "kKinds must list the kinds in the order of TEntityKind");

}  // namespace

const TEntityKindInfo& KindInfo(TEntityKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace quarvel
