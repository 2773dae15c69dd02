#include "engine/method.h"

#include "engine/patterns.h"
#include "engine/text_util.h"

namespace quarvel {

std::unique_ptr<TPHPMethod> TPHPMethod::CreateFromMatches(const TPHPCustomClass* owner,
                                                          std::string code, int offset,
                                                          const IMatch* header,
                                                          const IMatch* body) {
  return MakeFromMatches<TPHPMethod>(owner, std::move(code), offset, header, body);
}

void TPHPMethod::Create(const TPHPCustomClass* owner, std::string code, int offset) {
  TPHPEntity::Create(owner, std::move(code), offset);
  parameters_.clear();
  Parse();
}

void TPHPMethod::ParseWith(const IRegex& headerPattern) {
  SharedText text = MakeSharedText(code_);
  IMatch header = headerPattern.Match(text);
  IMatch body = Patterns().BraceBlockPattern->Match(text);
  ApplyMatches(&header, &body);
}

void TPHPMethod::Parse() { ParseWith(*Patterns().FunctionHeaderPattern); }

void TPHPMethod::ApplyBody(const IMatch& header, const IMatch* body) {
  if (!body || !body->Success()) return;
  body_start_ = offset_ - header.Index() + body->Index();
  body_end_ = body_start_ + body->Length();
  body_ = body->Value();
}

void TPHPMethod::ApplyMatches(const IMatch* header, const IMatch* body) {
  if (header && header->Success()) {
    visibility_ = vPublic;
    by_ref_ = header->Group(FunctionHeaderGroup::ByRef).View() == "&";
    name_ = header->Group(FunctionHeaderGroup::Name).Value();
    ParseParameters(header->Group(FunctionHeaderGroup::Parameters).View());
    header_ = header->Value();
  }
  // The body positions count from the header match's position; an
  // unsuccessful header reads Index -1 here, as it does everywhere.
  ApplyBody(header ? *header : IMatch(), body);
}

void TPHPMethod::ParseParameters(std::string_view parameterText) {
  parameters_.clear();
  for (const IMatch& match : Patterns().ParameterPattern->Matches(std::string(parameterText))) {
    parameters_.push_back(match.Value());
  }
}

void TPHPClassMethod::Parse() { ParseWith(*Patterns().ClassMethodHeaderPattern); }

void TPHPClassMethod::ApplyMatches(const IMatch* header, const IMatch* body) {
  if (!header) return;
  if (header->Success()) {
    std::string_view modifier = Trim(header->Group(ClassMethodHeaderGroup::Modifier).View());
    is_abstract_ = modifier == "abstract";
    is_final_ = modifier == "final";
    visibility_ = VisibilityFromWord(header->Group(ClassMethodHeaderGroup::Visibility).View());
    is_static_ = Trim(header->Group(ClassMethodHeaderGroup::Static).View()) == "static";
    by_ref_ = header->Group(ClassMethodHeaderGroup::ByRef).View() == "&";
    name_ = header->Group(ClassMethodHeaderGroup::Name).Value();
    ParseParameters(header->Group(ClassMethodHeaderGroup::Parameters).View());
    header_ = header->Value();
  }
  ApplyBody(*header, body);
}

void TPHPInterfaceMethod::Parse() { ParseWith(*Patterns().InterfaceMethodHeaderPattern); }

void TPHPInterfaceMethod::ApplyMatches(const IMatch* header, const IMatch*) {
  if (!header || !header->Success()) return;
  visibility_ = VisibilityFromWord(header->Group(InterfaceMethodHeaderGroup::Visibility).View());
  by_ref_ = header->Group(InterfaceMethodHeaderGroup::ByRef).View() == "&";
  name_ = header->Group(InterfaceMethodHeaderGroup::Name).Value();
  ParseParameters(header->Group(InterfaceMethodHeaderGroup::Parameters).View());
  header_ = header->Value();
  body_start_ = -1;
  body_end_ = -1;
  body_.clear();
}

}  // namespace quarvel
