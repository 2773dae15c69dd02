/*
 * Fills an include entity by matching the include pattern against its own text, or from a match
 * handed in.
 */
#include "engine/include_file.h"

#include <array>

#include "engine/bounded_search.h"
#include "engine/patterns.h"

namespace quarvel {

namespace {
// The order must follow TIncludeKind, because the index found is stored as the kind: `require` at
// 2 gives ikRequire.
constexpr std::array<const char*, 4> kKeywords = {"include", "include_once", "require",
                                                  "require_once"};
}  // namespace

void TPHPIncludeFile::Create(const TPHPCustomClass* owner, std::string code, int offset) {
  // Must come before Parse, which searches the text stored here.
  TPHPEntity::Create(owner, std::move(code), offset);
  Parse();
}

void TPHPIncludeFile::Parse() {
  ApplyMatch(TPatternSearch(*Patterns().IncludePattern, text_, CodeBegin(), CodeEnd())
                 .Match(static_cast<int>(CodeBegin())));
}

void TPHPIncludeFile::ApplyMatch(const IMatch& match) {
  // Without a match the fields keep their earlier values.
  if (!match.Success()) return;
  keyword_ = match.Group(pattern::Include::Keyword).View();
  for (std::size_t kind = 0; kind < kKeywords.size(); ++kind) {
    if (keyword_ == kKeywords[kind]) kind_ = static_cast<std::uint8_t>(kind);
  }
  file_name_ = match.Group(pattern::Include::FileName).View();
  // Only the view shrinks; `Code` still has the CR.
  if (!file_name_.empty() && file_name_.back() == '\r') file_name_.remove_suffix(1);
}

}  // namespace quarvel
