/*
 * Keeps one constant row of names per declaration kind and finds it by using the enum value as the
 * array index.
 */
#include "engine/entity_kind.h"

#include <array>

namespace quarvel {

namespace {

using K = TEntityKind;

// In the order of TEntityKind.
constexpr std::array<TEntityKindInfo, 11> kKinds = {{
    {K::Include, "include", "includes", 0},
    {K::Define, "define", "constants", 'd'},
    {K::Function, "function", "functions", 'f'},
    {K::Interface, "interface", "interfaces", 'i'},
    {K::Class, "class", "classes", 'c'},
    {K::ClassConstant, "constant", "constants", 'd'},
    {K::Variable, "variable", "variables", 'v'},
    {K::ClassMethod, "method", "methods", 'f'},
    {K::InterfaceMethod, "method", "methods", 'f'},
    {K::Trait, "trait", "traits", 't'},
    {K::Enum, "enum", "enums", 'e'},
}};

// Ties row position to enum value at compile time. Swapping the last two rows would put Enum (10)
// at index 9, and the build would stop.
constexpr bool InKindOrder() {
  for (std::size_t i = 0; i < kKinds.size(); ++i)
    if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
  return true;
}
static_assert(InKindOrder(), "kKinds must list the kinds in the order of TEntityKind");

}  // namespace

// The index is unchecked, so `kind` must be a declared enumerator. The row is static, so the
// reference stays valid.
const TEntityKindInfo& KindInfo(TEntityKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace quarvel
