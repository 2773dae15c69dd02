#include "engine/custom_class.h"

#include <optional>

#include "engine/brace_index.h"
#include "engine/patterns.h"

namespace quarvel {

TPHPCustomClass::~TPHPCustomClass() = default;

void TPHPCustomClass::ClearMembers() {
  variables_.clear();
  methods_.clear();
  constants_.clear();
}

void TPHPCustomClass::Create(const TPHPCustomClass* owner, std::string code, int offset) {
  TPHPEntity::Create(owner, std::move(code), offset);
  extends_.clear();
  implements_.clear();
  is_abstract_ = false;
  name_ = ParseHeader(code_);
  Parse();
}

void TPHPCustomClass::CreateFromMatches(const TPHPCustomClass* owner, const IMatch* header,
                                        const IMatch* body, std::string code, int offset) {
  Create(owner, std::string(), offset);
  name_ = ApplyHeader(header, body);
  code_ = std::move(code);
  Parse();
}

void TPHPCustomClass::SetCode(const std::string& text) {
  if (text == code_) return;
  code_ = text;
  name_ = ParseHeader(code_);
  Parse();
}

std::string TPHPCustomClass::ParseHeader(const std::string& text) {
  SharedText subject = MakeSharedText(text);
  IMatch header = HeaderPattern().Match(subject);
  IMatch body = FindBraceBlock(subject);
  return ApplyHeader(&header, &body);
}

std::string TPHPCustomClass::ApplyHeader(const IMatch* header, const IMatch* body) {
  if (!header || !body) return {};
  std::string name;
  if (header->Success()) name = ReadHeader(*header);
  // Body positions count from the header's position in the text both
  // matches were found in; `offset_` is where that header begins in the
  // analysed text.
  if (body->Success()) {
    body_start_ = offset_ + body->Index() - header->Index();
    body_end_ = body_start_ + body->Length();
  }
  return name;
}

const IRegex& TPHPCustomClass::HeaderPattern() const { return *Patterns().ClassHeaderPattern; }

std::string TPHPCustomClass::ReadHeader(const IMatch& header) {
  namespace G = ClassHeaderGroup;
  is_abstract_ = header.Group(G::Abstract).View() == "abstract";
  extends_ = header.Group(G::ExtendsWord).View() == "extends" ? header.Group(G::Extends).Value()
                                                               : std::string();
  implements_ = header.Group(G::ImplementsWord).View() == "implements"
                    ? header.Group(G::Implements).Value()
                    : std::string();
  return header.Group(G::Name).Value();
}

void TPHPCustomClass::Parse() {
  ClearMembers();
  if (code_.empty()) return;
  SharedText text = MakeSharedText(code_);
  comments_.SetText(text);
  ParseMembers(text);
}

void TPHPCustomClass::CollectConstants(const SharedText& text) {
  CollectMembers(*Patterns().ClassConstantPattern, text, constants_,
                 [this](std::string code, int offset, const IMatch& match) {
                   return TPHPClassConstant::CreateFromMatch(this, std::move(code), offset, match);
                 });
}

void TPHPCustomClass::ParseMembers(const SharedText& text) {
  const TPatternCatalogue& patterns = Patterns();
  CollectMembers(*patterns.MemberVariablePattern, text, variables_,
                 [this](std::string code, int offset, const IMatch& match) {
                   return TPHPVariable::CreateFromMatch(this, std::move(code), offset, match);
                 });
  CollectConstants(text);
  // The methods' brace blocks come from one index of the body's brace
  // pairs, made when the first method needs it.
  std::optional<TBraceIndex> braces;
  for (const IMatch& header : patterns.ClassMethodHeaderPattern->Matches(text)) {
    if (comments_.IsInside(header.Index(), header.Length())) continue;
    if (!braces) braces.emplace(text);
    IMatch body = braces->Match(header.Index());
    if (!body.Success()) continue;
    methods_.push_back(TPHPClassMethod::CreateFromMatches(
        this, header.Value() + body.Value(), header.Index() + offset_, &header, &body));
  }
}

const TPHPEntity* TPHPCustomClass::FindAt(int pos) const {
  if (pos < offset_ ||
      static_cast<long long>(pos) > static_cast<long long>(offset_) + static_cast<long long>(code_.size())) {
    return nullptr;
  }
  for (const auto& method : methods_) {
    if (method->Offset() <= pos && pos <= method->BodyEnd()) return method.get();
  }
  if (const TPHPEntity* variable = FindInRange(variables_, pos)) return variable;
  if (const TPHPEntity* constant = FindInRange(constants_, pos)) return constant;
  return this;
}

const IRegex& TPHPInterface::HeaderPattern() const { return *Patterns().InterfaceHeaderPattern; }

std::string TPHPInterface::ReadHeader(const IMatch& header) {
  namespace G = InterfaceHeaderGroup;
  extends_ = header.Group(G::ExtendsWord).View() == "extends" ? header.Group(G::Extends).Value()
                                                               : std::string();
  return header.Group(G::Name).Value();
}

void TPHPInterface::ParseMembers(const SharedText& text) {
  CollectConstants(text);
  for (const IMatch& header : Patterns().InterfaceMethodHeaderPattern->Matches(text)) {
    if (comments_.IsInside(header.Index(), header.Length())) continue;
    methods_.push_back(TPHPInterfaceMethod::CreateFromMatches(
        this, header.Value(), header.Index() + offset_, &header));
  }
}

}  // namespace quarvel
