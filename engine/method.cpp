/*
 * Turns header and brace-block matches into function, class method and interface method
 * declarations. Containers pass in matches they already have, while an object given a code string
 * runs both searches itself; the two paths meet in the virtual ApplyMatches. Header and body are
 * views, and code joined from them is built only when read.
 */
#include "engine/method.h"

#include <algorithm>

#include "engine/bounded_search.h"
#include "engine/brace_index.h"
#include "engine/patterns.h"
#include "engine/text_util.h"

namespace quarvel {

std::unique_ptr<TPHPMethod> TPHPMethod::CreateFromMatches(const TPHPCustomClass* owner, int offset,
                                                          const IMatch* header,
                                                          const IMatch* body) {
  return MakeFromMatches<TPHPMethod>(owner, offset, header, body);
}

// Needs a successful header, whose position and length are used unchecked. A header at 10 of
// length 12 ends at 22, so a brace block at 23 sets joined_code_: the blank between belongs to
// neither piece.
void TPHPMethod::ViewMatches(const TPHPCustomClass* owner, int offset, const IMatch& header,
                             const IMatch* body) {
  const std::string_view text = *header.Subject();
  const auto begin = static_cast<std::size_t>(header.Index());
  std::size_t end = begin + static_cast<std::size_t>(header.Length());
  if (body && body->Success()) {
    const auto bodyBegin = static_cast<std::size_t>(body->Index());
    const std::size_t bodyEnd = bodyBegin + static_cast<std::size_t>(body->Length());
    joined_code_ = bodyBegin != end;
    end = std::max(end, bodyEnd);
  }
  SetView(owner, header.Subject(), text.substr(begin, end - begin), offset);
}

std::string_view TPHPMethod::JoinedCode() const {
  // Several threads may read one const method; the string is still built a single time.
  std::call_once(join_once_, [this] {
    std::string code;
    code.reserve(header_.size() + body_.size());
    code.append(header_).append(body_);
    joined_ = std::make_unique<const std::string>(std::move(code));
  });
  return *joined_;
}

void TPHPMethod::OwnJoinedCode() {
  if (!joined_code_) return;
  // Copied before Create because Code may view joined_, which is released below. join_once_ stays
  // spent, so joined_code_ must not be set again on this object.
  std::string code(Code());
  TPHPEntity::Create(owner_, std::move(code), offset_);
  joined_code_ = false;
  joined_.reset();
}

void TPHPMethod::Create(const TPHPCustomClass* owner, std::string code, int offset) {
  TPHPEntity::Create(owner, std::move(code), offset);
  joined_code_ = false;
  joined_.reset();
  parameters_.clear();
  // Virtual, so each kind searches with its own header pattern.
  Parse();
}

void TPHPMethod::ParseWith(const IRegex& headerPattern) {
  OwnJoinedCode();
  const auto begin = static_cast<int>(CodeBegin());
  // Both searches run over text_ itself, so their positions share one origin and ApplyBody can
  // subtract them.
  IMatch header = TPatternSearch(headerPattern, text_, CodeBegin(), CodeEnd()).Match(begin);
  IMatch body = TBraceIndex(text_, CodeBegin(), CodeEnd()).Match(begin);
  ApplyMatches(&header, &body);
}

void TPHPMethod::Parse() { ParseWith(*Patterns().FunctionHeaderPattern); }

void TPHPMethod::ApplyBody(const IMatch& header, const IMatch* body) {
  if (!body || !body->Success()) return;
  // With offset_ 100, a header at 10 and a block at 30 of length 20 give 120 and 140, the latter
  // one past the closing brace.
  body_start_ = offset_ - header.Index() + body->Index();
  body_end_ = body_start_ + body->Length();
  body_ = body->View();
}

void TPHPMethod::ApplyMatches(const IMatch* header, const IMatch* body) {
  if (header && header->Success()) {
    visibility_ = vPublic;
    by_ref_ = header->Group(pattern::FunctionHeader::ByRef).View() == "&";
    name_ = header->Group(pattern::FunctionHeader::Name).Value();
    ParseParameters(header->Group(pattern::FunctionHeader::Parameters).View());
    header_ = header->View();
  }
  // The body positions count from the header match's position; an
  // unsuccessful header reads Index -1 here, as it does everywhere.
  ApplyBody(header ? *header : IMatch(), body);
}

void TPHPMethod::ParseParameters(std::string_view parameterText) {
  parameters_.clear();
  // The list is searched as a text of its own because ParameterPattern ends a parameter at a comma
  // or the text's end: "$a, &$b = 5" gives "$a" and "&$b = 5".
  ForEachMatch(
      TPatternSearch(*Patterns().ParameterPattern, MakeSharedText(std::string(parameterText))),
      [this](const IMatch& match) { parameters_.push_back(match.Value()); });
}

void TPHPClassMethod::Parse() { ParseWith(*Patterns().ClassMethodHeaderPattern); }

void TPHPClassMethod::ApplyMatches(const IMatch* header, const IMatch* body) {
  if (!header) return;
  if (header->Success()) {
    // The modifier and static groups include the blank after the word and need trimming; the
    // visibility group holds the bare word.
    std::string_view modifier = Trim(header->Group(pattern::ClassMethodHeader::Modifier).View());
    is_abstract_ = modifier == "abstract";
    is_final_ = modifier == "final";
    visibility_ = VisibilityFromWord(header->Group(pattern::ClassMethodHeader::Visibility).View());
    is_static_ = Trim(header->Group(pattern::ClassMethodHeader::Static).View()) == "static";
    by_ref_ = header->Group(pattern::ClassMethodHeader::ByRef).View() == "&";
    name_ = header->Group(pattern::ClassMethodHeader::Name).Value();
    ParseParameters(header->Group(pattern::ClassMethodHeader::Parameters).View());
    header_ = header->View();
  }
  ApplyBody(*header, body);
}

void TPHPInterfaceMethod::Parse() { ParseWith(*Patterns().InterfaceMethodHeaderPattern); }

void TPHPInterfaceMethod::ApplyMatches(const IMatch* header, const IMatch*) {
  if (!header || !header->Success()) return;
  visibility_ =
      VisibilityFromWord(header->Group(pattern::InterfaceMethodHeader::Visibility).View());
  by_ref_ = header->Group(pattern::InterfaceMethodHeader::ByRef).View() == "&";
  name_ = header->Group(pattern::InterfaceMethodHeader::Name).Value();
  ParseParameters(header->Group(pattern::InterfaceMethodHeader::Parameters).View());
  header_ = header->View();
  // A block found by ParseWith is ignored here; -1 marks the absent body.
  body_start_ = -1;
  body_end_ = -1;
  body_ = {};
}

}  // namespace quarvel
