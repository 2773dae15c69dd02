/*
 * Reads a class or interface from source text: the header fields and body position first, then the
 * members found in its code. Create, CreateFromMatches and SetCode each end in Parse, which
 * rebuilds the member lists through the virtual ParseMembers. Match positions count from the
 * shared text's first byte, comment index positions from the code's first byte, and member offsets
 * from the analysed text, so the code converts between the three.
 */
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
  // Cleared before the header is read, because ReadHeader runs only on a successful match and a
  // failed one would leave old values behind.
  extends_ = {};
  implements_ = {};
  is_abstract_ = false;
  name_ = ParseOwnHeader();
  Parse();
}

void TPHPCustomClass::CreateFromMatches(const TPHPCustomClass* owner, const IMatch* header,
                                        const IMatch* body, int offset) {
  // The empty code makes this call a reset. It must precede ApplyHeader, whose header fields it
  // would otherwise clear.
  Create(owner, std::string(), offset);
  name_ = ApplyHeader(header, body);
  if (header && body && header->Success() && body->Success()) {
    // The code runs from the header's first byte to the body's closing brace: a header at 40 and a
    // body at 58 of length 20 give the bytes [40, 78).
    const std::string_view text = *header->Subject();
    const auto begin = static_cast<std::size_t>(header->Index());
    const auto end = static_cast<std::size_t>(body->Index() + body->Length());
    SetView(owner, header->Subject(), text.substr(begin, end - begin), offset);
    // The entity now shares the header's subject itself, so the header views need no separate
    // owner.
    header_text_.reset();
  }
  Parse();
}

void TPHPCustomClass::SetCode(const std::string& text) {
  // Equal text keeps the existing member objects; different text destroys them in Parse, along
  // with the validity of pointers FindAt returned.
  if (text == code_) return;
  text_ = MakeSharedText(text);
  code_ = *text_;
  name_ = ParseOwnHeader();
  Parse();
}

std::string TPHPCustomClass::ParseOwnHeader() {
  const auto begin = static_cast<int>(CodeBegin());
  IMatch header = TPatternSearch(HeaderPattern(), text_, CodeBegin(), CodeEnd()).Match(begin);
  IMatch body = TBraceIndex(text_, CodeBegin(), CodeEnd()).Match(begin);
  return ApplyHeader(&header, &body);
}

// Updates the header fields and body range but only returns the name; name_, the code and the
// members stay as they are.
std::string TPHPCustomClass::ParseHeader(const std::string& text) {
  SharedText subject = MakeSharedText(text);
  IMatch header = TPatternSearch(HeaderPattern(), subject).Match(0);
  IMatch body = FindBraceBlock(subject);
  return ApplyHeader(&header, &body);
}

std::string TPHPCustomClass::ApplyHeader(const IMatch* header, const IMatch* body) {
  if (!header || !body) return {};
  std::string name;
  if (header->Success()) {
    // The header fields view the text it was found in.
    if (header->Subject() != text_) header_text_ = header->Subject();
    name = ReadHeader(*header);
  }
  // Body positions count from the header's position in the text both
  // matches were found in; `offset_` is where that header begins in the
  // analysed text.
  if (body->Success()) {
    // With offset_ 100, a header at 40 and a body at 58 of length 20, the body spans 118 to 138,
    // end exclusive.
    body_start_ = offset_ + body->Index() - header->Index();
    body_end_ = body_start_ + body->Length();
  }
  return name;
}

const IRegex& TPHPCustomClass::HeaderPattern() const { return *Patterns().ClassHeaderPattern; }

std::string TPHPCustomClass::ReadHeader(const IMatch& header) {
  using G = pattern::ClassHeader;
  is_abstract_ = header.Group(G::Abstract).View() == "abstract";
  // A header without the clause gives an empty view, so nothing from an earlier header remains.
  extends_ = header.Group(G::ExtendsWord).View() == "extends" ? header.Group(G::Extends).View()
                                                              : std::string_view();
  implements_ = header.Group(G::ImplementsWord).View() == "implements"
                    ? header.Group(G::Implements).View()
                    : std::string_view();
  return header.Group(G::Name).Value();
}

void TPHPCustomClass::Parse() {
  ClearMembers();
  if (code_.empty()) return;
  // The body is analysed as a text of its own: every search and the literal
  // and comment index see `Code` alone, as the bytes of the shared text it
  // views.
  comments_ = std::make_unique<TPHPComments>();
  comments_->SetText(text_, CodeBegin(), CodeEnd());
  // ParseMembers dereferences comments_, so it has to run while the index exists.
  ParseMembers();
  comments_.reset();
}

void TPHPCustomClass::CollectConstants() {
  CollectMembers(*Patterns().ClassConstantPattern, constants_,
                 [this](const IMatch& match, int offset) {
                   return TPHPClassConstant::CreateFromMatch(this, match, offset);
                 });
}

void TPHPCustomClass::ParseMembers() {
  const TPatternCatalogue& patterns = Patterns();
  CollectMembers(*patterns.MemberVariablePattern, variables_,
                 [this](const IMatch& match, int offset) {
                   return TPHPVariable::CreateFromMatch(this, match, offset);
                 });
  CollectConstants();
  // The methods' brace blocks come from one index of the body's brace
  // pairs, made when the first method needs it.
  std::optional<TBraceIndex> braces;
  const int begin = static_cast<int>(CodeBegin());
  ForEachMatch(TPatternSearch(*patterns.ClassMethodHeaderPattern, text_, CodeBegin(), CodeEnd()),
               [&](const IMatch& header) {
                 // With CodeBegin 200 and a header at 260, the index is asked about 60; with
                 // offset_ 1000 the method's offset becomes 1060.
                 if (comments_->IsInside(header.Index() - begin, header.Length())) return;
                 if (!braces) braces.emplace(text_, CodeBegin(), CodeEnd());
                 // The brace index takes the unshifted position, as it counts from the shared
                 // text's start. A header with no balanced block at or after it adds no method.
                 IMatch body = braces->Match(header.Index());
                 if (!body.Success()) return;
                 methods_.push_back(TPHPClassMethod::CreateFromMatches(
                     this, header.Index() - begin + offset_, &header, &body));
               });
}

const TPHPEntity* TPHPCustomClass::FindAt(int pos) const {
  // The end is inclusive: offset_ 100 with 50 bytes of code accepts 100 to 150. The sum is widened
  // so that it cannot overflow int.
  if (pos < offset_ || static_cast<long long>(pos) >
                           static_cast<long long>(offset_) + static_cast<long long>(code_.size())) {
    return nullptr;
  }
  // Methods are tried first, so a position within a method's range yields the method even if a
  // variable or constant also covers it.
  for (const auto& method : methods_) {
    if (method->Offset() <= pos && pos <= method->End()) return method.get();
  }
  if (const TPHPEntity* variable = FindInRange(variables_, pos)) return variable;
  if (const TPHPEntity* constant = FindInRange(constants_, pos)) return constant;
  return this;
}

const IRegex& TPHPInterface::HeaderPattern() const { return *Patterns().InterfaceHeaderPattern; }

std::string TPHPInterface::ReadHeader(const IMatch& header) {
  using G = pattern::InterfaceHeader;
  // Only extends_ is read here; implements_ and is_abstract_ keep the values Create gave them.
  extends_ = header.Group(G::ExtendsWord).View() == "extends" ? header.Group(G::Extends).View()
                                                              : std::string_view();
  return header.Group(G::Name).Value();
}

void TPHPInterface::ParseMembers() {
  CollectConstants();
  const int begin = static_cast<int>(CodeBegin());
  ForEachMatch(
      TPatternSearch(*Patterns().InterfaceMethodHeaderPattern, text_, CodeBegin(), CodeEnd()),
      [&](const IMatch& header) {
        if (comments_->IsInside(header.Index() - begin, header.Length())) return;
        // Interface methods are built from the header alone, so no brace index is needed.
        methods_.push_back(TPHPInterfaceMethod::CreateFromMatches(
            this, header.Index() - begin + offset_, &header));
      });
}

}  // namespace quarvel
