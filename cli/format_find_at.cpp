/*
 * Answers a position query with one tab-separated line of kind, offset and escaped name, or "none"
 * when no entity is found.
 */
#include "cli/output.h"
#include "engine/entity_name.h"
#include "engine/source.h"

namespace quarvel {

std::string FormatFindAt(const TPHPSource& source, int position) {
  const TPHPEntity* entity = source.FindAt(position);
  if (!entity) return "none\n";
  return std::string(KindInfo(entity->EntityKind()).findAtName) + '\t' +
         std::to_string(entity->Offset()) + '\t' + EscapeLabel(EntityName(*entity)) + '\n';
}

}  // namespace quarvel
