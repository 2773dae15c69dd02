/*
 * Gets a declaration's name by switching on its kind and casting to the class that stores it, as
 * the common base has no name accessor.
 */
#include "engine/entity_name.h"

#include "engine/custom_class.h"
#include "engine/include_file.h"

namespace quarvel {

std::string_view EntityName(const TPHPEntity& entity) {
  switch (entity.EntityKind()) {
    case TEntityKind::Include: return static_cast<const TPHPIncludeFile&>(entity).Keyword();
    case TEntityKind::Define:
    case TEntityKind::ClassConstant: return static_cast<const TPHPConstant&>(entity).Name();
    case TEntityKind::Function:
    case TEntityKind::ClassMethod:
    case TEntityKind::InterfaceMethod: return static_cast<const TPHPMethod&>(entity).Name();
    case TEntityKind::Variable: return static_cast<const TPHPVariable&>(entity).Name();
    case TEntityKind::Interface:
    case TEntityKind::Class:
    case TEntityKind::Trait:
    // This Name() is a string inside the entity, so the returned view must not outlive it.
    case TEntityKind::Enum: return static_cast<const TPHPCustomClass&>(entity).Name();
  }
  return {};
}

}  // namespace quarvel
