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

// The capture groups each parser reads, beside the pattern they belong to.
// The numbers are the patterns' own group numbers.
namespace ClassHeaderGroup {
inline constexpr int Abstract = 3;  // "abstract" or unset
inline constexpr int Name = 6;
inline constexpr int ExtendsWord = 11;  // "extends" when the class extends one
inline constexpr int Extends = 13;
inline constexpr int ImplementsWord = 17;  // "implements" when it implements some
inline constexpr int Implements = 19;
}  // namespace ClassHeaderGroup

namespace InterfaceHeaderGroup {
inline constexpr int Name = 2;
inline constexpr int ExtendsWord = 6;
inline constexpr int Extends = 8;
}  // namespace InterfaceHeaderGroup

namespace FunctionHeaderGroup {
inline constexpr int ByRef = 2;  // "&" or ""
inline constexpr int Name = 3;
inline constexpr int Parameters = 5;  // the text between the parentheses
}  // namespace FunctionHeaderGroup

namespace ClassMethodHeaderGroup {
inline constexpr int Modifier = 1;  // "abstract" or "final" with its space
inline constexpr int Visibility = 6;
inline constexpr int Static = 8;  // "static" with its space
inline constexpr int ByRef = 11;
inline constexpr int Name = 12;
inline constexpr int Parameters = 14;
}  // namespace ClassMethodHeaderGroup

namespace InterfaceMethodHeaderGroup {
inline constexpr int Visibility = 3;
inline constexpr int ByRef = 6;
inline constexpr int Name = 7;
inline constexpr int Parameters = 9;
}  // namespace InterfaceMethodHeaderGroup

namespace MemberVariableGroup {
inline constexpr int Visibility = 1;  // also "var"
inline constexpr int Static = 3;
inline constexpr int Name = 5;
inline constexpr int DefaultValue = 11;
}  // namespace MemberVariableGroup

// ClassConstantPattern and DefinePattern keep name and value in the same groups.
namespace ConstantGroup {
inline constexpr int Name = 2;
inline constexpr int Value = 5;
}  // namespace ConstantGroup

namespace IncludeGroup {
inline constexpr int Keyword = 1;
inline constexpr int FileName = 3;
}  // namespace IncludeGroup

namespace PhpBlockOrTailGroup {
inline constexpr int CloseTag = 5;  // "?>" for a closed block, unset for a tail
}  // namespace PhpBlockOrTailGroup

// The catalogue, built on first use (which happens while the program loads).
const TPatternCatalogue& Patterns();

// Text and option word of the interpreter's success line; compiled afresh by
// each syntax check.
inline constexpr std::string_view SyntaxOkPatternText = "(?i)No syntax errors detected in (.*)";
inline constexpr std::uint16_t SyntaxOkPatternOptions = roDotAll;

}  // namespace quarvel
