// An include, include_once, require or require_once statement.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/entity.h"

namespace quarvel {

// Describes one include-type statement by views of its keyword and argument and a numeric kind.
// The fields come from a match the caller already holds, or from a new search of the entity's own
// text through Create or Parse; both routes end in ApplyMatch. The token analysis, a friend, can
// set them directly.
enum TIncludeKind : std::uint8_t {
  ikInclude = 0,
  ikIncludeOnce = 1,
  ikRequire = 2,
  ikRequireOnce = 3,
};

class TPHPIncludeFile : public TPHPEntity {
 public:
  // Public because MakeFromMatch constructs the object through std::make_unique.
  TPHPIncludeFile() = default;

  static std::unique_ptr<TPHPIncludeFile> CreateFromMatch(const TPHPCustomClass* owner,
                                                          const IMatch& match, int offset) {
    return MakeFromMatch<TPHPIncludeFile>(owner, match, offset);
  }

  TEntityKind EntityKind() const override { return TEntityKind::Include; }
  void Create(const TPHPCustomClass* owner, std::string code, int offset) override;
  void Parse() override;
  void ApplyMatch(const IMatch& match) override;

  // The argument text after the keyword as matched, without a final CR.
  std::string_view FileName() const { return file_name_; }
  std::uint8_t Kind() const { return kind_; }
  std::string_view Keyword() const { return keyword_; }

 private:
  friend class TTokenReader;
  std::string_view file_name_;
  std::uint8_t kind_ = 0;
  std::string_view keyword_;
};

}  // namespace quarvel
