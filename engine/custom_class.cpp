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
  IMatch header = Patterns().ClassHeaderPattern->Match(subject);
  IMatch body = FindBraceBlock(subject);
  return ApplyHeader(&header, &body);
}

namespace {

// Body positions count from the header's position in the text both matches
// were found in; `offset` is where that header begins in the analysed text.
void ApplyBodyPositions(int offset, const IMatch& header, const IMatch& body, int& bodyStart,
                        int& bodyEnd) {
  if (!body.Success()) return;
  bodyStart = offset + body.Index() - header.Index();
  bodyEnd = bodyStart + body.Length();
}

}  // namespace

std::string TPHPCustomClass::ApplyHeader(const IMatch* header, const IMatch* body) {
  if (!header || !body) return {};
  std::string name;
  if (header->Success()) {
    is_abstract_ = header->Group(3).View() == "abstract";
    extends_ = header->Group(11).View() == "extends" ? header->Group(13).Value() : std::string();
    implements_ =
        header->Group(17).View() == "implements" ? header->Group(19).Value() : std::string();
    name = header->Group(6).Value();
  }
  ApplyBodyPositions(offset_, *header, *body, body_start_, body_end_);
  return name;
}

void TPHPCustomClass::Parse() {
  ClearMembers();
  if (code_.empty()) return;
  SharedText text = MakeSharedText(code_);
  comments_.SetText(text);
  const TPatternCatalogue& patterns = Patterns();
  CollectMembers(*patterns.MemberVariablePattern, text, variables_,
                 [this](std::string code, int offset, const IMatch& match) {
                   return TPHPVariable::CreateFromMatch(this, std::move(code), offset, match);
                 });
  CollectMembers(*patterns.ClassConstantPattern, text, constants_,
                 [this](std::string code, int offset, const IMatch& match) {
                   return TPHPClassConstant::CreateFromMatch(this, std::move(code), offset, match);
                 });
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

std::unique_ptr<TPHPClass> TPHPClass::CreateFromMatches(const TPHPCustomClass* owner,
                                                        const IMatch& header, const IMatch& body,
                                                        std::string code, int offset) {
  auto result = std::make_unique<TPHPClass>();
  result->CreateFromMatches(owner, &header, &body, std::move(code), offset);
  return result;
}

std::unique_ptr<TPHPInterface> TPHPInterface::CreateFromMatches(const TPHPCustomClass* owner,
                                                                const IMatch& header,
                                                                const IMatch& body,
                                                                std::string code, int offset) {
  auto result = std::make_unique<TPHPInterface>();
  result->CreateFromMatches(owner, &header, &body, std::move(code), offset);
  return result;
}

std::string TPHPInterface::ParseHeader(const std::string& text) {
  SharedText subject = MakeSharedText(text);
  IMatch header = Patterns().InterfaceHeaderPattern->Match(subject);
  IMatch body = FindBraceBlock(subject);
  return ApplyHeader(&header, &body);
}

std::string TPHPInterface::ApplyHeader(const IMatch* header, const IMatch* body) {
  if (!header || !body) return {};
  std::string name;
  if (header->Success()) {
    extends_ = header->Group(6).View() == "extends" ? header->Group(8).Value() : std::string();
    name = header->Group(2).Value();
  }
  ApplyBodyPositions(offset_, *header, *body, body_start_, body_end_);
  return name;
}

void TPHPInterface::Parse() {
  ClearMembers();
  if (code_.empty()) return;
  SharedText text = MakeSharedText(code_);
  comments_.SetText(text);
  const TPatternCatalogue& patterns = Patterns();
  CollectMembers(*patterns.ClassConstantPattern, text, constants_,
                 [this](std::string code, int offset, const IMatch& match) {
                   return TPHPClassConstant::CreateFromMatch(this, std::move(code), offset, match);
                 });
  for (const IMatch& header : patterns.InterfaceMethodHeaderPattern->Matches(text)) {
    if (comments_.IsInside(header.Index(), header.Length())) continue;
    methods_.push_back(TPHPInterfaceMethod::CreateFromMatches(
        this, header.Value(), header.Index() + offset_, &header));
  }
}

}  // namespace quarvel
