#include "engine/constant.h"

#include "engine/patterns.h"

namespace quarvel {

void TPHPConstant::Create(const TPHPCustomClass* owner, std::string code, int offset) {
  TPHPEntity::Create(owner, std::move(code), offset);
  ParseConstant();
}

// Both kinds read the name from group 2 and the value from group 5.
void TPHPConstant::ApplyConstantMatch(const IMatch& match) {
  if (!match.Success()) return;
  name_ = match.Group(2).Value();
  value_ = match.Group(5).Value();
}

void TPHPConstant::ParseConstantWith(const IRegex& pattern) {
  ApplyConstantMatch(pattern.Match(code_));
}

void TPHPClassConstant::ParseConstant() { ParseConstantWith(*Patterns().ClassConstantPattern); }

void TPHPDefineConstant::ParseConstant() { ParseConstantWith(*Patterns().DefinePattern); }

}  // namespace quarvel
