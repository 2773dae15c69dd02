#include "cli/output.h"
#include "engine/source.h"

namespace quarvel {

namespace {

// The name the answer shows: an include's keyword, every other kind's Name.
std::string_view NameOf(const TPHPEntity& entity) {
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
    case TEntityKind::Enum: return static_cast<const TPHPCustomClass&>(entity).Name();
  }
  return {};
}

}  // namespace

std::string FormatFindAt(const TPHPSource& source, int position) {
  const TPHPEntity* entity = source.FindAt(position);
  if (!entity) return "none\n";
  return std::string(KindInfo(entity->EntityKind()).findAtName) + '\t' +
         std::to_string(entity->Offset()) + '\t' + EscapeLabel(NameOf(*entity)) + '\n';
}

}  // namespace quarvel
