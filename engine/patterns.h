// The shared patterns: compiled once when the engine is loaded and only read
// afterwards, by every analysis on every thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/regex.h"

namespace quarvel {

// Visibility code of methods and member variables.
enum TVisibility : std::uint8_t { vPublic = 0, vPrivate = 1, vProtected = 2 };

// The three visibility words in code order.
inline constexpr std::array<const char*, 3> VisibilityWords = {"public", "private", "protected"};

// Pieces of CommentOrStringPattern. Constants, not strings built at load
// time, so that the catalogue can be built from any static initialiser.
inline constexpr std::string_view DoubleQuotedFragment = R"re("(.*)(?<!\\)")re";
inline constexpr std::string_view SingleQuotedFragment = R"re('(.*)(?<!\\)')re";
inline constexpr std::string_view BlockCommentFragment = R"re(/\*[^*]*\*+([^/*][^*]*\*+)*/)re";
inline constexpr std::string_view LineCommentFragment = R"re((\/\/|\#)(.*?))re";

// "(((public|private|protected)(\s+?))|)", with "((abstract|final)(\s+?)|)"
// in front when `withModifier` is true.
std::string VisibilityFragment(bool withModifier);
// "(static(\s+?)|)"
std::string StaticFragment();
// "public" 0, "private" 1, "protected" 2; every other word (also "var" and
// "") 0. Exact, case-sensitive comparison.
std::uint8_t VisibilityFromWord(std::string_view word);

struct TPatternCatalogue {
  IRegexPtr ClassHeaderPattern;
  IRegexPtr BraceBlockPattern;
  IRegexPtr FunctionHeaderPattern;
  IRegexPtr ClassMethodHeaderPattern;
  IRegexPtr IncludePattern;
  IRegexPtr PhpBlockPattern;
  IRegexPtr PhpBlockOrTailPattern;
  IRegexPtr OpenTagPattern;
  IRegexPtr CloseTagPattern;
  IRegexPtr DefinePattern;
  IRegexPtr ParameterPattern;
  IRegexPtr InterfaceHeaderPattern;
  IRegexPtr InterfaceMethodHeaderPattern;
  IRegexPtr MemberVariablePattern;
  IRegexPtr ClassConstantPattern;
  IRegexPtr CommentOrStringPattern;
};

// The catalogue, built on first use (which happens while the program loads).
const TPatternCatalogue& Patterns();

// Text and option word of the interpreter's success line; compiled afresh by
// each syntax check.
inline constexpr std::string_view SyntaxOkPatternText = "(?i)No syntax errors detected in (.*)";
inline constexpr std::uint16_t SyntaxOkPatternOptions = roDotAll;

}  // namespace quarvel
