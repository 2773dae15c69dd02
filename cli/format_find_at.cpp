#include "cli/output.h"
#include "engine/source.h"

namespace quarvel {

namespace {

struct Answer {
  const char* kind;
  std::string name;
};

Answer Describe(const TPHPEntity& entity) {
  if (const auto* m = dynamic_cast<const TPHPClassMethod*>(&entity)) return {"method", m->Name()};
  if (const auto* m = dynamic_cast<const TPHPInterfaceMethod*>(&entity)) return {"method", m->Name()};
  if (const auto* f = dynamic_cast<const TPHPMethod*>(&entity)) return {"function", f->Name()};
  if (const auto* v = dynamic_cast<const TPHPVariable*>(&entity)) return {"variable", v->Name()};
  if (const auto* c = dynamic_cast<const TPHPClassConstant*>(&entity)) return {"constant", c->Name()};
  if (const auto* d = dynamic_cast<const TPHPDefineConstant*>(&entity)) return {"define", d->Name()};
  if (const auto* i = dynamic_cast<const TPHPIncludeFile*>(&entity)) return {"include", std::string(i->Keyword())};
  if (const auto* i = dynamic_cast<const TPHPInterface*>(&entity)) return {"interface", i->Name()};
  if (const auto* c = dynamic_cast<const TPHPClass*>(&entity)) return {"class", c->Name()};
  return {"none", {}};
}

}  // namespace

std::string FormatFindAt(const TPHPSource& source, int position) {
  const TPHPEntity* entity = source.FindAt(position);
  if (!entity) return "none\n";
  Answer answer = Describe(*entity);
  return std::string(answer.kind) + '\t' + std::to_string(entity->Offset()) + '\t' +
         EscapeLabel(answer.name) + '\n';
}

}  // namespace quarvel
