// Function and method declarations.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entity.h"

namespace quarvel {

// A function declared outside any class or interface; the base of the two
// method kinds.
class TPHPMethod : public TPHPEntity {
 public:
  TPHPMethod() = default;

  // Builds a function from the matches its container found: `header` and
  // `body` lie in one text, `offset` is the absolute offset of the header.
  // Its `Code` is the header's text followed directly by the brace block's.
  static std::unique_ptr<TPHPMethod> CreateFromMatches(const TPHPCustomClass* owner, int offset,
                                                       const IMatch* header, const IMatch* body);

  TEntityKind EntityKind() const override { return TEntityKind::Function; }
  void Create(const TPHPCustomClass* owner, std::string code, int offset) override;
  void Parse() override;
  // Methods are built from two matches, never from one: this does nothing.
  void ApplyMatch(const IMatch&) override {}
  virtual void ParseParameters(std::string_view parameterText);
  virtual void ApplyMatches(const IMatch* header, const IMatch* body);

  const std::string& Name() const { return name_; }
  std::string_view Header() const { return header_; }
  std::string_view Body() const { return body_; }
  int BodyStart() const { return body_start_; }
  int BodyEnd() const { return body_end_; }
  const std::vector<std::string>& Parameters() const { return parameters_; }
  int GetParameterCount() const { return static_cast<int>(parameters_.size()); }
  const std::string& GetParameter(int index) const {
    return parameters_.at(static_cast<std::size_t>(index));
  }
  bool ByRef() const { return by_ref_; }
  std::uint8_t Visibility() const { return visibility_; }
  // The return type as written after the parameter list; empty when none is
  // given, and always with the patterns.
  std::string_view ReturnType() const { return return_type_; }
  // The namespace a global function stands in; see TPHPCustomClass.
  std::string_view Namespace() const { return namespace_; }
  // The last position the declaration covers: the end of its body, or of
  // the whole declaration where it has no body and was read from tokens.
  int End() const { return end_ >= 0 ? end_ : body_end_; }

 protected:
  friend class TTokenReader;
  template <class Kind>
  static std::unique_ptr<Kind> MakeFromMatches(const TPHPCustomClass* owner, int offset,
                                               const IMatch* header, const IMatch* body) {
    auto method = std::make_unique<Kind>();
    method->ViewMatches(owner, offset, *header, body);
    method->ApplyMatches(header, body);
    return method;
  }
  // The three fields from the matches: `Code` views the header and the
  // brace block in their own text.
  void ViewMatches(const TPHPCustomClass* owner, int offset, const IMatch& header,
                   const IMatch* body);
  // Runs `headerPattern` and the brace-block search over `Code`, both from
  // its start, and hands both matches to ApplyMatches.
  void ParseWith(const IRegex& headerPattern);
  // Body text and absolute body positions from a successful brace match.
  void ApplyBody(const IMatch& header, const IMatch* body);
  // `Code` is header and body one after the other. Where text lies between
  // them in the analysed text, they are joined the first time `Code` is
  // read, so that an analysis holds no second copy of its functions' text.
  std::string_view JoinedCode() const override;
  std::array<std::string_view, 2> JoinedCodePieces() const override { return {header_, body_}; }
  // Makes the joined `Code` the method's own text, for a search of it.
  void OwnJoinedCode();

  std::string name_;
  std::string_view header_;
  std::string_view body_;
  int body_start_ = 0;
  int body_end_ = 0;
  std::vector<std::string> parameters_;
  bool by_ref_ = false;
  std::uint8_t visibility_ = 0;
  std::string_view return_type_;
  std::string_view namespace_;
  // Set by the token analysis for a declaration without a body; -1 else.
  int end_ = -1;
  // With `joined_code_` set, `code_` spans from the header to the body's
  // end, and `Code` gives `joined_`, made once.
  mutable std::once_flag join_once_;
  mutable std::unique_ptr<const std::string> joined_;
};

// A method declared in a class.
class TPHPClassMethod : public TPHPMethod {
 public:
  static std::unique_ptr<TPHPClassMethod> CreateFromMatches(const TPHPCustomClass* owner,
                                                            int offset, const IMatch* header,
                                                            const IMatch* body) {
    return MakeFromMatches<TPHPClassMethod>(owner, offset, header, body);
  }
  TEntityKind EntityKind() const override { return TEntityKind::ClassMethod; }

  void Parse() override;
  void ApplyMatches(const IMatch* header, const IMatch* body) override;

  bool IsAbstract() const { return is_abstract_; }
  bool IsFinal() const { return is_final_; }
  bool IsStatic() const { return is_static_; }

 private:
  friend class TTokenReader;
  bool is_abstract_ = false;
  bool is_final_ = false;
  bool is_static_ = false;
};

// A method declared in an interface: it has no body.
class TPHPInterfaceMethod : public TPHPMethod {
 public:
  static std::unique_ptr<TPHPInterfaceMethod> CreateFromMatches(const TPHPCustomClass* owner,
                                                                int offset, const IMatch* header) {
    return MakeFromMatches<TPHPInterfaceMethod>(owner, offset, header, nullptr);
  }
  TEntityKind EntityKind() const override { return TEntityKind::InterfaceMethod; }

  void Parse() override;
  void ApplyMatches(const IMatch* header, const IMatch* body) override;
};

}  // namespace quarvel
