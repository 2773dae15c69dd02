// The root of every declaration object.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/entity_kind.h"
#include "engine/regex.h"

namespace quarvel {

class TPHPCustomClass;
class TTokenReader;

// One empty text for every entity that holds none yet.
inline const SharedText& EmptySharedText() {
  static const SharedText empty = MakeSharedText({});
  return empty;
}

class TPHPEntity {
 public:
  virtual ~TPHPEntity() = default;
  TPHPEntity(const TPHPEntity&) = delete;
  TPHPEntity& operator=(const TPHPEntity&) = delete;

  // The class, interface or source whose list holds this entity (not owned).
  const TPHPCustomClass* Owner() const { return owner_; }
  // The entity's own declaration text. Entities found in an analysed text
  // view it in the one copy of that text the analysis shares; the view and
  // every other text field stay valid as long as the entity lives.
  std::string_view Code() const { return joined_code_ ? JoinedCode() : code_; }
  // The length of `Code`, without joining its pieces.
  std::size_t CodeLength() const {
    const std::array<std::string_view, 2> pieces = CodePieces();
    return pieces[0].size() + pieces[1].size();
  }
  // `Code` as at most two pieces of text, one after the other, without
  // joining them: for output that writes it out piece by piece.
  std::array<std::string_view, 2> CodePieces() const {
    return joined_code_ ? JoinedCodePieces() : std::array<std::string_view, 2>{code_, {}};
  }
  // Where `Code` begins in the analysed text.
  int Offset() const { return offset_; }
  // What kind of declaration this is.
  virtual TEntityKind EntityKind() const = 0;

  // Analyses `Code` with the entity's own pattern(s).
  virtual void Parse() = 0;
  // Takes the fields from a match already found in the entity's text.
  virtual void ApplyMatch(const IMatch& match) = 0;
  // Stores the three fields (the entity keeps `code` as its own text); kinds
  // extend it to analyse `Code` afterwards.
  virtual void Create(const TPHPCustomClass* owner, std::string code, int offset) {
    owner_ = owner;
    text_ = MakeSharedText(std::move(code));
    code_ = *text_;
    offset_ = offset;
  }

 protected:
  // The token analysis builds declarations from tokens, not from matches,
  // and sets their fields itself.
  friend class TTokenReader;
  TPHPEntity() = default;

  // The three fields with `Code` the view `code` into `text`, which the
  // entity keeps.
  void SetView(const TPHPCustomClass* owner, SharedText text, std::string_view code, int offset) {
    owner_ = owner;
    text_ = std::move(text);
    code_ = code;
    offset_ = offset;
  }
  // Where `Code` lies in the kept text: searches of `Code` alone search these
  // bytes of it as their whole subject.
  std::size_t CodeBegin() const { return static_cast<std::size_t>(code_.data() - text_->data()); }
  std::size_t CodeEnd() const { return CodeBegin() + code_.size(); }

  // The factory every kind built from one match shares: `Code` is the match
  // in its text, then the fields the match gives.
  template <class Kind>
  static std::unique_ptr<Kind> MakeFromMatch(const TPHPCustomClass* owner, const IMatch& match,
                                             int offset) {
    auto entity = std::make_unique<Kind>();
    entity->SetView(owner, match.Subject(), match.View(), offset);
    entity->ApplyMatch(match);
    return entity;
  }

  // `Code` for an entity whose declaration text is pieces of its text that
  // do not lie one after the other (`joined_code_` set).
  virtual std::string_view JoinedCode() const { return code_; }
  virtual std::array<std::string_view, 2> JoinedCodePieces() const { return {code_, {}}; }

  const TPHPCustomClass* owner_ = nullptr;
  SharedText text_ = EmptySharedText();
  std::string_view code_;
  int offset_ = 0;
  bool joined_code_ = false;
};

}  // namespace quarvel
