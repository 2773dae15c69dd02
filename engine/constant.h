// Constants: `const NAME = '...'` in a class or interface, and global
// `define(...)` calls.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/entity.h"

namespace quarvel {

class TPHPConstant : public TPHPEntity {
 public:
  void Create(const TPHPCustomClass* owner, std::string code, int offset) override;
  // Constants read their text with ParseConstant and ApplyConstantMatch;
  // these two forward to them.
  void Parse() override { ParseConstant(); }
  void ApplyMatch(const IMatch& match) override { ApplyConstantMatch(match); }

  virtual void ParseConstant() = 0;
  virtual void ApplyConstantMatch(const IMatch& match);

  const std::string& Name() const { return name_; }
  std::string_view Value() const { return value_; }
  // The namespace a global constant stands in; see TPHPCustomClass.
  std::string_view Namespace() const { return namespace_; }

 protected:
  friend class TTokenReader;
  TPHPConstant() = default;

  void ParseConstantWith(const IRegex& pattern);

  std::string name_;
  std::string_view value_;
  std::string_view namespace_;
};

class TPHPClassConstant : public TPHPConstant {
 public:
  static std::unique_ptr<TPHPClassConstant> CreateFromMatch(const TPHPCustomClass* owner,
                                                            const IMatch& match, int offset) {
    return MakeFromMatch<TPHPClassConstant>(owner, match, offset);
  }
  TEntityKind EntityKind() const override { return TEntityKind::ClassConstant; }
  void ParseConstant() override;
};

class TPHPDefineConstant : public TPHPConstant {
 public:
  static std::unique_ptr<TPHPDefineConstant> CreateFromMatch(const TPHPCustomClass* owner,
                                                             const IMatch& match, int offset) {
    return MakeFromMatch<TPHPDefineConstant>(owner, match, offset);
  }
  TEntityKind EntityKind() const override { return TEntityKind::Define; }
  void ParseConstant() override;
};

}  // namespace quarvel
