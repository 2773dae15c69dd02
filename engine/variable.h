// A member variable of a class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/entity.h"

namespace quarvel {

// CreateFromMatch starts from a match the caller already holds, while Create searches the code
// itself. Before a match succeeds, the name and default value are empty, the visibility is 0 and
// the static flag is false.
class TPHPVariable : public TPHPEntity {
 public:
  TPHPVariable() = default;

  static std::unique_ptr<TPHPVariable> CreateFromMatch(const TPHPCustomClass* owner,
                                                       const IMatch& match, int offset) {
    return MakeFromMatch<TPHPVariable>(owner, match, offset);
  }

  TEntityKind EntityKind() const override { return TEntityKind::Variable; }
  void Create(const TPHPCustomClass* owner, std::string code, int offset) override;
  void Parse() override;
  void ApplyMatch(const IMatch& match) override;

  const std::string& Name() const { return name_; }
  std::string_view DefaultValue() const { return default_value_; }
  std::uint8_t Visibility() const { return visibility_; }
  bool IsStatic() const { return is_static_; }

 private:
  friend class TTokenReader;
  std::string name_;
  // Borrowed, unlike name_: usable only while the text that the match viewed stays alive and
  // unchanged.
  std::string_view default_value_;
  std::uint8_t visibility_ = 0;
  bool is_static_ = false;
};

}  // namespace quarvel
