/*
 * Fills a member variable's fields from a pattern match over its own code. Create must store the
 * code through the base class before Parse can search it, and a failed match leaves the fields as
 * they were.
 */
#include "engine/variable.h"

#include "engine/bounded_search.h"
#include "engine/patterns.h"
#include "engine/text_util.h"

namespace quarvel {

void TPHPVariable::Create(const TPHPCustomClass* owner, std::string code, int offset) {
  TPHPEntity::Create(owner, std::move(code), offset);
  Parse();
}

void TPHPVariable::Parse() {
  IMatch match = TPatternSearch(*Patterns().MemberVariablePattern, text_, CodeBegin(), CodeEnd())
                     .Match(static_cast<int>(CodeBegin()));
  if (match.Success()) ApplyMatch(match);
}

void TPHPVariable::ApplyMatch(const IMatch& match) {
  if (!match.Success()) return;
  visibility_ = VisibilityFromWord(match.Group(pattern::MemberVariable::Visibility).View());
  // Trimmed first, so that blanks caught in the group do not defeat the exact comparison.
  is_static_ = Trim(match.Group(pattern::MemberVariable::Static).View()) == "static";
  name_ = match.Group(pattern::MemberVariable::Name).Value();
  default_value_ = Trim(match.Group(pattern::MemberVariable::DefaultValue).View());
}

}  // namespace quarvel
