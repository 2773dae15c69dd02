#include "engine/patterns.h"

namespace quarvel {

namespace {

constexpr std::uint16_t kDotAll = roDotAll;
constexpr std::uint16_t kUngreedy = roUngreedy;
constexpr std::uint16_t kDotAllUngreedy = roDotAll | roUngreedy;
constexpr std::uint16_t kMultiLineUngreedy = roMultiLine | roUngreedy;

const char* const kFunctionTail = R"re(function(\s+?)(\&|)(\w*)(\s*?)\((.*)\))re";

TPatternCatalogue Build() {
  TPatternCatalogue c;
  c.ClassHeaderPattern = RegexCreate(
      std::string(R"re((((abstract)(\s+?))|))re") + R"re(class(\s+?)(\w+?))re" +
          R"re(((((\s+)(extends)(\s+)(\w+?)|)(((\s+)(implements)(\s+)(.*)(\s*)(?=\{))|))|))re" +
          R"re((\s*?))re",
      kDotAllUngreedy);
  c.BraceBlockPattern = RegexCreate(R"re(\{(((?>[^{}]+)|(?R))*)\})re", kDotAll);
  c.FunctionHeaderPattern =
      RegexCreate(R"re(function(\s+?)(|\&)(\w*)(\s*?)\((.*)\))re", kDotAllUngreedy);
  c.ClassMethodHeaderPattern =
      RegexCreate(VisibilityFragment(true) + StaticFragment() + kFunctionTail, kDotAllUngreedy);
  c.IncludePattern = RegexCreate(
      R"re((?<![\$\w\x7f-\xff])(include_once|include|require_once|require)(\s*)([\w\W]+)(?=;|$|\?))re",
      kMultiLineUngreedy);
  c.PhpBlockPattern = RegexCreate(R"re(\<\?(.*)\?\>)re", kDotAllUngreedy);
  c.PhpBlockOrTailPattern = RegexCreate(R"re((((\<\?)(.*)(\?\>))|(\<\?(.*?))))re", kDotAllUngreedy);
  c.OpenTagPattern = RegexCreate(R"re(\<\?)re", kDotAllUngreedy);
  c.CloseTagPattern = RegexCreate(R"re(\?\>)re", kDotAllUngreedy);
  c.DefinePattern = RegexCreate(
      R"re(define(\s*)\((?:\'|\")([\w\s]*)(?:\'|\")(\s*),(\s*)(?:\'|\"|)(.[^\'\"]*)(?:\'|\"|)(\s*)(,(\s*)(.*)(\s*)|)\))re",
      kDotAllUngreedy);
  c.ParameterPattern = RegexCreate(
      R"re((\&|)\$(\w+?)(((\s*)\=(\s*)((\")(.*)(\"))|(.*))|)(?=$|,))re", kDotAllUngreedy);
  c.InterfaceHeaderPattern = RegexCreate(
      R"re(interface(\s+)(\w+?)(((\s+)(extends)(\s+)(.*)(\s*)(?:\{))|))re", kDotAllUngreedy);
  c.InterfaceMethodHeaderPattern =
      RegexCreate(VisibilityFragment(false) + kFunctionTail, kDotAllUngreedy);
  c.MemberVariablePattern =
      RegexCreate(std::string("(public|var|private|protected)") + R"re((\s+?))re" +
                      StaticFragment() + R"re(\$(\w+?)(((\s*)(\=(\s*)(.*))|));)re",
                  kDotAllUngreedy);
  c.ClassConstantPattern =
      RegexCreate(R"re(const(\s+?)(\w*)(\s*)\=(\s*)(?:\'|\")(.*)(?:\'|\"))re", kDotAllUngreedy);
  c.CommentOrStringPattern = RegexCreate("(?:(?:" + std::string(DoubleQuotedFragment) + "|" +
                                             std::string(SingleQuotedFragment) +
                                             ")|((?:" + std::string(BlockCommentFragment) + ")|(" +
                                             std::string(LineCommentFragment) + ")))",
                                         kUngreedy);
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
  words.pop_back();
  std::string fragment = "(((" + words + R"re()(\s+?))|))re";
  if (withModifier) fragment = R"re(((abstract|final)(\s+?)|))re" + fragment;
  return fragment;
}

std::string StaticFragment() { return R"re((static(\s+?)|))re"; }

std::uint8_t VisibilityFromWord(std::string_view word) {
  for (std::size_t code = 0; code < VisibilityWords.size(); ++code) {
    if (word == VisibilityWords[code]) return static_cast<std::uint8_t>(code);
  }
  return vPublic;
}

const TPatternCatalogue& Patterns() {
  static const TPatternCatalogue catalogue = Build();
  return catalogue;
}

}  // namespace quarvel
