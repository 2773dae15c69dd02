#include "engine/variable.h"

#include "engine/patterns.h"
#include "engine/text_util.h"

namespace quarvel {

std::unique_ptr<TPHPVariable> TPHPVariable::CreateFromMatch(const TPHPCustomClass* owner,
                                                            std::string code, int offset,
                                                            const IMatch& match) {
  auto variable = std::make_unique<TPHPVariable>();
  variable->TPHPEntity::Create(owner, std::move(code), offset);
  variable->ApplyMatch(match);
  return variable;
}

void TPHPVariable::Create(const TPHPCustomClass* owner, std::string code, int offset) {
  TPHPEntity::Create(owner, std::move(code), offset);
  Parse();
}

void TPHPVariable::Parse() {
  IMatch match = Patterns().MemberVariablePattern->Match(code_);
  if (match.Success()) ApplyMatch(match);
}

void TPHPVariable::ApplyMatch(const IMatch& match) {
  if (!match.Success()) return;
  visibility_ = VisibilityFromWord(match.Group(1).View());
  is_static_ = Trim(match.Group(3).View()) == "static";
  name_ = match.Group(5).Value();
  default_value_ = std::string(Trim(match.Group(11).View()));
}

}  // namespace quarvel
