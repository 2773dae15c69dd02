/*
 * Fills a constant's name and value by matching its own code against the pattern its subclass
 * picks.
 */
#include "engine/constant.h"

#include "engine/bounded_search.h"
#include "engine/patterns.h"

namespace quarvel {

void TPHPConstant::Create(const TPHPCustomClass* owner, std::string code, int offset) {
  TPHPEntity::Create(owner, std::move(code), offset);
  // Needs the base Create first, since the search runs over text_ between CodeBegin and CodeEnd.
  ParseConstant();
}

// Both kinds keep name and value in the same groups (pattern::ClassConstant
// takes Define's).
void TPHPConstant::ApplyConstantMatch(const IMatch& match) {
  if (!match.Success()) return;
  name_ = match.Group(pattern::Define::Name).Value();
  // The name is copied, but the value views the match's subject, so that text must outlive it.
  value_ = match.Group(pattern::Define::Value).View();
}

void TPHPConstant::ParseConstantWith(const IRegex& pattern) {
  ApplyConstantMatch(
      TPatternSearch(pattern, text_, CodeBegin(), CodeEnd()).Match(static_cast<int>(CodeBegin())));
}

void TPHPClassConstant::ParseConstant() { ParseConstantWith(*Patterns().ClassConstantPattern); }

void TPHPDefineConstant::ParseConstant() { ParseConstantWith(*Patterns().DefinePattern); }

}  // namespace quarvel
