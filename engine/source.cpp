#include "engine/source.h"

#include "engine/block_extraction.h"
#include "engine/patterns.h"

namespace quarvel {

TPHPSource::TPHPSource(const std::string& code) { Create(nullptr, code, 0); }

TPHPSource::~TPHPSource() = default;

std::string TPHPSource::VersionText() { return "PHP Quarvel 2.5"; }

void TPHPSource::Create(const TPHPCustomClass*, std::string code, int) {
  TPHPCustomClass::Create(nullptr, std::move(code), 0);
}

void TPHPSource::SetCode(const std::string& text) {
  if (analysed_ && text == code_) return;
  code_ = text;
  Parse();
}

void TPHPSource::Parse() {
  analysed_ = false;
  classes_.clear();
  ClearMembers();
  includes_.clear();
  interfaces_.clear();
  if (code_.empty()) {
    analysed_ = true;
    return;
  }
  comments_.SetText(code_);
  SharedText code =
      MakeSharedText(ExtractPhpBlocks(MakeSharedText(code_), closed_blocks_only_, comments_));
  const TPatternCatalogue& patterns = Patterns();
  const IRegex& braces = *patterns.BraceBlockPattern;

  for (const IMatch& header : patterns.ClassHeaderPattern->Matches(code)) {
    if (comments_.IsInside(header.Index(), header.Length())) continue;
    IMatch body = braces.Match(code, header.Index());
    if (!body.Success()) continue;
    std::string text = code->substr(static_cast<std::size_t>(header.Index()),
                                    static_cast<std::size_t>(body.Index() + body.Length() -
                                                             header.Index()));
    classes_.push_back(
        TPHPClass::CreateFromMatches(this, header, body, std::move(text), header.Index()));
  }

  for (const IMatch& header : patterns.InterfaceHeaderPattern->Matches(code)) {
    if (comments_.IsInside(header.Index(), header.Length())) continue;
    IMatch body = braces.Match(code, header.Index());
    if (!body.Success()) continue;
    std::string text = code->substr(static_cast<std::size_t>(header.Index()),
                                    static_cast<std::size_t>(body.Index() + body.Length() -
                                                             header.Index()));
    interfaces_.push_back(
        TPHPInterface::CreateFromMatches(this, header, body, std::move(text), header.Index()));
  }

  for (const IMatch& header : patterns.FunctionHeaderPattern->Matches(code)) {
    if (InsideClassOrInterface(header.Index())) continue;
    if (comments_.IsInside(header.Index(), header.Length())) continue;
    IMatch body = braces.Match(code, header.Index());
    if (!body.Success()) continue;
    methods_.push_back(TPHPMethod::CreateFromMatches(this, header.Value() + body.Value(),
                                                     header.Index(), &header, &body));
  }

  CollectMembers(*patterns.IncludePattern, code, includes_,
                 [this](std::string text, int offset, const IMatch& match) {
                   return TPHPIncludeFile::CreateFromMatch(this, std::move(text), offset, match);
                 });
  CollectMembers(*patterns.DefinePattern, code, constants_,
                 [this](std::string text, int offset, const IMatch& match) {
                   return TPHPDefineConstant::CreateFromMatch(this, std::move(text), offset,
                                                              match);
                 });
  analysed_ = true;
}

bool TPHPSource::InsideClassOrInterface(int pos) const {
  auto covers = [pos](const auto& entry) {
    return entry->Offset() < pos &&
           static_cast<long long>(pos) <
               static_cast<long long>(entry->Offset()) + static_cast<long long>(entry->Code().size());
  };
  for (const auto& entry : classes_) {
    if (covers(entry)) return true;
  }
  for (const auto& entry : interfaces_) {
    if (covers(entry)) return true;
  }
  return false;
}

const TPHPEntity* TPHPSource::FindAt(int pos) const {
  const TPHPEntity* found = TPHPCustomClass::FindAt(pos);
  if (found == this) found = nullptr;
  if (!found) found = FindInRange(includes_, pos);
  for (const auto& entry : classes_) {
    if (found) break;
    found = entry->FindAt(pos);
  }
  for (const auto& entry : interfaces_) {
    if (found) break;
    found = entry->FindAt(pos);
  }
  return found;
}

}  // namespace quarvel
