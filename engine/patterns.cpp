/*
 * Compiles the shared patterns into one catalogue the first time it is asked for, and supplies the
 * visibility and static fragments from which some of the pattern texts are put together.
 */
#include "engine/patterns.h"

namespace quarvel {

namespace {

TPatternCatalogue Build() {
  using namespace pattern;
  // A field added to the catalogue needs its own line here, since the parsers dereference the
  // fields unchecked.
  TPatternCatalogue c;
  c.ClassHeaderPattern = Compile<ClassHeader>();
  c.BraceBlockPattern = Compile<BraceBlock>();
  c.FunctionHeaderPattern = Compile<FunctionHeader>();
  c.ClassMethodHeaderPattern = Compile<ClassMethodHeader>();
  c.IncludePattern = Compile<Include>();
  c.PhpBlockPattern = Compile<PhpBlock>();
  c.PhpBlockOrTailPattern = Compile<PhpBlockOrTail>();
  c.OpenTagPattern = Compile<OpenTag>();
  c.CloseTagPattern = Compile<CloseTag>();
  c.DefinePattern = Compile<Define>();
  c.ParameterPattern = Compile<Parameter>();
  c.InterfaceHeaderPattern = Compile<InterfaceHeader>();
  c.InterfaceMethodHeaderPattern = Compile<InterfaceMethodHeader>();
  c.MemberVariablePattern = Compile<MemberVariable>();
  c.ClassConstantPattern = Compile<ClassConstant>();
  c.CommentOrStringPattern = Compile<CommentOrString>();
  return c;
}

// Built while the engine library loads, before any window or analysis.
const bool kCatalogueBuiltAtLoad = (Patterns(), true);

}  // namespace

std::string VisibilityFragment(bool withModifier) {
  std::string words;
  for (const char* word : VisibilityWords) {
    words += word;
    words += '|';
  }
  // Left in place, the last bar would add an empty alternative, and a blank alone would pass as a
  // visibility.
  words.pop_back();
  std::string fragment = "(((" + words + R"re()(\s+?))|))re";
  // The modifier puts three groups in front, moving the visibility word from group 3 to group 6.
  if (withModifier) fragment = R"re(((abstract|final)(\s+?)|))re" + fragment;
  return fragment;
}

std::string StaticFragment() { return R"re((static(\s+?)|))re"; }

std::uint8_t VisibilityFromWord(std::string_view word) {
  for (std::size_t code = 0; code < VisibilityWords.size(); ++code) {
    // The index is the code, so VisibilityWords must keep the order of TVisibility.
    if (word == VisibilityWords[code]) return static_cast<std::uint8_t>(code);
  }
  return vPublic;
}

const TPatternCatalogue& Patterns() {
  static const TPatternCatalogue catalogue = Build();
  return catalogue;
}

}  // namespace quarvel
